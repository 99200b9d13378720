#pragma once
// Where the well-known folders, the program folder and the environment come
// from. The system provider answers from the XDG conventions and /proc; tests
// install a fixed provider so that no test depends on this machine's folders.

#include <map>
#include <optional>
#include <string>
#include <string_view>

// Special-folder identifiers, numbered as the folder alias table knows them.
inline constexpr int CSIDL_PERSONAL = 5;
inline constexpr int CSIDL_FAVORITES = 6;
inline constexpr int CSIDL_STARTMENU = 11;
inline constexpr int CSIDL_DRIVES = 17;
inline constexpr int CSIDL_APPDATA = 26;
inline constexpr int CSIDL_COMMON_APPDATA = 35;
inline constexpr int CSIDL_SYSTEM = 37;
inline constexpr int CSIDL_PROGRAM_FILES = 38;
inline constexpr int CSIDL_MYPICTURES = 39;
inline constexpr int CSIDL_PROFILE = 40;
inline constexpr int CSIDL_PROGRAM_FILESX86 = 42;

class FolderProvider {
 public:
  virtual ~FolderProvider() = default;
  // The folder's path without a trailing "/", or "" when it has none here.
  virtual std::string SpecialFolder(int csidl) const = 0;
  // The program's folder with a trailing "/", or "" when unknown.
  virtual std::string ExeDirectory() const = 0;
  // One environment variable by its exact name.
  virtual std::optional<std::string> Env(const std::string& name) const = 0;
  // One environment variable, the name compared without regard to ASCII case;
  // an exact match wins.
  virtual std::optional<std::string> EnvIgnoreCase(const std::string& name) const = 0;
};

// Answers from this process: XDG user folders, $HOME, /proc/self/exe and the
// real environment. The folder lookups read the environment through Env, so a
// subclass can point them elsewhere.
class SystemFolderProvider : public FolderProvider {
 public:
  std::string SpecialFolder(int csidl) const override;
  std::string ExeDirectory() const override;
  std::optional<std::string> Env(const std::string& name) const override;
  std::optional<std::string> EnvIgnoreCase(const std::string& name) const override;

  // $HOME, or the password database's home folder when $HOME is not an
  // absolute path; "" when neither is known.
  std::string HomeFolder() const;
  // $XDG_CONFIG_HOME when absolute, otherwise $HOME/.config.
  std::string ConfigHome() const;
};

// Fixed answers for tests: folders, program folder and environment as set.
class FixedFolderProvider : public FolderProvider {
 public:
  std::map<int, std::string> folders;
  std::string exeDirectory;
  std::map<std::string, std::string> env;

  std::string SpecialFolder(int csidl) const override;
  std::string ExeDirectory() const override;
  std::optional<std::string> Env(const std::string& name) const override;
  std::optional<std::string> EnvIgnoreCase(const std::string& name) const override;
};

// The provider in use; the system provider unless one was installed.
const FolderProvider& GetFolderProvider();
// Installs a provider (not owned; null restores the system provider).
void SetFolderProvider(const FolderProvider* provider);

// Installs a provider for the lifetime of the guard.
class ScopedFolderProvider {
 public:
  explicit ScopedFolderProvider(const FolderProvider& provider);
  ~ScopedFolderProvider();
  ScopedFolderProvider(const ScopedFolderProvider&) = delete;
  ScopedFolderProvider& operator=(const ScopedFolderProvider&) = delete;

 private:
  const FolderProvider* previous_;
};

// One user folder from the text of an XDG user-dirs.dirs file, e.g. key
// "XDG_DOCUMENTS_DIR" with the line XDG_DOCUMENTS_DIR="$HOME/Documents".
// The last valid assignment wins; values must be quoted and either absolute or
// start with $HOME. Returns the path without a trailing "/", or nullopt.
std::optional<std::string> ParseXdgUserDir(std::string_view fileText, std::string_view key,
                                           const std::string& home);
