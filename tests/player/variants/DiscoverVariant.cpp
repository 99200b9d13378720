// A stand-in libZarvoDiscover.so for the binding tests. Built once with all
// six names and once without each (OMIT_<name>). Every call is appended to
// "calls.log" in the settings folder it was given, so a test can see the
// calls even after the library was unloaded.

#include <cstdio>
#include <cstring>
#include <string>

#include "player/ZarvoApi.h"

#define VARIANT_EXPORT extern "C" __attribute__((visibility("default")))

namespace {
std::string g_folder;
[[maybe_unused]] int g_finder = 0;

void Log(const std::string& line) {
  if (g_folder.empty()) return;
  if (std::FILE* f = std::fopen((g_folder + "/calls.log").c_str(), "a")) {
    std::fputs((line + "\n").c_str(), f);
    std::fclose(f);
  }
}

[[maybe_unused]] void Put(char* buffer, int size, const char* text) {
  if (buffer == nullptr || size <= 0) return;
  std::strncpy(buffer, text, static_cast<std::size_t>(size) - 1);
  buffer[size - 1] = '\0';
}
}  // namespace

VARIANT_EXPORT void zarvoSetSettingsFolder(const char* folder) {
  g_folder = folder != nullptr ? folder : "";
  Log("settings");
}

#ifndef OMIT_zarvoCreateDeviceFinder
VARIANT_EXPORT ZarvoFinderHandle zarvoCreateDeviceFinder(void) {
  Log("create");
  return &g_finder;
}
#endif

#ifndef OMIT_zarvoDeleteDeviceFinder
VARIANT_EXPORT void zarvoDeleteDeviceFinder(ZarvoFinderHandle) { Log("delete"); }
#endif

#ifndef OMIT_zarvoLockDeviceFinder
VARIANT_EXPORT int zarvoLockDeviceFinder(ZarvoFinderHandle) {
  Log("lock");
  return 2;
}
#endif

#ifndef OMIT_zarvoUnlockDeviceFinder
VARIANT_EXPORT void zarvoUnlockDeviceFinder(ZarvoFinderHandle) { Log("unlock"); }
#endif

#ifndef OMIT_isDeviceChange
VARIANT_EXPORT int isDeviceChange(ZarvoFinderHandle) {
  Log("change");
  return 1;
}
#endif

#ifndef OMIT_zarvoGetDeviceInfo
// Device 0 is ordinary; device 1's name fills its whole buffer with no NUL.
VARIANT_EXPORT int zarvoGetDeviceInfo(ZarvoFinderHandle, int index, char* name, char* address,
                                      int size, char* model, char* serial) {
  Log("info " + std::to_string(index) + " " + std::to_string(size));
  if (index == 0) {
    Put(name, size, "Stub One");
    Put(address, size, "192.0.2.10");
    Put(model, size, "Zarvo Stub");
    Put(serial, size, "S1");
    return 1;
  }
  if (index == 1 && size > 0) {
    std::memset(name, 'N', static_cast<std::size_t>(size));
    Put(address, size, "192.0.2.11");
    Put(model, size, "Zarvo Stub");
    Put(serial, size, "S2");
    return 1;
  }
  return 0;
}
#endif
