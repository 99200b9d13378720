#include "foundation/OwnFiles.h"

#include <dirent.h>
#include <fcntl.h>
#include <limits.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <fstream>
#include <system_error>
#include <vector>

namespace {

std::string ErrnoText(int err) { return std::error_code(err, std::generic_category()).message(); }

void SetError(std::string* error, std::string text) {
  if (error) *error = std::move(text);
}

// A save writes "<name>.tk-save-XXXXXX" beside the file it replaces and holds
// an exclusive lock on it until the rename; one left behind by a killed
// program is unlocked and removed at the next load. A long name is shortened
// in the temporary name so that it stays a legal name.
constexpr std::string_view kSaveMark = ".tk-save-";
constexpr size_t kSaveSuffix = 6;  // mkostemp's X's
constexpr size_t kSaveBaseMax = NAME_MAX - kSaveMark.size() - kSaveSuffix;
// Like the kernel's limit for one path walk.
constexpr int kMaxLinkHops = 40;

std::string FolderOf(const std::string& path) {
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

std::string SaveBase(std::string_view name) { return std::string(name.substr(0, kSaveBaseMax)); }

// The kernel's rule for shared folders: a link in a sticky, world-writable
// folder is followed only when the user or the folder's owner owns it, so a
// link planted in /tmp by someone else never leads a write into our files.
bool MayFollowLink(const std::string& link, const struct stat& linkInfo) {
  if (linkInfo.st_uid == ::geteuid()) return true;
  std::string folder = FolderOf(link);
  if (folder.empty()) folder = ".";
  struct stat dir {};
  if (::stat(folder.c_str(), &dir) != 0) return false;
  const bool shared = (dir.st_mode & S_ISVTX) && (dir.st_mode & S_IWOTH);
  return !shared || dir.st_uid == linkInfo.st_uid;
}

// Appends a name to a path built by ResolveLinks.
std::string JoinName(const std::string& folder, std::string_view name) {
  if (folder.empty()) return std::string(name);
  return folder.back() == '/' ? folder + std::string(name) : folder + "/" + std::string(name);
}

// Splits the names of path onto the front of todo, in order.
void PushNames(std::string_view path, std::vector<std::string>& todo) {
  std::vector<std::string> names;
  size_t at = 0;
  while (at <= path.size()) {
    size_t slash = path.find('/', at);
    if (slash == std::string_view::npos) slash = path.size();
    if (slash > at) names.emplace_back(path.substr(at, slash - at));
    at = slash + 1;
  }
  todo.insert(todo.end(), names.rbegin(), names.rend());
}

// The file a write reaches: the end of a chain of links (kFollow), or a path
// whose last name must then be no link (kRefuse). The path is walked one name
// at a time and every link on it is followed here, not by the kernel, so that
// the rule for shared folders holds for a link to a folder as well: another
// user's link in /tmp must not lead a write into a private folder. The result
// names no link but a dangling one's target. A dangling link names the file
// to create; a missing folder is left for the write to fail on.
bool ResolveLinks(const std::string& path, LinkUse links, std::string& target, int& err) {
  std::vector<std::string> todo;  // the names still to walk, the next one last
  PushNames(path, todo);
  std::string done = !path.empty() && path.front() == '/' ? "/" : "";
  int hops = 0;
  while (!todo.empty()) {
    const std::string name = std::move(todo.back());
    todo.pop_back();
    if (name == ".") continue;
    // done names no link, so ".." is its parent, as for the kernel.
    if (name == "..") {
      const size_t slash = done.rfind('/');
      const std::string last = slash == std::string::npos ? done : done.substr(slash + 1);
      if (done.empty() || last == "..") {
        done = JoinName(done, name);
      } else if (done != "/") {
        done.resize(slash == std::string::npos ? 0 : std::max<size_t>(slash, 1));
      }
      continue;
    }
    const std::string next = JoinName(done, name);
    struct stat st {};
    if (::lstat(next.c_str(), &st) != 0) {
      if (errno != ENOENT) {
        err = errno;
        return false;
      }
      done = next;
      while (!todo.empty()) {
        done = JoinName(done, todo.back());
        todo.pop_back();
      }
      break;
    }
    if (!S_ISLNK(st.st_mode)) {
      if (!todo.empty() && !S_ISDIR(st.st_mode)) {
        err = ENOTDIR;
        return false;
      }
      done = next;
      continue;
    }
    if (links == LinkUse::kRefuse && todo.empty()) {
      err = ELOOP;
      return false;
    }
    if (++hops > kMaxLinkHops) {
      err = ELOOP;
      return false;
    }
    if (!MayFollowLink(next, st)) {
      err = EACCES;
      return false;
    }
    std::string link(4096, '\0');
    const ssize_t n = ::readlink(next.c_str(), link.data(), link.size());
    if (n < 0 || static_cast<size_t>(n) >= link.size() || n == 0) {
      err = n < 0 ? errno : ENAMETOOLONG;
      return false;
    }
    link.resize(static_cast<size_t>(n));
    if (link.front() == '/') done = "/";
    PushNames(link, todo);
  }
  target = done.empty() ? std::string(".") : done;
  return true;
}

bool IsSaveTemporaryOf(std::string_view entry, std::string_view base) {
  if (entry.size() != base.size() + kSaveMark.size() + kSaveSuffix) return false;
  if (!entry.starts_with(base) || entry.substr(base.size(), kSaveMark.size()) != kSaveMark)
    return false;
  for (const char c : entry.substr(base.size() + kSaveMark.size())) {
    const bool alnum = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
    if (!alnum) return false;
  }
  return true;
}

void RemoveStaleSavesOf(const std::string& target) {
  std::string folder = FolderOf(target);
  const std::string name = target.substr(folder.size());
  if (name.empty()) return;
  const std::string base = SaveBase(name);
  if (folder.empty()) folder = ".";
  DIR* dir = ::opendir(folder.c_str());
  if (!dir) return;
  const int dfd = ::dirfd(dir);
  while (const dirent* e = ::readdir(dir)) {
    if (!IsSaveTemporaryOf(e->d_name, base)) continue;
    const int fd =
        ::openat(dfd, e->d_name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) continue;
    struct stat st {};
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == ::geteuid() &&
        ::flock(fd, LOCK_EX | LOCK_NB) == 0) {
      ::unlinkat(dfd, e->d_name, 0);
    }
    ::close(fd);
  }
  ::closedir(dir);
}

// Creates the locked temporary file for a save of `target`; -1 with errno set.
int CreateSaveTemporary(const std::string& target, std::string& name) {
  const std::string folder = FolderOf(target);
  const std::string base = SaveBase(std::string_view(target).substr(folder.size()));
  for (int attempt = 0; attempt < 3; ++attempt) {
    name = folder + base + std::string(kSaveMark) + std::string(kSaveSuffix, 'X');
    const int fd = ::mkostemp(name.data(), O_CLOEXEC);  // created 0600
    if (fd < 0) return -1;
    struct stat st {};
    // A load that ran between creation and lock took it for a leftover.
    if (::flock(fd, LOCK_EX) == 0 && ::fstat(fd, &st) == 0 && st.st_nlink > 0) return fd;
    const int err = errno;
    ::close(fd);
    ::unlink(name.c_str());
    errno = err;
  }
  errno = EAGAIN;
  return -1;
}

// The process's umask, read without changing it (umask() would, for every thread).
mode_t CurrentUmask() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind("Umask:", 0) != 0) continue;
    unsigned mask = 0;
    std::string_view v(line);
    v.remove_prefix(6);
    while (!v.empty() && (v.front() == ' ' || v.front() == '\t')) v.remove_prefix(1);
    if (std::from_chars(v.data(), v.data() + v.size(), mask, 8).ec == std::errc{})
      return mask & 0777;
  }
  return 022;
}

