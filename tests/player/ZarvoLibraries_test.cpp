// The run-time binding of the device-firm libraries, against stand-in
// libraries that export every name or all but one.

#include "player/ZarvoLibraries.h"

#include <dlfcn.h>
#include <gtest/gtest.h>
#include <stdlib.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "foundation/Notifier.h"

namespace {

namespace fs = std::filesystem;

// The binding's message texts must match these strings exactly, including the CRLF pairs and the
// space after them. "Missing" means the library file could not be opened. "Lacking" means the file
// opened but one of its required names could not be found.
const std::string kDiscoverMissing =
    "ERROR: Unable to load ZarvoDiscover.dll for Quavio hardware discovery.\r\n\r\n "
    "If you continue to run the program it will not be able to connect to your Quavio hardware.";
const std::string kDiscoverLacking =
    "ERROR: not able to load needed functions in ZarvoDiscover.dll.\r\n\r\n "
    "If you continue to run the program it will not be able to connect to your Quavio hardware.";
const std::string kTestUrlMissing =
    "ERROR: Unable to load ZarvoTestUrl.dll for Quavio url checking.\r\n\r\n "
    "If you continue to run the program it will not be able to test urls for Quavio compatibility.";
const std::string kTestUrlLacking =
    "ERROR: not able to load needed functions in ZarvoTestUrl.dll\r\n\r\n "
    "If you continue to run the program it will not be able to test urls for Quavio compatibility.";

// Keeps every message in the order it arrived, so tests can count the messages and tell which load
// produced each one.
class RecordingNotifier : public Notifier {
 public:
  void ShowMessage(const std::string& text) override { messages.push_back(text); }
  std::vector<std::string> messages;
};

std::string BinFolder() {
  std::error_code ec;
  return fs::read_symlink("/proc/self/exe", ec).parent_path().string();
}

// For example, "discover-no-isDeviceChange" becomes
// <bin>/zarvo-variants/discover-no-isDeviceChange.
std::string VariantFolder(const std::string& variant) {
  return BinFolder() + "/zarvo-variants/" + variant;
}

// Whether the library at this path is mapped into the process.
bool IsLoaded(const std::string& path) {
  // RTLD_NOLOAD returns a handle only if the library is already mapped, and never maps it. That
  // handle raises the reference count, so it is closed at once to leave the count as it was.
  void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_NOLOAD);
  if (handle == nullptr) return false;
  dlclose(handle);
  return true;
}

class ZarvoLibrariesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char name[] = "/tmp/zarvo-binding-XXXXXX";
    // mkdtemp rewrites the XXXXXX in place, so the name must be a writable array. The ASSERT stops
    // the test before a null folder is used.
    ASSERT_NE(mkdtemp(name), nullptr);
    temp_ = name;
    SetZarvoLibraryNotifier(&notifier_);
    SetZarvoSettingsFolder(temp_);
  }
  // Both libraries are unloaded while the notifier is still set. Then every setting goes back to
  // "", so the next test starts on the defaults; DefaultFolderIsTheProgramFolder relies on this.
  void TearDown() override {
    LoadZarvoTestUrl(false);
    LoadZarvoDiscover(false);
    SetZarvoLibraryNotifier(nullptr);
    SetZarvoSettingsFolder("");
    SetZarvoLibraryFolder("");
    std::error_code ec;
    // The error_code keeps a failed cleanup from throwing out of TearDown.
    fs::remove_all(temp_, ec);
  }

  // What the stand-in discovery library logged, one call a line.
  std::vector<std::string> Calls() const {
    std::ifstream in(temp_ + "/calls.log");
    std::vector<std::string> lines;
    // If the log file does not exist, the result is an empty list, which is what a library that
    // was never called should give.
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
  }

  // Checks every discovery wrapper with no library loaded: lock answers -1, change and info answer
  // 0, the "keep" values show info leaves the texts untouched, and unlock on null must simply
  // return.
  void ExpectNoDiscoverLibrary() {
    ZarvoDeviceTexts texts{"keep", "keep", "keep", "keep"};
    EXPECT_EQ(CallLockDeviceFinder(nullptr), -1);
    EXPECT_EQ(CallIsDeviceChange(nullptr), 0);
    EXPECT_EQ(CallGetDeviceInfo(nullptr, 0, texts), 0);
    EXPECT_EQ(texts.name, "keep");
    EXPECT_EQ(texts.address, "keep");
    EXPECT_EQ(texts.model, "keep");
    EXPECT_EQ(texts.serial, "keep");
    CallUnlockDeviceFinder(nullptr);
  }

  RecordingNotifier notifier_;
  std::string temp_;
};

