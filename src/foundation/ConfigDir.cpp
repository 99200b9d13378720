// Settings-folder choice, first-run copies and the folder and file helpers.

#include "foundation/ConfigDir.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <set>
#include <string_view>
#include <utility>
#include <vector>

#include "foundation/FolderAliases.h"
#include "foundation/OwnFiles.h"
#include "foundation/Qzutils.h"

namespace fs = std::filesystem;

namespace {

constexpr char kProbeName[] = "testing_configdir_writability.dat";
constexpr size_t kMaxKeyLine = 2022;
constexpr size_t kMaxKeyFile = 64 * 1024;

class UniqueFd {
 public:
  explicit UniqueFd(int fd) : fd_(fd) {}
  ~UniqueFd() { Close(); }
  UniqueFd(const UniqueFd&) = delete;
  UniqueFd& operator=(const UniqueFd&) = delete;
  int get() const { return fd_; }
  bool Close() {
    const int fd = std::exchange(fd_, -1);
    return fd < 0 || close(fd) == 0;
  }

 private:
  int fd_;
};

bool IsSymlink(const std::string& path) {
  std::error_code ec;
  return fs::is_symlink(fs::symlink_status(path, ec));
}

bool EntryExists(const std::string& path) {
  std::error_code ec;
  return fs::exists(fs::symlink_status(path, ec));
}

std::string WithTrailingSlash(std::string path) {
  QZ_AddTrailingBackslash(path);
  return path;
}

bool WriteAll(int fd, const char* data, size_t size) {
  while (size > 0) {
    const ssize_t n = write(fd, data, size);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    data += n;
    size -= static_cast<size_t>(n);
  }
  return true;
}

// Moves the finished temporary file to the target; without replace an existing
// entry of any kind is left alone and the move fails.
bool MoveIntoPlace(const std::string& temp, const std::string& target, bool replace) {
  if (replace) return rename(temp.c_str(), target.c_str()) == 0;
  if (renameat2(AT_FDCWD, temp.c_str(), AT_FDCWD, target.c_str(), RENAME_NOREPLACE) == 0) {
    return true;
  }
  if (errno != EINVAL && errno != ENOSYS) return false;
  // File systems without the no-replace rename: link() refuses an existing name.
  if (link(temp.c_str(), target.c_str()) != 0) return false;
  unlink(temp.c_str());
  return true;
}

bool CopyRegularFile(const std::string& source, const std::string& target, bool replace) {
  struct stat st {};
  UniqueFd in(OpenRegularForReading(source, st));
  if (in.get() < 0) return false;

  const size_t slash = target.find_last_of('/');
  std::string temp = (slash == std::string::npos ? std::string() : target.substr(0, slash + 1)) +
                     ".tk-copy-XXXXXX";
  UniqueFd out(mkostemp(temp.data(), O_CLOEXEC));
  if (out.get() < 0) return false;

  bool ok = true;
  std::vector<char> buffer(64 * 1024);
  for (;;) {
    const ssize_t n = read(in.get(), buffer.data(), buffer.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      ok = false;
      break;
    }
    if (n == 0) break;
    if (!WriteAll(out.get(), buffer.data(), static_cast<size_t>(n))) {
      ok = false;
      break;
    }
  }
  ok = ok && fchmod(out.get(), st.st_mode & 0777) == 0;
  ok = ok && fsync(out.get()) == 0;
  ok = out.Close() && ok;
  ok = ok && MoveIntoPlace(temp, target, replace);
  if (!ok) unlink(temp.c_str());
  return ok;
}

// One line as a fixed 2023-byte fgets buffer yields it: up to and including a
// line feed, at most 2022 bytes; text after a NUL byte does not count.
// Key files are a few lines; one without end (a sparse file of gigabytes)
// must not hold start-up, so only its first kMaxKeyFile bytes are read.
class KeyFileLines {
 public:
  explicit KeyFileLines(int fd) : fd_(fd) {}

  // A line cut by the bound is no line: its key counts as missing.
  bool Next(std::string& line) {
    line.clear();
    while (line.size() < kMaxKeyLine) {
      if (pos_ == end_ && !Fill()) break;
      const char c = buffer_[pos_++];
      line += c;
      if (c == '\n') break;
    }
    if (line.empty() || (cut_ && pos_ == end_ && line.back() != '\n')) return false;
    if (const size_t nul = line.find('\0'); nul != std::string::npos) line.resize(nul);
    return true;
  }

 private:
  bool Fill() {
    if (total_ == kMaxKeyFile) {
      // One byte more tells a file that ends at the bound from a longer one.
      char probe = 0;
      ssize_t n = 0;
      do {
        n = read(fd_, &probe, 1);
      } while (n < 0 && errno == EINTR);
      cut_ = n != 0;
      return false;
    }
    for (;;) {
      const ssize_t n = read(fd_, buffer_, std::min(sizeof buffer_, kMaxKeyFile - total_));
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) return false;
      pos_ = 0;
      end_ = static_cast<size_t>(n);
      total_ += end_;
      return true;
    }
  }