// The entry at target may be written: missing, or a regular file.
bool WritableEntry(const std::string& target, struct stat& st, bool& exists) {
  exists = ::lstat(target.c_str(), &st) == 0;
  return !exists || S_ISREG(st.st_mode);
}

// The file a write of path goes to, which must be missing or regular.
bool FindWriteTarget(const std::string& path, LinkUse links, std::string& target, struct stat& st,
                     bool& exists, std::string* error) {
  int err = 0;
  if (!ResolveLinks(path, links, target, err)) {
    SetError(error, "cannot follow '" + path + "': " + ErrnoText(err));
    return false;
  }
  if (!WritableEntry(target, st, exists)) {
    SetError(error, "not a regular file: '" + path + "'");
    return false;
  }
  return true;
}

// Opens the folder of a path that ResolveLinks gave, one name at a time and
// following no link: a link put in place of one of its folders since the walk
// makes the write fail instead of leading it elsewhere. -1 with errno set.
int OpenFolderWithoutLinks(const std::string& file) {
  const std::string folder = FolderOf(file);
  int fd = ::open(!folder.empty() && folder.front() == '/' ? "/" : ".",
                  O_PATH | O_DIRECTORY | O_CLOEXEC);
  size_t at = 0;
  while (fd >= 0 && at < folder.size()) {
    size_t slash = folder.find('/', at);
    if (slash == std::string::npos) slash = folder.size();
    const std::string name = folder.substr(at, slash - at);
    at = slash + 1;
    if (name.empty() || name == ".") continue;
    const int next = ::openat(fd, name.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    const int err = errno;
    ::close(fd);
    fd = next;
    errno = err;
  }
  return fd;
}

// The same file: a name under a folder opened above and a descriptor.
bool SameFile(int folderFd, const std::string& name, int fd) {
  struct stat a {
  }, b{};
  return ::fstatat(folderFd, name.c_str(), &a, AT_SYMLINK_NOFOLLOW) == 0 && ::fstat(fd, &b) == 0 &&
         a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

}  // namespace

int OpenRegularForReading(const std::string& path, struct stat& st) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
  if (fd < 0) return -1;
  int err = 0;
  if (::fstat(fd, &st) != 0)
    err = errno;
  else if (!S_ISREG(st.st_mode))
    err = EINVAL;
  if (err == 0) return fd;
  ::close(fd);
  errno = err;
  return -1;
}

