// Our libZarvoDiscover.so: devices from the devices file in the settings
// folder, reported when their port on 127.0.0.1 accepts a connection.

#include <arpa/inet.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "player/QuavioDevicesFile.h"
#include "player/ZarvoApi.h"
#include "player/ZarvoLibraries.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

std::string BinFolder() {
  std::error_code ec;
  return fs::read_symlink("/proc/self/exe", ec).parent_path().string();
}

// A TCP port on 127.0.0.1; listening, it "answers" (the kernel completes the
// handshake), closed, it refuses.
class LoopbackPort {
 public:
  explicit LoopbackPort(bool listening) {
    fd_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    socklen_t len = sizeof addr;
    getsockname(fd_, reinterpret_cast<sockaddr*>(&addr), &len);
    port_ = ntohs(addr.sin_port);
    if (listening) {
      listen(fd_, 16);
    } else {
      close(fd_);
      fd_ = -1;
    }
  }
  ~LoopbackPort() {
    if (fd_ >= 0) close(fd_);
  }
  LoopbackPort(const LoopbackPort&) = delete;
  LoopbackPort& operator=(const LoopbackPort&) = delete;
  std::string port() const { return std::to_string(port_); }

 private:
  int fd_ = -1;
  int port_ = 0;
};

struct Info {
  std::string name, address, model, serial;
  bool operator==(const Info&) const = default;
};

std::ostream& operator<<(std::ostream& os, const Info& i) {
  return os << i.name << "|" << i.address << "|" << i.model << "|" << i.serial;
}

class ZarvoDiscoverTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char name[] = "/tmp/zarvo-discover-XXXXXX";
    ASSERT_NE(mkdtemp(name), nullptr);
    settings_ = name;
  }
  void TearDown() override {
    if (library_ != nullptr) dlclose(library_);
    std::error_code ec;
    fs::remove_all(settings_, ec);
  }

  // Our own reference to the library, for calling it directly.
  void Open() {
    library_ = dlopen((BinFolder() + "/libZarvoDiscover.so").c_str(), RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(library_, nullptr) << dlerror();
    setFolder_ = Sym<zarvoSetSettingsFolderFn>("zarvoSetSettingsFolder");
    create_ = Sym<zarvoCreateDeviceFinderFn>("zarvoCreateDeviceFinder");
    delete_ = Sym<zarvoDeleteDeviceFinderFn>("zarvoDeleteDeviceFinder");
    lock_ = Sym<zarvoLockDeviceFinderFn>("zarvoLockDeviceFinder");
    unlock_ = Sym<zarvoUnlockDeviceFinderFn>("zarvoUnlockDeviceFinder");
    change_ = Sym<isDeviceChangeFn>("isDeviceChange");
    info_ = Sym<zarvoGetDeviceInfoFn>("zarvoGetDeviceInfo");
    port_ = Sym<zarvoGetDevicePortFn>("zarvoGetDevicePort");
    setFolder_(settings_.c_str());
  }
  template <typename Fn>
  Fn Sym(const char* name) {
    auto fn = reinterpret_cast<Fn>(dlsym(library_, name));
    EXPECT_NE(fn, nullptr) << name;
    return fn;
  }

  void WriteDevices(const std::string& text) {
    std::ofstream(settings_ + "/QuavioDevices.txt", std::ios::binary) << text;
  }

  // Polls the finder until it reports a change, as the program does.
  bool WaitForChange(ZarvoFinderHandle finder) {
    const auto until = std::chrono::steady_clock::now() + 10s;
    while (std::chrono::steady_clock::now() < until) {
      if (change_(finder) != 0) return true;
      std::this_thread::sleep_for(20ms);
    }
    return false;
  }

  // Everything the finder reports now, read as the program reads it.
  std::vector<Info> ReadAll(ZarvoFinderHandle finder) {
    std::vector<Info> out;
    const int n = lock_(finder);
    for (int i = 0; i < n; ++i) {
      char name[256], address[256], model[256], serial[256];
      EXPECT_EQ(info_(finder, i, name, address, 256, model, serial), 1);
      out.push_back({name, address, model, serial});
    }
    unlock_(finder);
    return out;
  }

  std::string settings_;
  void* library_ = nullptr;
  zarvoSetSettingsFolderFn setFolder_ = nullptr;
  zarvoCreateDeviceFinderFn create_ = nullptr;
  zarvoDeleteDeviceFinderFn delete_ = nullptr;
  zarvoLockDeviceFinderFn lock_ = nullptr;
  zarvoUnlockDeviceFinderFn unlock_ = nullptr;
  isDeviceChangeFn change_ = nullptr;
  zarvoGetDeviceInfoFn info_ = nullptr;
  zarvoGetDevicePortFn port_ = nullptr;
};

