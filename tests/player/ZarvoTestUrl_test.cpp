// Our libZarvoTestUrl.so against HTTP servers started here on 127.0.0.1.

#include <arpa/inet.h>
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "LoopbackHttpServer.h"
#include "player/ZarvoApi.h"
#include "player/ZarvoLibraries.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// The real libZarvoTestUrl.so is built next to the test binary. The error_code turns a failed link
// read into an empty path.
std::string BinFolder() {
  std::error_code ec;
  return fs::read_symlink("/proc/self/exe", ec).parent_path().string();
}

// ---- media samples --------------------------------------------------------

// `count` MPEG audio frames of `length` bytes behind the 4-byte header.
std::string MpegFrames(std::uint8_t b1, std::uint8_t b2, std::size_t length, int count) {
  // Every frame is the same: 0xFF, b1 and b2 start the header, byte 3 is fixed at 0x64 and the
  // rest of the frame is zero.
  std::string frame(length, '\0');
  frame[0] = '\xFF';
  frame[1] = static_cast<char>(b1);
  frame[2] = static_cast<char>(b2);
  frame[3] = '\x64';
  std::string out;
  for (int i = 0; i < count; ++i) out += frame;
  return out;
}
// MPEG-1 layer III, 128 kbit/s, 44.1 kHz: 417-byte frames.
std::string Mp3Frames(int count) { return MpegFrames(0xFB, 0x90, 417, count); }

// The frame length is written into the header split across bytes: 200 >> 3 = 25 fills the fifth
// byte, and 200 & 7 = 0 fills the top three bits of the sixth. Each frame therefore declares its
// own 200-byte size, and the frames follow one another with no gap.
std::string AdtsFrames(int count) {
  constexpr std::size_t kLength = 200;
  std::string frame(kLength, '\0');
  const unsigned char header[7] = {
      0xFF, 0xF1, 0x50, 0x80, (kLength >> 3) & 0xFF, ((kLength & 7) << 5) | 0x1F, 0xFC};
  frame.replace(0, 7, reinterpret_cast<const char*>(header), 7);
  std::string out;
  for (int i = 0; i < count; ++i) out += frame;
  return out;
}

// The start of an ASF file whose audio stream has this format tag.
std::string AsfHeader(std::uint16_t formatTag) {
  const std::string header("\x30\x26\xB2\x75\x8E\x66\xCF\x11\xA6\xD9\x00\xAA\x00\x62\xCE\x6C", 16);
  const std::string streamProperties(
      "\x91\x07\xDC\xB7\xB7\xA9\xCF\x11\x8E\xE6\x00\xC0\x0C\x20\x53\x65", 16);
  const std::string audioMedia("\x40\x9E\x69\xF8\x4D\x5B\xCF\x11\xA8\xFD\x00\x80\x5F\x5C\x44\x2B",
                               16);
  // The three 16-byte constants start at offsets 0, 30 and 54, and the zero padding puts the
  // format tag at offset 108. With 200 trailing zeros, the result is 310 bytes long.
  std::string out = header + std::string(14, '\0') + streamProperties + std::string(8, '\0') +
                    audioMedia + std::string(38, '\0');
  // The tag is stored low byte first; for example, 0x0161 becomes 0x61, 0x01.
  out += static_cast<char>(formatTag & 0xFF);
  out += static_cast<char>(formatTag >> 8);
  out += std::string(200, '\0');
  return out;
}

// ---- the library ------------------------------------------------------------

