// What the sniff loop gathers of captured segments: loopback segments far
// larger than a classic snap length arrive whole, a frame that a capture file
// holds only in part adds its captured payload bytes and nothing else, and a
// reply sent in chunks is gathered without its chunk framing.

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <functional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "CaptureFileSearch.h"
#include "Fd.h"
#include "LoopbackHttpServer.h"
#include "SniffFixture.h"
#include "capture/LoopbackCapture.h"
#include "foundation/HttpFetch.h"

namespace {

using frames::Bytes;
using frames::CaptureFile;
using frames::kA;
using frames::kB;
using frames::TcpFrame;
using frames::Text;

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

  FileSearch search(file.path());
  ASSERT_TRUE(search.Run());

  // The bytes the capture left out stand between the two: they are not glued.
  ASSERT_EQ(search.finder.scans.size(), 2u);
  EXPECT_EQ(search.finder.scans[0].bytes, request);
  EXPECT_EQ(search.finder.scans[1].bytes, tail);
  EXPECT_EQ(search.session.PacketsProcessed(), 3);
  const auto found = std::find_if(search.host.hits.begin(), search.host.hits.end(),
                                  [](const Hit& h) { return h.url == "http://ex.com/b.mp3"; });
  EXPECT_NE(found, search.host.hits.end());
}

// One chunk of a chunked reply: its size in hex, then its data.
std::string Chunk(const std::string& data) {
  char size[24];
  std::snprintf(size, sizeof size, "%zx", data.size());
  return std::string(size) + "\r\n" + data + "\r\n";
}

TEST(SniffCapturedBytes, AChunkedReplysSizeLinesCutNoUrl) {
  // A page sent in chunks, its segments between another connection's: one
  // link is cut by a chunk boundary inside a segment, one by a chunk boundary
  // where a segment ends.
  const std::string reply = "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n" +
                            Chunk("<a href=\"http://radio.exa") +
                            Chunk("mple/live.mp3\">x</a> see http://cdn.exa") +
                            Chunk("mple/night.ogg end\r\n") + "0\r\n\r\n";
  const size_t cut1 = reply.find("/live.mp3");
  const size_t cut2 = reply.find("cdn.exa") + 7;
  auto from = [](const std::string& text) { return TcpFrame(kB, kA, Text(text), 80, 40000); };
  const CaptureFile file(
      DLT_EN10MB,
      CaptureFile::Of({TcpFrame(kA, kB, Text("GET /p.html HTTP/1.1\r\nHost: www.ex.com\r\n\r\n")),
                       from(reply.substr(0, cut1)),
                       TcpFrame(kA, kB, Text("GET /other HTTP/1.1\r\n\r\n"), 40001),
                       from(reply.substr(cut1, cut2 - cut1)), TcpFrame(kA, kB, Text("x"), 40001),
                       from(reply.substr(cut2))}));
  FileSearch search(file.path());
  ASSERT_TRUE(search.Run());

  std::vector<std::string> urls;
  for (const Hit& h : search.host.hits) urls.push_back(h.url);
  EXPECT_NE(std::find(urls.begin(), urls.end(), "http://radio.example/live.mp3"), urls.end());
  EXPECT_NE(std::find(urls.begin(), urls.end(), "http://cdn.example/night.ogg"), urls.end());
  EXPECT_EQ(std::find(urls.begin(), urls.end(), "http://radio.exa"), urls.end());
  EXPECT_EQ(std::find(urls.begin(), urls.end(), "http://cdn.exa"), urls.end());
  // The excerpt holds the bytes scanned, so its offsets point at the URL.
  for (const Hit& h : search.host.hits) {
    if (h.url != "http://radio.example/live.mp3") continue;
    const std::string excerpt = ReadFile(h.label);
    ASSERT_LE(h.end, static_cast<int64_t>(excerpt.size()));
    EXPECT_EQ(excerpt.substr(static_cast<size_t>(h.start), static_cast<size_t>(h.end - h.start)),
              h.url);
  }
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

// A search on the loopback adapter that ends once url is reported, or after 20 s.
struct LoopbackSearch {
  LoopbackSearch(uint16_t port, const std::string& url)
      : state(host), finder(host), session(host, state, monitor, finder) {
    monitor.SetAddressSource([] { return std::vector<std::string>{"127.0.0.1"}; });
    monitor.filter = "host 127.0.0.1 and tcp port " + std::to_string(port);
    monitor.state = &state;
    monitor.giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    host.state = &state;
    host.workDir = dir.path();
    host.awaited = url;
    session.ExcerptThreads = 0;
    // A second per look: the gathered bytes are handed over within a few passes.
    session.Clock = [seconds = int64_t{0}]() mutable { return seconds++; };
  }
  bool Open() {
    if (!monitor.Open()) return false;
    host.adapter = monitor.get_adapterdescription_long(monitor.get_adapternum("lo"));
    return true;
  }
  int Found(const std::string& url) const {
    int n = 0;
    for (const Hit& hit : host.hits) n += hit.url == url;
    return n;
  }
  TempFolder dir;
  StopOnUrlHost host;
  SearchState state;
  UrlVuxFileFinder finder;
  LoopbackMonitor monitor;
  SniffSession session;
};

// A TCP listener on 127.0.0.1, on a port of its own.
struct Listener {
  Fd fd{socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0)};
  uint16_t port = 0;
  bool Open() {
    sockaddr_in at = Loopback(0);
    socklen_t length = sizeof at;
    if (bind(fd.get(), reinterpret_cast<sockaddr*>(&at), sizeof at) != 0 ||
        getsockname(fd.get(), reinterpret_cast<sockaddr*>(&at), &length) != 0 ||
        listen(fd.get(), 1) != 0)
      return false;
    port = ntohs(at.sin_port);
    return true;
  }
  // The client connects and sends bytes: the server's end of the connection,
  // -1 when a step fails.
  int Accept(const Fd& client, const std::string& bytes) {
    const sockaddr_in to = Loopback(port);
    if (connect(client.get(), reinterpret_cast<const sockaddr*>(&to), sizeof to) != 0) return -1;
    const int conn = accept(fd.get(), nullptr, nullptr);
    if (conn >= 0 && send(client.get(), bytes.data(), bytes.size(), MSG_NOSIGNAL) !=
                         static_cast<ssize_t>(bytes.size())) {
      close(conn);
      return -1;
    }
    return conn;
  }
};

