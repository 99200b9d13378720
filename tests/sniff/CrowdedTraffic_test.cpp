// A real connection among many others: strangers' gaps, datagrams and
// thousands of interleaved connections must not make it forget what it waits
// for. Each crowd lists what the same capture lists without it.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "CaptureFileSearch.h"
#include "SniffFixture.h"
#include "sniff/SegmentOrder.h"

namespace {

using frames::Bytes;
using frames::kA;
using frames::kB;
using frames::TcpSegment;
using frames::Text;

constexpr uint8_t kSyn = 0x02;
constexpr uint8_t kData = 0x18;  // PSH ACK

// A server's reply on the connection from kA:port; at counts its bytes.
Bytes Reply(uint16_t port, const std::string& text, uint32_t at) {
  return TcpSegment(kB, kA, Text(text), 80, port, 70000 + at, kData, 100);
}

// A peer that opens a connection and sends one byte behind a one-byte gap.
std::vector<Bytes> StrangerGap(int i) {
  const frames::IPv4 peer = {10, 9, static_cast<uint8_t>(i / 200), static_cast<uint8_t>(i % 200)};
  const auto port = static_cast<uint16_t>(20000 + i);
  return {TcpSegment(peer, kB, {}, port, 80, 499, kSyn),
          TcpSegment(peer, kB, Text("x"), port, 80, 501, kData)};
}

// A reply whose URL the capture's gap cuts: its second segment comes late.
struct LateReply {
  static constexpr uint16_t kPort = 40000;
  const std::string head = "HTTP/1.1 200 OK\r\n\r\n<p>tune in: http://relay.example/li";
  const std::string late = "ve.mp3 now";
  const std::string rest = " or http://relay.example/other.ogg</p>\r\n";
  Bytes First() const { return Reply(kPort, head, 0); }
  Bytes Late() const { return Reply(kPort, late, static_cast<uint32_t>(head.size())); }
  Bytes Rest() const {
    return Reply(kPort, rest, static_cast<uint32_t>(head.size() + late.size()));
  }
};

std::vector<std::string> Sorted(std::vector<std::string> v) {
  std::sort(v.begin(), v.end());
  return v;
}

class StrangersGaps : public SniffTest {};

TEST_F(StrangersGaps, YoungGapsOfStrangersDoNotFlushARealConnectionsGap) {
  const LateReply r;
  std::vector<Bytes> strangers;
  for (int i = 0; i < 65; ++i) {
    for (Bytes& f : StrangerGap(i)) strangers.push_back(std::move(f));
  }
  auto with = [&](std::vector<Bytes> a, const std::vector<Bytes>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
  };
  const std::vector<std::string> alone = UrlsListed({r.First(), r.Rest(), r.Late()});
  ASSERT_EQ(Sorted(alone), (std::vector<std::string>{"http://relay.example/live.mp3",
                                                     "http://relay.example/other.ogg"}));
  const struct {
    const char* name;
    std::vector<Bytes> frames;
  } cases[] = {
      {"strangers after the gap", with({r.First(), r.Rest()}, with(strangers, {r.Late()}))},
      {"strangers before the gap", with(strangers, {r.First(), r.Rest(), r.Late()})},
      {"strangers around the gap",
       with(with({strangers.begin(), strangers.begin() + 60}, {r.First(), r.Rest()}),
            with({strangers.begin() + 60, strangers.end()}, {r.Late()}))},
  };
  for (const auto& t : cases) EXPECT_EQ(Sorted(UrlsListed(t.frames)), Sorted(alone)) << t.name;
}

TEST_F(StrangersGaps, OnceAResendIsOverdueTheGapsHoldingMostGiveWayFirst) {
  // The strangers' gaps are two seconds old when the list overflows; the real
  // connection's gap is new and waits for its late segment.
  const LateReply r;
  std::vector<Bytes> strangers;
  for (int i = 0; i < 64; ++i) {
    for (Bytes& f : StrangerGap(i)) strangers.push_back(std::move(f));
  }
  monitor.rounds = {{strangers, 0}, {{}, 0}, {{r.First(), r.Rest()}, 2}, {{r.Late()}, 2}};
  Run();
  EXPECT_EQ(Sorted(Urls()), (std::vector<std::string>{"http://relay.example/live.mp3",
                                                      "http://relay.example/other.ogg"}));
}

TEST_F(StrangersGaps, AgedGapsAreGivenUpAFewThousandPiecesAPass) {
  // Four replies, each a thousand one-byte segments behind a gap that never
  // fills; their hold runs out together. One pass gives up only part of them:
  // the window is served between passes.
  constexpr int kReplies = 4;
  constexpr size_t kPieces = 1000;
  static_assert(kPieces < SegmentOrder::kHoldPieces);
  std::vector<Bytes> frames;
  for (int c = 0; c < kReplies; ++c) {
    const auto port = static_cast<uint16_t>(41000 + c);
    std::string body = "xsee http://relay.example/held" + std::to_string(c) + ".mp3 then";
    while (body.size() < kPieces) body += " more words";
    // Its first byte is sent; the second never reaches the capture.
    frames.push_back(Reply(port, body.substr(0, 1), 0));
    for (size_t i = 2; i < kPieces; ++i)
      frames.push_back(Reply(port, body.substr(i, 1), static_cast<uint32_t>(i)));
  }
  monitor.rounds.push_back({frames, 0});
  for (int i = 0; i < 40; ++i) monitor.rounds.push_back({{}, 0});
  for (int i = 0; i < 5; ++i) monitor.rounds.push_back({{}, 10});
  Run();
  ASSERT_EQ(host.hits.size(), size_t{kReplies});
  EXPECT_EQ(host.hits[0].url, "http://relay.example/held0.mp3");
  EXPECT_LT(host.hits[0].pass, host.hits[2].pass);
}

// Datagrams of other flows between two segments of one reply.
TEST(CrowdedConnections, DatagramsOfOtherFlowsDoNotMakeAConnectionForgetItsReply) {
  const LateReply r;
  auto capture = [&](int datagrams) {
    std::vector<Bytes> frames = {r.First()};
    for (int i = 0; i < datagrams; ++i) {
      const auto port = static_cast<uint16_t>(10000 + i % 50000);
      const frames::IPv4 peer = {10, 7, static_cast<uint8_t>(i / 50000), 1};
      frames.push_back(frames::Cat(
          {frames::Eth(0x0800), frames::UdpPacket(peer, kB, Text("voice frame"), port, port)}));
    }
    frames.push_back(r.Late());
    frames.push_back(r.Rest());
    return UrlsListed(frames);
  };
  const std::vector<std::string> alone = capture(0);
  ASSERT_EQ(alone, (std::vector<std::string>{"http://relay.example/live.mp3",
                                             "http://relay.example/other.ogg"}));
  // More than the connection table holds by bytes, too.
  for (const int n : {4095, 4096, 60000}) EXPECT_EQ(capture(n), alone) << n << " datagrams";
}

TEST(CrowdedConnections, ThousandsOfInterleavedConnectionsKeepTheirCutUrls) {
  for (const int n : {100, 5000}) {
    std::vector<Bytes> frames;
    std::vector<std::string> want;
    const std::string head = "HTTP/1.1 200 OK\r\n\r\nplay http://relay.example/s";
    for (int i = 0; i < n; ++i) {
      const std::string first = head + std::to_string(i) + "/li";
      frames.push_back(Reply(static_cast<uint16_t>(1024 + i), first, 0));
      want.push_back("http://relay.example/s" + std::to_string(i) + "/live.mp3");
    }
    for (int i = 0; i < n; ++i) {
      const std::string first = head + std::to_string(i) + "/li";
      frames.push_back(Reply(static_cast<uint16_t>(1024 + i), "ve.mp3 now\r\n",
                             static_cast<uint32_t>(first.size())));
    }
    EXPECT_EQ(Sorted(UrlsListed(frames)), Sorted(want)) << n << " connections";
  }
}

TEST(CrowdedConnections, ADatagramIsScannedWholeWhenAnotherPacketComesBetween) {
  const frames::IPv4 peer = {10, 7, 0, 1};
  auto datagram = [&](const std::string& text, uint16_t port = 5004) {
    return frames::Cat({frames::Eth(0x0800), frames::UdpPacket(peer, kB, Text(text), port, port)});
  };
  const LateReply r;
  const struct {
    const char* name;
    std::vector<Bytes> frames;
    std::vector<std::string> want;
  } cases[] = {
      {"another flow between",
       {datagram("see http://relay.example/a.mp3"), datagram("x", 6000),
        datagram("2 more http://relay.example/b.mp3 end")},
       {"http://relay.example/a.mp3", "http://relay.example/b.mp3"}},
      {"a segment between",
       {datagram("see http://relay.example/a.mp3"), r.First(),
        datagram("2 more http://relay.example/b.mp3 end"), r.Late(), r.Rest()},
       {"http://relay.example/a.mp3", "http://relay.example/b.mp3", "http://relay.example/live.mp3",
        "http://relay.example/other.ogg"}},
      {"the same flow on",
       {datagram("see http://relay.example/a.mp3 "), datagram("and b.mp3")},
       {"http://relay.example/a.mp3"}},
  };
  for (const auto& t : cases) EXPECT_EQ(Sorted(UrlsListed(t.frames)), Sorted(t.want)) << t.name;
}

}  // namespace