FileRead ReadRegularFile(const std::string& path, std::size_t maxBytes, std::string& data,
                         int* err) {
  data.clear();
  struct stat st {};
  const int fd = OpenRegularForReading(path, st);
  if (fd < 0) {
    const int e = errno;
    if (err) *err = e;
    if (e == ENOENT || e == ENOTDIR) return FileRead::kMissing;
    return e == EINVAL ? FileRead::kNotRegular : FileRead::kFailed;
  }
  data.reserve(
      std::min<std::size_t>(static_cast<std::size_t>(std::max<off_t>(st.st_size, 0)), maxBytes));
  char buf[65536];
  FileRead result = FileRead::kRead;
  // One byte past the bound tells a file at the bound from a longer one; a
  // file that grows while read stops there too.
  while (data.size() <= maxBytes) {
    const size_t want = std::min(sizeof buf, maxBytes + 1 - data.size());
    const ssize_t n = ::read(fd, buf, want);
    if (n < 0) {
      if (errno == EINTR) continue;
      if (err) *err = errno;
      result = FileRead::kFailed;
      break;
    }
    if (n == 0) break;
    data.append(buf, static_cast<size_t>(n));
  }
  ::close(fd);
  if (result == FileRead::kRead && data.size() > maxBytes) {
    data.resize(maxBytes);
    result = FileRead::kTooLarge;
  }
  return result;
}

bool EntryExists(const std::string& path) {
  struct stat st {};
  return ::lstat(path.c_str(), &st) == 0;
}

bool WriteWholeText(int fd, std::string_view data, int& err) {
  size_t done = 0;
  while (done < data.size()) {
    const ssize_t n = ::write(fd, data.data() + done, data.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      err = errno;
      return false;
    }
    done += static_cast<size_t>(n);
  }
  return true;
}

void RemoveStaleSaves(const std::string& path) {
  // Beside the link too: the file may have been plain when a save was killed.
  RemoveStaleSavesOf(path);
  std::string target;
  int err = 0;
  if (ResolveLinks(path, LinkUse::kFollow, target, err) && target != path)
    RemoveStaleSavesOf(target);
}

