#include "urlfind/VuxFileFinder.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <new>
#include <string_view>
#include <vector>

#include "foundation/EventPump.h"
#include "urlfind/PatternScan.h"
#include "urlfind/UrlText.h"

namespace {

static_assert(urlfind_detail::kUrlPatterns.size() == VuxFileFinder::kBuiltinPatterns);

bool IsKeywordBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

std::string TrimBlanks(const std::string& s) {
  size_t b = 0;
  size_t e = s.size();
  while (b < e && IsKeywordBlank(s[b])) ++b;
  while (e > b && IsKeywordBlank(s[e - 1])) --e;
  return s.substr(b, e - b);
}

TDateTime ModificationTime(const struct stat& st) {
  const int64_t micros =
      static_cast<int64_t>(st.st_mtim.tv_sec) * 1000000 + st.st_mtim.tv_nsec / 1000;
  return TDateTime::FromUnixMicros(micros);
}

std::string FileNamePart(const std::string& path) {
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Closes the descriptor on every way out.
struct FileDescriptor {
  int fd = -1;
  explicit FileDescriptor(int f) : fd(f) {}
  ~FileDescriptor() {
    if (fd >= 0) ::close(fd);
  }
  FileDescriptor(const FileDescriptor&) = delete;
  FileDescriptor& operator=(const FileDescriptor&) = delete;
};

// Reads count bytes at offset; returns how many arrived (less at the end of a
// file that shrank, or on an error).
int64_t ReadAt(int fd, uint8_t* into, int64_t count, int64_t offset) {
  int64_t got = 0;
  while (got < count) {
    const ssize_t n =
        ::pread(fd, into + got, static_cast<size_t>(count - got), static_cast<off_t>(offset + got));
    if (n < 0) {
      if (errno == EINTR) continue;
      break;
    }
    if (n == 0) break;
    got += n;
  }
  return got;
}

std::string FormatFixed(double value, int decimals) {
  char buf[64];
  const auto r = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed, decimals);
  return r.ec == std::errc() ? std::string(buf, r.ptr) : std::string();
}

}  // namespace

VuxFileFinder::VuxFileFinder() {
  Buffer.reset(new (std::nothrow) uint8_t[static_cast<size_t>(BufferSize)]);
  // Without the scan buffer the program cannot work at all.
  if (!Buffer) std::_Exit(1);
}

VuxFileFinder::~VuxFileFinder() = default;

void VuxFileFinder::ProcessFile(const std::string&, const DirectoryEntry&) {}

void VuxFileFinder::EnterDirectory(const std::string&, const DirectoryEntry&) {}

bool VuxFileFinder::AcceptFile(const std::string& path, const DirectoryEntry& entry) {
  if (MinFileDate.value > -1) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return false;
    if (ModificationTime(st) < MinFileDate) return false;
  }
  return !(MaxFileSize > -1 && static_cast<double>(entry.size) > MaxFileSize);
}

ScanResult VuxFileFinder::ScanBuffer(const ScanRequest&) { return {}; }

void VuxFileFinder::ApplySearchFilters() {}

void VuxFileFinder::Reset() {
  Aborted = false;
  FilesScanned = 0;
  BytesScanned = 0;
  SkippedFolders = 0;
  FirstSkippedFolder.clear();
  FirstSkippedError = 0;
  ApplySearchFilters();
}

void VuxFileFinder::ProcessPendingMessages() {
  EventPump* pump = GetEventPump();
  if (pump == nullptr || !pump->IsGuiThread()) return;
  const auto now = std::chrono::steady_clock::now();
  if (pumpedOnce_ && now - lastPump_ < std::chrono::milliseconds(10)) return;
  lastPump_ = now;
  pumpedOnce_ = true;
  pump->ProcessPendingEvents();
}

void VuxFileFinder::ScanDirectory(const std::string& folder, bool recurse) {
  // The walk keeps its own stack of folders still to visit instead of nesting
  // a call (and an open listing) per level: a deep chain of folders then costs
  // neither descriptors nor stack, and events are let through on the way down.
  std::set<DirectoryId> seen;
  std::vector<PendingFolder> pending;
  std::vector<PendingFolder> found;
  auto visit = [&](const std::string& path) {
    found.clear();
    if (!WalkFolder(path, seen, found)) return;
    // Pushed last to first, so that the first listed is visited first.
    for (auto it = found.rbegin(); it != found.rend(); ++it) pending.push_back(std::move(*it));
  };
  visit(folder);
  while (!pending.empty() && !Aborted) {
    PendingFolder next = std::move(pending.back());
    pending.pop_back();
    // A folder reached again through a link is not announced or walked twice.
    if (!seen.contains(next.id)) {
      DirectoryEntry entry;
      entry.name = next.name;
      entry.isDirectory = true;
      EnterDirectory(next.in->parent, entry);
      if (recurse) visit(next.in->prefix + next.name);
    }
    ProcessPendingMessages();
  }
}

