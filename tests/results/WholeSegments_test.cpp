// What the sniff loop gathers of captured segments: loopback segments far
// larger than a classic snap length arrive whole, and a frame that a capture
// file holds only in part adds its captured payload bytes and nothing else.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <utility>

#include "Fd.h"
#include "SniffFixture.h"
#include "capture/LoopbackCapture.h"

namespace {

using frames::Bytes;
using frames::CaptureFile;
using frames::kA;
using frames::kB;
using frames::TcpFrame;
using frames::Text;

// A capture file fed to the loop at full speed; its end asks the search to stop.
class FileMonitor : public TVuxPcapFileNetMonitor {
 public:
  using TVuxPcapFileNetMonitor::TVuxPcapFileNetMonitor;
  SearchState* state = nullptr;
  void TakeTimeToProcess() override {
    const int64_t before = PacketsReceived();
    TVuxPcapFileNetMonitor::TakeTimeToProcess();
    if (PacketsReceived() == before && state) state->WantStopSearching();
  }
};

TEST(SniffCapturedBytes, AFrameCutByTheCaptureAddsOnlyItsCapturedPayload) {
  // Made by a tool with a small snap length: each record holds the headers and
  // the start of the data that was on the wire.
  const std::string request = "GET /radio/live.mp3 HTTP/1.1\r\n";
  const Bytes first = TcpFrame(kA, kB, Text(request + "Host: ex.com\r\n" + std::string(900, 'x')));
  const Bytes second = TcpFrame(kA, kB, Text(std::string(500, 'y')));
  const std::string tail = "see http://ex.com/b.mp3 end\r\n";
  const CaptureFile file(
      DLT_EN10MB,
      {{Bytes(first.begin(), first.begin() + 54 + static_cast<std::ptrdiff_t>(request.size())),
        static_cast<uint32_t>(first.size())},
       {Bytes(second.begin(), second.begin() + 54), static_cast<uint32_t>(second.size())},
       {TcpFrame(kA, kB, Text(tail)), 0}});

  TempFolder dir;
  SniffTestHost host;
  SearchState state(host);
  RecordingFinder finder(host);
  FileMonitor monitor(file.path());
  ASSERT_TRUE(monitor.Open());
  monitor.state = &state;
  host.state = &state;
  host.workDir = dir.path();
  host.adapter = monitor.get_adapterdescription_long(0);
  SniffSession session(host, state, monitor, finder);
  session.ExcerptThreads = 0;
  session.Clock = [] { return int64_t{0}; };  // no hand-over by age
  ASSERT_TRUE(session.RealDoSniffSearch(false));

  ASSERT_EQ(finder.scans.size(), 1u);
  EXPECT_EQ(finder.scans[0].bytes, request + tail);
  EXPECT_EQ(session.PacketsProcessed(), 3);
  const auto found = std::find_if(host.hits.begin(), host.hits.end(),
                                  [](const Hit& h) { return h.url == "http://ex.com/b.mp3"; });
  EXPECT_NE(found, host.hits.end());
}

// The loopback adapter with this test's connection only; a guard ends the
// search should the traffic never show.
class LoopbackMonitor : public TVuxPcapNetMonitor {
 public:
  std::string filter;
  SearchState* state = nullptr;
  std::function<void()> onFirstPass;
  std::chrono::steady_clock::time_point giveUp;
  int64_t largestFrame = 0;