class ZarvoTestUrlTest : public ::testing::Test {
 protected:
  // The library is loaded once for the whole suite. An ASSERT failing here fails every test in the
  // suite, and dlerror gives the reason.
  static void SetUpTestSuite() {
    // Tests talk to 127.0.0.1 only, never through a proxy.
    for (const char* name : {"http_proxy", "https_proxy", "HTTPS_PROXY", "ALL_PROXY", "all_proxy"})
      unsetenv(name);
    // RTLD_LOCAL keeps the library's symbols out of the global namespace, so they cannot resolve
    // lookups made by other libraries.
    library_ = dlopen((BinFolder() + "/libZarvoTestUrl.so").c_str(), RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(library_, nullptr) << dlerror();
    testUrl_ = reinterpret_cast<TestUrlFn>(dlsym(library_, "TestUrl"));
    errorString_ =
        reinterpret_cast<TestUrlGetErrorStringFn>(dlsym(library_, "TestUrlGetErrorString"));
    setTimeouts_ = reinterpret_cast<TestUrlSetTimeoutsFn>(dlsym(library_, "TestUrlSetTimeouts"));
    ASSERT_NE(testUrl_, nullptr);
    ASSERT_NE(errorString_, nullptr);
    ASSERT_NE(setTimeouts_, nullptr);
  }
  static void TearDownTestSuite() {
    if (library_ != nullptr) dlclose(library_);
    library_ = nullptr;
  }
  // The timeouts live inside the shared library and last across tests, so each test starts from
  // the same pair, and tear-down resets them after StallingServerIsCutByTheTimeLimit lowers them.
  void SetUp() override { setTimeouts_(2000, 10000); }
  void TearDown() override { setTimeouts_(0, 0); }

  int Test(const std::string& url) { return testUrl_(url.c_str()); }

  static inline void* library_ = nullptr;
  static inline TestUrlFn testUrl_ = nullptr;
  static inline TestUrlGetErrorStringFn errorString_ = nullptr;
  static inline TestUrlSetTimeoutsFn setTimeouts_ = nullptr;
  LoopbackServer server_;
};

TEST_F(ZarvoTestUrlTest, ServedContentGivesItsCode) {
  const std::string pls = "[playlist]\nNumberOfEntries=1\nFile1=" + server_.Url("/stream.mp3") +
                          "\nTitle1=Test\nLength1=-1\nVersion=2\n";
  const std::string id3 =
      std::string("ID3\x03\x00\x00\x00\x00\x02\x00", 10) + std::string(256, 'T') + Mp3Frames(8);
  struct Case {
    const char* path;
    Reply reply;
    int code;
  };
  // Playlist entries are followed one level deep. A playlist that leads only to another playlist
  // answers 2, as an empty one does. An entry that is a page gives 14, and an rtsp entry gives 15.
  // In /plain.m3u the first entry points at port 1 and the next one plays, so the result is 0.
  const std::vector<Case> cases = {
      {"/stream.mp3", Http("audio/mpeg", Mp3Frames(4), Reply::Mode::SendForever), 0},
      {"/file.mp3", Http("application/octet-stream", Mp3Frames(20)), 0},
      {"/tagged.mp3", Http("audio/mpeg", id3), 0},
      {"/page.html",
       Http("text/html; charset=utf-8", "<!DOCTYPE html><html><body>hi</body></html>"), 14},
      {"/text", Http("text/plain", "just words\n", Reply::Mode::SendForever), 14},
      {"/image", Http("image/png", std::string("\x89PNG\r\n\x1A\n", 8) + std::string(100, 'x')),
       14},
      {"/list.pls", Http("audio/x-scpls", pls), 0},
      {"/list.m3u", Http("audio/x-mpegurl", "#EXTM3U\n#EXTINF:-1,Radio\nstream.mp3\n"), 0},
      {"/plain.m3u", Http("text/plain", "\n# comment\nhttp://127.0.0.1:1/gone\nstream.mp3\n"), 0},
      {"/html-list.m3u", Http("audio/x-mpegurl", "/page.html\n"), 14},
      // Playlists served as web pages are still playlists; a page is not.
      {"/pls-as-html", Http("text/html", pls), 0},
      {"/m3u-as-html", Http("text/html; charset=utf-8", "\xEF\xBB\xBF#EXTM3U\nstream.mp3\n"), 0},
      {"/pls-as-xhtml", Http("application/xhtml+xml", "\r\n[Playlist]\nFile1=/stream.mp3\n"), 0},
      {"/page-named.pls", Http("text/html", "<html><body>[playlist]</body></html>"), 14},
      {"/empty.pls", Http("audio/x-scpls", "[playlist]\nNumberOfEntries=0\n"), 2},
      {"/nested.pls", Http("audio/x-scpls", "[playlist]\nFile1=/list.m3u\n"), 2},
      {"/rtsp-list.m3u", Http("audio/x-mpegurl", "rtsp://127.0.0.1/live\n"), 15},
      {"/aac", Http("audio/aac", AdtsFrames(10)), 8},
      {"/aacp", Http("audio/aacp", AdtsFrames(10)), 9},
      {"/ogg", Http("application/ogg", "OggS" + std::string(300, '\0')), 12},
      {"/real", Http("audio/x-pn-realaudio", ".RMF" + std::string(300, '\0')), 13},
      {"/wma", Http("video/x-ms-asf", AsfHeader(0x0161)), 0},
      {"/wma-pro", Http("video/x-ms-asf", AsfHeader(0x0162)), 6},
      {"/wma-lossless", Http("video/x-ms-asf", AsfHeader(0x0163)), 5},
      {"/wma-voice", Http("video/x-ms-asf", AsfHeader(0x000A)), 7},
      {"/wma-other", Http("video/x-ms-asf", AsfHeader(0x0001)), 10},
      {"/mp2", Http("audio/mpeg", MpegFrames(0xFD, 0x90, 522, 10)), 11},     // layer II
      {"/mpeg25", Http("audio/mpeg", MpegFrames(0xE3, 0x90, 522, 10)), 11},  // MPEG-2.5
      {"/flac", Http("audio/flac", "fLaC" + std::string(100, '\0')), 10},
      {"/video",
       Http("video/mp4", std::string("\0\0\0\x18"
                                     "ftypisom",
                                     12) +
                             std::string(64, '\0')),
       10},
      {"/empty", Http("audio/mpeg", ""), 4},
      {"/redirect",
       Reply{Reply::Mode::Send, "HTTP/1.0 302 Found\r\nLocation: /stream.mp3\r\n\r\n", ""}, 0},
      {"/redirect-rtsp",
       Reply{Reply::Mode::Send, "HTTP/1.0 302 Found\r\nLocation: rtsp://127.0.0.1/x\r\n\r\n", ""},
       15},
      {"/icy",
       Reply{Reply::Mode::SendForever,
             "ICY 200 OK\r\nicy-name: Test\r\ncontent-type: audio/mpeg\r\n\r\n", Mp3Frames(4)},
       0},
      {"/not-http", Reply{Reply::Mode::Send, "SOMETHING ELSE ENTIRELY\r\n\r\n", "x"}, 15},
      {"/server-error", Reply{Reply::Mode::Send, "HTTP/1.0 503 Busy\r\n\r\n", "busy"}, 4},
  };
  // Every path is registered before any request, because playlists and redirects point at other
  // paths on the same server.
  for (const Case& c : cases) server_.Serve(c.path, c.reply);
  for (const Case& c : cases) {
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(Test(server_.Url(c.path)), c.code) << c.path;
    // Endless bodies are cut by size, long before the time limit.
    EXPECT_LT(std::chrono::steady_clock::now() - start, 5s) << c.path;
  }
  // An unregistered path answers 4, the same as the 503 reply and the empty body.
  EXPECT_EQ(Test(server_.Url("/nothing-here")), 4);
}

TEST_F(ZarvoTestUrlTest, UrlFormsAreMappedBeforeAnyRequest) {
  server_.Serve("/stream.mp3", Http("audio/mpeg", Mp3Frames(4), Reply::Mode::SendForever));
  const std::string hostPort = "127.0.0.1:" + std::to_string(server_.port());
  EXPECT_EQ(Test("icy://" + hostPort + "/stream.mp3"), 0);
  EXPECT_EQ(Test(hostPort + "/stream.mp3"), 0);  // no scheme: http
  EXPECT_EQ(Test("  " + server_.Url("/stream.mp3") + "\r\n"), 0);
  // rtsp and mms answer 15 and ftp and file answer 14, all from the URL alone.
  EXPECT_EQ(Test("rtsp://127.0.0.1/live"), 15);
  EXPECT_EQ(Test("mms://127.0.0.1/live"), 15);
  EXPECT_EQ(Test("ftp://127.0.0.1/file.mp3"), 14);
  EXPECT_EQ(Test("file:///etc/passwd"), 14);
  // Empty input, a CRLF inside the URL, a 5000-character host and a null pointer are all refused
  // with 1.
  EXPECT_EQ(Test(""), 1);
  EXPECT_EQ(Test(server_.Url("/stream.mp3") + "\r\nX-Injected: 1"), 1);
  EXPECT_EQ(Test("http://" + std::string(5000, 'a')), 1);
  EXPECT_EQ(testUrl_(nullptr), 1);
}

TEST_F(ZarvoTestUrlTest, RefusedPortFailsToConnect) {
  // A port that was just free: bind, read the number, close.
  const int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // The port is bound and then closed at once, so no one is listening on it and the connection is
  // refused.
  bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
  socklen_t len = sizeof addr;
  getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
  close(fd);
  // 3 is "Failed to Connect to Server." as the error-string test shows.
  EXPECT_EQ(Test("http://127.0.0.1:" + std::to_string(ntohs(addr.sin_port)) + "/x.mp3"), 3);
}

TEST_F(ZarvoTestUrlTest, StallingServerIsCutByTheTimeLimit) {
  // Lower limits keep each stalled request well under the 3 s bound checked below.
  setTimeouts_(300, 600);
  server_.Serve("/silent", Reply{Reply::Mode::Stall, "", ""});
  server_.Serve("/headers-only", Reply{Reply::Mode::Stall,
                                       "HTTP/1.0 200 OK\r\nContent-Type: audio/mpeg\r\n\r\n", ""});
  // All three playlist entries stall, so the playlist as a whole fails with 4, like a single
  // silent URL.
  server_.Serve("/list.pls", Http("audio/x-scpls",
                                  "[playlist]\nFile1=/silent\nFile2=/silent\n"
                                  "File3=/silent\n"));
  for (const char* path : {"/silent", "/headers-only", "/list.pls"}) {
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(Test(server_.Url(path)), 4) << path;
    EXPECT_LT(std::chrono::steady_clock::now() - start, 3s) << path;
  }
}

TEST_F(ZarvoTestUrlTest, ErrorStringsNameEveryCode) {
  EXPECT_STREQ(errorString_(0), "Supported");
  EXPECT_STREQ(errorString_(3), "Failed to Connect to Server.");
  EXPECT_STREQ(errorString_(14), "Not a Streaming URL");
  EXPECT_STREQ(errorString_(15), "Server can't stream http");
  // Codes past the last named one and negative codes both map to "Unknown".
  EXPECT_STREQ(errorString_(16), "Unknown");
  EXPECT_STREQ(errorString_(-1), "Unknown");
}

TEST_F(ZarvoTestUrlTest, ProgramReachesTheLibraryThroughTheBinding) {
  server_.Serve("/stream.mp3", Http("audio/mpeg", Mp3Frames(4), Reply::Mode::SendForever));
  SetZarvoLibraryFolder(BinFolder());
  ASSERT_TRUE(LoadZarvoTestUrl(true));
  EXPECT_EQ(CallTestUrl(server_.Url("/stream.mp3")), 0);
  EXPECT_EQ(CallTestUrl(server_.Url("/nothing-here")), 4);
  // The binding's state is shared by the whole process, so it is unloaded and reset before the
  // next test.
  LoadZarvoTestUrl(false);
  SetZarvoLibraryFolder("");
}

}  // namespace
