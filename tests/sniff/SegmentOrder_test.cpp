// TCP segments as real networks deliver them: late, twice, resent longer, or
// missing from the capture. The loop reads each byte once, in order, and never
// glues together bytes that do not follow each other.

#include "sniff/SegmentOrder.h"

#include <gtest/gtest.h>
#include <pcap/pcap.h>

#include <string>
#include <vector>

#include "CaptureFileSearch.h"
#include "SniffFixture.h"

namespace {

using frames::Bytes;
using frames::CaptureFile;
using frames::kA;
using frames::kB;
using frames::TcpSegment;
using frames::Text;

constexpr uint8_t kSyn = 0x02;
constexpr uint8_t kSynAck = 0x12;
constexpr uint8_t kData = 0x18;  // PSH ACK

// One connection from kA:40000 to kB:80; at counts bytes from its opening.
struct Connection {
  uint32_t client = 100;
  uint32_t server = 70000;
  Bytes Syn() const { return TcpSegment(kA, kB, {}, 40000, 80, client - 1, kSyn); }
  Bytes SynAck() const { return TcpSegment(kB, kA, {}, 80, 40000, server - 1, kSynAck, client); }
  Bytes Request(const std::string& text, uint32_t at, uint32_t acked) const {
    return TcpSegment(kA, kB, Text(text), 40000, 80, client + at, kData, server + acked);
  }
  Bytes Reply(const std::string& text, uint32_t at) const {
    return TcpSegment(kB, kA, Text(text), 80, 40000, server + at, kData, client);
  }
};

TEST(SegmentOrderSniff, SegmentsLateTwiceOrResentLongerAreReadOnceInOrder) {
  const std::string reply =
      "HTTP/1.1 200 OK\r\n\r\n<p>see http://ex.com/radio/long-name.mp3 and http://ex.com/b.ogg "
      "end</p>\r\n";
  // Each cut falls inside a URL.
  const size_t cut1 = reply.find("long-");
  const size_t cut2 = reply.find("b.ogg") + 2;
  const Connection c;
  const Bytes a = c.Reply(reply.substr(0, cut1), 0);
  const Bytes b = c.Reply(reply.substr(cut1, cut2 - cut1), static_cast<uint32_t>(cut1));
  const Bytes last = c.Reply(reply.substr(cut2), static_cast<uint32_t>(cut2));
  const Bytes rest = c.Reply(reply.substr(cut1), static_cast<uint32_t>(cut1));
  // A keep-alive probe: one byte already sent.
  const Bytes probe = c.Reply(reply.substr(cut1 - 1, 1), static_cast<uint32_t>(cut1 - 1));
  const struct {
    const char* name;
    std::vector<Bytes> segments;
  } cases[] = {
      {"in order", {a, b, last}},
      {"last two swapped", {a, last, b}},
      {"first two swapped", {b, a, last}},
      {"backwards", {last, b, a}},
      {"each sent twice", {a, a, b, b, last, last}},
      {"the first resent at the end", {a, b, last, a}},
      {"a keep-alive probe between", {a, probe, b, last}},
      {"the rest resent in one", {a, b, rest}},
  };
  for (const auto& t : cases) {
    std::vector<Bytes> frames = {c.Syn(), c.SynAck()};
    frames.insert(frames.end(), t.segments.begin(), t.segments.end());
    EXPECT_EQ(UrlsListed(frames), (std::vector<std::string>{"http://ex.com/radio/long-name.mp3",
                                                            "http://ex.com/b.ogg"}))
        << t.name;
  }
}

TEST(SegmentOrderSniff, BytesTheCaptureMissedAreNotGluedAndTheReplyKeepsItsPage) {
  // A segment reached the client but not the capture; the client's next
  // request acknowledges past it. The page's links are joined to that page,
  // before the next request is read.
  const Connection c;
  const std::string request1 = "GET /a/page.html HTTP/1.1\r\nHost: ex.com\r\n\r\n";
  const std::string part1 = "HTTP/1.1 200 OK\r\n\r\n<a href=\"x.mp3\">x</a> see http://ex.com/ra";
  const std::string missed = "dio/long-name.mp3 and more words ";
  const std::string part3 = "<a href=\"y.mp3\">y</a> end\r\n";
  const auto replyLength = static_cast<uint32_t>(part1.size() + missed.size() + part3.size());
  const std::string request2 = "GET /b/other.html HTTP/1.1\r\nHost: ex.com\r\n\r\n";
  const std::string reply2 = "HTTP/1.1 200 OK\r\n\r\n<a href=\"z.mp3\">z</a>\r\n";
  const std::vector<std::string> want = {"http://ex.com/a/page.html", "http://ex.com/a/x.mp3",
                                         "http://ex.com/a/y.mp3", "http://ex.com/b/other.html",
                                         "http://ex.com/b/z.mp3"};
  EXPECT_EQ(UrlsListed({c.Syn(), c.SynAck(), c.Request(request1, 0, 0), c.Reply(part1, 0),
                        c.Reply(part3, static_cast<uint32_t>(part1.size() + missed.size())),
                        c.Request(request2, static_cast<uint32_t>(request1.size()), replyLength),
                        c.Reply(reply2, replyLength)}),
            want);
}

TEST(SegmentOrderSniff, OnlyTheGapsTheReceiverAcknowledgedAreGivenUp) {
  // Two gaps: the capture missed the first segment, the second one is resent
  // after the receiver acknowledged up to it.
  const Connection c;
  const std::string part1 = "HTTP/1.1 200 OK\r\n\r\nsee http://ex.com/ra";
  const std::string missed = "dio/x.mp3 and ";
  const std::string part3 = "then http://ex.com/long-";
  const std::string late = "name/of/a";
  const std::string part5 = "/track.ogg end\r\n";
  const auto at3 = static_cast<uint32_t>(part1.size() + missed.size());
  const auto at4 = static_cast<uint32_t>(at3 + part3.size());
  const auto at5 = static_cast<uint32_t>(at4 + late.size());
  const Bytes ack = TcpSegment(kA, kB, {}, 40000, 80, c.client, 0x10, c.server + at4);
  EXPECT_EQ(UrlsListed({c.Syn(), c.SynAck(), c.Reply(part1, 0), c.Reply(part3, at3),
                        c.Reply(part5, at5), ack, c.Reply(late, at4)}),
            (std::vector<std::string>{"http://ex.com/long-name/of/a/track.ogg"}));
}

TEST(SegmentOrderSniff, AUrlWhoseBeginningOrEndTheCaptureMissedIsNotListed) {
  const Connection c;
  const std::string head = "HTTP/1.1 200 OK\r\n\r\nsee http://ex.com/one.mp3 or ";
  const auto at = [](const std::vector<std::string>& parts, size_t i) {
    uint32_t n = 0;
    for (size_t k = 0; k < i; ++k) n += static_cast<uint32_t>(parts[k].size());
    return n;
  };
  // The client acknowledges everything up to byte n of the reply.
  const auto ack = [&](uint32_t n) {
    return TcpSegment(kA, kB, {}, 40000, 80, c.client, 0x10, c.server + n);
  };
  const auto fin = [&](uint32_t n) {
    return TcpSegment(kB, kA, {}, 80, 40000, c.server + n, 0x11, c.client);
  };
  const Bytes other = TcpSegment(kA, kB, Text("GET /other.mp3 HTTP/1.1\r\nHost: ex.com\r\n\r\n"),
                                 40001, 80, 5000, kData, 0);
  // The reply's parts; the capture missed the second.
  const std::vector<std::string> cutStart = {head, "ht",
                                             "tp://ex.com/two.mp3 and http://ex.com/three.mp3\r\n"};
  const std::vector<std::string> blankStart = {head, "ht", " http://ex.com/two.mp3\r\n"};
  const std::vector<std::string> waits = {head, "ht", "tp://ex.com/radio/lo",
                                          "ng.mp3 and http://ex.com/b.ogg\r\n"};
  const std::vector<std::string> cutEnd = {head + "http://ex.com/radio/long-na", "me.mp3\r\n"};
  const std::vector<std::string> wholeEnd = {head + "http://ex.com/radio/last.mp3"};
  const std::string request1 = "GET /a.mp3 HTTP/1.1\r\nHost: ex.com\r\n\r\n";
  const std::string request2 = "GET /b.pls HTTP/1.1\r\nHost: ex.com\r\n\r\n";
  const struct {
    const char* name;
    std::vector<Bytes> frames;
    std::vector<std::string> want;
  } cases[] = {
      {"a URL cut at the gap's end",
       {c.Reply(cutStart[0], 0), c.Reply(cutStart[2], at(cutStart, 2))},
       {"http://ex.com/one.mp3", "http://ex.com/three.mp3"}},
      {"a blank where the gap ends",
       {c.Reply(blankStart[0], 0), c.Reply(blankStart[2], at(blankStart, 2))},
       {"http://ex.com/one.mp3", "http://ex.com/two.mp3"}},
      {"the cut URL waits while another connection's packet comes",
       {c.Reply(waits[0], 0), c.Reply(waits[2], at(waits, 2)), ack(at(waits, 3)), other,
        c.Reply(waits[3], at(waits, 3))},
       {"http://ex.com/one.mp3", "http://ex.com/other.mp3", "http://ex.com/b.ogg"}},
      {"a request line where the gap ends",
       {c.Request(request2, static_cast<uint32_t>(request1.size()), 0)},
       {"http://ex.com/b.pls"}},
      {"the last bytes missed before the FIN",
       {c.Reply(cutEnd[0], 0), fin(at(cutEnd, 2))},
       {"http://ex.com/one.mp3"}},
      {"the same, another connection's packet between",
       {c.Reply(cutEnd[0], 0), other, fin(at(cutEnd, 2))},
       {"http://ex.com/one.mp3", "http://ex.com/other.mp3"}},
      {"nothing missed before the FIN",
       {c.Reply(wholeEnd[0], 0), fin(at(wholeEnd, 1))},
       {"http://ex.com/one.mp3", "http://ex.com/radio/last.mp3"}},
  };
  for (const auto& t : cases) {
    std::vector<Bytes> frames = {c.Syn(), c.SynAck()};
    frames.insert(frames.end(), t.frames.begin(), t.frames.end());
    EXPECT_EQ(UrlsListed(frames), t.want) << t.name;
  }
}

TEST(SegmentOrderSniff, ANewConnectionOnTheSamePortsIsNumberedFromItsOwnOpening) {
  Connection first;
  first.client = 5000;
  Connection second;  // opens lower down than the first one ended
  second.client = 100;
  const std::string one = "GET /one.mp3 HTTP/1.1\r\nHost: ex.com\r\n\r\n";
  const std::string two = "GET /two.mp3 HTTP/1.1\r\nHost: ex.com\r\n\r\n";
  EXPECT_EQ(
      UrlsListed({first.Syn(), first.Request(one, 0, 0), second.Syn(), second.Request(two, 0, 0)}),
      (std::vector<std::string>{"http://ex.com/one.mp3", "http://ex.com/two.mp3"}));
  // The old connection is over: its last URL is whole, and the new one does
  // not ask for its page (its own request was not captured).
  Connection later;
  later.client = 9000;
  later.server = 90000;
  EXPECT_EQ(UrlsListed({first.Syn(), first.SynAck(),
                        first.Request("GET /a/page.html HTTP/1.1\r\nHost: ex.com\r\n\r\n", 0, 0),
                        first.Reply("HTTP/1.1 200 OK\r\n\r\nsee http://ex.com/last.mp3", 0),
                        later.Syn(), later.SynAck(),
                        later.Reply("HTTP/1.1 200 OK\r\n\r\n<a href=\"x.mp3\">x</a>\r\n", 0)}),
            (std::vector<std::string>{"http://ex.com/a/page.html", "http://ex.com/last.mp3",
                                      "http://10.0.0.1/x.mp3"}));
  // Data sent with the SYN (TCP Fast Open) comes after the SYN's own number.
  const std::string head = "GET /fast/long-na";
  const std::string rest = "me.mp3 HTTP/1.1\r\nHost: ex.com\r\n\r\n";
  EXPECT_EQ(UrlsListed({TcpSegment(kA, kB, Text(head), 40000, 80, 4999, kSyn),
                        first.Request(rest, static_cast<uint32_t>(head.size()), 0)}),
            (std::vector<std::string>{"http://ex.com/fast/long-name.mp3"}));
  // A SYN sent again does not open the stream anew: the resent request is read once.
  EXPECT_EQ(
      UrlsListed({first.Syn(), first.Request(one, 0, 0), first.Syn(), first.Request(one, 0, 0)}),
      (std::vector<std::string>{"http://ex.com/one.mp3"}));
}

TEST(SegmentOrderSniff, ManyTinySegmentsBehindAGapAreReadOnceTooManyWait) {
  // A reply sent a byte at a time, its first byte never captured: once more
  // pieces wait than are kept, the gap is given up and they are read in
  // turn, before the connection that follows.
  const Connection c;
  const std::string head = "HTTP/1.1 200 OK\r\n\r\n";
  constexpr size_t kPieces = 1500;
  static_assert(kPieces > SegmentOrder::kHoldPieces && kPieces < SegmentOrder::kHoldBytes);
  std::string body = "xsee http://ex.com/held.mp3 then";
  while (body.size() < kPieces) body += " more words";
  std::vector<Bytes> frames = {c.Syn(), c.SynAck(), c.Reply(head, 0)};
  for (size_t i = 1; i < body.size(); ++i)
    frames.push_back(c.Reply(body.substr(i, 1), static_cast<uint32_t>(head.size() + i)));
  frames.push_back(TcpSegment(kB, kA, Text("HTTP/1.1 200 OK\r\n\r\nhttp://ex.com/after.mp3\r\n"),
                              80, 40001, 9000, kData, 100));
  EXPECT_EQ(UrlsListed(frames),
            (std::vector<std::string>{"http://ex.com/held.mp3", "http://ex.com/after.mp3"}));
}

TEST(SegmentOrder, NumbersWrapAndFarSegmentsBelongToAnotherStream) {
  SegmentOrder order;
  size_t skip = 99;
  const auto* d = reinterpret_cast<const uint8_t*>("0123456789abcdef");
  order.Open(0xFFFFFFF8u);
  // The second segment crosses 2^32 and comes first.
  EXPECT_EQ(order.Arrive(0xFFFFFFFCu, d + 4, 8, 8, skip), SegmentOrder::Verdict::Held);
  EXPECT_EQ(order.Arrive(0xFFFFFFF8u, d, 4, 4, skip), SegmentOrder::Verdict::Next);
  EXPECT_EQ(skip, 0u);
  std::string piece;
  bool gap = true;
  bool cut = true;
  ASSERT_TRUE(order.TakeNext(piece, gap, cut, false));
  EXPECT_EQ(piece, "456789ab");
  EXPECT_FALSE(gap);
  EXPECT_FALSE(cut);
  EXPECT_FALSE(order.Holding());
  // Resent with four new bytes: only those are read.
  EXPECT_EQ(order.Arrive(0u, d, 8, 8, skip), SegmentOrder::Verdict::Next);
  EXPECT_EQ(skip, 4u);
  EXPECT_EQ(order.Arrive(0u, d, 8, 8, skip), SegmentOrder::Verdict::Seen);
  EXPECT_EQ(order.Arrive(8u + SegmentOrder::kWindow + 1, d, 4, 4, skip),
            SegmentOrder::Verdict::Jump);
  EXPECT_EQ(order.Arrive(0u - SegmentOrder::kWindow - 8, d, 4, 4, skip),
            SegmentOrder::Verdict::Jump);
}

TEST(SegmentOrder, AGapIsGivenUpOnlyWhenAskedOrAcknowledged) {
  SegmentOrder order;
  size_t skip = 0;
  const auto* d = reinterpret_cast<const uint8_t*>("0123456789abcdef");
  order.Open(1000);
  EXPECT_EQ(order.Arrive(1000, d, 4, 4, skip), SegmentOrder::Verdict::Next);
  // 1004..1008 never comes. The piece after it was captured short: 2 of 6 bytes.
  EXPECT_EQ(order.Arrive(1008, d + 8, 2, 6, skip), SegmentOrder::Verdict::Held);
  // Sent again, whole, while it waits: the longer copy stays.
  EXPECT_EQ(order.Arrive(1008, d + 8, 6, 6, skip), SegmentOrder::Verdict::Held);
  EXPECT_EQ(order.HeldBytes(), 6u);
  EXPECT_EQ(order.Arrive(1020, d + 12, 4, 4, skip), SegmentOrder::Verdict::Held);
  EXPECT_EQ(order.HeldBytes(), 10u);

  EXPECT_FALSE(order.GapAcknowledged(1004));
  EXPECT_TRUE(order.GapAcknowledged(1005));
  std::string piece;
  bool gap = false;
  bool cut = false;
  EXPECT_FALSE(order.TakeNext(piece, gap, cut, false));
  ASSERT_TRUE(order.TakeNext(piece, gap, cut, true));
  EXPECT_EQ(piece, "89abcd");
  EXPECT_TRUE(gap);
  ASSERT_TRUE(order.TakeNext(piece, gap, cut, true));
  EXPECT_EQ(piece, "cdef");
  EXPECT_TRUE(gap);  // 1014..1020 is missing too
  EXPECT_FALSE(order.Holding());
  EXPECT_EQ(order.HeldBytes(), 0u);

  // A piece captured short: what follows it does not continue it.
  order.Open(0);
  EXPECT_EQ(order.Arrive(10, d, 3, 10, skip), SegmentOrder::Verdict::Held);
  EXPECT_EQ(order.Arrive(0, d, 10, 10, skip), SegmentOrder::Verdict::Next);
  ASSERT_TRUE(order.TakeNext(piece, gap, cut, false));
  EXPECT_EQ(piece, "012");
  EXPECT_FALSE(gap);
  EXPECT_TRUE(cut);
  EXPECT_EQ(order.Arrive(20, d, 4, 4, skip), SegmentOrder::Verdict::Next);
}

TEST(SegmentOrder, ManyTinyPiecesBehindAGapComeOutInStreamOrder) {
  // One-byte pieces behind a one-byte gap, across 2^32, in a scrambled order
  // and some twice: once more wait than are kept, the gap is to be given up.
  const uint32_t start = 0xFFFFFF00u;
  const size_t n = SegmentOrder::kHoldPieces + 1;
  std::string stream(n + 1, '\0');
  for (size_t i = 0; i < stream.size(); ++i) stream[i] = static_cast<char>('a' + i % 26);
  const auto* d = reinterpret_cast<const uint8_t*>(stream.data());
  SegmentOrder order;
  order.Open(start);
  size_t skip = 0;
  for (size_t k = 0; k < n; ++k) {
    const size_t i = 1 + (k * 7919) % n;  // each of 1..n once
    EXPECT_FALSE(order.Full()) << k;
    ASSERT_EQ(order.Arrive(start + static_cast<uint32_t>(i), d + i, 1, 1, skip),
              SegmentOrder::Verdict::Held);
    if (k % 5 == 0) {
      ASSERT_EQ(order.Arrive(start + static_cast<uint32_t>(i), d + i, 1, 1, skip),
                SegmentOrder::Verdict::Held);
    }
  }
  EXPECT_EQ(order.HeldPieces(), n);
  EXPECT_EQ(order.HeldBytes(), n);
  EXPECT_TRUE(order.Full());
  std::string piece;
  std::string out;
  bool gap = false;
  bool cut = false;
  EXPECT_FALSE(order.TakeNext(piece, gap, cut, false));
  ASSERT_TRUE(order.TakeNext(piece, gap, cut, true));
  EXPECT_TRUE(gap);
  EXPECT_EQ(order.MissedBefore(), 1u);
  out += piece;
  while (order.TakeNext(piece, gap, cut, false)) {
    EXPECT_FALSE(gap);
    out += piece;
  }
  EXPECT_EQ(out, stream.substr(1));
  EXPECT_FALSE(order.Holding());
  EXPECT_FALSE(order.Full());
}

TEST(SegmentOrder, PiecesWaitInOrderWhileTheStreamRunsFarOn) {
  // Always one piece waiting behind a gap while the stream goes on past 2^31
  // bytes (segments whose bytes were not captured): each comes out in turn.
  constexpr uint32_t kLength = 65000;
  SegmentOrder order;
  const uint32_t start = 12345;
  order.Open(start);
  size_t skip = 0;
  uint8_t tag = 0;
  uint32_t next = start;
  ASSERT_EQ(order.Arrive(next + kLength, &tag, 1, kLength, skip), SegmentOrder::Verdict::Held);
  std::string piece;
  bool gap = false;
  bool cut = false;
  for (uint32_t step = 1; step < 40000; ++step) {
    const uint8_t want = tag;
    tag = static_cast<uint8_t>(step);
    ASSERT_EQ(order.Arrive(next + 3 * kLength, &tag, 1, kLength, skip),
              SegmentOrder::Verdict::Held);
    ASSERT_EQ(order.Arrive(next, nullptr, 0, kLength, skip), SegmentOrder::Verdict::Next);
    ASSERT_TRUE(order.TakeNext(piece, gap, cut, false)) << step;
    ASSERT_EQ(piece, std::string(1, static_cast<char>(want))) << step;
    ASSERT_FALSE(order.TakeNext(piece, gap, cut, false)) << step;
    ASSERT_EQ(order.HeldPieces(), 1u);
    next += 2 * kLength;
  }
}

}  // namespace
