// System and fixed folder providers; the XDG user-dirs.dirs reader.

#include "foundation/FolderProvider.h"

#include <pwd.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <vector>

namespace fs = std::filesystem;

namespace {

// user-dirs.dirs is a few hundred bytes; anything far larger is not one.
constexpr std::streamsize kMaxUserDirsBytes = 64 * 1024;

char AsciiLower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

// ASCII letters only; strings of different length never match.
bool EqualsIgnoreCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (AsciiLower(a[i]) != AsciiLower(b[i])) return false;
  }
  return true;
}

// Keeps a lone "/", so "/home/u//" becomes "/home/u" and "/" stays "/".
std::string WithoutTrailingSlashes(std::string path) {
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  return path;
}

// An unknown folder stays "" instead of becoming a relative path such as "Documents". A "/" is
// added only when missing.
std::string JoinPath(const std::string& folder, std::string_view name) {
  if (folder.empty()) return {};
  std::string out = folder;
  if (out.back() != '/') out += '/';
  out += name;
  return out;
}

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

// One line of user-dirs.dirs: KEY = "value" with backslash escapes, value either
// absolute or starting with $HOME. nullopt when the line does not assign key.
std::optional<std::string> ParseUserDirLine(std::string_view line, std::string_view key,
                                            const std::string& home) {
  size_t p = 0;
  while (p < line.size() && IsBlank(line[p])) ++p;
  // The key is matched by exact case. The '=' test after the blanks keeps XDG_DOCUMENTS_DIR from
  // matching a line for XDG_DOCUMENTS_DIR2.
  if (line.substr(p, key.size()) != key) return std::nullopt;
  p += key.size();
  while (p < line.size() && IsBlank(line[p])) ++p;
  if (p >= line.size() || line[p] != '=') return std::nullopt;
  ++p;
  while (p < line.size() && IsBlank(line[p])) ++p;
  if (p >= line.size() || line[p] != '"') return std::nullopt;
  ++p;

  std::string value;
  bool closed = false;
  while (p < line.size()) {
    char c = line[p++];
    if (c == '"') {
      closed = true;
      break;
    }
    // A backslash takes the next character as it is; a backslash at the end of the line rejects
    // the line.
    if (c == '\\') {
      if (p >= line.size()) return std::nullopt;
      c = line[p++];
    }
    // Control characters reject the line, escaped or not.
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) return std::nullopt;
    value += c;
  }
  // Without a closing quote the line is rejected; text after the quote is ignored.
  if (!closed) return std::nullopt;

  std::string path;
  constexpr std::string_view kHome = "$HOME";
  // With home "/home/u": "$HOME" gives "/home/u" and "$HOME//Pics" gives "/home/u/Pics". "$HOMEX",
  // a relative value and an unknown home are rejected.
  if (value.compare(0, kHome.size(), kHome) == 0) {
    std::string_view rest = std::string_view(value).substr(kHome.size());
    if (!rest.empty() && rest.front() != '/') return std::nullopt;  // e.g. $HOMEX
    if (home.empty()) return std::nullopt;
    while (!rest.empty() && rest.front() == '/') rest.remove_prefix(1);
    path = rest.empty() ? home : JoinPath(home, rest);
  } else if (!value.empty() && value.front() == '/') {
    path = value;
  } else {
    return std::nullopt;
  }
  return WithoutTrailingSlashes(path);
}

std::optional<std::string> ReadSmallRegularFile(const std::string& path) {
  std::error_code ec;
  // The type is checked before opening, so a directory or device is not read. At most
  // kMaxUserDirsBytes are read, and a longer file is cut rather than refused.
  if (!fs::is_regular_file(fs::status(path, ec))) return std::nullopt;
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::string text(static_cast<size_t>(kMaxUserDirsBytes), '\0');
  in.read(text.data(), kMaxUserDirsBytes);
  // Shrinks the buffer to the bytes actually read.
  text.resize(static_cast<size_t>(in.gcount()));
  return text;
}

const SystemFolderProvider& SystemProvider() {
  // Built on first use; the language makes concurrent first calls build it only once.
  static const SystemFolderProvider provider;
  return provider;
}

// The installed provider, not owned; null means the system provider.
std::atomic<const FolderProvider*> g_provider{nullptr};

}  // namespace

std::optional<std::string> ParseXdgUserDir(std::string_view fileText, std::string_view key,
                                           const std::string& home) {
  std::optional<std::string> found;
  // Every line is tried. A later valid assignment replaces an earlier one, while an invalid line
  // leaves the earlier one in place. An empty key finds nothing.
  if (key.empty()) return found;
  while (!fileText.empty()) {
    const size_t eol = fileText.find('\n');
    std::string_view line = fileText.substr(0, eol);
    fileText = eol == std::string_view::npos ? std::string_view{} : fileText.substr(eol + 1);
    // Drops the CR of a CRLF line ending.
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (auto value = ParseUserDirLine(line, key, home)) found = std::move(value);
  }
  return found;
}

// ---- SystemFolderProvider