  bool Driver_SetFilter(const std::string&) override { return SetLocalIPFilter(filter); }
  void TakeTimeToProcess() override {
    if (onFirstPass) std::exchange(onFirstPass, nullptr)();
    TVuxPcapNetMonitor::TakeTimeToProcess();
    if (std::chrono::steady_clock::now() > giveUp && state) state->WantStopSearching();
  }
  void User_NewPacketArrived(const TVuxNetPacket& packet) override {
    largestFrame = std::max(largestFrame, packet.Length());
  }
};

// Stops the search once the URL it waits for is reported.
class StopOnUrlHost : public SniffTestHost {
 public:
  std::string awaited;
  bool AddResultEntry(const std::string& url, const std::string& label, int64_t start, int64_t end,
                      const std::string& description, bool isUrl, TDateTime timestamp,
                      const std::string& peer, bool alsoFindHit) override {
    SniffTestHost::AddResultEntry(url, label, start, end, description, isUrl, timestamp, peer,
                                  alsoFindHit);
    if (url == awaited && state) state->WantStopSearching();
    return true;
  }
};

TEST(SniffCapturedBytes, ALoopbackSegmentOf60KBIsScannedWhole) {
  SKIP_WITHOUT_CAPTURE_RIGHTS();
  Fd listener(socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
  sockaddr_in at = Loopback(0);
  ASSERT_EQ(bind(listener.get(), reinterpret_cast<sockaddr*>(&at), sizeof at), 0);
  socklen_t atLength = sizeof at;
  ASSERT_EQ(getsockname(listener.get(), reinterpret_cast<sockaddr*>(&at), &atLength), 0);
  ASSERT_EQ(listen(listener.get(), 1), 0);
  const uint16_t port = ntohs(at.sin_port);

  // One send far beyond 20000 bytes; loopback's MTU of 65536 carries it as one
  // segment. The URL lies near its end.
  const std::string url = "http://ex.com/live/at-the-end.mp3";
  std::string body = "POST /upload HTTP/1.1\r\nHost: ex.com\r\n\r\n" + std::string(60000, '.');
  body.replace(body.size() - 200, url.size() + 3, " " + url + "\r\n");

  TempFolder dir;
  StopOnUrlHost host;
  SearchState state(host);
  UrlVuxFileFinder finder(host);
  LoopbackMonitor monitor;
  monitor.SetAddressSource([] { return std::vector<std::string>{"127.0.0.1"}; });
  ASSERT_TRUE(monitor.Open());
  monitor.filter = "host 127.0.0.1 and tcp port " + std::to_string(port);
  monitor.state = &state;
  monitor.giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  host.state = &state;
  host.workDir = dir.path();
  host.adapter = monitor.get_adapterdescription_long(monitor.get_adapternum("lo"));
  host.awaited = url;

  std::atomic<bool> replied{false};
  std::thread traffic;
  // Sent once the capture runs. The server's answer carries data, so it hands
  // the request's bytes over at once.
  monitor.onFirstPass = [&] {
    traffic = std::thread([&] {
      Fd client(socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
      const sockaddr_in to = Loopback(port);
      if (connect(client.get(), reinterpret_cast<const sockaddr*>(&to), sizeof to) != 0) return;
      Fd conn(accept(listener.get(), nullptr, nullptr));
      if (send(client.get(), body.data(), body.size(), MSG_NOSIGNAL) !=
          static_cast<ssize_t>(body.size()))
        return;
      std::string got;
      char buf[8192];
      while (got.size() < body.size()) {
        pollfd p{conn.get(), POLLIN, 0};
        if (poll(&p, 1, 5000) <= 0) return;
        const ssize_t n = recv(conn.get(), buf, sizeof buf, 0);
        if (n <= 0) return;
        got.append(buf, static_cast<size_t>(n));
      }
      const std::string answer = "HTTP/1.1 204 No Content\r\n\r\n";
      replied = send(conn.get(), answer.data(), answer.size(), MSG_NOSIGNAL) > 0;
    });
  };
  SniffSession session(host, state, monitor, finder);
  session.ExcerptThreads = 0;
  // A second per look: the gathered bytes are handed over within a few passes.
  session.Clock = [seconds = int64_t{0}]() mutable { return seconds++; };
  const bool ran = session.RealDoSniffSearch(false);
  if (traffic.joinable()) traffic.join();
  ASSERT_TRUE(ran);
  EXPECT_TRUE(replied);
  EXPECT_GT(monitor.largestFrame, 20000) << "the segment was not sent as one";
  int found = 0;
  for (const Hit& hit : host.hits) found += hit.url == url;
  EXPECT_EQ(found, 1);
}

}  // namespace