  int fd_;
  char buffer_[16 * 1024];
  size_t pos_ = 0;
  size_t end_ = 0;
  size_t total_ = 0;
  bool cut_ = false;
};

using FileId = std::pair<dev_t, ino_t>;

std::optional<FileId> IdOf(const std::string& path) {
  struct stat st {};
  if (stat(path.c_str(), &st) != 0) return std::nullopt;
  return FileId{st.st_dev, st.st_ino};
}

// Guards one folder-tree copy against copying a folder into itself: folders
// written by this copy and the source folders being walked are never entered.
struct TreeCopy {
  std::set<FileId> targets;
  std::vector<FileId> sourceChain;

  bool Avoid(const FileId& id) const {
    if (targets.contains(id)) return true;
    for (const auto& s : sourceChain) {
      if (s == id) return true;
    }
    return false;
  }
};

bool CopyTree(TreeCopy& copy, const std::string& name, const std::string& targetBase,
              const std::string& sourceBase);

void CopyContents(TreeCopy& copy, const std::string& sourceFolder,
                  const std::string& targetFolder) {
  const auto sourceId = IdOf(sourceFolder);
  if (!sourceId || copy.Avoid(*sourceId)) return;
  copy.sourceChain.push_back(*sourceId);

  const std::string source = WithTrailingSlash(sourceFolder);
  const std::string target = WithTrailingSlash(targetFolder);
  std::error_code ec;
  for (fs::directory_iterator it(sourceFolder, ec), end; !ec && it != end; it.increment(ec)) {
    const std::string name = it->path().filename().string();
    std::error_code sec;
    const fs::file_status st = it->symlink_status(sec);
    if (sec) continue;
    if (fs::is_directory(st)) {
      const auto id = IdOf(source + name);
      if (!id || copy.Avoid(*id)) continue;
      CopyTree(copy, "", target + name, source + name);
    } else if (fs::is_regular_file(st)) {
      if (!EntryExists(target + name)) CopyRegularFile(source + name, target + name, false);
    }
    // Symbolic links and special files are not copied.
  }
  copy.sourceChain.pop_back();
}

bool CopyTree(TreeCopy& copy, const std::string& name, const std::string& targetBase,
              const std::string& sourceBase) {
  const std::string target = WithTrailingSlash(targetBase) + name;
  if (QZ_FolderExists(target.c_str())) return true;
  QZ_ForceDirectories(target);
  if (!QZ_FolderExists(target.c_str())) return false;
  if (const auto id = IdOf(target)) copy.targets.insert(*id);
  if (sourceBase.empty()) return true;
  const std::string source = WithTrailingSlash(sourceBase) + name;
  if (QZ_FolderExists(source.c_str())) CopyContents(copy, source, target);
  return true;
}

}  // namespace

bool QZ_IsVistaOrLater() { return true; }

bool QZ_FolderExists(const char* path) {
  if (!path || !*path || QZ_IsUncPath(path)) return false;
  std::error_code ec;
  return fs::is_directory(fs::status(path, ec));
}

bool QZ_ForceDirectories(const std::string& path) {
  // Only "/" separates: "\", blanks and quotes are ordinary name characters
  // here, and the folder made must be the one the caller goes on to use.
  // A network path's server part can never be created.
  if (QZ_IsUncPath(path.c_str())) return false;
  std::string built = (!path.empty() && path.front() == '/') ? "/" : "";
  size_t pos = 0;
  while (pos < path.size()) {
    size_t next = path.find('/', pos);
    if (next == std::string::npos) next = path.size();
    const std::string_view part(path.data() + pos, next - pos);
    pos = next + 1;
    if (part.empty()) continue;
    built += part;
    built += '/';
    if (!QZ_FolderExists(built.c_str()) && mkdir(built.c_str(), 0700) != 0 &&
        !QZ_FolderExists(built.c_str())) {
      return false;
    }
  }
  return true;
}

bool QZ_DeleteFile(const std::string& path) { return !path.empty() && unlink(path.c_str()) == 0; }