std::string SystemFolderProvider::HomeFolder() const {
  // An empty or relative $HOME is passed over for the password database.
  if (auto home = Env("HOME"); home && !home->empty() && home->front() == '/') {
    return WithoutTrailingSlashes(*home);
  }
  long size = sysconf(_SC_GETPW_R_SIZE_MAX);
  // sysconf returns -1 when the limit is indeterminate, hence the 16384-byte default.
  std::vector<char> buffer(size > 0 ? static_cast<size_t>(size) : 16384);
  passwd pw{};
  passwd* result = nullptr;
  // Success needs a zero return and a non-null result; a null result means the user has no entry.
  if (getpwuid_r(getuid(), &pw, buffer.data(), buffer.size(), &result) == 0 && result &&
      result->pw_dir && result->pw_dir[0] == '/') {
    return WithoutTrailingSlashes(result->pw_dir);
  }
  return {};
}

std::string SystemFolderProvider::ConfigHome() const {
  // A relative XDG_CONFIG_HOME is invalid by the XDG rules and is ignored.
  if (auto config = Env("XDG_CONFIG_HOME"); config && !config->empty() && config->front() == '/') {
    return WithoutTrailingSlashes(*config);
  }
  // Gives "" when the home folder is unknown, since JoinPath keeps an empty folder empty.
  return JoinPath(HomeFolder(), ".config");
}

std::string SystemFolderProvider::SpecialFolder(int csidl) const {
  // Reads user-dirs.dirs on every call, with nothing cached. When the config folder, file or key
  // is missing, the home folder plus the fallback name is used, or "" without a home.
  auto userDir = [this](std::string_view key, std::string_view fallback) -> std::string {
    const std::string home = HomeFolder();
    const std::string config = ConfigHome();
    if (!config.empty()) {
      if (auto text = ReadSmallRegularFile(JoinPath(config, "user-dirs.dirs"))) {
        if (auto dir = ParseXdgUserDir(*text, key, home)) return *dir;
      }
    }
    return JoinPath(home, fallback);
  };
  switch (csidl) {
    case CSIDL_PERSONAL: return userDir("XDG_DOCUMENTS_DIR", "Documents");
    case CSIDL_MYPICTURES: return userDir("XDG_PICTURES_DIR", "Pictures");
    case CSIDL_PROFILE: return HomeFolder();
    case CSIDL_APPDATA: return ConfigHome();
    case CSIDL_COMMON_APPDATA: return "/var/lib";
    case CSIDL_STARTMENU: return JoinPath(HomeFolder(), ".local/share/applications");
    default:
      // System folder, program files, favourites, drive list: none on Linux.
      return {};
  }
}

std::string SystemFolderProvider::ExeDirectory() const {
  std::error_code ec;
  // For "/usr/bin/app" the result is "/usr/bin/". A program in "/" gives "/", which already ends
  // in "/".
  const fs::path exe = fs::read_symlink("/proc/self/exe", ec);
  if (ec || !exe.is_absolute()) return {};
  std::string dir = exe.parent_path().string();
  if (dir.empty() || dir.back() != '/') dir += '/';
  return dir;
}

std::optional<std::string> SystemFolderProvider::Env(const std::string& name) const {
  // An empty name or one containing '=' cannot name a variable and is refused before getenv. The
  // value is copied at once.
  if (name.empty() || name.find('=') != std::string::npos) return std::nullopt;
  const char* value = std::getenv(name.c_str());
  if (!value) return std::nullopt;
  return std::string(value);
}

std::optional<std::string> SystemFolderProvider::EnvIgnoreCase(const std::string& name) const {
  if (auto exact = Env(name)) return exact;
  if (name.empty() || name.find('=') != std::string::npos) return std::nullopt;
  // After the exact match fails, the first entry in environment order whose name matches without
  // regard to case wins. Entries without '=' are skipped.
  for (char** entry = environ; entry && *entry; ++entry) {
    const std::string_view item(*entry);
    const size_t eq = item.find('=');
    if (eq == std::string_view::npos) continue;
    if (EqualsIgnoreCase(item.substr(0, eq), name)) return std::string(item.substr(eq + 1));
  }
  return std::nullopt;
}

// ---- FixedFolderProvider

std::string FixedFolderProvider::SpecialFolder(int csidl) const {
  const auto it = folders.find(csidl);
  return it == folders.end() ? std::string{} : it->second;
}

std::string FixedFolderProvider::ExeDirectory() const { return exeDirectory; }

std::optional<std::string> FixedFolderProvider::Env(const std::string& name) const {
  const auto it = env.find(name);
  if (it == env.end()) return std::nullopt;
  return it->second;
}

std::optional<std::string> FixedFolderProvider::EnvIgnoreCase(const std::string& name) const {
  if (auto exact = Env(name)) return exact;
  // std::map iterates in sorted key order. With keys "Home" and "home", a request for "HOME" gets
  // the value of "Home", since 'H' sorts before 'h'.
  for (const auto& [key, value] : env) {
    if (EqualsIgnoreCase(key, name)) return value;
  }
  return std::nullopt;
}

// ---- the provider in use

const FolderProvider& GetFolderProvider() {
  // Acquire pairs with the release store in SetFolderProvider, so fields set before installing a
  // provider are seen here.
  const FolderProvider* provider = g_provider.load(std::memory_order_acquire);
  return provider ? *provider : SystemProvider();
}

void SetFolderProvider(const FolderProvider* provider) {
  g_provider.store(provider, std::memory_order_release);
}

ScopedFolderProvider::ScopedFolderProvider(const FolderProvider& provider)
    : previous_(g_provider.load(std::memory_order_acquire)) {
  SetFolderProvider(&provider);
}

ScopedFolderProvider::~ScopedFolderProvider() { SetFolderProvider(previous_); }