bool ReplaceFileText(const std::string& path, std::string_view text, bool privateMode,
                     std::string* error, LinkUse links) {
  // A rename would put a plain file where a device, pipe or folder was.
  std::string target;
  struct stat old {};
  bool exists = false;
  if (!FindWriteTarget(path, links, target, old, exists, error)) return false;
  const std::string name = target.substr(FolderOf(target).size());
  const int dfd = OpenFolderWithoutLinks(target);
  if (dfd < 0) {
    SetError(error, "cannot open the folder of '" + path + "': " + ErrnoText(errno));
    return false;
  }
  int err = 0;
  std::string tmpl;
  const int fd = CreateSaveTemporary(target, tmpl);
  if (fd < 0) {
    SetError(error, "cannot create a file beside '" + target + "': " + ErrnoText(errno));
    ::close(dfd);
    return false;
  }
  const std::string tmpName = tmpl.substr(FolderOf(tmpl).size());
  auto fail = [&](const std::string& what, int e) {
    ::unlink(tmpl.c_str());
    ::close(dfd);
    SetError(error, what + " '" + path + "': " + ErrnoText(e));
    return false;
  };
  // From here on the folder is reached through dfd only.
  if (!SameFile(dfd, tmpName, fd)) {
    ::close(fd);
    return fail("cannot follow", ELOOP);
  }
  if (!privateMode) {
    const mode_t mode = exists ? (old.st_mode & 0777) : (0666 & ~CurrentUmask());
    if (::fchmod(fd, mode) != 0) {
      err = errno;
      ::close(fd);
      return fail("cannot set the permissions of", err);
    }
  }
  if (!WriteWholeText(fd, text, err)) {
    ::close(fd);
    return fail("cannot write", err);
  }
  if (::fsync(fd) != 0) {
    err = errno;
    ::close(fd);
    return fail("cannot flush", err);
  }
  // The lock lives as long as any descriptor of the file: keep one until the
  // rename, so that no load takes the finished file for a leftover.
  const int lockFd = ::fcntl(fd, F_DUPFD_CLOEXEC, 0);
  if (::close(fd) != 0) {
    err = errno;
    if (lockFd >= 0) ::close(lockFd);
    return fail("cannot write", err);
  }
  // Checked again just before: the entry may have changed while we wrote.
  exists = ::fstatat(dfd, name.c_str(), &old, AT_SYMLINK_NOFOLLOW) == 0;
  if (exists && !S_ISREG(old.st_mode)) {
    if (lockFd >= 0) ::close(lockFd);
    return fail("cannot replace", EEXIST);
  }
  if (::renameat(dfd, tmpName.c_str(), dfd, name.c_str()) != 0) {
    err = errno;
    if (lockFd >= 0) ::close(lockFd);
    return fail("cannot replace", err);
  }
  if (lockFd >= 0) ::close(lockFd);

  // Make the rename itself durable; the data already is, so a failure here is not reported.
  const int syncFd = ::openat(dfd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (syncFd >= 0) {
    (void)::fsync(syncFd);
    ::close(syncFd);
  }
  ::close(dfd);
  return true;
}

bool AppendFileText(const std::string& path, std::string_view text, std::string* error) {
  // Opening a device or a FIFO may already do something (or wait): not even that.
  std::string target;
  struct stat st {};
  bool exists = false;
  if (!FindWriteTarget(path, LinkUse::kFollow, target, st, exists, error)) return false;
  int err = 0;
  const int dfd = OpenFolderWithoutLinks(target);
  const int fd =
      dfd < 0
          ? -1
          : ::openat(dfd, target.substr(FolderOf(target).size()).c_str(),
                     O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NOCTTY | O_NONBLOCK | O_NOFOLLOW,
                     0666);
  if (fd < 0) {
    SetError(error, "cannot open '" + path + "': " + ErrnoText(errno));
    if (dfd >= 0) ::close(dfd);
    return false;
  }
  ::close(dfd);
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    SetError(error, "not a regular file: '" + path + "'");
    return false;
  }
  bool ok = WriteWholeText(fd, text, err);
  if (ok && ::fsync(fd) != 0) {
    ok = false;
    err = errno;
  }
  // A list cut off half way is taken back: the file stays as it was.
  if (!ok) (void)::ftruncate(fd, st.st_size);
  if (::close(fd) != 0 && ok) {
    ok = false;
    err = errno;
  }
  if (!ok) SetError(error, "cannot write '" + path + "': " + ErrnoText(err));
  return ok;
}