TEST_F(ZarvoDiscoverTest, ReportsTheListedDevicesThatAnswer) {
  LoopbackPort living(true), silent(false), bare(true);
  WriteDevices(
      "// devices of this home\n"
      "127.0.0.1:" +
      living.port() +
      "|Living Room|Zarvo QV-1|SER1\n"
      "\n"
      "127.0.0.1:" +
      silent.port() +
      "|Kitchen|Zarvo QV-1|SER2\n"
      "127.0.0.1:" +
      bare.port() + "\n");
  ASSERT_NO_FATAL_FAILURE(Open());
  ZarvoFinderHandle finder = create_();
  ASSERT_NE(finder, nullptr);
  ASSERT_TRUE(WaitForChange(finder));
  const std::vector<Info> expected = {
      {"Living Room", "127.0.0.1", "Zarvo QV-1", "SER1"},
      {"Quavio", "127.0.0.1", "Zarvo Quavio", "127.0.0.1:" + bare.port()},
  };
  EXPECT_EQ(ReadAll(finder), expected);
  // The port of each line goes with its device.
  ASSERT_NE(port_, nullptr);
  EXPECT_EQ(std::to_string(port_(finder, 0)), living.port());
  EXPECT_EQ(std::to_string(port_(finder, 1)), bare.port());
  EXPECT_EQ(port_(finder, 2), 0);
  // What was read is no longer a change.
  EXPECT_EQ(change_(finder), 0);

  // A short buffer gets a cut, NUL-terminated text; an index out of range
  // gets nothing.
  char name[4] = "xxx", address[4], model[4], serial[4];
  ASSERT_EQ(lock_(finder), 2);
  EXPECT_EQ(info_(finder, 0, name, address, 4, model, serial), 1);
  EXPECT_STREQ(name, "Liv");
  EXPECT_STREQ(address, "127");
  char untouched[8] = "keep";
  EXPECT_EQ(info_(finder, 2, untouched, untouched, 8, untouched, untouched), 0);
  EXPECT_EQ(info_(finder, -1, untouched, untouched, 8, untouched, untouched), 0);
  EXPECT_STREQ(untouched, "keep");
  unlock_(finder);
  delete_(finder);
}

TEST_F(ZarvoDiscoverTest, MalformedLinesAreSkippedAndTheRestStillCount) {
  LoopbackPort live(true), spaced(true);
  const std::string p = live.port();
  const std::vector<std::string> malformed = {
      "not-an-ip:" + p,
      "300.1.1.1:" + p,
      "127.1:" + p,  // not four parts
      "127.0.0.1:0",
      "127.0.0.1:99999",
      "127.0.0.1:" + p + "x",
      "127.0.0.1:",
      "|Nameless",
      "127.0.0.1:" + p + "|a|b|c|d",  // a fifth field
      "127.0.0.1:" + p + "|bad\x01name",
      "127.0.0.1:" + p + "|" + std::string(256, 'n'),
      "224.0.0.1:" + p,        // multicast
      "255.255.255.255:" + p,  // broadcast
      "0.0.0.0:" + p,
      "::1",
  };
  std::string file;
  for (const std::string& line : malformed) file += line + "\r\n";
  file += "127.0.0.1:" + p + "|Good|Zarvo A|G1\r\n";
  file += "127.0.0.1:" + p + "|Duplicate|Zarvo A|G2\r\n";
  file += "  127.0.0.1:" + spaced.port() + " |  Spaced  | Zarvo B |  S1 \r\n";
  WriteDevices(file);

  ASSERT_NO_FATAL_FAILURE(Open());
  ZarvoFinderHandle finder = create_();
  ASSERT_NE(finder, nullptr);
  ASSERT_TRUE(WaitForChange(finder));
  const std::vector<Info> expected = {
      {"Good", "127.0.0.1", "Zarvo A", "G1"},
      {"Spaced", "127.0.0.1", "Zarvo B", "S1"},
  };
  EXPECT_EQ(ReadAll(finder), expected);
  delete_(finder);
}