// Reads from fd until got holds size bytes, the peer closes, or 5 s pass in silence.
void ReadUntil(int fd, std::string& got, size_t size) {
  char buf[8192];
  while (got.size() < size) {
    pollfd p{fd, POLLIN, 0};
    if (poll(&p, 1, 5000) <= 0) return;
    const ssize_t n = recv(fd, buf, sizeof buf, 0);
    if (n <= 0) return;
    got.append(buf, static_cast<size_t>(n));
  }
}

TEST(SniffCapturedBytes, ALoopbackSegmentOf60KBIsScannedWhole) {
  SKIP_WITHOUT_CAPTURE_RIGHTS();
  Listener listener;
  ASSERT_TRUE(listener.Open());
  const uint16_t port = listener.port;

  // One send far beyond 20000 bytes; loopback's MTU of 65536 carries it as one
  // segment. The URL lies near its end.
  const std::string url = "http://ex.com/live/at-the-end.mp3";
  std::string body = "POST /upload HTTP/1.1\r\nHost: ex.com\r\n\r\n" + std::string(60000, '.');
  body.replace(body.size() - 200, url.size() + 3, " " + url + "\r\n");

  LoopbackSearch search(port, url);
  ASSERT_TRUE(search.Open());

  std::atomic<bool> replied{false};
  std::thread traffic;
  // Sent once the capture runs. The server's answer carries data, so it hands
  // the request's bytes over at once.
  search.monitor.onFirstPass = [&] {
    traffic = std::thread([&] {
      Fd client(socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
      const Fd conn(listener.Accept(client, body));
      if (conn.get() < 0) return;
      std::string got;
      ReadUntil(conn.get(), got, body.size());
      if (got.size() < body.size()) return;
      const std::string answer = "HTTP/1.1 204 No Content\r\n\r\n";
      replied = send(conn.get(), answer.data(), answer.size(), MSG_NOSIGNAL) > 0;
    });
  };
  const bool ran = search.session.RealDoSniffSearch(false);
  if (traffic.joinable()) traffic.join();
  ASSERT_TRUE(ran);
  EXPECT_TRUE(replied);
  EXPECT_GT(search.monitor.largestFrame, 20000) << "the segment was not sent as one";
  EXPECT_EQ(search.Found(url), 1);
}

TEST(SniffCapturedBytes, ALinkCutByAChunkBoundaryOnTheWireIsListedWhole) {
  SKIP_WITHOUT_CAPTURE_RIGHTS();
  // A real client (libcurl) reads the page, so the framing is one clients accept.
  const std::string url = "http://radio.example/station/live.mp3";
  const std::string page = "<html><a href=\"" + url + "\">live</a></html>\n";
  const size_t cut = page.find("example") + 3;
  LoopbackServer server;
  Reply reply;
  reply.head =
      "HTTP/1.1 200 OK\r\nContent-Type: text/html\r\nTransfer-Encoding: chunked\r\n"
      "Connection: close\r\n\r\n";
  reply.body = Chunk(page.substr(0, cut)) + Chunk(page.substr(cut)) + "0\r\n\r\n";
  server.Serve("/radio.html", reply);

  LoopbackSearch search(server.port(), url);
  ASSERT_TRUE(search.Open());

  HttpFetchResult fetched;
  std::thread client;
  search.monitor.onFirstPass = [&] {
    client = std::thread([&] {
      HttpFetchOptions options;
      options.direct = true;
      fetched = HttpFetch(server.Url("/radio.html"), options);
    });
  };
  const bool ran = search.session.RealDoSniffSearch(false);
  if (client.joinable()) client.join();
  ASSERT_TRUE(ran);
  ASSERT_TRUE(fetched.ok) << fetched.error;
  EXPECT_EQ(fetched.body, page);
  EXPECT_EQ(search.Found(url), 1);
  for (const Hit& hit : search.host.hits)
    EXPECT_FALSE(url.rfind(hit.url, 0) == 0 && hit.url != url) << "cut: " << hit.url;
}

TEST(SniffCapturedBytes, PipelinedRepliesOnTheWireJoinToTheirOwnPages) {
  SKIP_WITHOUT_CAPTURE_RIGHTS();
  Listener listener;
  ASSERT_TRUE(listener.Open());
  const uint16_t port = listener.port;

  // Three requests in one send, before any reply; the server answers them in
  // order on the same connection, each page with the same relative link.
  const std::vector<std::string> pages = {"/a/one.html", "/b/two.html", "/c/three.html"};
  std::string requests;
  for (const std::string& page : pages)
    requests += "GET " + page + " HTTP/1.1\r\nHost: pipe.example\r\n\r\n";
  const std::string body = "<html><a href=\"track.mp3\">track</a></html>\n";
  const std::string last = "<a href=\"last.mp3\">last</a>\n";
  std::string replies;
  replies +=
      "HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
  replies += "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n" + Chunk(body.substr(0, 20)) +
             Chunk(body.substr(20)) + "0\r\n\r\n";
  replies += "HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(body.size() + last.size()) +
             "\r\n\r\n" + body + last;
  const std::string awaited = "http://pipe.example/c/last.mp3";

  LoopbackSearch search(port, awaited);
  ASSERT_TRUE(search.Open());
  std::string received;
  std::thread traffic;
  search.monitor.onFirstPass = [&] {
    traffic = std::thread([&] {
      Fd client(socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
      const Fd conn(listener.Accept(client, requests));
      if (conn.get() < 0) return;
      std::string asked;
      ReadUntil(conn.get(), asked, requests.size());
      // Written in pieces that cut a status line and a body.
      const int on = 1;
      setsockopt(conn.get(), IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
      const size_t cuts[] = {0, replies.find("200", 100), replies.rfind("track"), replies.size()};
      for (size_t i = 0; i + 1 < std::size(cuts); ++i) {
        send(conn.get(), replies.data() + cuts[i], cuts[i + 1] - cuts[i], MSG_NOSIGNAL);
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
      }
      ReadUntil(client.get(), received, replies.size());
    });
  };
  const bool ran = search.session.RealDoSniffSearch(false);
  if (traffic.joinable()) traffic.join();
  ASSERT_TRUE(ran);
  ASSERT_EQ(received, replies);
  for (const char* url : {"http://pipe.example/a/track.mp3", "http://pipe.example/b/track.mp3",
                          "http://pipe.example/c/track.mp3", "http://pipe.example/c/last.mp3"}) {
    EXPECT_EQ(search.Found(url), 1) << url;
  }
}

}  // namespace
