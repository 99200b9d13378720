// String, number and path helpers.

#include "foundation/Qzutils.h"

#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <limits>

#include "foundation/FolderProvider.h"

namespace {

bool IsTrimChar(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }
bool IsSeparator(char c) { return c == '/' || c == '\\'; }

}  // namespace

void QZ_Trim(std::string& text) {
  size_t end = text.size();
  while (end > 0 && IsTrimChar(text[end - 1])) --end;
  size_t begin = 0;
  while (begin < end && IsTrimChar(text[begin])) ++begin;
  text = text.substr(begin, end - begin);
}

bool QZ_SplitToken(std::string& text, std::string& token, char separator) {
  if (text.empty()) {
    token.clear();
    return false;
  }
  bool inQuotes = false;
  size_t split = std::string::npos;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '"') {
      inQuotes = !inQuotes;
    } else if (text[i] == separator && !inQuotes) {
      split = i;
      break;
    }
  }
  if (split == std::string::npos) {
    token = text;
    QZ_Trim(token);
    text.clear();
    return true;
  }
  token = text.substr(0, split);
  QZ_Trim(token);
  text = text.substr(split + 1);
  QZ_Trim(text);
  return true;
}

int64_t QZ_ReplaceAll(std::string& target, const std::string& pattern,
                      const std::string& replacement, bool skipEscaped) {
  if (pattern.empty()) return 0;
  int64_t count = 0;
  size_t pos = target.find(pattern);
  while (pos != std::string::npos) {
    if (skipEscaped && pos > 0 && pattern.front() == '\\' && target[pos - 1] == '\\') {
      pos = target.find(pattern, pos + 1);
      continue;
    }
    target.replace(pos, pattern.size(), replacement);
    ++count;
    pos = target.find(pattern, pos + replacement.size());
  }
  return count;
}

int32_t QZ_StrToLong(const char* text) {
  if (!text) return 0;
  const char* p = text;
  while (*p == ' ' || (*p >= '\t' && *p <= '\r')) ++p;
  bool negative = false;
  if (*p == '+' || *p == '-') negative = (*p++ == '-');
  // Accumulate as a negative number so that INT32_MIN fits; saturate beyond.
  constexpr int64_t kMin = std::numeric_limits<int32_t>::min();
  constexpr int64_t kMax = std::numeric_limits<int32_t>::max();
  int64_t value = 0;
  for (; *p >= '0' && *p <= '9'; ++p) {
    value = value * 10 - (*p - '0');
    if (value < kMin - 1) value = kMin - 1;  // keeps the sum bounded
  }
  if (negative) return static_cast<int32_t>(value < kMin ? kMin : value);
  const int64_t positive = -value;
  return static_cast<int32_t>(positive > kMax ? kMax : positive);
}

void QZ_StripTrailingSlash(std::string& text) {
  if (text.size() >= 2 && IsSeparator(text.back())) text.pop_back();
}

void QZ_AddTrailingBackslash(std::string& text) {
  if (text.empty() || IsSeparator(text.back())) return;
  text += '/';
}

std::string QZ_ParentPath(const std::string& text) {
  const size_t n = text.size();
  if (n < 3) return text;  // positions 1..n-2 are the only candidates
  for (size_t i = n - 2; i >= 1; --i) {
    if (IsSeparator(text[i])) return text.substr(0, i);
  }
  return text;
}

std::string QZ_GetExeDirectory(const char* subfolder) {
  std::string dir = GetFolderProvider().ExeDirectory();
  if (dir.empty()) return dir;
  if (subfolder && *subfolder) {
    QZ_AddTrailingBackslash(dir);
    dir += subfolder;
  }
  QZ_AddTrailingBackslash(dir);
  return dir;
}

void QZ_SetCurrentDirToExeDir(const char* subfolder) {
  const std::string dir = QZ_GetExeDirectory(subfolder);
  if (dir.empty()) return;
  std::error_code ec;
  std::filesystem::current_path(dir, ec);
}

std::string QZ_RegReadStringHKLM(const std::string& /*keyPath*/, const std::string& /*valueName*/) {
  return {};
}

// On Windows the check is skipped for network paths and for paths without a
// drive letter. Taken over to Linux that would accept every path unseen (none
// has a drive letter), and a "\\server" path is only an odd relative name here,
// so the file test always looks at the disk.
bool QZ_ShouldSkipFileCheck(const char* /*path*/) { return false; }

bool QZ_FileExists(const char* path) {
  if (!path || !*path) return false;
  if (QZ_ShouldSkipFileCheck(path)) return true;
  std::error_code ec;
  const auto status = std::filesystem::status(path, ec);
  if (ec || !std::filesystem::exists(status)) return false;
  return !std::filesystem::is_directory(status);
}

bool QZ_IsUncPath(const char* path) { return path && path[0] == '\\' && path[1] == '\\'; }
