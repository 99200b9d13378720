/*
 * Loads two shared libraries by absolute path with dlopen, resolves their entry points and wraps
 * each in a Call* function that returns a fixed value when its library is absent. The folder,
 * notifier and settings folder sit in g_config under g_configMutex and are read by copying them
 * out. Each library's state has its own lock, and a library lock may be held while g_configMutex
 * is taken, never the reverse. Every load failure is shown only after the library lock is
 * released. CallCreateDeviceFinder loads the discovery library on demand and records each finder;
 * CallDeleteDeviceFinder deletes it and unloads the library.
 */
#include "player/ZarvoLibraries.h"

#include <dlfcn.h>

#include <array>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <set>
#include <shared_mutex>
#include <string_view>

#include "foundation/Notifier.h"
#include "foundation/Prjconst.h"

namespace {

constexpr const char* kTestUrlFile = "libZarvoTestUrl.so";
constexpr const char* kDiscoverFile = "libZarvoDiscover.so";

struct Config {
  std::string libraryFolder;  // empty: the program folder
  Notifier* notifier = nullptr;
  std::string settingsFolder;
};

struct TestUrlLibrary {
  void* handle = nullptr;
  TestUrlFn testUrl = nullptr;
  TestUrlGetErrorStringFn getErrorString = nullptr;
};

struct DiscoverLibrary {
  void* handle = nullptr;
  zarvoCreateDeviceFinderFn create = nullptr;
  zarvoDeleteDeviceFinderFn remove = nullptr;
  zarvoLockDeviceFinderFn lock = nullptr;
  zarvoUnlockDeviceFinderFn unlock = nullptr;
  isDeviceChangeFn isChange = nullptr;
  zarvoGetDeviceInfoFn getInfo = nullptr;
  zarvoSetSettingsFolderFn setSettingsFolder = nullptr;  // optional
  zarvoGetDevicePortFn getPort = nullptr;                // optional
  // Finders created through this load. A finder may run threads inside the
  // library, so any left over are deleted before the library is unmapped.
  std::set<ZarvoFinderHandle> finders;
};

std::mutex g_configMutex;
Config g_config;

// CallTestUrl holds this shared while the library runs; unloading takes it
// exclusively and so waits for a test in progress.
std::shared_mutex g_testUrlMutex;
TestUrlLibrary g_testUrl;

std::mutex g_discoverMutex;
DiscoverLibrary g_discover;

std::string ProgramFolder() {
  std::error_code ec;
  // Linux only: /proc/self/exe links to the running executable. On error the folder is empty,
  // LibraryPath gives an empty path and nothing is loaded.
  const std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (ec) return {};
  return exe.parent_path().string();
}

// The library's absolute path; empty when no absolute folder is known (a
// bare file name would make dlopen search the system folders).
std::string LibraryPath(const char* file) {
  std::string folder;
  {
    std::lock_guard lock(g_configMutex);
    folder = g_config.libraryFolder;
  }
  if (folder.empty()) folder = ProgramFolder();
  if (folder.empty()) return {};
  std::error_code ec;
  // A relative folder is taken from the current directory: "libs" with /opt/app current gives
  // /opt/app/libs/libZarvoDiscover.so.
  std::filesystem::path dir = std::filesystem::absolute(folder, ec);
  if (ec || !dir.is_absolute()) return {};
  std::string path = dir.string();
  // "/opt/app" becomes "/opt/app/" and a trailing slash is not doubled; back() is valid because an
  // absolute path is never empty.
  if (path.back() != '/') path += '/';
  return path + file;
}

void Notify(const std::string& text) {
  Notifier* notifier = nullptr;
  {
    std::lock_guard lock(g_configMutex);
    notifier = g_config.notifier;
  }
  // Called outside the config lock, so a message box that runs an event loop holds no lock.
  if (notifier != nullptr) notifier->ShowMessage(text);
}

std::string JoinMessage(Msg first, std::string_view separator, Msg second) {
  std::string text = LoadMessage(first);
  text += separator;
  text += LoadMessage(second);
  return text;
}

template <typename Fn>
Fn Resolve(void* handle, const char* name) {
  // dlsym yields null for a missing name, which the load functions report as MissingName.
  return reinterpret_cast<Fn>(dlsym(handle, name));
}

enum class LoadFailure { None, CannotLoad, MissingName };

LoadFailure LoadTestUrlLocked() {
  const std::string path = LibraryPath(kTestUrlFile);
  // RTLD_NOW binds all of the library's symbols at load, so a missing dependency fails here and
  // not inside a later call.
  void* handle = path.empty() ? nullptr : dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (handle == nullptr) return LoadFailure::CannotLoad;
  // Built locally and copied only when complete, so g_testUrl never holds a half-resolved library.
  TestUrlLibrary lib;
  lib.handle = handle;
  lib.testUrl = Resolve<TestUrlFn>(handle, "TestUrl");
  lib.getErrorString = Resolve<TestUrlGetErrorStringFn>(handle, "TestUrlGetErrorString");
  if (lib.testUrl == nullptr || lib.getErrorString == nullptr) {
    dlclose(handle);
    return LoadFailure::MissingName;
  }
  g_testUrl = lib;
  return LoadFailure::None;
}

void UnloadTestUrlLocked() {
  if (g_testUrl.handle == nullptr) return;
  dlclose(g_testUrl.handle);
  // The reset leaves the function pointers null, which makes every wrapper take its not-loaded
  // branch.
  g_testUrl = TestUrlLibrary{};
}

LoadFailure LoadDiscoverLocked() {
  const std::string path = LibraryPath(kDiscoverFile);
  void* handle = path.empty() ? nullptr : dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (handle == nullptr) return LoadFailure::CannotLoad;
  DiscoverLibrary lib;
  lib.handle = handle;
  lib.create = Resolve<zarvoCreateDeviceFinderFn>(handle, "zarvoCreateDeviceFinder");
  lib.remove = Resolve<zarvoDeleteDeviceFinderFn>(handle, "zarvoDeleteDeviceFinder");
  lib.lock = Resolve<zarvoLockDeviceFinderFn>(handle, "zarvoLockDeviceFinder");
  lib.unlock = Resolve<zarvoUnlockDeviceFinderFn>(handle, "zarvoUnlockDeviceFinder");
  lib.isChange = Resolve<isDeviceChangeFn>(handle, "isDeviceChange");
  lib.getInfo = Resolve<zarvoGetDeviceInfoFn>(handle, "zarvoGetDeviceInfo");
  if (lib.create == nullptr || lib.remove == nullptr || lib.lock == nullptr ||
      lib.unlock == nullptr || lib.isChange == nullptr || lib.getInfo == nullptr) {
    dlclose(handle);
    return LoadFailure::MissingName;
  }
  // Resolved only after the required names pass; either may stay null.
  lib.getPort = Resolve<zarvoGetDevicePortFn>(handle, "zarvoGetDevicePort");
  lib.setSettingsFolder = Resolve<zarvoSetSettingsFolderFn>(handle, "zarvoSetSettingsFolder");
  if (lib.setSettingsFolder != nullptr) {
    std::string settings;
    {
      std::lock_guard lock(g_configMutex);
      settings = g_config.settingsFolder;
    }
    // g_configMutex is taken while g_discoverMutex is held, in the one permitted order.
    lib.setSettingsFolder(settings.c_str());
  }
  g_discover = std::move(lib);
  return LoadFailure::None;
}

void UnloadDiscoverLocked() {
  if (g_discover.handle == nullptr) return;
  // Every finder still recorded is deleted before dlclose unmaps the code its threads run.
  for (ZarvoFinderHandle finder : g_discover.finders) g_discover.remove(finder);
  dlclose(g_discover.handle);
  g_discover = DiscoverLibrary{};
}

}  // namespace

