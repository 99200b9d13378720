/*
 * Decides who runs an update check: the separate updater tool when an executable copy is found,
 * otherwise the caller's built-in runner. RunUpdateCheck looks up the tool and builds the request,
 * splits the request's options into an argument list and starts the tool detached. The built-in
 * runner gets the same request only when no tool was found or starting it failed.
 * WriteUpdaterRedirectFile separately leaves the program folder in a file under the common
 * application data folder for that tool to read.
 */
#include "update/UpdaterHandOff.h"

#include <fstream>

#include "foundation/ConfigDir.h"
#include "foundation/FolderAliases.h"
#include "foundation/ProcessStart.h"
#include "foundation/Qzutils.h"
#include "update/UpdateTexts.h"

namespace {

std::string Join(const std::string& folder, const std::string& name) {
  // Either slash at the end avoids a doubled separator; an empty folder would give "/name", so
  // callers check for empty first.
  if (!folder.empty() && (folder.back() == '/' || folder.back() == '\\')) return folder + name;
  return folder + "/" + name;
}

}  // namespace

std::string FindUpdaterToolFile(const std::string& scanFolder, const std::string& hint,
                                const std::string& fileName) {
  // The hint may name the tool file itself or a folder holding it; the hint is tried before the
  // scan folder.
  if (!hint.empty()) {
    if (IsExecutableFile(hint)) return hint;
    if (IsExecutableFile(Join(hint, fileName))) return Join(hint, fileName);
  }
  // The installer's registry entry has no counterpart here.
  if (!scanFolder.empty() && IsExecutableFile(Join(scanFolder, fileName)))
    return Join(scanFolder, fileName);
  return {};
}

std::string FindUpdaterTool(const std::string& scanFolder, const std::string& hint) {
  // The first name in kUpdaterToolNames that is found wins, even when the other is present too.
  for (const char* name : kUpdaterToolNames) {
    std::string path = FindUpdaterToolFile(scanFolder, hint, name);
    if (!path.empty()) return path;
  }
  return {};
}

UpdateCheckRequest BuildUpdateCheckRequest(const std::string& name, const std::string& scanFolder,
                                           const std::string& options, const std::string& title) {
  UpdateCheckRequest request;
  request.name = name;
  std::string folder = scanFolder;
  QZ_StripTrailingSlash(folder);
  // "" or "." means the program's own folder and ".." its parent; any other value is kept after
  // its trailing slash is stripped.
  if (folder.empty() || folder == ".") {
    folder = QZ_GetExeDirectory();
    QZ_StripTrailingSlash(folder);
  } else if (folder == "..") {
    std::string program = QZ_GetExeDirectory();
    QZ_StripTrailingSlash(program);
    folder = QZ_ParentPath(program);
  }
  request.scanFolder = folder;
  request.options = options;
  // The separator is added only when the caller gave options: "-x" with folder /opt/p becomes -x
  // -check -closexits "-scandir=/opt/p".
  if (!options.empty()) request.options += ' ';
  request.options += "-check -closexits \"-scandir=" + folder + "\"";
  request.title = title;
  // "a" selects the default title: "Update Check for: N", or just "Update Check" when the name is
  // empty.
  if (title == "a") {
    request.title = update_text::kUpdateCheck;
    if (!name.empty()) request.title += std::string(update_text::kFor) + name;
  }
  return request;
}

std::vector<std::string> SplitOptionArguments(const std::string& options) {
  std::vector<std::string> out;
  std::string current;
  bool inQuotes = false;
  bool any = false;
  for (char c : options) {
    // Quotes only toggle grouping and are dropped. Example: -a "-scandir=/my dir" b gives -a,
    // -scandir=/my dir and b. Runs of blanks give no empty arguments, but "" gives one.
    if (c == '"') {
      inQuotes = !inQuotes;
      any = true;
    } else if (c == ' ' && !inQuotes) {
      if (any) out.push_back(current);
      current.clear();
      any = false;
    } else {
      current += c;
      any = true;
    }
  }
  if (any) out.push_back(current);
  return out;
}

bool StartUpdaterTool(const std::string& tool, const std::vector<std::string>& arguments,
                      const std::string& workingFolder) {
  if (!IsExecutableFile(tool)) return false;
  // A bare name is the file in the current folder, as found above, not one in PATH.
  const std::string path = tool.find('/') == std::string::npos ? "./" + tool : tool;
  std::string error;
  return StartDetachedProcess(path, arguments, error, workingFolder);
}

bool RunUpdateCheck(const std::string& name, const std::string& scanFolder,
                    const std::string& updaterHint, const std::string& options,
                    const std::string& title, bool forceBuiltIn,
                    const BuiltInCheckRunner& builtIn) {
  // forceBuiltIn skips the lookup, so the built-in runner always gets the request.
  const std::string tool = forceBuiltIn ? std::string() : FindUpdaterTool(scanFolder, updaterHint);
  const UpdateCheckRequest request = BuildUpdateCheckRequest(name, scanFolder, options, title);
  // The tool runs with the request's scan folder as its working folder.
  if (!tool.empty() &&
      StartUpdaterTool(tool, SplitOptionArguments(request.options), request.scanFolder))
    return true;
  // No tool, or it could not be started: the built-in check answers.
  if (builtIn) builtIn(request);
  return false;
}

bool LaunchUpdateCheck(const std::string& options, const BuiltInCheckRunner& builtIn) {
  // With no hint, only the program's own folder is searched for the tool.
  return RunUpdateCheck("Tunekite", QZ_GetExeDirectory(), "", options, "a", false, builtIn);
}

bool WriteUpdaterRedirectFile(const std::string& programName, const std::string& programFolder) {
  // The file's only reader is the updater tool.
  if (FindUpdaterTool(programFolder, "").empty()) return false;
  // A folder that does not exist here must not turn into one under "/".
  std::string common = "%COMMONAPPDATA%";
  QZ_ExpandFolderAliases(common);
  // The alias must expand to an absolute path; an empty or unexpanded result stops here rather
  // than creating folders relative to somewhere else.
  if (common.empty() || common.front() != '/') return false;
  QZ_StripTrailingSlash(common);
  const std::string base = common + "/Zedevido/ZeReviviz/";
  std::string folder = programFolder;
  QZ_StripTrailingSlash(folder);
  const std::string redirectFolder = base + "RedirectFiles/";
  // Creates any missing folders on the path first; the file is named after programName.
  if (!QZ_ForceDirectories(redirectFolder)) return false;
  std::ofstream out(redirectFolder + programName + ".zerevivizedirect",
                    std::ios::binary | std::ios::trunc);
  if (!out) return false;
  // Writes the folder without a trailing slash or a line end.
  out << folder;
  out.close();
  // The state is checked after close, so a failed write or flush also gives false.
  return !out.fail();
}