bool QZ_IsDirectoryWritable(const std::string& folder) {
  const std::string probe = WithTrailingSlash(folder) + kProbeName;
  // Exclusive creation: an entry already there, such as a planted link, is
  // neither followed nor truncated, and the folder counts as not writable.
  UniqueFd fd(open(probe.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
  if (fd.get() < 0) return false;
  fd.Close();
  QZ_DeleteFile(probe);
  return true;
}

bool QZ_CopyFile(const std::string& source, const std::string& target) {
  return CopyRegularFile(source, target, true);
}

bool QZ_RemoveVirtualStoreCopy(const std::string& /*path*/) { return false; }

bool QZ_ReadKeyFromTextFile(const std::string& filePath, const std::string& key,
                            std::string& value) {
  value.clear();
  struct stat st {};
  UniqueFd fd(OpenRegularForReading(filePath, st));
  if (fd.get() < 0) return false;

  KeyFileLines lines(fd.get());
  std::string line;
  while (lines.Next(line)) {
    while (!line.empty() && static_cast<unsigned char>(line.back()) <= 32) line.pop_back();
    if (line.size() < 3 || line.compare(0, 2, "//") == 0) continue;
    std::string name;
    QZ_SplitToken(line, name, '=');
    if (name == key) {
      value = line;
      return true;
    }
  }
  return false;
}

bool QZ_GetConfigDirectory(const std::string& programFolder, std::string& folder, bool create,
                           const std::string& productId, const std::string& subfolder,
                           bool& portable) {
  std::string program = programFolder.empty() ? QZ_GetExeDirectory() : programFolder;
  QZ_AddTrailingBackslash(program);
  portable = false;

  std::string keyFile = program + "ConfigDir.ini";
  if (!QZ_FileExists(keyFile.c_str())) keyFile = program + "ConfigDir_Default.ini";

  std::string value;
  if (QZ_ReadKeyFromTextFile(keyFile, "PORTABLE", value) && value != "false" && value != "FALSE") {
    portable = true;
  }

  auto documentsFolder = [&subfolder] {
    std::string docs = "%MYDOCUMENTS%";
    QZ_ExpandFolderAliases(docs);
    QZ_AddTrailingBackslash(docs);
    return docs + subfolder + "/";
  };
  const std::string defaultFolder =
      (portable || !QZ_IsVistaOrLater()) ? program : documentsFolder();
  folder = defaultFolder;

  std::string raw;
  if (QZ_ReadKeyFromTextFile(keyFile, "CONFIGDIR", raw)) {
    std::string v = QZ_LaunchFileReplaceEnvVars(raw.c_str());
    if (v == ".") {
      v = program;
    } else if (v.size() >= 2 && v[0] == '.' && (v[1] == '\\' || v[1] == '/')) {
      v = program + v.substr(2);
    }
    QZ_ReplaceAll(v, "%EXEDIR%", program, false);
    QZ_ReplaceAll(v, "%APPDIR%", program, false);
    if (!v.empty()) {
      folder = v;
      QZ_AddTrailingBackslash(folder);
      if (!raw.empty() && raw.back() == '%' && raw.find("%EXEDIR%") == std::string::npos &&
          raw.find("%APPDIR%") == std::string::npos && !productId.empty() &&
          folder.find(productId) == std::string::npos) {
        folder += subfolder;
        folder += '/';
      }
      // Relative to the program folder, whichever folder the program was started from.
      if (folder.front() != '/' && !QZ_IsUncPath(folder.c_str())) folder = program + folder;
    }
  }

  if (!QZ_FolderExists(folder.c_str()) && create) {
    QZ_ForceDirectories(folder);
    if (!QZ_FolderExists(folder.c_str())) folder = defaultFolder;
  }

  QZ_AddTrailingBackslash(folder);
  if (QZ_IsDirectoryWritable(folder)) return true;

  folder = documentsFolder();
  QZ_AddTrailingBackslash(folder);
  return QZ_IsDirectoryWritable(folder);
}

bool QZ_CopyFileToConfigDir(const std::string& programFolder, const std::string& fileName,
                            const std::string& settingsFolder, bool create) {
  std::string program = programFolder.empty() ? QZ_GetExeDirectory() : programFolder;
  QZ_AddTrailingBackslash(program);
  const std::string source = program + fileName;

  const auto copyStep = [&]() -> bool {
    if (!QZ_FileExists(source.c_str())) return true;
    const std::string settings = WithTrailingSlash(settingsFolder);
    if (settings == program) return true;
    if (!QZ_FolderExists(settings.c_str())) {
      if (create) QZ_ForceDirectories(settings);
      if (!QZ_FolderExists(settings.c_str())) return false;
    }
    const std::string target = settings + fileName;
    // Never replaced, not even through a link left at its place.
    if (QZ_FileExists(target.c_str()) || IsSymlink(target)) return true;
    return CopyRegularFile(source, target, false);
  };
  const bool result = copyStep();
  QZ_RemoveVirtualStoreCopy(source);
  return result;
}

bool QZ_CopyFolderTree(const std::string& name, const std::string& targetBase,
                       const std::string& sourceBase) {
  TreeCopy copy;
  return CopyTree(copy, name, targetBase, sourceBase);
}

bool QZ_CopyFolderContents(const std::string& sourceFolder, const std::string& targetFolder) {
  TreeCopy copy;
  if (const auto id = IdOf(targetFolder)) copy.targets.insert(*id);
  CopyContents(copy, sourceFolder, targetFolder);
  return true;
}