void SetZarvoLibraryFolder(const std::string& folder) {
  std::lock_guard lock(g_configMutex);
  g_config.libraryFolder = folder;
}

std::string ZarvoLibraryFolder() {
  std::lock_guard lock(g_configMutex);
  // A configured folder is returned as it was set, relative or not.
  return g_config.libraryFolder.empty() ? ProgramFolder() : g_config.libraryFolder;
}

void SetZarvoLibraryNotifier(Notifier* notifier) {
  std::lock_guard lock(g_configMutex);
  g_config.notifier = notifier;
}

void SetZarvoSettingsFolder(const std::string& folder) {
  {
    std::lock_guard lock(g_configMutex);
    g_config.settingsFolder = folder;
  }
  std::lock_guard lock(g_discoverMutex);
  // When the library is not loaded, LoadDiscoverLocked hands the folder over at the next load.
  if (g_discover.setSettingsFolder != nullptr) g_discover.setSettingsFolder(folder.c_str());
}

bool LoadZarvoTestUrl(bool load) {
  LoadFailure failure = LoadFailure::None;
  {
    // Exclusive, so an unload waits until every CallTestUrl holding the shared lock has returned.
    std::unique_lock lock(g_testUrlMutex);
    if (!load) {
      UnloadTestUrlLocked();
      return false;
    }
    // Already loaded: true again, with no reload and no message.
    if (g_testUrl.handle != nullptr) return true;
    failure = LoadTestUrlLocked();
  }
  // The message box may run an event loop: show it with no lock held.
  switch (failure) {
    case LoadFailure::None: return true;
    case LoadFailure::CannotLoad:
      Notify(JoinMessage(Msg::SERRORUnableToLoa1, "\r\n\r\n ", Msg::SIfYouContinueToR1));
      break;
    case LoadFailure::MissingName:
      Notify(JoinMessage(Msg::SERRORNotAbleToL1, "\r\n\r\n ", Msg::SIfYouContinueToR1));
      break;
  }
  return false;
}

