/*
 * Saves a slice of a captured buffer around its hits to a file that only its owner may read, names
 * such files by number in a folder, and prepares and empties that folder. SavePacketExcerpt picks
 * the slice with ExcerptStartOffset, opens the file without following a link and writes it with
 * WriteAll.
 */
#include "results/Excerpt.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <filesystem>
#include <string_view>
#include <system_error>

#include "foundation/Notifier.h"

namespace fs = std::filesystem;

namespace {

std::string Decimal(int64_t v) {
  char buf[24];
  auto [end, ec] = std::to_chars(buf, buf + sizeof buf, v);
  (void)ec;
  return std::string(buf, end);
}

// Writes every byte or reports failure (a full disk shows as a short write).
bool WriteAll(int fd, const uint8_t* data, int64_t size) {
  while (size > 0) {
    const ssize_t n = ::write(fd, data, static_cast<size_t>(size));
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    // A zero return would loop forever, so it counts as failure.
    if (n == 0) return false;
    data += n;
    size -= n;
  }
  return true;
}

}  // namespace

int64_t ExcerptStartOffset(int64_t firstHitStart) {
  if (firstHitStart < kExcerptLeadBytes) return 0;
  return firstHitStart - kExcerptLeadBytes;
}

// Folder "/tmp/w" and n 7 give "/tmp/w/PacketFile7.dat"; an empty folder gives "PacketFile7.dat",
// with no slash added.
std::string ExcerptFileName(const std::string& workingDirectory, int32_t n) {
  constexpr std::string_view kStem = "PacketFile";
  char digits[16];
  const auto r = std::to_chars(digits, digits + sizeof digits, n);
  std::string name;
  name.reserve(workingDirectory.size() + 1 + kStem.size() + static_cast<size_t>(r.ptr - digits) + 4);
  name.append(workingDirectory);
  if (!name.empty() && name.back() != '/') name.push_back('/');
  name.append(kStem).append(digits, r.ptr).append(".dat");
  return name;
}

bool SavePacketExcerpt(const uint8_t* buffer, int64_t firstHitStart, int64_t lastHitEnd,
                       int64_t length, const std::string& path, Notifier* messages) {
  const int64_t start = ExcerptStartOffset(firstHitStart);
  // The tail past the last hit is added only when more than kExcerptTailBytes remain both after
  // the last hit and after start; otherwise the excerpt runs to the buffer's end.
  const int64_t end = (length - lastHitEnd > kExcerptTailBytes && length - start > kExcerptTailBytes)
                          ? lastHitEnd + kExcerptTailBytes
                          : length;
  // Raw traffic: private to the user; a link in its place is not followed. A
  // new file is made 0600; a leftover of the same name is truncated and made so.
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
  // O_EXCL fails on an existing name, so the second open takes leftovers; the mode argument does
  // not reach an existing file, hence fchmod.
  if (fd < 0 && errno == EEXIST) {
    fd = ::open(path.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC | O_NOFOLLOW);
    if (fd >= 0 && ::fchmod(fd, 0600) != 0) {
      ::close(fd);
      return false;
    }
  }
  if (fd < 0) return false;
  // The range is checked after opening, so a rejected excerpt leaves the file existing and empty.
  if (end <= start || start < 0 || end > length || buffer == nullptr) {
    if (messages) {
      std::string text;
      if (buffer) {
        // The buffer up to its first zero byte, bounded for the message box.
        constexpr int64_t kShown = 1000;
        for (int64_t i = 0; i < length && i < kShown && buffer[i] != 0; ++i)
          text.push_back(static_cast<char>(buffer[i]));
      }
      messages->ShowMessage("too small packetmem " + Decimal(start) + "," + Decimal(end) + " '" +
                            text + "'");
    }
    ::close(fd);
    return false;
  }
  bool ok = WriteAll(fd, buffer + start, end - start);
  // Write errors can first show at close, so a failed close fails the save.
  if (::close(fd) != 0) ok = false;
  return ok;
}

bool MakePrivateFolder(const std::string& folder, std::string& error) {
  std::error_code ec;
  fs::create_directories(folder, ec);
  if (ec) {
    error = ec.message();
    return false;
  }
  // create_directories succeeds on an existing path, so a plain file of that name is caught here.
  if (!fs::is_directory(folder, ec)) {
    error = ec ? ec.message() : std::string("not a folder");
    return false;
  }
  // Replace leaves exactly owner read, write and search: 0700.
  fs::permissions(folder, fs::perms::owner_all, fs::perm_options::replace, ec);
  if (ec) {
    error = ec.message();
    return false;
  }
  return true;
}

int64_t DeleteExcerptFiles(const std::string& folder) {
  std::error_code ec;
  int64_t removed = 0;
  fs::directory_iterator it(folder, ec);
  for (const fs::directory_iterator end; !ec && it != end; it.increment(ec)) {
    const fs::path& p = it->path();
    if (p.extension() != ".dat") continue;
    std::error_code sec;
    // symlink_status keeps links and folders named *.dat out, so a link's target is never removed.
    if (it->symlink_status(sec).type() != fs::file_type::regular || sec) continue;
    if (fs::remove(p, sec) && !sec) ++removed;
  }
  return removed;
}
