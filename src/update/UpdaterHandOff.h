#pragma once
// Where every update check starts: hands the check to the separate updater
// tool when one is installed, otherwise runs the built-in check.

#include <functional>
#include <string>
#include <vector>

inline constexpr const char* kUpdaterToolNames[] = {"DoRizeduve.exe", "zereviviz.exe"};

// The built-in check's inputs, also handed to the updater tool.
struct UpdateCheckRequest {
  std::string name;
  std::string scanFolder;  // without a trailing "/"
  std::string options;     // the caller's options plus -check, -closexits and -scandir
  std::string title;
};

// The hint itself or hint/fileName, then scanFolder/fileName: the first that is
// an executable regular file, or "".
std::string FindUpdaterToolFile(const std::string& scanFolder, const std::string& hint,
                                const std::string& fileName);
// Tries both tool names in order.
std::string FindUpdaterTool(const std::string& scanFolder, const std::string& hint);

// Applies the folder, options and title rules.
UpdateCheckRequest BuildUpdateCheckRequest(const std::string& name, const std::string& scanFolder,
                                           const std::string& options, const std::string& title);

// The options text as an argument list: split at blanks outside double quotes,
// the quotes removed.
std::vector<std::string> SplitOptionArguments(const std::string& options);

// Starts the tool without a shell and without waiting for it. True when the
// program itself was started (exec succeeded).
bool StartUpdaterTool(const std::string& tool, const std::vector<std::string>& arguments,
                      const std::string& workingFolder);

using BuiltInCheckRunner = std::function<void(const UpdateCheckRequest&)>;

// True when the updater tool was started; otherwise the built-in check runs
// and the result is false.
bool RunUpdateCheck(const std::string& name, const std::string& scanFolder,
                    const std::string& updaterHint, const std::string& options,
                    const std::string& title, bool forceBuiltIn, const BuiltInCheckRunner& builtIn);

// The program's own check: this program's name and folder, title "a".
bool LaunchUpdateCheck(const std::string& options, const BuiltInCheckRunner& builtIn);

// Leaves the program folder for the updater tool in its shared redirect
// folder; only when an updater tool is installed beside the program. True
// when the file was written.
bool WriteUpdaterRedirectFile(const std::string& programName, const std::string& programFolder);