void VuxFileFinder::NoteSkippedFolder(const std::string& folder, int error) {
  if (SkippedFolders++ == 0) {
    FirstSkippedFolder = folder;
    FirstSkippedError = error;
  }
}

bool VuxFileFinder::WalkFolder(const std::string& folderIn, std::set<DirectoryId>& seen,
                               std::vector<PendingFolder>& subfolders) {
  if (Aborted) return false;
  std::string folder = folderIn;
  const bool root = folder == "/";
  if (!root && !folder.empty() && folder.back() == '/') folder.pop_back();
  const std::string listed = root ? std::string("/") : folder;
  auto names = std::make_shared<FolderNames>();
  names->parent = root ? std::string() : folder;
  names->prefix = root ? std::string("/") : folder + "/";
  const std::string& prefix = names->prefix;

  // One descriptor, for this folder only; its entries are looked at relative
  // to it, so a long path is resolved once, not once per entry.
  const int fd = ::open(listed.c_str(), O_RDONLY | O_DIRECTORY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    // A path that is gone (or no folder) is nothing to tell; one that cannot
    // be read is.
    if (errno != ENOENT && errno != ENOTDIR) NoteSkippedFolder(listed, errno);
    return false;
  }
  DIR* dir = ::fdopendir(fd);
  if (dir == nullptr) {
    NoteSkippedFolder(listed, errno);
    ::close(fd);
    return false;
  }
  struct DirCloser {
    DIR* d;
    ~DirCloser() { ::closedir(d); }
  } closer{dir};

  // A folder reached again through a link is not walked twice, so a link
  // loop cannot make the walk endless.
  struct stat self {};
  if (::fstat(fd, &self) != 0) return false;
  if (!seen.insert({static_cast<uint64_t>(self.st_dev), static_cast<uint64_t>(self.st_ino)}).second)
    return false;

  // Hands each entry but "." and ".." to `each` until a stop; a listing that
  // fails on the way is told.
  auto list = [&](auto each) {
    for (;;) {
      if (Aborted) return;
      errno = 0;
      const dirent* e = ::readdir(dir);
      if (e == nullptr) break;
      const std::string_view name(e->d_name);
      if (name == "." || name == "..") continue;
      each(*e);
    }
    if (errno != 0) NoteSkippedFolder(listed, errno);
  };
  // Files (links followed; a dangling one is no file).
  list([&](const dirent& e) {
    struct stat st {};
    if (::fstatat(fd, e.d_name, &st, 0) != 0 || !S_ISREG(st.st_mode)) return;
    DirectoryEntry entry;
    entry.name = e.d_name;
    entry.isDirectory = false;
    entry.size = static_cast<uint64_t>(st.st_size);
    const std::string path = prefix + entry.name;
    if (AcceptFile(path, entry)) {
      ProcessFile(path, entry);
      ProcessPendingMessages();
    }
  });
  if (Aborted) return false;
  // Subfolders, listed again from the start; the listing is closed before any
  // of them is walked.
  ::rewinddir(dir);
  list([&](const dirent& e) {
    struct stat st {};
    if (::fstatat(fd, e.d_name, &st, 0) == 0) {
      if (S_ISDIR(st.st_mode))
        subfolders.push_back(
            {names,
             e.d_name,
             {static_cast<uint64_t>(st.st_dev), static_cast<uint64_t>(st.st_ino)}});
    } else if (errno != ENOENT && e.d_type == DT_DIR) {
      NoteSkippedFolder(prefix + e.d_name, errno);
    }
    ProcessPendingMessagesSometimes();
  });
  return true;
}

void VuxFileFinder::ScanSingleFile(const std::string& path) {
  struct stat st {};
  if (path.empty() || ::stat(path.c_str(), &st) != 0) return;
  // Folders, pipes and devices are not files to read.
  if (!S_ISREG(st.st_mode)) return;
  DirectoryEntry entry;
  entry.name = FileNamePart(path);
  entry.isDirectory = false;
  entry.size = static_cast<uint64_t>(st.st_size);
  ProcessFile(path, entry);
  ProcessPendingMessages();
}