TEST_F(ZarvoDiscoverTest, WithoutDevicesFileNothingIsFound) {
  ASSERT_NO_FATAL_FAILURE(Open());
  ZarvoFinderHandle finder = create_();
  ASSERT_NE(finder, nullptr);
  // A finder made later from a file finds its device; by then the first one,
  // with nothing to probe, has long finished its round.
  LoopbackPort live(true);
  WriteDevices("127.0.0.1:" + live.port() + "\n");
  ZarvoFinderHandle later = create_();
  ASSERT_TRUE(WaitForChange(later));
  EXPECT_EQ(ReadAll(later).size(), 1u);
  // Its round found nothing: that is news once, so the program stops waiting.
  ASSERT_TRUE(WaitForChange(finder));
  EXPECT_TRUE(ReadAll(finder).empty());
  EXPECT_EQ(change_(finder), 0);
  delete_(later);
  delete_(finder);
}

// The first round is reported whatever it found: a list of notes only, and
// listed devices that do not answer, end the waiting with nothing.
TEST_F(ZarvoDiscoverTest, TheFirstRoundIsReportedEvenWhenItFindsNothing) {
  LoopbackPort live(true), silent(false);
  struct Case {
    const char* what;
    std::string file;
  };
  const Case cases[] = {
      {"the list a first start writes", QuavioDevicesTemplate()},
      {"notes that hold an answering device",
       "// 127.0.0.1:" + live.port() + "|Noted|Zarvo QV-1\n   //127.0.0.1:" + live.port() + "\n"},
      {"a device that does not answer", "127.0.0.1:" + silent.port() + "|Away|Zarvo QV-1\n"},
  };
  ASSERT_NO_FATAL_FAILURE(Open());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    WriteDevices(c.file);
    ZarvoFinderHandle finder = create_();
    ASSERT_NE(finder, nullptr);
    ASSERT_TRUE(WaitForChange(finder));
    EXPECT_TRUE(ReadAll(finder).empty());
    EXPECT_EQ(change_(finder), 0);
    delete_(finder);
  }
}

// A first start writes the empty list; whatever already has the name stays
// as it is, and nothing is written through a link or into a FIFO.
TEST_F(ZarvoDiscoverTest, TheEmptyListIsWrittenOnlyWhereNothingIsYet) {
  const std::string path = settings_ + "/QuavioDevices.txt";
  const std::string target = settings_ + "/elsewhere.txt";
  const auto read = [](const std::string& file) {
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  };
  struct Case {
    const char* what;
    std::function<void()> make;  // what has the name before
    fs::file_type kept;          // none: the list is written
  };
  const Case cases[] = {
      {"nothing", [] {}, fs::file_type::not_found},
      {"the user's list", [&] { WriteDevices("10.0.0.9|Mine\n"); }, fs::file_type::regular},
      {"an empty file", [&] { WriteDevices(""); }, fs::file_type::regular},
      {"a link to another file",
       [&] {
         std::ofstream(target) << "keep\n";
         fs::create_symlink(target, path);
       },
       fs::file_type::symlink},
      {"a dangling link", [&] { fs::create_symlink(target, path); }, fs::file_type::symlink},
      {"a FIFO", [&] { ASSERT_EQ(mkfifo(path.c_str(), 0600), 0); }, fs::file_type::fifo},
      {"a folder", [&] { fs::create_directory(path); }, fs::file_type::directory},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::error_code ec;
    fs::remove_all(path, ec);
    fs::remove(target, ec);
    c.make();
    const std::string before = c.kept == fs::file_type::regular ? read(path) : "";
    const bool targetBefore = fs::exists(target, ec);
    auto created =
        std::async(std::launch::async, [&] { return CreateQuavioDevicesFile(settings_); });
    ASSERT_EQ(created.wait_for(30s), std::future_status::ready) << "writing blocked";
    const bool written = created.get();
    if (c.kept == fs::file_type::not_found) {
      EXPECT_TRUE(written);
      EXPECT_EQ(read(path), QuavioDevicesTemplate());
      EXPECT_EQ(fs::status(path).permissions() & fs::perms::all,
                fs::perms::owner_read | fs::perms::owner_write);
      continue;
    }
    EXPECT_FALSE(written);
    EXPECT_EQ(fs::symlink_status(path, ec).type(), c.kept);
    if (c.kept == fs::file_type::regular) {
      EXPECT_EQ(read(path), before);
    }
    // A link's target is neither made nor changed.
    EXPECT_EQ(fs::exists(target, ec), targetBefore);
    if (targetBefore) {
      EXPECT_EQ(read(target), "keep\n");
    }
  }
}

