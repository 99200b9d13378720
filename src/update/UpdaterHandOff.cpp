#include "update/UpdaterHandOff.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <fstream>

#include "foundation/ConfigDir.h"
#include "foundation/FolderAliases.h"
#include "foundation/Qzutils.h"
#include "update/UpdateTexts.h"

namespace {

bool IsExecutableFile(const std::string& path) {
  struct stat st {};
  return !path.empty() && stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) &&
         access(path.c_str(), X_OK) == 0;
}

std::string Join(const std::string& folder, const std::string& name) {
  if (!folder.empty() && (folder.back() == '/' || folder.back() == '\\')) return folder + name;
  return folder + "/" + name;
}

}  // namespace

std::string FindUpdaterToolFile(const std::string& scanFolder, const std::string& hint,
                                const std::string& fileName) {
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
  if (!options.empty()) request.options += ' ';
  request.options += "-check -closexits \"-scandir=" + folder + "\"";
  request.title = title;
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
  std::vector<std::string> strings;
  strings.push_back(tool);
  strings.insert(strings.end(), arguments.begin(), arguments.end());
  std::vector<char*> argv;
  for (std::string& s : strings) argv.push_back(s.data());
  argv.push_back(nullptr);
  const char* folder = workingFolder.empty() ? nullptr : workingFolder.c_str();

  // The exec's outcome comes back through a pipe that a successful exec closes.
  int pipeFds[2];
  if (pipe2(pipeFds, O_CLOEXEC) != 0) return false;
  const pid_t child = fork();
  if (child < 0) {
    close(pipeFds[0]);
    close(pipeFds[1]);
    return false;
  }
  if (child == 0) {
    // Between fork and exec only async-signal-safe calls. A second fork lets
    // the tool outlive us without leaving a zombie.
    setsid();
    const pid_t toolPid = fork();
    if (toolPid < 0) {
      const int err = errno;
      (void)!write(pipeFds[1], &err, sizeof err);
      _exit(1);
    }
    if (toolPid > 0) _exit(0);
    if (folder != nullptr && chdir(folder) != 0) {
      const int err = errno;
      (void)!write(pipeFds[1], &err, sizeof err);
      _exit(127);
    }
    execv(argv[0], argv.data());
    const int err = errno;
    (void)!write(pipeFds[1], &err, sizeof err);
    _exit(127);
  }
  close(pipeFds[1]);
  int status = 0;
  while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
  int err = 0;
  ssize_t n;
  do {
    n = read(pipeFds[0], &err, sizeof err);
  } while (n < 0 && errno == EINTR);
  close(pipeFds[0]);
  return n == 0 && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

bool RunUpdateCheck(const std::string& name, const std::string& scanFolder,
                    const std::string& updaterHint, const std::string& options,
                    const std::string& title, bool forceBuiltIn, const BuiltInCheckRunner& builtIn) {
  const std::string tool = forceBuiltIn ? std::string() : FindUpdaterTool(scanFolder, updaterHint);
  const UpdateCheckRequest request = BuildUpdateCheckRequest(name, scanFolder, options, title);
  if (!tool.empty() &&
      StartUpdaterTool(tool, SplitOptionArguments(request.options), request.scanFolder))
    return true;
  // No tool, or it could not be started: the built-in check answers.
  if (builtIn) builtIn(request);
  return false;
}

bool LaunchUpdateCheck(const std::string& options, const BuiltInCheckRunner& builtIn) {
  return RunUpdateCheck("Tunekite", QZ_GetExeDirectory(), "", options, "a", false, builtIn);
}

bool WriteUpdaterRedirectFile(const std::string& programName, const std::string& programFolder) {
  // The file's only reader is the updater tool.
  if (FindUpdaterTool(programFolder, "").empty()) return false;
  // A folder that does not exist here must not turn into one under "/".
  std::string common = "%COMMONAPPDATA%";
  QZ_ExpandFolderAliases(common);
  if (common.empty() || common.front() != '/') return false;
  QZ_StripTrailingSlash(common);
  const std::string base = common + "/Zedevido/ZeReviviz/";
  std::string folder = programFolder;
  QZ_StripTrailingSlash(folder);
  const std::string redirectFolder = base + "RedirectFiles/";
  if (!QZ_ForceDirectories(redirectFolder)) return false;
  std::ofstream out(redirectFolder + programName + ".zerevivizedirect",
                    std::ios::binary | std::ios::trunc);
  if (!out) return false;
  out << folder;
  out.close();
  return !out.fail();
}
