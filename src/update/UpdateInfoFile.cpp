/*
 * Reads the tag-per-line text shared by the local ".fwupdate" info file and the remote version
 * file. ForEachTextLine cuts text the way a 1024-byte line buffer would. TagValueInLine pulls one
 * "<key>value</key>" pair from such a piece, so a pair split across pieces is never seen.
 * FindUpdateInfoFile picks the info file, and ParseUpdateInfoFile reads it; ReadUpdateInfoFile
 * runs them in that order.
 */
#include "update/UpdateInfoFile.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <system_error>
#include <vector>

namespace fs = std::filesystem;

void ForEachTextLine(std::string_view text, const std::function<bool(std::string_view)>& visit) {
  constexpr std::size_t kLinePiece = 1023;
  std::size_t pos = 0;
  while (pos < text.size()) {
    // A 2500-byte line with no line feed is visited as 1023, 1023 and 454 bytes; a line feed
    // inside the window ends the piece just after it.
    std::size_t len = std::min(kLinePiece, text.size() - pos);
    const std::size_t lf = text.substr(pos, len).find('\n');
    if (lf != std::string_view::npos) len = lf + 1;
    if (!visit(text.substr(pos, len))) return;
    pos += len;
  }
}

bool TagValueInLine(std::string_view line, const std::string& key, std::string& value) {
  // A zero byte ends the line for the tag search, as for a C string.
  line = line.substr(0, line.find('\0'));
  // The '>' in the opening tag keeps key "Version" from matching "<VersionFileRemote>".
  const std::string open = "<" + key + ">";
  const std::string close = "</" + key + ">";
  const std::size_t start = line.find(open);
  const std::size_t end = line.find(close);
  if (start == std::string_view::npos || end == std::string_view::npos) return false;
  const std::size_t valueStart = start + open.size();
  // The first closing tag is used even when it comes before the opening one; such a line then
  // yields nothing.
  if (end < valueStart) return false;
  value.assign(line.substr(valueStart, end - valueStart));
  return true;
}

std::string FindUpdateInfoFile(const std::string& folder) {
  std::error_code ec;
  std::vector<std::string> names;
  for (fs::directory_iterator it(folder.empty() ? "." : folder, ec), end; !ec && it != end;
       it.increment(ec)) {
    const std::string name = it->path().filename().string();
    // The name must be longer than the suffix, so a file named only ".fwupdate" is skipped; a
    // listing error ends the scan with the names found so far.
    if (name.size() <= 9 || name.compare(name.size() - 9, 9, ".fwupdate") != 0) continue;
    std::error_code sec;
    if (it->is_regular_file(sec)) names.push_back(name);
  }
  if (names.empty()) return {};
  // Sorting makes the pick independent of the order the directory lists its entries.
  std::sort(names.begin(), names.end());
  std::string path = folder;
  // An empty folder yields the bare file name, relative to the current folder.
  if (!path.empty() && path.back() != '/') path += '/';
  return path + names.front();
}

bool ParseUpdateInfoFile(const std::string& path, std::string& webPage, std::string& version,
                         std::string& versionFileRemote) {
  webPage.clear();
  version.clear();
  versionFileRemote.clear();
  std::error_code ec;
  if (!fs::is_regular_file(path, ec)) return false;
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  const std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  bool found = false;
  // Every line is visited, so a later pair overwrites an earlier one; only a WebPage pair decides
  // the result.
  ForEachTextLine(text, [&](std::string_view line) {
    if (TagValueInLine(line, "WebPage", webPage)) found = true;
    TagValueInLine(line, "VersionFileRemote", versionFileRemote);
    TagValueInLine(line, "Version", version);
    return true;
  });
  return found;
}

bool ReadUpdateInfoFile(const std::string& folder, std::string& webPage, std::string& version,
                        std::string& versionFileRemote) {
  const std::string path = FindUpdateInfoFile(folder);
  if (path.empty()) return false;
  return ParseUpdateInfoFile(path, webPage, version, versionFileRemote);
}
