/*
 * Works out the stretch of a scan buffer around its hits, writes it raw to a numbered excerpt
 * file, and prepares and empties the folder those files go in. ExcerptWindow starts a fixed lead
 * before the first hit (clamped at the buffer start) and ends a fixed tail after the last hit, or
 * at the buffer's end when too few bytes follow. SavePacketExcerpt writes that window, or else
 * leaves an empty file and reports the bounds.
 */
#include "sniff/Excerpt.h"

#include <charconv>
#include <filesystem>
#include <string_view>
#include <system_error>

#include "foundation/Notifier.h"
#include "foundation/Text.h"
#include "sniff/ExcerptWriter.h"

namespace fs = std::filesystem;

namespace {}  // namespace

// With a lead of 512, a first hit at 300 gives 0 and one at 1000 gives 488.
int64_t ExcerptStartOffset(int64_t firstHitStart) {
  if (firstHitStart < kExcerptLeadBytes) return 0;
  return firstHitStart - kExcerptLeadBytes;
}

std::string ExcerptFileName(const std::string& workingDirectory, int32_t n) {
  constexpr std::string_view kStem = "PacketFile";
  char digits[16];
  // Sixteen characters hold any int32_t, sign included.
  const auto r = std::to_chars(digits, digits + sizeof digits, n);
  std::string name;
  name.reserve(workingDirectory.size() + 1 + kStem.size() + static_cast<size_t>(r.ptr - digits) +
               4);
  name.append(workingDirectory);
  // An empty folder adds no slash: ("", 7) gives "PacketFile7.dat", ("/w", 7) gives
  // "/w/PacketFile7.dat".
  if (!name.empty() && name.back() != '/') name.push_back('/');
  name.append(kStem).append(digits, r.ptr).append(".dat");
  return name;
}

bool ExcerptWindow(int64_t firstHitStart, int64_t lastHitEnd, int64_t length, int64_t& start,
                   int64_t& end) {
  start = ExcerptStartOffset(firstHitStart);
  // With length 5000, start 488: lastHitEnd 1000 gives end 3056; lastHitEnd 4000 leaves only 1000
  // bytes after it, so end is 5000.
  end = (length - lastHitEnd > kExcerptTailBytes && length - start > kExcerptTailBytes)
            ? lastHitEnd + kExcerptTailBytes
            : length;
  return start >= 0 && start < end && end <= length;
}

bool SavePacketExcerpt(const uint8_t* buffer, int64_t firstHitStart, int64_t lastHitEnd,
                       int64_t length, const std::string& path, Notifier* messages) {
  int64_t start = 0;
  int64_t end = 0;
  if (buffer != nullptr && ExcerptWindow(firstHitStart, lastHitEnd, length, start, end)) {
    return WriteExcerptFile(path, buffer + start, end - start);
  }
  // The file is made (or emptied) first, as a "wb" open would.
  if (!WriteExcerptFile(path, nullptr, 0)) return false;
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
  return false;
}

bool MakePrivateFolder(const std::string& folder, std::string& error) {
  std::error_code ec;
  // An existing folder is no error here; a plain file of that name is caught by the check below.
  fs::create_directories(folder, ec);
  if (ec) {
    error = ec.message();
    return false;
  }
  if (!fs::is_directory(folder, ec)) {
    error = ec ? ec.message() : std::string("not a folder");
    return false;
  }
  // Replacing with owner_all leaves mode 0700 whatever the folder had.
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
  // A folder that cannot be opened ends the loop at once and returns 0.
  fs::directory_iterator it(folder, ec);
  for (const fs::directory_iterator end; !ec && it != end; it.increment(ec)) {
    const fs::path& p = it->path();
    if (p.extension() != ".dat") continue;
    std::error_code sec;
    // symlink_status does not follow links, so a link named "*.dat" is skipped, not its target
    // removed.
    if (it->symlink_status(sec).type() != fs::file_type::regular || sec) continue;
    if (fs::remove(p, sec) && !sec) ++removed;
  }
  return removed;
}