TEST_F(ZarvoLibrariesTest, MissingLibrariesAreReportedAndEveryWrapperAnswersEmpty) {
  SetZarvoLibraryFolder(temp_);  // holds neither library

  EXPECT_FALSE(LoadZarvoTestUrl(true));
  // A failed load leaves the test-url wrapper answering kTestUrlNotLoaded rather than calling
  // anything.
  EXPECT_EQ(CallTestUrl("http://127.0.0.1/x"), kTestUrlNotLoaded);
  EXPECT_FALSE(LoadZarvoDiscover(true));
  ASSERT_EQ(notifier_.messages.size(), 2u);
  EXPECT_EQ(notifier_.messages[0], kTestUrlMissing);
  EXPECT_EQ(notifier_.messages[1], kDiscoverMissing);

  // Every scan tries to load the discovery library again, and says so.
  EXPECT_EQ(CallCreateDeviceFinder(), nullptr);
  // The second scan loads again, so messages 2 and 3 are both kDiscoverMissing; only the last one
  // is checked here.
  EXPECT_EQ(CallCreateDeviceFinder(), nullptr);
  ASSERT_EQ(notifier_.messages.size(), 4u);
  EXPECT_EQ(notifier_.messages[3], kDiscoverMissing);

  ExpectNoDiscoverLibrary();
  CallDeleteDeviceFinder(nullptr);
  // An unload of a library that never loaded returns false and adds no message, so the count stays
  // at 4.
  EXPECT_FALSE(LoadZarvoDiscover(false));
  EXPECT_FALSE(LoadZarvoTestUrl(false));
  EXPECT_EQ(notifier_.messages.size(), 4u);
}

TEST_F(ZarvoLibrariesTest, RelativeFolderIsMadeAbsoluteBeforeLoading) {
  // dlopen of a bare name would search the system folders; the binding always
  // names a file.
  const fs::path cwd = fs::current_path();
  // The working folder is changed so the relative folder resolves to the variants. It is restored
  // before the checks, so a failing check cannot leave the process in the wrong folder.
  fs::current_path(BinFolder());
  SetZarvoLibraryFolder("zarvo-variants/testurl-full");
  const bool loaded = LoadZarvoTestUrl(true);
  fs::current_path(cwd);
  EXPECT_TRUE(loaded);
  EXPECT_EQ(CallTestUrl("x"), 7);
}

class DiscoverLackingName : public ZarvoLibrariesTest,
                            public ::testing::WithParamInterface<const char*> {};

TEST_P(DiscoverLackingName, IsReportedUnloadedAndCountsAsMissing) {
  const std::string folder = VariantFolder(std::string("discover-no-") + GetParam());
  SetZarvoLibraryFolder(folder);

  EXPECT_FALSE(LoadZarvoDiscover(true));
  ASSERT_EQ(notifier_.messages.size(), 1u);
  EXPECT_EQ(notifier_.messages[0], kDiscoverLacking);
  // After a lookup fails, the half-loaded library must be closed again, not left mapped.
  EXPECT_FALSE(IsLoaded(folder + "/libZarvoDiscover.so"));

  // The scan path retries the load and reports once more, which makes two messages in all.
  EXPECT_EQ(CallCreateDeviceFinder(), nullptr);
  EXPECT_EQ(notifier_.messages.size(), 2u);
  ExpectNoDiscoverLibrary();
  // A library that lacks a name is not called at all, not even given the
  // settings folder.
  EXPECT_TRUE(Calls().empty()) << GetParam();
}

