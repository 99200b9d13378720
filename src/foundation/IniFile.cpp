#include "foundation/IniFile.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <filesystem>
#include <fstream>
#include <system_error>

namespace {

// A settings file is small; anything far beyond this is not ours to hold in memory.
constexpr int64_t kMaxFileBytes = 64 * 1024 * 1024;

std::string_view Trim(std::string_view s) {
  size_t b = 0;
  size_t e = s.size();
  while (b < e && (s[b] == ' ' || s[b] == '\t')) ++b;
  while (e > b && (s[e - 1] == ' ' || s[e - 1] == '\t')) --e;
  return s.substr(b, e - b);
}

std::string Lower(std::string_view s) {
  std::string out(s);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

std::string ErrnoText(int err) { return std::error_code(err, std::generic_category()).message(); }

void SetError(std::string* error, std::string text) {
  if (error) *error = std::move(text);
}

template <typename T>
bool ParseNumber(std::string_view text, T& out) {
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  if (text.empty()) return false;
  T v{};
  const auto r = std::from_chars(text.data(), text.data() + text.size(), v);
  if (r.ec != std::errc{} || r.ptr != text.data() + text.size()) return false;
  out = v;
  return true;
}

// A save writes "<name>.tk-save-XXXXXX" beside the file it replaces and holds
// an exclusive lock on it until the rename; one left behind by a killed
// program is unlocked and removed at the next load.
constexpr std::string_view kSaveMark = ".tk-save-";
constexpr size_t kSaveSuffix = 6;  // mkostemp's X's
// Like the kernel's limit for one path walk.
constexpr int kMaxLinkHops = 40;

std::string FolderOf(const std::string& path) {
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

// The file a save replaces: the end of a chain of symbolic links, so that a
// linked settings file is written through instead of being replaced by a plain
// file. A dangling link names the file to create.
bool ResolveLinks(const std::string& path, std::string& target, int& err) {
  target = path;
  for (int hops = 0;; ++hops) {
    struct stat st {};
    if (::lstat(target.c_str(), &st) != 0) {
      if (errno == ENOENT) return true;
      err = errno;
      return false;
    }
    if (!S_ISLNK(st.st_mode)) return true;
    if (hops >= kMaxLinkHops) {
      err = ELOOP;
      return false;
    }
    std::string link(4096, '\0');
    const ssize_t n = ::readlink(target.c_str(), link.data(), link.size());
    if (n < 0 || static_cast<size_t>(n) >= link.size() || n == 0) {
      err = n < 0 ? errno : ENAMETOOLONG;
      return false;
    }
    link.resize(static_cast<size_t>(n));
    target = link.front() == '/' ? link : FolderOf(target) + link;
  }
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

// Removes what killed saves of `target` left behind: our own regular files
// only, and none that a running save still holds locked.
void RemoveStaleSaves(const std::string& target) {
  std::string folder = FolderOf(target);
  const std::string base = target.substr(folder.size());
  if (base.empty()) return;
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
  for (int attempt = 0; attempt < 3; ++attempt) {
    name = target + std::string(kSaveMark) + std::string(kSaveSuffix, 'X');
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

}  // namespace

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
    if (std::from_chars(v.data(), v.data() + v.size(), mask, 8).ec == std::errc{}) return mask & 0777;
  }
  return 022;
}

IniFile::IniFile(std::string fileName) : fileName_(std::move(fileName)) {}

bool IniFile::ValidName(std::string_view name) {
  const std::string_view t = Trim(name);
  if (t.empty() || t.front() == '[') return false;
  return name.find_first_of(std::string_view("]=\r\n\0", 5)) == std::string_view::npos;
}

bool IniFile::ValidValue(std::string_view value) {
  return value.find_first_of(std::string_view("\r\n\0", 3)) == std::string_view::npos;
}

bool IniFile::Load(std::string* error) {
  SetText({});
  std::string target;
  int linkErr = 0;
  // Beside the link too: the file may have been plain when a save was killed.
  RemoveStaleSaves(fileName_);
  if (ResolveLinks(fileName_, target, linkErr) && target != fileName_) RemoveStaleSaves(target);
  const int fd = ::open(fileName_.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
  if (fd < 0) {
    const int err = errno;
    if (err == ENOENT || err == ENOTDIR) return true;  // no file yet: every key reads its default
    SetError(error, "cannot open '" + fileName_ + "': " + ErrnoText(err));
    return false;
  }
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    SetError(error, "'" + fileName_ + "' is not a regular file");
    return false;
  }
  if (st.st_size > kMaxFileBytes) {
    ::close(fd);
    SetError(error, "'" + fileName_ + "' is too large for a settings file");
    return false;
  }
  std::string data;
  data.reserve(static_cast<size_t>(st.st_size));
  char buf[65536];
  for (;;) {
    const ssize_t n = ::read(fd, buf, sizeof buf);
    if (n < 0) {
      if (errno == EINTR) continue;
      const int err = errno;
      ::close(fd);
      SetError(error, "cannot read '" + fileName_ + "': " + ErrnoText(err));
      return false;
    }
    if (n == 0) break;
    if (static_cast<int64_t>(data.size()) + n > kMaxFileBytes) {
      ::close(fd);
      SetError(error, "'" + fileName_ + "' is too large for a settings file");
      return false;
    }
    data.append(buf, static_cast<size_t>(n));
  }
  ::close(fd);
  SetText(data);
  return true;
}

void IniFile::SetText(std::string_view text) {
  preamble_.clear();
  sections_.clear();
  sectionIndex_.clear();
  if (text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);

  size_t pos = 0;
  while (pos < text.size()) {
    size_t end = text.find_first_of("\r\n", pos);
    if (end == std::string_view::npos) end = text.size();
    const std::string_view line = text.substr(pos, end - pos);
    pos = end;
    if (pos < text.size()) {
      // CRLF, a lone CR and LF all end a line.
      if (text[pos] == '\r' && pos + 1 < text.size() && text[pos + 1] == '\n') ++pos;
      ++pos;
    }

    const std::string_view t = Trim(line);
    if (!t.empty() && t.front() == '[') {
      const size_t close = t.rfind(']');
      if (close != std::string_view::npos) {
        Section s;
        s.header = std::string(line);
        s.name = std::string(Trim(t.substr(1, close - 1)));
        sections_.push_back(std::move(s));
        continue;
      }
    }
    if (sections_.empty()) {
      preamble_.emplace_back(line);
      continue;
    }
    Section& s = sections_.back();
    Line l;
    l.raw = std::string(line);
    const size_t eq = line.find('=');
    if (eq != std::string_view::npos && !Trim(line.substr(0, eq)).empty()) {
      l.entry = true;
      l.keyEnd = eq;
      s.keys.try_emplace(Lower(Trim(line.substr(0, eq))), s.lines.size());
      s.insertAt = s.lines.size() + 1;
    }
    s.lines.push_back(std::move(l));
  }
  RebuildSectionIndex();
}

std::string IniFile::Text() const {
  std::string out;
  auto put = [&out](const std::string& line) {
    out += line;
    out += '\n';
  };
  for (const std::string& l : preamble_) put(l);
  for (const Section& s : sections_) {
    put(s.header);
    for (const Line& l : s.lines) put(l.raw);
  }
  return out;
}

bool IniFile::Save(std::string* error) const {
  if (fileName_.empty()) {
    SetError(error, "no file name");
    return false;
  }
  return ReplaceFileText(fileName_, Text(), true, error);
}

bool ReplaceFileText(const std::string& path, std::string_view text, bool privateMode,
                     std::string* error) {
  namespace fs = std::filesystem;
  std::string target;
  int err = 0;
  if (!ResolveLinks(path, target, err)) {
    SetError(error, "cannot follow '" + path + "': " + ErrnoText(err));
    return false;
  }
  // A rename would put a plain file where a device, pipe or folder was.
  struct stat old {};
  const bool exists = ::stat(target.c_str(), &old) == 0;
  if (exists && !S_ISREG(old.st_mode)) {
    SetError(error, "not a regular file: '" + path + "'");
    return false;
  }
  std::string tmpl;
  const int fd = CreateSaveTemporary(target, tmpl);
  if (fd < 0) {
    SetError(error, "cannot create a file beside '" + target + "': " + ErrnoText(errno));
    return false;
  }
  auto fail = [&](const std::string& what, int e) {
    ::unlink(tmpl.c_str());
    SetError(error, what + " '" + path + "': " + ErrnoText(e));
    return false;
  };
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
  if (::rename(tmpl.c_str(), target.c_str()) != 0) {
    err = errno;
    if (lockFd >= 0) ::close(lockFd);
    return fail("cannot replace", err);
  }
  if (lockFd >= 0) ::close(lockFd);

  // Make the rename itself durable; the data already is, so a failure here is not reported.
  fs::path dir = fs::path(target).parent_path();
  if (dir.empty()) dir = fs::path(".");
  const int dfd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dfd >= 0) {
    (void)::fsync(dfd);
    ::close(dfd);
  }
  return true;
}

void IniFile::RebuildSectionIndex() {
  sectionIndex_.clear();
  for (size_t i = 0; i < sections_.size(); ++i) sectionIndex_.try_emplace(Lower(sections_[i].name), i);
}

const IniFile::Section* IniFile::FindSection(std::string_view section) const {
  const auto it = sectionIndex_.find(Lower(Trim(section)));
  return it == sectionIndex_.end() ? nullptr : &sections_[it->second];
}

IniFile::Section* IniFile::FindSection(std::string_view section) {
  const auto it = sectionIndex_.find(Lower(Trim(section)));
  return it == sectionIndex_.end() ? nullptr : &sections_[it->second];
}

const std::string* IniFile::FindRaw(std::string_view section, std::string_view key,
                                    size_t& valueStart) const {
  const Section* s = FindSection(section);
  if (!s) return nullptr;
  const auto it = s->keys.find(Lower(Trim(key)));
  if (it == s->keys.end()) return nullptr;
  const Line& l = s->lines[it->second];
  valueStart = l.keyEnd + 1;
  return &l.raw;
}

std::string IniFile::ReadString(std::string_view section, std::string_view key,
                                std::string_view def) const {
  size_t start = 0;
  const std::string* raw = FindRaw(section, key, start);
  if (!raw) return std::string(def);
  std::string_view v = Trim(std::string_view(*raw).substr(start));
  if (v.size() >= 2 && v.front() == '"' && v.back() == '"') v = v.substr(1, v.size() - 2);
  return std::string(v);
}

void IniFile::AddLine(Section& s, std::string key, std::string_view value) {
  Line l;
  l.entry = true;
  l.keyEnd = key.size();
  l.raw = key + "=";
  l.raw += value;
  // Only non-key lines follow insertAt, so no indexed line moves.
  s.lines.insert(s.lines.begin() + static_cast<std::ptrdiff_t>(s.insertAt), std::move(l));
  s.keys.try_emplace(Lower(key), s.insertAt);
  ++s.insertAt;
}

bool IniFile::WriteString(std::string_view section, std::string_view key, std::string_view value) {
  if (!ValidName(section) || !ValidName(key) || !ValidValue(value)) return false;
  Section* s = FindSection(section);
  if (!s) {
    // A blank line between sections, as people write them.
    if (!sections_.empty()) {
      Section& prev = sections_.back();
      if (prev.lines.empty() || !prev.lines.back().raw.empty()) prev.lines.push_back(Line{});
    } else if (!preamble_.empty() && !preamble_.back().empty()) {
      preamble_.emplace_back();
    }
    Section n;
    n.name = std::string(Trim(section));
    n.header = "[" + n.name + "]";
    sections_.push_back(std::move(n));
    sectionIndex_.try_emplace(Lower(sections_.back().name), sections_.size() - 1);
    s = &sections_.back();
  }
  const auto it = s->keys.find(Lower(Trim(key)));
  if (it != s->keys.end()) {
    Line& l = s->lines[it->second];
    std::string raw(Trim(std::string_view(l.raw).substr(0, l.keyEnd)));
    l.keyEnd = raw.size();
    raw += '=';
    raw += value;
    l.raw = std::move(raw);
    return true;
  }
  AddLine(*s, std::string(Trim(key)), value);
  return true;
}

int IniFile::ReadInteger(std::string_view section, std::string_view key, int def) const {
  int v = def;
  return ParseNumber(ReadString(section, key, {}), v) ? v : def;
}

bool IniFile::WriteInteger(std::string_view section, std::string_view key, int64_t value) {
  char buf[24];
  const auto r = std::to_chars(buf, buf + sizeof buf, value);
  return WriteString(section, key, std::string_view(buf, static_cast<size_t>(r.ptr - buf)));
}

bool IniFile::ReadBool(std::string_view section, std::string_view key, bool def) const {
  int64_t v = 0;
  return ParseNumber(ReadString(section, key, {}), v) ? v != 0 : def;
}

bool IniFile::WriteBool(std::string_view section, std::string_view key, bool value) {
  return WriteString(section, key, value ? "1" : "0");
}

TDateTime IniFile::ReadDate(std::string_view section, std::string_view key, TDateTime def) const {
  TDateTime v;
  return TDateTime::ParseDate(ReadString(section, key, {}), v) ? v : def;
}

bool IniFile::WriteDate(std::string_view section, std::string_view key, TDateTime value) {
  const std::string text = value.DateText();
  if (text.empty()) return false;
  return WriteString(section, key, text);
}

bool IniFile::SectionExists(std::string_view section) const { return FindSection(section) != nullptr; }

bool IniFile::ValueExists(std::string_view section, std::string_view key) const {
  size_t start = 0;
  return FindRaw(section, key, start) != nullptr;
}

void IniFile::EraseSection(std::string_view section) {
  const std::string name = Lower(Trim(section));
  std::erase_if(sections_, [&](const Section& s) { return Lower(s.name) == name; });
  RebuildSectionIndex();
}
