// Folder alias expansion.

#include "foundation/FolderAliases.h"

#include <array>
#include <string_view>

#include "foundation/Qzutils.h"

namespace {

// Limits checked by QZ_ReplaceEnvAlias (value and alias) and QZ_LaunchFileReplaceEnvVars (expanded
// text). Going over one gives "", false or an empty result, never a shortened string.
constexpr size_t kMaxEnvAliasValue = 2022;
constexpr size_t kMaxAliasLength = 2023;
constexpr size_t kMaxExpandedLength = 4095;
// Each pass of QZ_LaunchFileReplace_Specials replaces one token, so at most 26 are replaced. The
// loop also ends when an inserted folder path itself contains %APPDIR%.
constexpr int kMaxSpecialPasses = 26;

// One table row: the alias text, the special-folder id asked first, and a second id tried only
// when the first yields "" (-1 for none).
struct SpecialFolderAlias {
  const char* alias;
  int csidl;
  int fallback;
};

// Applied in this order; "%MyDocuments%" and "%MYDOCUMENTS%" are two entries.
constexpr std::array<SpecialFolderAlias, 13> kSpecialFolderAliases{{
    {"%SystemDirectory%", CSIDL_SYSTEM, -1},
    {"%MyDocuments%", CSIDL_PERSONAL, -1},
    {"%MyPictures%", CSIDL_MYPICTURES, -1},
    {"%ProgramFiles%", CSIDL_PROGRAM_FILES, -1},
    {"%ProgramFilesX86%", CSIDL_PROGRAM_FILESX86, -1},
    {"%StartMenu%", CSIDL_STARTMENU, -1},
    {"%Favorites%", CSIDL_FAVORITES, -1},
    {"%MYDOCUMENTS%", CSIDL_PERSONAL, -1},
    {"%MYPICTURES%", CSIDL_MYPICTURES, -1},
    {"%APPDATA%", CSIDL_APPDATA, CSIDL_PERSONAL},
    {"%PROFILE%", CSIDL_PROFILE, CSIDL_PERSONAL},
    {"%COMMONAPPDATA%", CSIDL_COMMON_APPDATA, CSIDL_PERSONAL},
    {"%Drives%", CSIDL_DRIVES, -1},
}};

char AsciiUpper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

// The program's own aliases win over any environment variable of that name.
bool IsOwnAlias(std::string_view name) {
  // Compared after ASCII upper-casing, so %appdir% and %ExeDir% are also kept out of the
  // environment step.
  std::string upper;
  for (char c : name) upper += AsciiUpper(c);
  return upper == "APPDIR" || upper == "APPDRIVE" || upper == "EXEDIR";
}

// %NAME% references as the Windows environment expansion treats them: a known
// name is replaced and scanning goes on after its closing "%"; otherwise the
// "%" is kept and scanning goes on with the next character.
std::string ExpandEnvironmentReferences(const std::string& text) {
  const FolderProvider& provider = GetFolderProvider();
  std::string out;
  size_t pos = 0;
  while (pos < text.size()) {
    if (text[pos] != '%') {
      out += text[pos++];
      continue;
    }
    // close > pos + 1 rejects an empty name. In "a%%HOME%" the first "%" is copied, the second
    // opens %HOME%, and the result is "a%" followed by the value.
    const size_t close = text.find('%', pos + 1);
    if (close != std::string::npos && close > pos + 1) {
      const std::string name = text.substr(pos + 1, close - pos - 1);
      if (!IsOwnAlias(name)) {
        if (auto value = provider.EnvIgnoreCase(name)) {
          out += *value;
          pos = close + 1;
          continue;
        }
      }
    }
    // Only the opening "%" is copied, so a closing "%" can open the next reference. With X unset,
    // "%X%PATH%" becomes "%X" followed by the value of PATH.
    out += '%';
    ++pos;
  }
  return out;
}

}  // namespace

std::string QZ_GetSpecialFolderPath(int csidl) { return GetFolderProvider().SpecialFolder(csidl); }

bool QZ_ReplaceEnvAlias(std::string& text, const std::string& alias) {
  // An absent alias returns false before the length checks. Once past them, the call returns true
  // even when the variable is unset and the alias becomes empty.
  if (alias.empty() || text.find(alias) == std::string::npos) return false;
  if (alias.size() < 3 || alias.size() > kMaxAliasLength) return false;
  // Drops the first and last character, so "%WinDir%" asks for WinDir, matched by exact case.
  const std::string name = alias.substr(1, alias.size() - 2);
  std::string value;
  if (auto env = GetFolderProvider().Env(name); env && env->size() <= kMaxEnvAliasValue) {
    value = *env;
  }
  QZ_ReplaceAll(text, alias, value, false);
  return true;
}

bool QZ_ReplaceSpecialFolderAlias(std::string& text, const std::string& alias, int csidl,
                                  int fallbackCsidl) {
  if (alias.empty() || text.find(alias) == std::string::npos) return false;
  std::string path = QZ_GetSpecialFolderPath(csidl);
  // The fallback is asked only when the first folder is "", so %APPDATA% becomes the
  // CSIDL_PERSONAL folder when no config folder is known.
  if (path.empty() && fallbackCsidl != -1) path = QZ_GetSpecialFolderPath(fallbackCsidl);
  QZ_ReplaceAll(text, alias, path, false);
  return true;
}

bool QZ_LaunchFileReplace_Specials(std::string& text) {
  if (text.empty() || text.find('%') == std::string::npos) return false;
  bool replaced = false;
  // Only the leftmost %...% pair is looked at each pass. "%X% %APPDIR%" stops at "%X%" and leaves
  // %APPDIR% as it is; an unknown program folder ends the loop too.
  for (int pass = 0; pass < kMaxSpecialPasses; ++pass) {
    const size_t first = text.find('%');
    if (first == std::string::npos) break;
    const size_t second = text.find('%', first + 1);
    if (second == std::string::npos) break;
    const std::string_view token(text.data() + first, second - first + 1);
    std::string replacement;
    if (token == "%APPDIR%") {
      replacement = QZ_GetExeDirectory();
      QZ_StripTrailingSlash(replacement);
    } else if (token == "%APPDRIVE%") {
      // Linux has one root for every path.
      const std::string dir = QZ_GetExeDirectory();
      if (!dir.empty() && dir.front() == '/') replacement = "/";
    }
    if (replacement.empty()) break;
    text.replace(first, second - first + 1, replacement);
    replaced = true;
  }
  return replaced;
}

bool QZ_ExpandFolderAliases(std::string& text) {
  if (text.find('%') == std::string::npos) return false;
  bool any = false;
  // |= keeps every later step running after one has replaced.
  any |= QZ_ReplaceEnvAlias(text, "%SystemRoot%");
  any |= QZ_ReplaceEnvAlias(text, "%WinDir%");
  for (const auto& entry : kSpecialFolderAliases) {
    any |= QZ_ReplaceSpecialFolderAlias(text, entry.alias, entry.csidl, entry.fallback);
  }
  any |= QZ_LaunchFileReplace_Specials(text);
  return any;
}

std::string QZ_LaunchFileReplaceEnvVars(const char* text) {
  if (!text) return {};
  std::string result(text);
  // Returns before the length check, so a text without "%" comes back whatever its length.
  if (result.find('%') == std::string::npos) return result;
  result = ExpandEnvironmentReferences(result);
  // A path cut short would name some other folder.
  if (result.size() > kMaxExpandedLength) return {};
  // The limit above covers the environment step only. This step runs afterwards, and its result is
  // returned whether it replaced or not.
  QZ_ExpandFolderAliases(result);
  return result;
}