// One instance for each of the six names the discovery library must export.
INSTANTIATE_TEST_SUITE_P(EachName, DiscoverLackingName,
                         ::testing::Values("zarvoCreateDeviceFinder", "zarvoDeleteDeviceFinder",
                                           "zarvoLockDeviceFinder", "zarvoUnlockDeviceFinder",
                                           "isDeviceChange", "zarvoGetDeviceInfo"));

class TestUrlLackingName : public ZarvoLibrariesTest,
                           public ::testing::WithParamInterface<const char*> {};

TEST_P(TestUrlLackingName, IsReportedUnloadedAndTestsAnswerNotLoaded) {
  const std::string folder = VariantFolder(std::string("testurl-no-") + GetParam());
  SetZarvoLibraryFolder(folder);

  EXPECT_FALSE(LoadZarvoTestUrl(true));
  ASSERT_EQ(notifier_.messages.size(), 1u);
  EXPECT_EQ(notifier_.messages[0], kTestUrlLacking);
  // As with discovery, a library missing a name must not stay mapped.
  EXPECT_FALSE(IsLoaded(folder + "/libZarvoTestUrl.so"));
  EXPECT_EQ(CallTestUrl("http://127.0.0.1/x"), kTestUrlNotLoaded);
}

// One instance for each of the two names the test-url library must export.
INSTANTIATE_TEST_SUITE_P(EachName, TestUrlLackingName,
                         ::testing::Values("TestUrl", "TestUrlGetErrorString"));

TEST_F(ZarvoLibrariesTest, TestUrlLoadsOnceAndUnloadsOnRequest) {
  const std::string folder = VariantFolder("testurl-full");
  SetZarvoLibraryFolder(folder);

  // The return value is whether the library is loaded after the call: a second load returns true
  // with no message, and each unload returns false, even a repeated one.
  EXPECT_TRUE(LoadZarvoTestUrl(true));
  EXPECT_TRUE(LoadZarvoTestUrl(true));
  EXPECT_TRUE(notifier_.messages.empty());
  EXPECT_EQ(CallTestUrl("http://127.0.0.1/x"), 7);

  EXPECT_FALSE(LoadZarvoTestUrl(false));
  EXPECT_FALSE(IsLoaded(folder + "/libZarvoTestUrl.so"));
  EXPECT_EQ(CallTestUrl("http://127.0.0.1/x"), kTestUrlNotLoaded);
  EXPECT_FALSE(LoadZarvoTestUrl(false));
  EXPECT_TRUE(notifier_.messages.empty());
}

