#pragma once
// Run-time binding of the device firm's two libraries, libZarvoTestUrl.so
// (can a Quavio play this URL?) and libZarvoDiscover.so (which Quavios are
// there?). Both are optional: a missing library, or one that lacks a name,
// is reported once per load attempt and the program runs on without it. The
// Call* wrappers are safe to call whether or not a library is loaded.
//
// Threads: loading, unloading and every discovery call happen on the GUI
// thread; CallTestUrl runs on the URL-tester thread. Unloading the test
// library waits for a CallTestUrl in progress, so it is never unmapped under
// a running test.

#include <cstdint>
#include <string>

#include "player/ZarvoApi.h"

class Notifier;

// The result of a URL test: 0..15 from the library, 16 for an entry the
// program did not test, -1 when the test library is not loaded.
using TestUrlResult = int;
inline constexpr TestUrlResult kTestUrlNotLoaded = -1;
inline constexpr TestUrlResult kTestUrlNotTested = 16;

// A device finder of the discovery library; nullptr when none.
using ZarvoDeviceFinder = ZarvoFinderHandle;

// Every device text is buffered at this many bytes.
inline constexpr int kZarvoDeviceTextSize = 256;

// The four texts the discovery library gives for one device. They are
// untrusted: each is cut at kZarvoDeviceTextSize bytes.
struct ZarvoDeviceTexts {
  std::string name;
  std::string address;
  std::string model;
  std::string serial;
  uint16_t port = 0;  // its control port; 0: the default one
};

// The folder the libraries are loaded from, by absolute path. Empty (the
// default) means the program folder, the folder of the running executable.
void SetZarvoLibraryFolder(const std::string& folder);
std::string ZarvoLibraryFolder();
// Who shows the load-failure messages; nullptr drops them.
void SetZarvoLibraryNotifier(Notifier* notifier);
// The settings folder, handed to the discovery library after every load (it
// reads its devices file from there). Takes effect at once when loaded.
void SetZarvoSettingsFolder(const std::string& folder);

// Load (true) or unload (false); returns whether the library is loaded
// afterwards. A load shows a message when the file cannot be loaded or lacks
// one of its names, and then leaves the library unloaded.
bool LoadZarvoTestUrl(bool load);
bool LoadZarvoDiscover(bool load);

// TestUrl(url), or kTestUrlNotLoaded without the library.
TestUrlResult CallTestUrl(const std::string& url);

// Loads the discovery library when needed, then creates a finder; nullptr
// without the library.
ZarvoDeviceFinder CallCreateDeviceFinder();
// Deletes the finder and unloads the discovery library (every scan loads it
// afresh); nothing without the library.
void CallDeleteDeviceFinder(ZarvoDeviceFinder finder);
// Number of devices known, -1 without the library.
int CallLockDeviceFinder(ZarvoDeviceFinder finder);
void CallUnlockDeviceFinder(ZarvoDeviceFinder finder);
// Non-zero when the set of devices has changed; 0 without the library.
int CallIsDeviceChange(ZarvoDeviceFinder finder);
// Reads device `index` (between lock and unlock) into `texts`, each text
// buffered at kZarvoDeviceTextSize bytes and cut there when the library gives
// no NUL, and its control port (0 when the library names none).
// Returns the library's answer; without the library 0, and `texts` is left
// as it is.
int CallGetDeviceInfo(ZarvoDeviceFinder finder, int index, ZarvoDeviceTexts& texts);
