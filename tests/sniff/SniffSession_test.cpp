// The sniff loop over a scripted monitor: gathering, hand-over rules, excerpt
// files, stopping, pausing and the end report.

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include "SniffFixture.h"
#include "foundation/Prjconst.h"
#include "results/FakeRows.h"
#include "sniff/ConnectionTable.h"
#include "sniff/ExcerptWriter.h"

namespace {

using frames::Bytes;
using frames::kA;
using frames::kB;
using frames::TcpFrame;
using frames::Text;

// kA talks to the server kB on port 80; kB answers.
Bytes Request(const std::string& text) { return TcpFrame(kA, kB, Text(text), 40000, 80); }
Bytes Reply(const std::string& text) { return TcpFrame(kB, kA, Text(text), 80, 40000); }
Bytes BareAck() { return TcpFrame(kB, kA, {}, 80, 40000); }

TEST_F(SniffTest, AUrlCutAcrossTwoSegmentsOfOneDirection) {
  const std::string first = "see http://ex.com/radio/li";
  const std::string second = "ve.mp3 and more\r\n";
  struct Case {
    const char* name;
    std::vector<Bytes> between;
    std::vector<std::string> urls;
  };
  const std::vector<Case> cases = {
      {"adjacent", {}, {"http://ex.com/radio/live.mp3"}},
      {"bare ack between", {BareAck()}, {"http://ex.com/radio/live.mp3"}},
      {"two bare acks between", {BareAck(), BareAck()}, {"http://ex.com/radio/live.mp3"}},
      // A reply with data hands the request over; the cut URL waits with its
      // connection and is found whole with the next segment.
      {"reply between", {Reply("HTTP/1.1 200 OK\r\n")}, {"http://ex.com/radio/live.mp3"}},
      // Another connection's segment between: the same.
      {"other connection between",
       {TcpFrame(kA, kB, Text("GET /x.html HTTP/1.1\r\n\r\n"), 40001, 80)},
       {"http://10.0.0.1/x.html", "http://ex.com/radio/live.mp3"}},
  };
  for (const auto& c : cases) {
    SniffTestHost h;
    SearchState s(h);
    ScriptedMonitor m;
    RecordingFinder f(h);
    SniffSession sess(h, s, m, f);
    h.monitor = &m;
    h.state = &s;
    h.workDir = dir.path();
    h.adapter = m.AdapterText();
    m.state = &s;
    sess.Clock = [&m] { return m.clock; };
    std::vector<Bytes> round = {Request(first)};
    round.insert(round.end(), c.between.begin(), c.between.end());
    round.push_back(Request(second));
    m.rounds = {{round, 0}};
    ASSERT_TRUE(sess.RealDoSniffSearch(false));
    std::vector<std::string> urls;
    for (const auto& hit : h.hits) urls.push_back(hit.url);
    EXPECT_EQ(urls, c.urls) << c.name;
    EXPECT_EQ(f.scans.back().bytes, first + second) << c.name;
    if (f.scans.size() == 3 && !f.scans[1].isFile) {
      // Data between: the request went alone first, and nothing of it was
      // glued to the other bytes.
      EXPECT_EQ(f.scans[0].bytes, first) << c.name;
      EXPECT_FALSE(f.scans[0].isFile);
      EXPECT_EQ(f.scans[0].peer, "10.0.0.1");
      EXPECT_EQ(f.scans[1].bytes.find("radio"), std::string::npos) << c.name;
    }
  }
}

// Browser-like traffic: this computer (kB) opens several connections to one
// server address (kA, port 80) that serves many host names; their segments
// interleave and the replies travel the other way.
Bytes ToServer(uint16_t port, const std::string& text) {
  return TcpFrame(kB, kA, Text(text), port, 80);
}
Bytes FromServer(uint16_t port, const std::string& text) {
  return TcpFrame(kA, kB, Text(text), 80, port);
}

TEST_F(SniffTest, EachConnectionIsGatheredApartAndItsRepliesJoinToItsOwnPage) {
  struct Segment {
    uint16_t port;
    bool reply;
    std::string text;
  };
  const std::vector<Segment> segments = {
      {50001, false, "GET /pages/page0107.html HTTP/1.1\r\nHost: site1.example\r\n\r\n"},
      {50002, false, "GET /music/index.html HTTP/1.1\r\nHost: site2.example\r\n\r\n"},
      {50003, false, "GET /p/x.html HTTP/1.0\r\n\r\n"},
      {50001, true, "HTTP/1.1 200 OK\r\n\r\n<a href='a.mp3'>a</a> "},
      {50002, true, "HTTP/1.1 200 OK\r\n\r\n<a href='b.mp3'>b</a> "},
      {50001, true, "<a href='../up.pls'>up</a>\r\n"},
      {50003, true, "<a href='c.mp3'>c</a>\r\n"},
      {50004, true, "<a href='d.mp3'>d</a>\r\n"},  // its request was not seen
      {50002, false, "GET /music/next.html HTTP/1.1\r\n\r\n"},
  };
  std::vector<Bytes> round;
  for (const Segment& seg : segments) {
    round.push_back(seg.reply ? FromServer(seg.port, seg.text) : ToServer(seg.port, seg.text));
  }
  monitor.rounds = {{round, 0}};
  Run();
  EXPECT_EQ(Urls(), (std::vector<std::string>{
                        "http://site1.example/pages/page0107.html",
                        "http://site2.example/music/index.html", "http://10.0.0.1/p/x.html",
                        "http://site1.example/pages/a.mp3", "http://site2.example/music/b.mp3",
                        "http://site1.example/up.pls", "http://10.0.0.1/p/c.mp3",
                        "http://10.0.0.1/d.mp3", "http://site2.example/music/next.html"}));
  for (const Hit& hit : host.hits) EXPECT_EQ(hit.peer, "10.0.0.1") << hit.url;
  // Every segment follows one of another connection or direction: each went
  // alone, after at most the unscanned tail of its own connection and direction.
  ASSERT_EQ(finder.scans.size(), segments.size());
  for (size_t i = 0; i < segments.size(); ++i) {
    const std::string& bytes = finder.scans[i].bytes;
    ASSERT_TRUE(bytes.ends_with(segments[i].text)) << bytes;
    const std::string before = bytes.substr(0, bytes.size() - segments[i].text.size());
    std::string earlier;  // what this connection sent this way before
    for (size_t j = 0; j < i; ++j) {
      if (segments[j].port == segments[i].port && segments[j].reply == segments[i].reply)
        earlier += segments[j].text;
    }
    EXPECT_TRUE(earlier.ends_with(before)) << bytes;
  }
}

// Two servers answer this computer (kB) in turn: each hit names the server of
// its own connection, whichever way its bytes went.
TEST_F(SniffTest, EachHitNamesThePeerOfItsOwnConnection) {
  const frames::IPv4 other = {10, 0, 0, 7};
  monitor.rounds = {
      {{FromServer(50001, "see http://x.example/a.mp3\r\n"),
        TcpFrame(other, kB, Text("see http://y.example/b.mp3\r\n"), 80, 50002),
        TcpFrame(kB, other, Text("GET /c.mp3 HTTP/1.1\r\nHost: y.example\r\n\r\n"), 50002, 80),
        FromServer(50001, "see http://x.example/d.mp3\r\n")},
       0}};
  Run();
  std::vector<std::pair<std::string, std::string>> seen;
  for (const Hit& hit : host.hits) seen.emplace_back(hit.url, hit.peer);
  EXPECT_EQ(seen, (std::vector<std::pair<std::string, std::string>>{
                      {"http://x.example/a.mp3", "10.0.0.1"},
                      {"http://y.example/b.mp3", "10.0.0.7"},
                      {"http://y.example/c.mp3", "10.0.0.7"},
                      {"http://x.example/d.mp3", "10.0.0.1"}}));
}

// A client that sends three requests before the first reply (pipelining): the
// replies come one after another in one stream, cut anywhere by the segments,
// each framed its own way. Each reply's links join to the page it answers.
TEST_F(SniffTest, PipelinedRepliesJoinToThePagesTheyAnswerInTurn) {
  const std::string requests =
      "GET /a/one.html HTTP/1.1\r\nHost: pipe.example\r\n\r\n"
      "GET /b/two.html HTTP/1.1\r\nHost: pipe.example\r\n\r\n"
      "GET /c/three.html HTTP/1.1\r\nHost: pipe.example\r\n\r\n";
  const std::string one = "<a href='x.mp3'>x</a>\r\n";
  const std::string two = "<a href='y.mp3'>y</a>\r\n";
  const std::string three = "<a href='z.mp3'>z</a> <a href='../up.pls'>up</a>\r\n";
  const std::string replies =
      "HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(one.size()) + "\r\n\r\n" + one +
      "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n" + "7\r\n" + two.substr(0, 7) +
      "\r\n" + std::to_string(two.size() - 7) + "\r\n" + two.substr(7) + "\r\n0\r\n\r\n" +
      "HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(three.size()) + "\r\n\r\n" + three;
  const std::vector<std::string> expected = {
      "http://pipe.example/a/one.html",   "http://pipe.example/b/two.html",
      "http://pipe.example/c/three.html", "http://other.example/o/o.html",
      "http://other.example/o/q.mp3",     "http://pipe.example/a/x.mp3",
      "http://pipe.example/b/y.mp3",      "http://pipe.example/c/z.mp3",
      "http://pipe.example/up.pls"};
  // Another connection's packets come between the first pieces of the replies.
  const std::vector<Bytes> other = {
      ToServer(50002, "GET /o/o.html HTTP/1.1\r\nHost: other.example\r\n\r\n"),
      FromServer(50002, "HTTP/1.1 200 OK\r\n\r\n<a href='q.mp3'>q</a>\r\n")};
  for (const size_t cut : {size_t{10}, replies.find("Transfer"), replies.find("7\r\n") + 1,
                           replies.find("0\r\n\r\n") + 2, replies.rfind("HTTP/1.1") + 4,
                           replies.find("z.mp3"), replies.size() - 3}) {
    host.hits.clear();
    monitor.pass = 0;
    monitor.rounds = {
        {{ToServer(50001, requests), other[0], other[1], FromServer(50001, replies.substr(0, cut)),
          FromServer(50001, replies.substr(cut))},
         0}};
    Run();
    EXPECT_EQ(Urls(), expected) << "cut at " << cut;
  }
}

// One connection carries requests for several hosts (a proxy's, or one server's
// virtual hosts), and the client asks again while a reply is still coming:
// each request is listed with the host it names, and each reply keeps that
// host to its end.
TEST_F(SniffTest, PipelinedRepliesOfSeveralHostsOnOneConnectionKeepTheirHosts) {
  const auto sized = [](const std::string& body) {
    return "HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
  };
  const std::string x = "<a href='x.mp3'>\n";
  const std::string y = "<a href='y.mp3'>\n";
  const std::string first = sized(x + y);
  struct Case {
    const char* what;
    std::vector<std::string> requests;  // three, each with its Host line
  };
  const std::vector<Case> cases = {
      {"through a proxy",
       {"GET http://a.example/p/one.html HTTP/1.1\r\nHost: a.example\r\n\r\n",
        "GET http://b.example/q/two.html HTTP/1.1\r\nHost: b.example\r\n\r\n",
        "GET http://c.example/r/three.html HTTP/1.1\r\nHost: c.example\r\n\r\n"}},
      {"to a server of several hosts",
       {"GET /p/one.html HTTP/1.1\r\nHost: a.example\r\nAccept: */*\r\n\r\n",
        "GET /q/two.html HTTP/1.1\r\nHost: b.example\r\n\r\n",
        "GET /r/three.html HTTP/1.1\r\nHost: c.example\r\n\r\n"}},
  };
  uint16_t port = 50020;
  for (const Case& c : cases) {
    ++port;
    host.hits.clear();
    monitor.pass = 0;
    monitor.rounds = {
        {{ToServer(port, c.requests[0] + c.requests[1]),
          FromServer(port, first.substr(0, first.size() - y.size())), ToServer(port, c.requests[2]),
          FromServer(port, y + sized("<a href='z.mp3'>\n") + sized("<a href='w.mp3'>\n"))},
         0}};
    Run();
    std::vector<std::string> pages;
    std::vector<std::string> links;
    for (const std::string& url : Urls()) (url.ends_with(".html") ? pages : links).push_back(url);
    // Each request is listed with its own host too.
    EXPECT_EQ(pages, (std::vector<std::string>{"http://a.example/p/one.html",
                                               "http://b.example/q/two.html",
                                               "http://c.example/r/three.html"}))
        << c.what;
    EXPECT_EQ(links,
              (std::vector<std::string>{"http://a.example/p/x.mp3", "http://a.example/p/y.mp3",
                                        "http://b.example/q/z.mp3", "http://c.example/r/w.mp3"}))
        << c.what;
  }
}

// Segments the capture missed: past bytes lost inside a body the replies keep
// their pages; where a reply's start was lost, the kind of client tells which
// request the bytes after it answer.
TEST_F(SniffTest, LostSegmentsLeaveEachReplyWithThePageItAnswers) {
  const auto ask = [](const std::string& page) {
    return "GET " + page + " HTTP/1.1\r\nHost: pipe.example\r\n\r\n";
  };
  const auto sized = [](const std::string& body) {
    return "HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
  };
  struct Piece {
    bool reply;
    std::string text;
    bool captured = true;
  };
  struct Case {
    const char* what;
    std::vector<Piece> pieces;
    std::vector<std::string> links;  // the links listed, in order
  };
  const std::string x = "<a href='x.mp3'>\n";
  const std::string y = "<a href='y.ogg'>\n";
  const std::string lost = "0123456789";
  const std::vector<Case> cases = {
      {"several requests at a time, a reply's start lost",
       {{false, ask("/a/one.html") + ask("/b/two.html")},
        {true, sized(x)},
        {true, "HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\n", false},
        {true, y}},
       {"http://pipe.example/a/x.mp3", "http://pipe.example/b/y.ogg"}},
      {"several requests at a time, bytes lost inside a body",
       {{false, ask("/a/one.html") + ask("/b/two.html")},
        {true, sized(x + lost + y).substr(0, sized(x + lost + y).size() - lost.size() - y.size())},
        {true, lost, false},
        {true, y + sized(x)}},
       {"http://pipe.example/a/x.mp3", "http://pipe.example/a/y.ogg",
        "http://pipe.example/b/x.mp3"}},
      {"one request at a time, a reply's start lost",
       {{false, ask("/a/one.html")},
        {true, sized(x)},
        {false, ask("/b/two.html")},
        {true, "HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\n", false},
        {true, y}},
       {"http://pipe.example/a/x.mp3", "http://pipe.example/b/y.ogg"}},
  };
  uint16_t port = 50010;
  for (const Case& c : cases) {
    ++port;
    std::vector<Bytes> round;
    for (const Piece& piece : c.pieces) {
      const Bytes frame = piece.reply ? FromServer(port, piece.text) : ToServer(port, piece.text);
      if (piece.captured) round.push_back(frame);
    }
    host.hits.clear();
    monitor.pass = 0;
    monitor.rounds = {{round, 0}};
    Run();
    std::vector<std::string> links;
    for (const std::string& url : Urls())
      if (!url.ends_with(".html")) links.push_back(url);
    EXPECT_EQ(links, c.links) << c.what;
  }
}

// The cut URL is found whole once its connection goes on, never glued to another's bytes.
TEST_F(SniffTest, AUrlCutAtTheEndOfASegmentNeverRunsIntoAnotherConnection) {
  monitor.rounds = {
      {{
           ToServer(50001,
                    "GET /radio/ HTTP/1.1\r\nHost: a.example\r\n"
                    "Referer: http://radio.example/station0"),
           ToServer(50002, "GET /pages/page0107.html HTTP/1.1\r\nHost: b.example\r\n\r\n"),
           ToServer(50001, "1.pls\r\n\r\n"),
       },
       0}};
  Run();
  EXPECT_EQ(Urls(), (std::vector<std::string>{"http://a.example/radio",
                                              "http://b.example/pages/page0107.html",
                                              "http://radio.example/station01.pls"}));
}

// Segments cut where a stripped character ends them, or far more than the kept
// 255 bytes after the URL's start: each URL is found whole once its connection
// goes on, and no piece of it is listed.
TEST_F(SniffTest, AUrlCutAtASegmentEndIsFoundWholeHoweverItIsCut) {
  const std::string longPath(400, 'x');
  const std::vector<std::pair<std::string, std::string>> halves = {
      {"see http://cdn.example/media/", "track1.mp3 ok\r\n"},
      {"see http://cdn.example/b.", "ogg ok\r\n"},
      {"see http://cdn.example/" + longPath, ".mp3 ok\r\n"},
      {"<a href=\"live/", "ch1.aac\">x</a>\r\n"},
      // Words after a URL, cut at a blank, before the next URL.
      {"www.radio.example/weekend for more ", "at http://relay.example/news.flac\r\n"},
  };
  std::vector<Bytes> round;
  for (size_t i = 0; i < halves.size(); ++i)
    round.push_back(FromServer(50001 + i, halves[i].first));
  for (size_t i = 0; i < halves.size(); ++i)
    round.push_back(FromServer(50001 + i, halves[i].second));
  monitor.rounds = {{round, 0}};
  Run();
  EXPECT_EQ(Urls(), (std::vector<std::string>{
                        "http://cdn.example/media/track1.mp3", "http://cdn.example/b.ogg",
                        "http://cdn.example/" + longPath + ".mp3", "http://10.0.0.1/live/ch1.aac",
                        "www.radio.example/weekend", "http://relay.example/news.flac"}));
}

// A connection's last segment ends in a URL, and another connection's packet
// came after it: the URL may go on, so it is listed only once the connection
// closes, joined to its own page.
TEST_F(SniffTest, AUrlAtTheEndOfAConnectionsLastSegmentIsListedWhenItCloses) {
  const struct {
    const char* name;
    bool closes;
    std::vector<std::string> want;
  } cases[] = {
      {"the search ends first",
       false,
       {"http://a.example/radio/index.html", "http://b.example/b.ogg"}},
      {"a FIN closes it",
       true,
       {"http://a.example/radio/index.html", "http://b.example/b.ogg",
        "http://a.example/radio/live.pls"}},
  };
  uint16_t port = 50100;
  for (const auto& c : cases) {
    port += 2;
    std::vector<Bytes> round = {
        ToServer(port, "GET /radio/index.html HTTP/1.1\r\nHost: a.example\r\n\r\n"),
        FromServer(port, "HTTP/1.1 200 OK\r\n\r\nsee <a href=\"live.pls"),
        FromServer(port + 1, "HTTP/1.1 200 OK\r\n\r\nsee http://b.example/b.ogg\r\n"),
    };
    if (c.closes) {
      round.push_back(frames::TcpSegment(kA, kB, {}, 80, port,
                                         frames::NextSequence(kA, kB, 80, port, 0), 0x11));
    }
    host.hits.clear();
    monitor.pass = 0;
    monitor.rounds = {{round, 0}};
    Run();
    EXPECT_EQ(Urls(), c.want) << c.name;
    for (const Hit& hit : host.hits) EXPECT_EQ(hit.peer, "10.0.0.1") << hit.url;
  }
}

TEST(ConnectionTable, BothDirectionsShareAnEntryAndTheLeastRecentlyUsedMakesRoom) {
  auto key = [](uint16_t clientPort, bool reply) {
    TVuxNetPacket p;
    p.Assign(reply ? FromServer(clientPort, "x") : ToServer(clientPort, "x"), 0, 0, 0);
    TVuxPcapNetMonitor::ClassifyPacket(p);
    return ConnectionKey::Of(p);
  };
  EXPECT_EQ(key(1, false), key(1, true));
  EXPECT_FALSE(key(1, false) == key(2, false));
  ConnectionTable table(2);
  table.Find(key(1, false)).base.host = "one";
  table.Find(key(2, false)).base.host = "two";
  EXPECT_EQ(table.Find(key(1, true)).base.host, "one");  // 1 used last: 2 goes first
  table.Find(key(3, false)).base.host = "three";
  EXPECT_EQ(table.Size(), 2u);
  EXPECT_EQ(table.Find(key(1, false)).base.host, "one");
  EXPECT_EQ(table.Find(key(3, true)).base.host, "three");
  EXPECT_EQ(table.Find(key(2, false)).base.host, "");  // forgotten, made anew
}

TEST_F(SniffTest, AnOldBufferIsHandedOverOnceAndItsKeptTailWaits) {
  const std::string seg = "see http://ex.com/a.mp3 123456789";  // 10 bytes after the URL
  monitor.rounds = {{{Request(seg)}, 100}, {{}, 102}, {{}, 103}, {{}, 110}, {{}, 200}};
  Run();
  ASSERT_EQ(host.hits.size(), 1u);
  EXPECT_EQ(host.hits[0].url, "http://ex.com/a.mp3");
  EXPECT_EQ(host.hits[0].pass, 3);  // 3 seconds after the first packet, without new packets
  ASSERT_EQ(finder.scans.size(), 2u);
  EXPECT_EQ(finder.scans[0].bytes, seg);
  EXPECT_FALSE(finder.scans[0].isFile);
  // The tail waits for the end instead of being handed over on every idle pass.
  EXPECT_EQ(finder.scans[1].bytes, " 123456789");
  EXPECT_TRUE(finder.scans[1].isFile);
}

TEST_F(SniffTest, AFullBufferIsHandedOverAndKeepsItsLast255Bytes) {
  std::vector<Bytes> round;
  for (int i = 0; i < 101; ++i)
    round.push_back(Request(std::string(1400, static_cast<char>('a' + i % 26))));
  monitor.rounds = {{round, 0}};
  Run();
  ASSERT_GE(finder.scans.size(), 2u);
  // 99 payloads fit; the 100th frame (1454 bytes) would pass 140000.
  EXPECT_EQ(finder.scans[0].bytes.size(), 99u * 1400u);
  const std::string& a = finder.scans[0].bytes;
  EXPECT_EQ(finder.scans[1].bytes.substr(0, 255), a.substr(a.size() - 255));
  EXPECT_EQ(finder.scans[1].bytes.size(), 255u + 2u * 1400u);
  EXPECT_EQ(session.PacketsProcessed(), 101);
  EXPECT_EQ(session.BytesProcessed(), 101 * 1454);
}

TEST_F(SniffTest, AFrameWithoutPayloadIsScannedAloneAsAWholeFrame) {
  Bytes arp = frames::Cat({frames::Eth(0x0806), Bytes(28, 1), Text(" http://ex.com/arp.mp3 ")});
  const int32_t counter = SniffSession::PacketFileCounter;
  monitor.rounds = {{{Request("one"), arp, Request("two")}, 0}};
  Run();
  ASSERT_EQ(host.hits.size(), 1u);
  const Hit& hit = host.hits[0];
  EXPECT_EQ(hit.label, ExcerptFileName(dir.path(), counter));
  EXPECT_EQ(SniffSession::PacketFileCounter, counter + 1);
  const std::string file = ReadFile(hit.label);
  EXPECT_EQ(file, std::string(arp.begin(), arp.end()));
  EXPECT_EQ(file.substr(static_cast<size_t>(hit.start), static_cast<size_t>(hit.end - hit.start)),
            "http://ex.com/arp.mp3");
  // Its bytes did not join the gathered payloads, nor split them.
  EXPECT_EQ(finder.scans.back().bytes, "onetwo");
  struct stat st {};
  ASSERT_EQ(stat(hit.label.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
}

TEST_F(SniffTest, AWholeFrameLargerThanTheBufferIsScannedAloneWithoutStopping) {
  // Captured whole, a frame may be larger than the gathering buffer.
  Bytes big = frames::Cat({frames::Eth(0x86DD), Bytes(150000, '.')});
  const std::string url = " http://ex.com/big.mp3 ";
  std::copy(url.begin(), url.end(), big.begin() + 100000);
  monitor.rounds = {{{Request("one"), big, Request("two")}, 0}};
  Run();
  EXPECT_TRUE(host.messages.empty());
  EXPECT_EQ(Urls(), (std::vector<std::string>{"http://ex.com/big.mp3"}));
  EXPECT_EQ(session.PacketsProcessed(), 3);
  EXPECT_EQ(finder.scans.back().bytes, "onetwo");
}

TEST_F(SniffTest, ExcerptOffsetsPointAtTheUrlInTheFile) {
  const std::string lead(3000, '.');
  const std::string seg = lead + " http://ex.com/deep.mp3 " + std::string(3000, '-');
  monitor.rounds = {{{Request(seg)}, 0}};
  Run();
  ASSERT_EQ(host.hits.size(), 1u);
  const Hit& hit = host.hits[0];
  const std::string file = ReadFile(hit.label);
  EXPECT_EQ(file.substr(static_cast<size_t>(hit.start), static_cast<size_t>(hit.end - hit.start)),
            "http://ex.com/deep.mp3");
  EXPECT_EQ(hit.start, 512);  // 512 bytes before the hit
  EXPECT_EQ(file.size(), 512u + 22 + 2056);
}

TEST_F(SniffTest, PacketsOfTheSelectedDeviceAreSkippedAndEndTheBatch) {
  host.ignoreDevice = true;
  host.deviceAddress = "192.168.1.5";
  host.autoShow = true;
  const Bytes one = Request("one ");
  const Bytes two = Request("two ");
  monitor.rounds = {{{one, Reply("http://ex.com/device.mp3 x"), two}, 0}, {{}, 0}};
  Run();
  EXPECT_TRUE(host.hits.empty());
  EXPECT_EQ(session.PacketsProcessed(), 2);
  ASSERT_EQ(host.shownPackets.size(), 2u);
  EXPECT_EQ(host.shownPackets[0], (std::pair<int, Bytes>{1, one}));
  EXPECT_EQ(host.shownPackets[1], (std::pair<int, Bytes>{2, two}));
}

TEST_F(SniffTest, ExcerptNumbersContinueAcrossSearchesAndEmptyScansWriteNothing) {
  const int32_t c0 = SniffSession::PacketFileCounter;
  auto search = [&](const std::string& text) {
    monitor.pass = 0;
    monitor.rounds = {{{Request(text)}, 0}};
    Run();
  };
  search("see http://ex.com/one.mp3 ");
  EXPECT_TRUE(std::filesystem::exists(ExcerptFileName(dir.path(), c0)));
  EXPECT_EQ(SniffSession::PacketFileCounter, c0 + 1);
  search("nothing to see");
  EXPECT_EQ(SniffSession::PacketFileCounter, c0 + 1);
  EXPECT_FALSE(std::filesystem::exists(ExcerptFileName(dir.path(), c0 + 1)));
  search("see http://ex.com/two.mp3 ");
  EXPECT_EQ(SniffSession::PacketFileCounter, c0 + 2);
  ASSERT_EQ(host.hits.size(), 2u);
  EXPECT_EQ(host.hits[1].label, ExcerptFileName(dir.path(), c0 + 1));
}

TEST_F(SniffTest, ExcerptNamesFollowAChangeOfTheWorkingFolder) {
  const int32_t c0 = SniffSession::PacketFileCounter;
  auto search = [&](const std::string& text) {
    monitor.pass = 0;
    monitor.rounds = {{{Request(text)}, 0}};
    Run();
  };
  search("nothing to see");  // the name of file c0 in the first folder is made, not used
  const std::string other = dir.path() + "/other";
  std::string error;
  ASSERT_TRUE(MakePrivateFolder(other, error)) << error;
  host.workDir = other;
  search("see http://ex.com/moved.mp3 ");
  ASSERT_EQ(host.hits.size(), 1u);
  EXPECT_EQ(host.hits[0].label, ExcerptFileName(other, c0));
  EXPECT_TRUE(std::filesystem::exists(ExcerptFileName(other, c0)));
  EXPECT_FALSE(std::filesystem::exists(ExcerptFileName(dir.path(), c0)));
}

TEST_F(SniffTest, AStopScansTheQueuedPacketsBeforeTheEndReport) {
  std::vector<Bytes> round;
  for (int i = 0; i < 300; ++i) {
    // Each from its own client, so each is handed over by the next.
    round.push_back(TcpFrame(kA, kB,
                             Text("GET http://ex.com/s" + std::to_string(i) + ".mp3 HTTP/1.0\r\n"),
                             static_cast<uint16_t>(40000 + i), 80));
  }
  monitor.rounds = {{round, 0}};  // the stop comes with the second pass, 220 still queued
  Run();
  EXPECT_EQ(session.PacketsProcessed(), 300);
  EXPECT_EQ(host.hits.size(), 300u);
  EXPECT_EQ(monitor.pass, 2);  // the adapter was released, not read again
  EXPECT_EQ(monitor.PacketsBuffered(), 0);
  EXPECT_NE(std::find(host.status.begin(), host.status.end(),
                      "300 packets received (300 buffered locally)."),
            host.status.end());
  const std::string x = "Pcap " + monitor.AdapterText();
  EXPECT_EQ(host.status.back(), x + " processed 300 packets / " +
                                    std::to_string(session.BytesProcessed()) +
                                    " bytes / 300 urls from " + x + ".");
  EXPECT_FALSE(state.Searching);
}

TEST_F(SniffTest, AdapterFailuresEndTheSearchWithAMessageAndTheReport) {
  host.adapter = "bogus";
  Run();
  EXPECT_EQ(host.messages,
            (std::vector<std::string>{"Error opening the network adapter Pcap bogus."}));
  EXPECT_EQ(host.status.back(), " processed 0 packets / 0 bytes / 0 urls from .");
  EXPECT_FALSE(state.Searching);

  host.adapter = monitor.AdapterText();
  host.messages.clear();
  monitor.bindOk = false;
  Run();
  EXPECT_EQ(host.messages, (std::vector<std::string>{"Failed to initialize network adapter Pcap " +
                                                     host.adapter + "."}));
  EXPECT_EQ(host.status.back(), "Pcap " + host.adapter +
                                    " processed 0 packets / 0 bytes / 0 urls from Pcap " +
                                    host.adapter + ".");
}

TEST_F(SniffTest, WithoutAnAdapterTheNoticeShowsAndNoSearchStarts) {
  host.adapterItems = 0;
  EXPECT_FALSE(session.RealDoSniffSearch(false));
  ASSERT_EQ(host.attention.size(), 1u);
  EXPECT_EQ(
      host.attention[0],
      "Before you can being searching for urls, you need to select the appropriate Network Adapter "
      "from the Options tab.\r\n\r\nIf you are not sure which adapter corresponds to your current "
      "internet connection, try searching with different ones\r\n while browsing the web, until "
      "you "
      "find one that shows packets being scanned in the status bar.\r\n");
  EXPECT_EQ(host.optionsTabShown, 1);
  EXPECT_FALSE(state.Searching);
  EXPECT_TRUE(host.status.empty());
  host.adapterItems = 1;
  host.adapter.clear();
  EXPECT_FALSE(session.RealDoSniffSearch(false));
  EXPECT_EQ(host.attention.size(), 2u);
}

TEST_F(SniffTest, OneSearchAtATimeAndACloseWaitsForTheEnd) {
  host.clearSearch = true;
  monitor.stopWhenDone = false;
  monitor.rounds = {{{Request("a")}, 0}, {{}, 0}};
  monitor.onPass = [&](int pass) {
    if (pass == 2) {
      state.ParsingPaused = true;
      session.StartSniffFromTimer();  // only lifts the pause
      EXPECT_FALSE(state.ParsingPaused);
      EXPECT_FALSE(session.RealDoSniffSearch(false));
      EXPECT_FALSE(state.BeginSearch());
      EXPECT_FALSE(state.RequestClose());
      EXPECT_EQ(host.closes, 0);
    }
  };
  Run();
  EXPECT_EQ(host.closes, 1);
  EXPECT_EQ(host.clears, 1);
  EXPECT_FALSE(state.CloseAfterStop);
  EXPECT_TRUE(state.RequestClose());
}

// A host call that throws leaves the search through its caller's guard: the
// search is ended on the way out, so the capture stops and the next one starts.
TEST_F(SniffTest, ASearchLeftByAnExceptionIsEndedAndTheNextOneStarts) {
  host.autoShow = true;
  // Each from its own client: the second hands the first over while the third still waits.
  const std::vector<Bytes> round = {
      TcpFrame(kA, kB, Text("GET http://a.example/a.mp3 HTTP/1.0\r\n"), 40000, 80),
      TcpFrame(kA, kB, Text("GET /x HTTP/1.0\r\n"), 40001, 80),
      TcpFrame(kA, kB, Text("GET /y HTTP/1.0\r\n"), 40002, 80)};
  for (const char* call : {"AdapterConfirmed", "ShowRawPacket", "AddResultEntry"}) {
    SCOPED_TRACE(call);
    monitor.pass = 0;
    monitor.rounds = {{round, 0}};
    host.throwIn = call;
    EXPECT_THROW(session.RealDoSniffSearch(false), std::runtime_error);
    EXPECT_TRUE(host.throwIn.empty());
    EXPECT_FALSE(state.Searching);
    EXPECT_FALSE(state.Sniffing);
    EXPECT_FALSE(monitor.Bound());
    EXPECT_EQ(monitor.PacketsBuffered(), 0);
    // The finder outlives the search and its connections.
    EXPECT_EQ(finder.Connection, nullptr);

    monitor.pass = 0;
    host.hits.clear();
    Run();
    EXPECT_EQ(Urls(), (std::vector<std::string>{"http://a.example/a.mp3", "http://10.0.0.1/x",
                                                "http://10.0.0.1/y"}));
    EXPECT_FALSE(state.Searching);
  }
}

TEST_F(SniffTest, PauseHoldsPacketsAndParseOneLetsExactlyOneThrough) {
  host.simple = true;
  monitor.rounds = {
      {{Request("1"), Request("2"), Request("3")}, 0}, {{}, 0}, {{}, 0}, {{}, 0}, {{}, 0}};
  std::vector<int64_t> processedAt;
  monitor.onPass = [&](int pass) {
    processedAt.push_back(monitor.PacketsBuffered());
    if (pass == 1) state.PacketViewer_PauseClick();
    if (pass == 3) state.PacketViewer_ParseOnePacketClick();
    if (pass == 5) state.PacketViewer_PauseClick();
  };
  Run();
  // Queued before passes 1..6: nothing, 3 held, 3, 2 after Parse 1, 2, 0 after the pause ended.
  EXPECT_EQ(processedAt, (std::vector<int64_t>{0, 3, 3, 2, 2, 0}));
  ASSERT_EQ(host.shownPackets.size(), 1u);
  EXPECT_EQ(host.shownPackets[0].first, 3);
  EXPECT_EQ(session.PacketsProcessed(), 3);
  EXPECT_EQ(host.captions, (std::vector<std::string>{"Resume", "Pause"}));
  EXPECT_NE(
      std::find(
          host.status.begin(), host.status.end(),
          "Scanned 3 packets of internet traffic for streaming URLs (3 waiting to be scanned)."),
      host.status.end());
  EXPECT_NE(std::find(host.status.begin(), host.status.end(), "Sniffing network traffic.. "),
            host.status.end());
}

// Writes beyond a small file-size limit fail with EFBIG, for root as well.
class FileSizeLimit {
 public:
  explicit FileSizeLimit(rlim_t bytes) {
    getrlimit(RLIMIT_FSIZE, &old_);
    oldHandler_ = signal(SIGXFSZ, SIG_IGN);
    rlimit r = old_;
    r.rlim_cur = bytes;
    setrlimit(RLIMIT_FSIZE, &r);
  }
  ~FileSizeLimit() {
    setrlimit(RLIMIT_FSIZE, &old_);
    signal(SIGXFSZ, oldHandler_);
  }
  FileSizeLimit(const FileSizeLimit&) = delete;
  FileSizeLimit& operator=(const FileSizeLimit&) = delete;

 private:
  rlimit old_{};
  sighandler_t oldHandler_;
};

TEST_F(SniffTest, AFullDiskStopsTheSearchWithTheMessageAndKeepsTheEntries) {
  // Written in the loop, the failure is known before the next packet is read.
  session.ExcerptThreads = 0;
  const int32_t counter = SniffSession::PacketFileCounter;
  const std::string seg = "see http://ex.com/a.mp3 " + std::string(400, '-');
  monitor.rounds = {{{Request(seg)}, 0}, {{}, 5}, {{Request("more http://ex.com/b.mp3 ")}, 5}};
  {
    FileSizeLimit limit(100);
    Run();
  }
  const std::string label = ExcerptFileName(dir.path(), counter);
  ASSERT_FALSE(host.messages.empty());
  EXPECT_EQ(host.messages[0], "Error saving packet " + label + ".");
  EXPECT_EQ(monitor.pass, 2);  // stopped: the third round was never read
  EXPECT_EQ(Urls(), (std::vector<std::string>{"http://ex.com/a.mp3"}));
  EXPECT_EQ(SniffSession::PacketFileCounter, counter + 1);
  EXPECT_FALSE(state.Searching);

  // The final hand-over names the disk.
  host.messages.clear();
  monitor.pass = 0;
  monitor.rounds = {{{Request(seg)}, 0}};
  {
    FileSizeLimit limit(100);
    Run();
  }
  ASSERT_EQ(host.messages.size(), 1u);
  EXPECT_EQ(host.messages[0], "Error saving packet " + ExcerptFileName(dir.path(), counter + 1) +
                                  ".  Have you run out of disk space?");
}

TEST_F(SniffTest, AFullDiskSeenByTheWritersStopsTheSearchWithOneMessage) {
  session.ExcerptThreads = 2;
  const int32_t counter = SniffSession::PacketFileCounter;
  const std::string seg = "see http://ex.com/a.mp3 " + std::string(400, '-');
  // The direction turns with every round, so every round hands over a scan
  // with a hit; the writers' failures arrive while the loop goes on.
  std::vector<ScriptedMonitor::Round> rounds;
  for (int i = 0; i < 40; ++i) rounds.push_back({{i % 2 ? Reply(seg) : Request(seg)}, 0});
  monitor.rounds = rounds;
  // Half way, the writers are waited for: their failures are known from the next pass on.
  monitor.onPass = [&](int pass) {
    if (pass == 20) session.FlushExcerpts();
  };
  size_t hitsAtMessage = 0;
  host.onMessage = [&] { hitsAtMessage = host.hits.size(); };
  {
    FileSizeLimit limit(100);
    Run();
  }
  EXPECT_FALSE(state.Searching);
  // One box for the search, naming a file of its own.
  ASSERT_EQ(host.messages.size(), 1u);
  EXPECT_EQ(host.messages[0].rfind("Error saving packet " + dir.path() + "/PacketFile", 0), 0u)
      << host.messages[0];
  // Nothing was scanned after it, and the rounds after the stop were never read.
  EXPECT_EQ(host.hits.size(), hitsAtMessage);
  EXPECT_LE(monitor.pass, 20);
  // Every entry made stays, each with the number of its (failed) file.
  EXPECT_EQ(static_cast<int32_t>(Urls().size()), SniffSession::PacketFileCounter - counter);
}

TEST_F(SniffTest, AnExcerptFolderThatCannotBeWrittenStopsScanningTheQueue) {
  // Written in the loop, the failure is known at the first hand-over.
  session.ExcerptThreads = 0;
  host.workDir = dir.path() + "/gone";
  const int32_t counter = SniffSession::PacketFileCounter;
  std::vector<Bytes> queued;
  for (int i = 0; i < 60; ++i) {
    const std::string text = "see http://ex.com/" + std::to_string(i) + ".mp3 and more\r\n";
    queued.push_back(i % 2 ? Reply(text) : Request(text));
  }
  monitor.rounds = {{queued, 0}, {{Request("later http://ex.com/late.mp3 \r\n")}, 0}};
  Run();
  EXPECT_EQ(host.messages,
            (std::vector<std::string>{"Error saving packet " +
                                      ExcerptFileName(host.workDir, counter) + "."}));
  EXPECT_EQ(Urls(), (std::vector<std::string>{"http://ex.com/0.mp3"}));
  EXPECT_EQ(SniffSession::PacketFileCounter, counter + 1);
  // The queue was drained without being scanned; the adapter was not read again.
  EXPECT_EQ(session.PacketsProcessed(), 60);
  EXPECT_EQ(monitor.pass, 1);
  EXPECT_FALSE(state.Searching);
  EXPECT_FALSE(state.StopRequested);
}

// The window's side of the result list: its stops reach the search.
class StoppingResultsHost : public FakeResultsHost {
 public:
  SearchState* state = nullptr;
  int errorStops = 0;
  void WantStopSearching() override {
    FakeResultsHost::WantStopSearching();
    state->WantStopSearching();
  }
  void StopSearchingOnError() override {
    ++errorStops;
    state->StopSearchingOnError();
  }
};

TEST_F(SniffTest, TheResultCapStopsTheSearchOnceAndNothingMoreIsReported) {
  FakeRows rows;
  StoppingResultsHost window;
  ResultStore store(rows, window);
  window.store = &store;
  window.state = &state;
  host.results = &store;
  // One entry short of the cap before the search.
  for (int32_t i = 0; i < ResultStore::kCapEntry - 1; ++i)
    store.AddResultEntry("http://h/page" + std::to_string(i) + ".html", "/w/f", 0, 1, "http", true,
                         TDateTime(), "1.2.3.4", false);
  ASSERT_EQ(store.ResultCount(), ResultStore::kCapEntry - 1);

  // Every packet hands the one before it over, with a URL in it.
  std::vector<Bytes> queued;
  for (int i = 0; i < 30; ++i) {
    const std::string text = "see http://ex.com/" + std::to_string(i) + ".mp3 and more\r\n";
    queued.push_back(i % 2 ? Reply(text) : Request(text));
  }
  monitor.rounds = {{queued, 0}};
  Run();

  EXPECT_EQ(host.hits.size(), 2u);
  EXPECT_EQ(store.ResultCount(), ResultStore::kMaxEntries);
  EXPECT_EQ(store.Entry(ResultStore::kCapEntry)->Url, LoadMessage(Msg::STooManyURLsFound));
  EXPECT_EQ(window.messages, (std::vector<std::string>{LoadMessage(Msg::SErrorTooManyURLs)}));
  EXPECT_TRUE(host.messages.empty());
  EXPECT_EQ(window.errorStops, 1);
  // "Discard Filtered URLs" was left as it was, so it is not saved ticked.
  EXPECT_EQ(window.discardTicks, 0);
  EXPECT_FALSE(store.Options().DiscardFiltered);
  // The queue was drained without being scanned.
  EXPECT_EQ(session.PacketsProcessed(), 30);
  EXPECT_EQ(monitor.pass, 1);
  EXPECT_FALSE(state.Searching);
}

TEST_F(SniffTest, ExcerptsWrittenByTheWritersHoldTheirUrlsWhenTheSearchEnds) {
  session.ExcerptThreads = 3;
  const int32_t counter = SniffSession::PacketFileCounter;
  std::vector<ScriptedMonitor::Round> rounds;
  for (int i = 0; i < 200; ++i) {
    const std::string text = "go http://ex.com/" + std::to_string(i) + ".mp3 " +
                             std::string(static_cast<size_t>(i * 7), '.');
    rounds.push_back({{i % 2 ? Reply(text) : Request(text)}, 0});
  }
  monitor.rounds = rounds;
  Run();
  ASSERT_EQ(host.hits.size(), 200u);
  EXPECT_EQ(SniffSession::PacketFileCounter, counter + 200);
  for (const Hit& hit : host.hits) {
    std::ifstream in(hit.label, std::ios::binary);
    ASSERT_TRUE(in) << hit.label;
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    ASSERT_LE(hit.end, static_cast<int64_t>(bytes.size()));
    EXPECT_EQ(
        bytes.substr(static_cast<size_t>(hit.start), static_cast<size_t>(hit.end - hit.start)),
        hit.url);
  }
}

TEST(Excerpt, StartOffsetAndWindow) {
  EXPECT_EQ(ExcerptStartOffset(0), 0);
  EXPECT_EQ(ExcerptStartOffset(511), 0);
  EXPECT_EQ(ExcerptStartOffset(512), 0);
  EXPECT_EQ(ExcerptStartOffset(600), 88);

  TempFolder dir;
  std::string buffer(5000, '\0');
  for (size_t i = 0; i < buffer.size(); ++i) buffer[i] = static_cast<char>('A' + i % 50);
  const auto* data = reinterpret_cast<const uint8_t*>(buffer.data());
  struct Case {
    int64_t first, last;
    size_t from, to;  // inclusive
  };
  for (const Case& c : {Case{100, 150, 0, 2205}, Case{4000, 4050, 3488, 4999}, Case{0, 1, 0, 2056},
                        Case{2000, 2944, 1488, 4999}, Case{2000, 2943, 1488, 4998}}) {
    const std::string path = dir.path() + "/x.dat";
    ASSERT_TRUE(SavePacketExcerpt(data, c.first, c.last, 5000, path, nullptr));
    EXPECT_TRUE(ReadFile(path) == buffer.substr(c.from, c.to - c.from + 1))
        << c.first << "," << c.last;
  }
}

class RecordingNotifier : public Notifier {
 public:
  std::vector<std::string> texts;
  void ShowMessage(const std::string& text) override { texts.push_back(text); }
};

TEST(Excerpt, FilesArePrivateAndReplacedAndAnEmptyWindowIsAFailure) {
  TempFolder dir;
  const std::string path = dir.path() + "/PacketFile1.dat";
  {
    FILE* f = std::fopen(path.c_str(), "wb");
    std::fputs("an older and much longer leftover file", f);
    std::fclose(f);
    chmod(path.c_str(), 0644);
  }
  const uint8_t data[] = {'a', 'b', 'c'};
  ASSERT_TRUE(SavePacketExcerpt(data, 0, 3, 3, path, nullptr));
  EXPECT_EQ(ReadFile(path), "abc");
  struct stat st {};
  ASSERT_EQ(stat(path.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);

  RecordingNotifier n;
  const uint8_t text[] = {'x', 'y', 0, 'z'};
  EXPECT_FALSE(SavePacketExcerpt(text, 0, 0, 0, path, &n));
  EXPECT_EQ(n.texts, (std::vector<std::string>{"too small packetmem 0,0 ''"}));
  EXPECT_FALSE(SavePacketExcerpt(text, 9000, 9001, 4, path, &n));
  EXPECT_EQ(n.texts.back(), "too small packetmem 8488,4 'xy'");

  EXPECT_FALSE(SavePacketExcerpt(data, 0, 3, 3, dir.path() + "/missing/x.dat", nullptr));
  {
    FileSizeLimit limit(2);
    EXPECT_FALSE(SavePacketExcerpt(data, 0, 3, 3, path, nullptr));
  }
}

TEST(Excerpt, WorkingFolderIsPrivateAndLosesItsExcerpts) {
  TempFolder dir;
  const std::string work = dir.path() + "/a/b";
  std::string error;
  ASSERT_TRUE(MakePrivateFolder(work, error)) << error;
  struct stat st {};
  ASSERT_EQ(stat(work.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  for (const char* name : {"/PacketFile1.dat", "/PacketFile2.dat", "/keep.txt"}) {
    FILE* f = std::fopen((work + name).c_str(), "wb");
    std::fclose(f);
  }
  std::filesystem::create_directory(work + "/folder.dat");
  EXPECT_EQ(DeleteExcerptFiles(work), 2);
  EXPECT_TRUE(std::filesystem::exists(work + "/keep.txt"));
  EXPECT_TRUE(std::filesystem::exists(work + "/folder.dat"));
  EXPECT_FALSE(MakePrivateFolder(work + "/keep.txt", error));
}

}  // namespace

std::string FileText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

TEST(ExcerptWriter, WritesEveryQueuedFileWhateverTheQueueLimit) {
  // Limits below one file, a few files and all of them: a full queue waits,
  // it never drops or mixes up a file.
  for (const int64_t limit : {int64_t{1}, int64_t{5000}, ExcerptWriter::kMaxPendingBytes}) {
    TempFolder dir;
    std::vector<std::string> expected;
    {
      ExcerptWriter writer(3, limit);
      for (int i = 0; i < 300; ++i) {
        std::string bytes(static_cast<size_t>(1 + i * 13 % 2000), static_cast<char>('a' + i % 26));
        bytes += std::to_string(i);
        expected.push_back(bytes);
        // The caller's bytes are copied: the buffer is reused at once.
        writer.Write(ExcerptFileName(dir.path(), i), reinterpret_cast<const uint8_t*>(bytes.data()),
                     static_cast<int64_t>(bytes.size()));
        std::fill(bytes.begin(), bytes.end(), '#');
        if (i == 150) {
          writer.Drain();
          EXPECT_EQ(FileText(ExcerptFileName(dir.path(), 150)), expected[150]);
        }
      }
    }  // the destructor writes what is still queued
    for (int i = 0; i < 300; ++i) {
      const std::string path = ExcerptFileName(dir.path(), i);
      ASSERT_EQ(FileText(path), expected[static_cast<size_t>(i)])
          << "limit " << limit << " " << path;
      struct stat st {};
      ASSERT_EQ(::stat(path.c_str(), &st), 0);
      EXPECT_EQ(st.st_mode & 0777, 0600u);
    }
  }
}

TEST(ExcerptWriter, FailuresAreCollectedOnceAndTheRestIsWritten) {
  TempFolder dir;
  const uint8_t data[] = {'x', 'y'};
  ExcerptWriter writer(2);
  EXPECT_FALSE(writer.HasFailures());
  const std::string lost = dir.path() + "/missing/PacketFile1.dat";
  // A link in a file's place is not written through.
  const std::string target = dir.path() + "/target";
  const std::string linked = dir.path() + "/PacketFile2.dat";
  ASSERT_EQ(::symlink(target.c_str(), linked.c_str()), 0);
  writer.Write(lost, data, 2);
  writer.Write(linked, data, 2);
  writer.Write(dir.path() + "/PacketFile3.dat", data, 2);
  writer.Drain();
  EXPECT_TRUE(writer.HasFailures());
  std::vector<std::string> failed = writer.TakeFailures();
  std::sort(failed.begin(), failed.end());
  std::vector<std::string> expected = {lost, linked};
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(failed, expected);
  EXPECT_FALSE(writer.HasFailures());
  EXPECT_TRUE(writer.TakeFailures().empty());
  EXPECT_FALSE(std::filesystem::exists(target));
  EXPECT_EQ(FileText(dir.path() + "/PacketFile3.dat"), "xy");
}