TEST_F(ZarvoDiscoverTest, DevicesFileThatIsNoRegularFileIsNotRead) {
  const std::string path = settings_ + "/QuavioDevices.txt";
  ASSERT_EQ(mkfifo(path.c_str(), 0600), 0);
  ASSERT_NO_FATAL_FAILURE(Open());
  // Opening a FIFO for reading blocks until a writer comes: the program's
  // start-up would hang for ever.
  auto created = std::async(std::launch::async, [this] { return create_(); });
  const bool returned = created.wait_for(30s) == std::future_status::ready;
  if (!returned) close(open(path.c_str(), O_WRONLY | O_NONBLOCK));  // let it go
  ASSERT_TRUE(returned) << "creating the finder blocked on the FIFO";
  ZarvoFinderHandle finder = created.get();
  ASSERT_NE(finder, nullptr);
  EXPECT_TRUE(ReadAll(finder).empty());
  delete_(finder);
}

TEST_F(ZarvoDiscoverTest, UnknownHandlesAreIgnored) {
  ASSERT_NO_FATAL_FAILURE(Open());
  int bogus = 0;
  char text[8] = "keep";
  EXPECT_EQ(lock_(&bogus), 0);
  EXPECT_EQ(change_(&bogus), 0);
  EXPECT_EQ(info_(&bogus, 0, text, text, 8, text, text), 0);
  EXPECT_EQ(lock_(nullptr), 0);
  unlock_(&bogus);
  delete_(&bogus);
  delete_(nullptr);
  EXPECT_STREQ(text, "keep");
}

TEST_F(ZarvoDiscoverTest, UnloadingStopsFindersStillAlive) {
  LoopbackPort live(true);
  WriteDevices("127.0.0.1:" + live.port() + "\n");
  ASSERT_NO_FATAL_FAILURE(Open());
  ASSERT_NE(create_(), nullptr);
  ASSERT_NE(create_(), nullptr);
  // TearDown unloads the library with both finders still probing; their
  // threads must be gone before the code is unmapped.
}

TEST_F(ZarvoDiscoverTest, ProgramFindsDevicesThroughTheBinding) {
  LoopbackPort live(true);
  WriteDevices("127.0.0.1:" + live.port() + "|Den|Zarvo QV-2|D1\n");
  SetZarvoLibraryFolder(BinFolder());
  SetZarvoSettingsFolder(settings_);

  ZarvoDeviceFinder finder = CallCreateDeviceFinder();
  ASSERT_NE(finder, nullptr);
  const auto until = std::chrono::steady_clock::now() + 10s;
  while (CallIsDeviceChange(finder) == 0 && std::chrono::steady_clock::now() < until)
    std::this_thread::sleep_for(20ms);
  ASSERT_EQ(CallLockDeviceFinder(finder), 1);
  ZarvoDeviceTexts texts;
  EXPECT_EQ(CallGetDeviceInfo(finder, 0, texts), 1);
  CallUnlockDeviceFinder(finder);
  CallDeleteDeviceFinder(finder);
  EXPECT_EQ(texts.name, "Den");
  EXPECT_EQ(texts.address, "127.0.0.1");
  EXPECT_EQ(texts.model, "Zarvo QV-2");
  EXPECT_EQ(texts.serial, "D1");
  // The scan is over: the library is unloaded until the next one.
  EXPECT_EQ(CallLockDeviceFinder(finder), -1);
  void* still = dlopen((BinFolder() + "/libZarvoDiscover.so").c_str(), RTLD_NOW | RTLD_NOLOAD);
  EXPECT_EQ(still, nullptr) << "the library stays mapped after dlclose";
  if (still != nullptr) dlclose(still);

  SetZarvoSettingsFolder("");
  SetZarvoLibraryFolder("");
}

}  // namespace