bool LoadZarvoDiscover(bool load) {
  LoadFailure failure = LoadFailure::None;
  {
    std::lock_guard lock(g_discoverMutex);
    if (!load) {
      UnloadDiscoverLocked();
      return false;
    }
    if (g_discover.handle != nullptr) return true;
    failure = LoadDiscoverLocked();
  }
  switch (failure) {
    case LoadFailure::None: return true;
    case LoadFailure::CannotLoad:
      Notify(JoinMessage(Msg::SERRORUnableToLoa, "\r\n\r\n ", Msg::SIfYouContinueToR));
      break;
    case LoadFailure::MissingName:
      Notify(JoinMessage(Msg::SERRORNotAbleToL, ".\r\n\r\n ", Msg::SIfYouContinueToR));
      break;
  }
  return false;
}

TestUrlResult CallTestUrl(const std::string& url) {
  // Shared, so several tests may run at once while an unload waits.
  std::shared_lock lock(g_testUrlMutex);
  if (g_testUrl.testUrl == nullptr) return kTestUrlNotLoaded;
  return g_testUrl.testUrl(url.c_str());
}

ZarvoDeviceFinder CallCreateDeviceFinder() {
  // The result is not needed: after a failed load create stays null and nullptr is returned.
  LoadZarvoDiscover(true);
  std::lock_guard lock(g_discoverMutex);
  if (g_discover.create == nullptr) return nullptr;
  ZarvoDeviceFinder finder = g_discover.create();
  // Only a non-null finder is recorded, so that an unload deletes it if it is still left.
  if (finder != nullptr) g_discover.finders.insert(finder);
  return finder;
}

void CallDeleteDeviceFinder(ZarvoDeviceFinder finder) {
  {
    std::lock_guard lock(g_discoverMutex);
    if (g_discover.remove == nullptr) return;
    g_discover.remove(finder);
    g_discover.finders.erase(finder);
  }
  // Runs after the lock is released, because LoadZarvoDiscover takes g_discoverMutex itself. The
  // unload also deletes any other finders still recorded.
  LoadZarvoDiscover(false);
}

int CallLockDeviceFinder(ZarvoDeviceFinder finder) {
  std::lock_guard lock(g_discoverMutex);
  // -1 makes Rescan's loop run no times.
  if (g_discover.lock == nullptr) return -1;
  return g_discover.lock(finder);
}

void CallUnlockDeviceFinder(ZarvoDeviceFinder finder) {
  std::lock_guard lock(g_discoverMutex);
  if (g_discover.unlock != nullptr) g_discover.unlock(finder);
}

int CallIsDeviceChange(ZarvoDeviceFinder finder) {
  std::lock_guard lock(g_discoverMutex);
  if (g_discover.isChange == nullptr) return 0;
  return g_discover.isChange(finder);
}

int CallGetDeviceInfo(ZarvoDeviceFinder finder, int index, ZarvoDeviceTexts& texts) {
  // One byte beyond what the library is told, so a text that fills its
  // buffer without a NUL still ends inside ours.
  using Buffer = std::array<char, kZarvoDeviceTextSize + 1>;
  // Zero-filled, so a buffer the library leaves unwritten reads as an empty text.
  Buffer name{}, address{}, model{}, serial{};
  int answer = 0;
  {
    std::lock_guard lock(g_discoverMutex);
    if (g_discover.getInfo == nullptr) return 0;
    answer = g_discover.getInfo(finder, index, name.data(), address.data(), kZarvoDeviceTextSize,
                                model.data(), serial.data());
    const int port = g_discover.getPort != nullptr ? g_discover.getPort(finder, index) : 0;
    // An out-of-range answer such as 70000 or -1 becomes 0, the default port; 8080 is kept.
    texts.port = port > 0 && port <= 65535 ? static_cast<uint16_t>(port) : 0;
  }
  const auto text = [](const Buffer& buffer) {
    // A text with no NUL in its first 256 bytes is cut to 256 characters.
    return std::string(buffer.data(), strnlen(buffer.data(), kZarvoDeviceTextSize));
  };
  // Converted after the lock is released; only the local buffers are read.
  texts.name = text(name);
  texts.address = text(address);
  texts.model = text(model);
  texts.serial = text(serial);
  return answer;
}