int32_t VuxFileFinder::ScanFileContents(const std::string& path) {
  const std::string name = PageUrl.empty() ? FileNamePart(path) : UrlHost(PageUrl);
  // Non-blocking, so a pipe put in the file's place cannot hold the window.
  FileDescriptor file(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
  if (file.fd < 0) return 0;
  struct stat st {};
  if (::fstat(file.fd, &st) != 0 || !S_ISREG(st.st_mode)) return 0;
  const int64_t length = static_cast<int64_t>(st.st_size);
  if (length <= 0) return 0;
  const TDateTime timestamp = ModificationTime(st);

  int64_t done = 0;
  int32_t results = 0;
  while (done < length) {
    ProcessPendingMessages();
    if (Aborted) break;
    const bool lastChunk = !(BufferSize + done < length);
    int64_t chunk = lastChunk ? length - done : BufferSize;
    if (ReadAt(file.fd, Buffer.get(), chunk, done) != chunk) break;
    if (!lastChunk) {
      // End the chunk after a line end or binary byte in its second half, so
      // a URL is rarely cut in two.
      int64_t i = chunk;
      while (i > BufferSize / 2) {
        const uint8_t b = Buffer[static_cast<size_t>(i - 1)];
        if (b == 10 || b == 13 || b < 9 || b > 126) break;
        --i;
      }
      if (i > BufferSize / 2 && i != chunk) chunk = i;
    }
    results += ScanBuffer({.buffer = Buffer.get(),
                           .length = chunk,
                           .label = path,
                           .doneBefore = done,
                           .total = length,
                           .quiet = false,
                           .timestamp = timestamp,
                           .isFile = true,
                           .adjustOffsets = false,
                           .peer = name})
                   .count;
    done += chunk;
  }
  return results;
}

int64_t VuxFileFinder::FindBytes(const uint8_t* data, int64_t dataLength, const uint8_t* pattern,
                                 int64_t patternLength, int64_t start) {
  return urlfind_detail::FindPattern(data, dataLength, pattern, patternLength, start);
}

void VuxFileFinder::AddFileToStatistics(const DirectoryEntry& entry) {
  FilesScanned += 1;
  if (entry.size < 4294967296ULL) {
    BytesScanned += static_cast<double>(entry.size) + 1023;
  } else {
    BytesScanned += static_cast<double>(entry.size);
  }
}

std::string VuxFileFinder::ScannedBytesText() const {
  const double b = BytesScanned;
  if (b >= 1073741824.0) return FormatFixed(b / 1073741824.0, 1) + "gb";
  if (b >= 1048576.0) return FormatFixed(b / 1048576.0, 1) + "mb";
  if (b >= 1024.0) return FormatFixed(b / 1024.0, 1) + "kb";
  char buf[64];
  const auto r = std::to_chars(buf, buf + sizeof buf, b);
  return std::string(buf, r.ec == std::errc() ? r.ptr : buf) + " bytes";
}

bool VuxFileFinder::StorePattern(const std::string& text) {
  // The table has 13 entries; keywords beyond it are ignored.
  if (PatternCount < 0 || PatternCount >= kPatternSlots) return false;
  if (text.size() >= static_cast<size_t>(kPatternBytes)) return false;
  auto& slot = Patterns[static_cast<size_t>(PatternCount)];
  slot.fill('\0');
  std::memcpy(slot.data(), text.data(), text.size());
  ++PatternCount;
  return true;
}

void VuxFileFinder::SetSearchKeywords(const std::string& keywords) {
  for (auto& slot : Patterns) slot.fill('\0');
  PatternCount = 0;
  for (std::string_view builtin : urlfind_detail::kUrlPatterns) StorePattern(std::string(builtin));
  BuiltinPatternCount = kBuiltinPatterns;
  PatternCount = kBuiltinPatterns;

  std::string rest = keywords;
  while (!rest.empty()) {
    // 1-based separator position: "|" when it stands after the first
    // character, else ";".
    size_t b = rest.find('|') == std::string::npos ? 0 : rest.find('|') + 1;
    if (b <= 1) b = rest.find(';') == std::string::npos ? 0 : rest.find(';') + 1;
    if (b <= 1) {
      if (rest.size() < static_cast<size_t>(kPatternBytes)) StorePattern(rest);
      break;
    }
    const std::string part = TrimBlanks(rest.substr(0, b - 1));
    if (!part.empty()) StorePattern(part);
    if (b == rest.size()) break;
    rest = rest.substr(b);
  }
}

void VuxFileFinder::SetSubsequentPackets(int32_t n) {
  SubsequentPackets = n;
  SubsequentRemaining = 0;
}

std::string VuxFileFinder::PatternText(int32_t i) const {
  if (i < 0 || i >= PatternCount || i >= kPatternSlots) return {};
  const auto& slot = Patterns[static_cast<size_t>(i)];
  const size_t n = static_cast<size_t>(std::find(slot.begin(), slot.end(), '\0') - slot.begin());
  return std::string(slot.data(), n);
}