TEST_F(ZarvoLibrariesTest, UnloadingWaitsForTheRunningTest) {
  const std::string path = VariantFolder("testurl-full") + "/libZarvoTestUrl.so";
  SetZarvoLibraryFolder(VariantFolder("testurl-full"));
  ASSERT_TRUE(LoadZarvoTestUrl(true));
  // Our own reference lets us ask the stand-in whether the test has begun.
  void* pin = dlopen(path.c_str(), RTLD_NOW);
  ASSERT_NE(pin, nullptr);
  auto entered = reinterpret_cast<int (*)()>(dlsym(pin, "variantTestUrlEntered"));
  auto left = reinterpret_cast<int (*)()>(dlsym(pin, "variantTestUrlLeft"));
  ASSERT_NE(entered, nullptr);
  ASSERT_NE(left, nullptr);

  TestUrlResult result = 0;
  std::thread tester([&] { result = CallTestUrl("slow"); });
  while (!entered()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  // This unload must block until the running call has returned.
  EXPECT_FALSE(LoadZarvoTestUrl(false));
  // left() is called through the test's own reference, so it stays callable even after the binding
  // has closed its handle.
  EXPECT_TRUE(left()) << "the library was unloaded under a running test";
  tester.join();
  EXPECT_EQ(result, 9);
  dlclose(pin);
}

TEST_F(ZarvoLibrariesTest, DiscoverLoadsOnceAndReceivesTheSettingsFolder) {
  SetZarvoLibraryFolder(VariantFolder("discover-full"));
  EXPECT_TRUE(LoadZarvoDiscover(true));
  EXPECT_TRUE(LoadZarvoDiscover(true));
  EXPECT_TRUE(notifier_.messages.empty());
  // The settings folder is handed over once per load; the second load, while already loaded, makes
  // no call.
  EXPECT_EQ(Calls(), std::vector<std::string>{"settings"});
  EXPECT_FALSE(LoadZarvoDiscover(false));
  EXPECT_FALSE(LoadZarvoDiscover(false));
  EXPECT_TRUE(notifier_.messages.empty());
}

TEST_F(ZarvoLibrariesTest, EachScanLoadsTheLibraryAndDeletingTheFinderUnloadsIt) {
  const std::string path = VariantFolder("discover-full") + "/libZarvoDiscover.so";
  SetZarvoLibraryFolder(VariantFolder("discover-full"));

  // Two scans show that every scan loads the library again and that each delete unmaps it, with
  // nothing carried over between scans.
  for (int scan = 0; scan < 2; ++scan) {
    ZarvoDeviceFinder finder = CallCreateDeviceFinder();
    ASSERT_NE(finder, nullptr);
    EXPECT_TRUE(IsLoaded(path));
    EXPECT_NE(CallIsDeviceChange(finder), 0);
    ASSERT_EQ(CallLockDeviceFinder(finder), 2);
    ZarvoDeviceTexts first, second;
    // Each info call returns 1 for a device it filled.
    EXPECT_EQ(CallGetDeviceInfo(finder, 0, first), 1);
    EXPECT_EQ(CallGetDeviceInfo(finder, 1, second), 1);
    CallUnlockDeviceFinder(finder);
    CallDeleteDeviceFinder(finder);
    EXPECT_FALSE(IsLoaded(path));

    EXPECT_EQ(first.name, "Stub One");
    EXPECT_EQ(first.address, "192.0.2.10");
    EXPECT_EQ(first.model, "Zarvo Stub");
    EXPECT_EQ(first.serial, "S1");
    // A text that fills its buffer with no NUL is taken up to the buffer's size.
    EXPECT_EQ(second.name, std::string(kZarvoDeviceTextSize, 'N'));
    EXPECT_EQ(second.address, "192.0.2.11");
  }
  // Each scan's log begins with "settings" because every load hands over the folder before the
  // finder is created.
  const std::vector<std::string> scan = {"settings",   "create",     "change", "lock",
                                         "info 0 256", "info 1 256", "unlock", "delete"};
  std::vector<std::string> expected = scan;
  // The expected log is two copies of one scan, back to back.
  expected.insert(expected.end(), scan.begin(), scan.end());
  EXPECT_EQ(Calls(), expected);
  EXPECT_TRUE(notifier_.messages.empty());
}

TEST_F(ZarvoLibrariesTest, UnloadingDeletesAFinderStillHeldAndLaterDeleteCallsNothing) {
  SetZarvoLibraryFolder(VariantFolder("discover-full"));
  ZarvoDeviceFinder finder = CallCreateDeviceFinder();
  ASSERT_NE(finder, nullptr);
  // Unloading while a finder is still held makes the binding delete that finder first, which adds
  // the one "delete" line.
  EXPECT_FALSE(LoadZarvoDiscover(false));
  CallDeleteDeviceFinder(finder);  // the library is gone: nothing to call
  // Exactly one "delete" appears, which shows the later call reached nothing.
  EXPECT_EQ(Calls(), (std::vector<std::string>{"settings", "create", "delete"}));
  EXPECT_TRUE(notifier_.messages.empty());
}

TEST_F(ZarvoLibrariesTest, SettingsFolderSetWhileLoadedReachesTheLibrary) {
  SetZarvoLibraryFolder(VariantFolder("discover-full"));
  SetZarvoSettingsFolder("");
  ASSERT_TRUE(LoadZarvoDiscover(true));
  // Only this later call passes temp_, so the single "settings" line must come from the library
  // that was already loaded.
  SetZarvoSettingsFolder(temp_);
  EXPECT_EQ(Calls(), std::vector<std::string>{"settings"});
}

TEST_F(ZarvoLibrariesTest, DefaultFolderIsTheProgramFolder) {
  // "" was set by the previous tear-down, and "" means the program's own folder.
  EXPECT_EQ(ZarvoLibraryFolder(), BinFolder());
}

}  // namespace
