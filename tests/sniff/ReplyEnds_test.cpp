// Where a reply ends on a kept-alive connection: a URL at the very end of one
// reply is listed whole, never glued to the next reply or made up from text
// around bytes the capture missed, and a connection that closes lists its
// last URL at once.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "CaptureFileSearch.h"
#include "SniffFixture.h"

namespace {

using frames::Bytes;
using frames::kA;
using frames::kB;
using frames::TcpSegment;
using frames::Text;

constexpr uint8_t kData = 0x18;     // PSH ACK
constexpr uint8_t kFinData = 0x19;  // FIN PSH ACK
constexpr uint8_t kFin = 0x11;      // FIN ACK

// One connection from kA:40000 to kB:80, its frames numbered as they are sent.
struct Talk {
  uint32_t client = 100;
  uint32_t server = 70000;
  uint16_t port = 40000;
  std::vector<Bytes> frames;
  Talk() {
    frames.push_back(TcpSegment(kA, kB, {}, port, 80, client - 1, 0x02));
    frames.push_back(TcpSegment(kB, kA, {}, 80, port, server - 1, 0x12, client));
  }
  void Ask(const std::string& text) {
    frames.push_back(TcpSegment(kA, kB, Text(text), port, 80, client, kData, server));
    client += static_cast<uint32_t>(text.size());
  }
  void Answer(const std::string& text, uint8_t flags = kData) {
    frames.push_back(TcpSegment(kB, kA, Text(text), 80, port, server, flags, client));
    server += static_cast<uint32_t>(text.size());
  }
  // The capture misses these bytes of the server's.
  void Lose(const std::string& text) { server += static_cast<uint32_t>(text.size()); }
  void Close() { frames.push_back(TcpSegment(kB, kA, {}, 80, port, server, kFin, client)); }
};

std::string Chunk(const std::string& data) {
  char size[24];
  std::snprintf(size, sizeof size, "%zx", data.size());
  return std::string(size) + "\r\n" + data + "\r\n";
}

std::vector<std::string> Sorted(std::vector<std::string> urls) {
  std::sort(urls.begin(), urls.end());
  return urls;
}

const std::string kAsk1 = "GET /list.m3u HTTP/1.1\r\nHost: relay.example:8000\r\n\r\n";
const std::string kAsk2 = "GET /next.m3u HTTP/1.1\r\nHost: relay.example:8000\r\n\r\n";
// A playlist whose last line is its stream, without a line end.
const std::string kPlaylist = "#EXTM3U\r\nhttp://relay.example:8000/stream.mp3";
const std::string kNext =
    "HTTP/1.1 200 OK\r\nContent-Length: 45\r\n\r\n#EXTM3U\r\nhttp://relay.example:8000/b.ogg\r\n";

TEST(ReplyEnds, AUrlThatEndsAReplyIsNotGluedToTheNextReply) {
  const std::string sized =
      "HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(kPlaylist.size()) + "\r\n\r\n" +
      kPlaylist;
  const std::string chunked =
      "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n" + Chunk(kPlaylist) + "0\r\n\r\n";
  const std::vector<std::string> want =
      Sorted({"http://relay.example:8000/list.m3u", "http://relay.example:8000/stream.mp3",
              "http://relay.example:8000/next.m3u", "http://relay.example:8000/b.ogg"});
  for (const std::string& first : {sized, chunked}) {
    const struct {
      const char* name;
      std::vector<Bytes> frames;
    } cases[] = {
        {"both replies in one segment",
         [&] {
           Talk t;
           t.Ask(kAsk1 + kAsk2);
           t.Answer(first + kNext);
           return t.frames;
         }()},
        {"the next reply in a segment of its own",
         [&] {
           Talk t;
           t.Ask(kAsk1 + kAsk2);
           t.Answer(first);
           t.Answer(kNext);
           return t.frames;
         }()},
        {"the next request between",
         [&] {
           Talk t;
           t.Ask(kAsk1);
           t.Answer(first);
           t.Ask(kAsk2);
           t.Answer(kNext);
           return t.frames;
         }()},
    };
    for (const auto& c : cases) {
      EXPECT_EQ(Sorted(UrlsListed(c.frames)), want) << c.name << "\n" << first;
    }
  }
}

TEST(ReplyEnds, AfterBytesLostInChunksOnlyAProvedSizeLineTakesTheFramingUp) {
  const std::string head = "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n";
  const std::string one = "<p>see http://relay.example/one.mp3 and more words</p>\r\n";
  // Page text that a line of digits splits.
  const std::string text = "<p>Live since\r\n2024\r\nhttp://relay.example/live.mp3 all day</p>\r\n";
  const std::string found = "http://relay.example/one.mp3";
  const std::string live = "http://relay.example/live.mp3";
  const struct {
    const char* name;
    std::string rest;  // the chunks after the text
    std::vector<std::string> want;
  } cases[] = {
      {"the last chunk next", "0\r\n\r\n", {found, live}},
      // A chunk seen whole, with the next size line after it: a link that the
      // chunks after it cut is found whole.
      {"a link cut by the chunks after",
       Chunk("<a href=\"http://radio.exa") + Chunk("mple/x.mp3\">x</a>") + "0\r\n\r\n",
       {found, live, "http://radio.example/x.mp3"}},
  };
  for (const auto& c : cases) {
    // The capture misses the bytes that hold the end of the first chunk and
    // the text's size line.
    const std::string wire = head + Chunk(one) + Chunk(text) + c.rest;
    const size_t lostFrom = wire.find("more words");
    const size_t lostTo = wire.find("<p>Live");
    Talk t;
    t.Ask("GET /live.html HTTP/1.1\r\nHost: relay.example\r\n\r\n");
    t.Answer(wire.substr(0, lostFrom));
    t.Lose(wire.substr(lostFrom, lostTo - lostFrom));
    t.Answer(wire.substr(lostTo));
    std::vector<std::string> want = {"http://relay.example/live.html"};
    want.insert(want.end(), c.want.begin(), c.want.end());
    EXPECT_EQ(Sorted(UrlsListed(t.frames)), Sorted(want)) << c.name;
  }
}

// Chunks larger than a segment: after a loss, no size line is proved by its
// chunk within one segment, so the size lines stay among the bytes passed on.
TEST(ReplyEnds, AfterBytesLostInLargeChunksAUrlASizeLineMayCutIsNotListed) {
  const std::string head = "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n";
  // Page text of size bytes that begins with first and ends with last.
  const auto page = [](const std::string& first, size_t size, const std::string& last) {
    std::string text = first;
    while (text.size() + last.size() < size) text += "<p>some page text</p>\r\n";
    text.resize(size - last.size(), ' ');
    return text + last;
  };
  const std::string one = "http://relay.example/one.mp3";
  const std::string two = "http://relay.example/two.mp3";
  const std::string three = "http://relay.example/three.mp3";
  const std::string wire =
      head + Chunk(page("<p>" + one + "</p>\r\n", 3000, "")) +
      Chunk(page(page("<p>more</p>\r\n", 1600, "\r\n<p>" + two + "</p>\r\nHi!\r\n"), 3000,
                 "<a href=\"http://radio.exa")) +
      Chunk(page("mple/x.mp3\">x</a>\r\n<p>" + three + "</p>\r\n", 3000, "")) + "0\r\n\r\n";
  // The line end and size line between the link's halves.
  const size_t sizeLine = wire.find("radio.exa") + 9;
  const size_t letter = wire.find("Hi!");
  // Another connection's packet: the tail kept waits with its connection.
  const Bytes other = TcpSegment(kA, kB, Text("GET /other.mp3 HTTP/1.1\r\nHost: ex.com\r\n\r\n"),
                                 40001, 80, 5000, kData, 0);
  const struct {
    const char* name;
    std::vector<size_t> splits;  // segments end here too
    bool between = false;        // other comes right after the first of them
    bool acks = false;  // the client acknowledges each segment: what follows a gap is read at once
  } cases[] = {
      {"segments of 1448 bytes", {}},
      {"a segment begins at the line end", {sizeLine}},
      {"a segment begins at the size line", {sizeLine + 2}},
      {"a segment ends inside the size line", {sizeLine + 3}},
      {"a segment ends before its line feed", {sizeLine + 6}},
      {"a segment begins with the cut link's rest", {sizeLine + 7}},
      {"another connection between the link and the line end", {sizeLine}, true},
      {"another connection inside the size line", {sizeLine + 3}, true},
      // The kept tail holds the mark after the link's first half.
      {"another connection after the size line, each segment acknowledged",
       {sizeLine + 7},
       true,
       true},
      // It may be the first letter of a status line, until the next one.
      {"a segment of one letter before", {letter, letter + 1}},
  };
  for (const auto& c : cases) {
    std::vector<size_t> ends;
    for (size_t at = 1448; at < wire.size(); at += 1448) ends.push_back(at);
    ends.insert(ends.end(), c.splits.begin(), c.splits.end());
    ends.push_back(wire.size());
    std::sort(ends.begin(), ends.end());
    // The capture misses the segment that holds the end of the first chunk.
    const size_t lost = wire.find("\r\nbb8\r\n<p>more");
    Talk t;
    t.Ask("GET /live.html HTTP/1.1\r\nHost: relay.example\r\n\r\n");
    size_t from = 0;
    for (const size_t to : ends) {
      if (to == from) continue;
      const std::string segment = wire.substr(from, to - from);
      if (from <= lost && lost < to) {
        t.Lose(segment);
      } else {
        t.Answer(segment);
      }
      if (c.acks) t.frames.push_back(TcpSegment(kA, kB, {}, t.port, 80, t.client, 0x10, t.server));
      if (c.between && to == c.splits[0]) t.frames.push_back(other);
      from = to;
    }
    std::vector<std::string> want = {"http://relay.example/live.html", one, two, three};
    if (c.between) want.push_back("http://ex.com/other.mp3");
    EXPECT_EQ(Sorted(UrlsListed(t.frames)), Sorted(want)) << c.name;
  }
}

// Another connection's request, from kA port; each is a connection of its own.
Bytes Other(uint16_t port, const std::string& path) {
  return TcpSegment(kA, kB, Text("GET " + path + " HTTP/1.1\r\nHost: ex.com\r\n\r\n"), port, 80,
                    5000, kData, 0);
}

// The search ends (the capture's end, or a stop) while a connection's bytes
// wait for the segment that continues them: a URL at their end is listed only
// when a FIN or its body's known end closed it. The bytes gathered last are
// the search's last buffer: a URL at their very end is whole.
TEST(ReplyEnds, AtTheSearchsEndOnlyAClosedConnectionsLastUrlIsListed) {
  const std::string stream = "http://relay.example:8000/stream.mp3";
  const std::string closeDelimited = "HTTP/1.1 200 OK\r\n\r\n" + kPlaylist;
  const std::string sized =
      "HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(kPlaylist.size()) + "\r\n\r\n" +
      kPlaylist;
  // Its one chunk, without the line end after the data.
  std::string chunked = "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n" + Chunk(kPlaylist);
  chunked.resize(chunked.size() - 2);
  // A reply in three segments, the stream's URL at the end of the last.
  const std::string page = "HTTP/1.1 200 OK\r\n\r\n<p>Now playing</p>\r\n";
  const std::string lost = "<p>More words here</p>\r\n";
  const std::string list = "http://relay.example:8000/list.m3u";
  const std::string other = "http://ex.com/other.mp3";
  const std::string more = "http://ex.com/more.mp3";
  const struct {
    const char* name;
    std::vector<Bytes> frames;
    std::vector<std::string> want;
  } cases[] = {
      {"cut by the end, another connection's packet after it",
       [&] {
         Talk t;
         t.Ask(kAsk1);
         t.Answer(closeDelimited);
         t.frames.push_back(Other(40001, "/other.mp3"));
         return t.frames;
       }(),
       {list, other}},
      {"cut by the end, its own next request after it",
       [&] {
         Talk t;
         t.Ask(kAsk1);
         t.Answer(closeDelimited);
         t.Ask(kAsk2);
         return t.frames;
       }(),
       {list, "http://relay.example:8000/next.m3u"}},
      {"the bytes gathered last",
       [&] {
         Talk t;
         t.Ask(kAsk1);
         t.frames.push_back(Other(40001, "/other.mp3"));
         t.Answer(closeDelimited);
         return t.frames;
       }(),
       {list, other, stream}},
      {"closed by a FIN after another connection's packet",
       [&] {
         Talk t;
         t.Ask(kAsk1);
         t.Answer(closeDelimited);
         t.frames.push_back(Other(40001, "/other.mp3"));
         t.Close();
         return t.frames;
       }(),
       {list, other, stream}},
      {"closed by a FIN behind a gap that a segment sent again fills",
       [&] {
         Talk t;
         t.Ask(kAsk1);
         t.Answer(page);
         const uint32_t lostAt = t.server;
         t.Lose(lost);
         t.Answer(kPlaylist);
         t.Close();
         t.frames.push_back(TcpSegment(kB, kA, Text(lost), 80, t.port, lostAt, kData, t.client));
         t.frames.push_back(Other(40001, "/other.mp3"));
         return t.frames;
       }(),
       {list, other, stream}},
      {"closed by a FIN behind a gap that never fills",
       [&] {
         Talk t;
         t.Ask(kAsk1);
         t.Answer(page);
         t.Lose(lost);
         t.Answer(kPlaylist);
         t.Close();
         t.frames.push_back(Other(40001, "/other.mp3"));
         return t.frames;
       }(),
       {list, other, stream}},
      {"sent with a FIN behind a gap that never fills",
       [&] {
         Talk t;
         t.Ask(kAsk1);
         t.Answer(page);
         t.Lose(lost);
         t.Answer(kPlaylist, kFinData);
         t.frames.push_back(Other(40001, "/other.mp3"));
         return t.frames;
       }(),
       {list, other, stream}},
      {"behind a gap that never fills, without a FIN",
       [&] {
         Talk t;
         t.Ask(kAsk1);
         t.Answer(page);
         t.Lose(lost);
         t.Answer(kPlaylist);
         t.frames.push_back(Other(40001, "/other.mp3"));
         return t.frames;
       }(),
       {list, other}},
      {"its body's length reached",
       [&] {
         Talk t;
         t.Ask(kAsk1);
         t.Answer(sized);
         t.frames.push_back(Other(40001, "/other.mp3"));
         return t.frames;
       }(),
       {list, stream, other}},
      {"its last chunk after another connection's packet",
       [&] {
         Talk t;
         t.Ask(kAsk1);
         t.Answer(chunked);
         t.frames.push_back(Other(40001, "/other.mp3"));
         t.Answer("\r\n0\r\n\r\n");
         t.frames.push_back(Other(40002, "/more.mp3"));
         return t.frames;
       }(),
       {list, other, stream, more}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Sorted(UrlsListed(c.frames)), Sorted(c.want)) << c.name;
  }
  // What the search lists of a capture that stops in the middle of a URL is
  // what it lists of the capture without the stump.
  const size_t urlAt = kPlaylist.find("http");
  for (const size_t stump : {urlAt + 12, urlAt + 26, kPlaylist.size() - 1}) {
    const auto capture = [&](size_t keep) {
      Talk t;
      t.Ask(kAsk1);
      t.Answer(closeDelimited.substr(0, closeDelimited.size() - kPlaylist.size() + keep));
      t.frames.push_back(Other(40001, "/other.mp3"));
      return UrlsListed(t.frames);
    };
    EXPECT_EQ(capture(stump), capture(urlAt)) << kPlaylist.substr(0, stump);
  }
}

// Idle passes follow the FIN before the search ends: the pass that lists the
// URL shows whether it waited for the end.
TEST_F(SniffTest, AUrlAtTheEndOfAClosedConnectionIsListedWhenItCloses) {
  const std::string reply = "HTTP/1.1 200 OK\r\n\r\n" + kPlaylist;
  const std::string stream = "http://relay.example:8000/stream.mp3";
  const Bytes other = TcpSegment(kA, kB, Text("GET /other.mp3 HTTP/1.1\r\nHost: ex.com\r\n\r\n"),
                                 40001, 80, 5000, kData, 0);
  const struct {
    const char* name;
    std::vector<std::vector<Bytes>> rounds;  // the FIN comes in the last one
  } cases[] = {
      {"a FIN after the last bytes",
       [&] {
         Talk t;
         t.Answer(reply);
         std::vector<Bytes> first = t.frames;
         t.frames.clear();
         t.Close();
         return std::vector<std::vector<Bytes>>{first, t.frames};
       }()},
      {"the last bytes sent with the FIN",
       [&] {
         Talk t;
         std::vector<Bytes> first = t.frames;
         t.frames.clear();
         t.Answer(reply, kFinData);
         return std::vector<std::vector<Bytes>>{first, t.frames};
       }()},
      {"another connection's packet between",
       [&] {
         Talk t;
         t.Answer(reply);
         t.frames.push_back(other);
         std::vector<Bytes> first = t.frames;
         t.frames.clear();
         t.Close();
         return std::vector<std::vector<Bytes>>{first, t.frames};
       }()},
  };
  for (const auto& c : cases) {
    host.hits.clear();
    monitor.pass = 0;
    monitor.rounds.clear();
    for (const auto& frames : c.rounds) monitor.rounds.push_back({frames, 0});
    // Idle passes after the FIN: the search is still running.
    for (int i = 0; i < 3; ++i) monitor.rounds.push_back({{}, 0});
    Run();
    const auto hit = std::find_if(host.hits.begin(), host.hits.end(),
                                  [&](const Hit& h) { return h.url == stream; });
    ASSERT_NE(hit, host.hits.end()) << c.name;
    EXPECT_EQ(hit->pass, static_cast<int>(c.rounds.size())) << c.name;
  }
}

}  // namespace

// One segment of a reply lost at every place in turn, in station lists as
// servers send them: nothing is listed that the reply does not hold, and
// what lies away from the loss is listed.
namespace loss {

// A plain-text station list: URLs ending their lines, numbers and short words
// on lines of their own; or an indented page of links.
std::string StationList(bool page, std::vector<std::string>& urls) {
  std::string text;
  for (int i = 0; text.size() < 12000; ++i) {
    char url[64];
    std::snprintf(url, sizeof url, "http://relay%d.example:8000/u%06d.mp3", i % 3, 2400 + i * 7);
    urls.emplace_back(url);
    if (page) {
      text += "      <li><a href=\"" + urls.back() + "\">Station " + std::to_string(i) +
              "</a> 128</li>\r\n";
    } else {
      text += urls.back() + "\r\n" + std::to_string(64 << (i % 3)) + "\r\n" +
              (i % 2 == 0 ? "listeners" : "2abc") + "\r\n" + std::to_string(i % 4) + "\r\n";
    }
  }
  return text;
}

struct Wire {
  std::string bytes;
  std::vector<size_t> ends;  // where each segment ends
};

// The reply sent closed by the server, by its length, or in chunks of
// chunkBytes (0: one chunk per segment), in segments of 1448 bytes.
Wire Reply(const std::string& body, const std::string& framing, size_t chunkBytes) {
  constexpr size_t kSegment = 1448;
  Wire w;
  if (framing != "chunked") {
    w.bytes = (framing == "closed"
                   ? "HTTP/1.0 200 OK\r\n"
                   : "HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(body.size()) + "\r\n") +
              "Content-Type: text/plain\r\n\r\n" + body;
    for (size_t at = kSegment; at < w.bytes.size(); at += kSegment) w.ends.push_back(at);
  } else {
    w.bytes = "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n";
    if (chunkBytes == 0) w.ends.push_back(w.bytes.size());
    for (size_t at = 0; at < body.size();) {
      const size_t n = std::min(chunkBytes == 0 ? kSegment - 9 : chunkBytes, body.size() - at);
      w.bytes += Chunk(body.substr(at, n));
      at += n;
      if (chunkBytes == 0) w.ends.push_back(w.bytes.size());
    }
    w.bytes += "0\r\n\r\n";
    if (chunkBytes != 0) {
      for (size_t at = kSegment; at < w.bytes.size(); at += kSegment) w.ends.push_back(at);
    }
  }
  if (w.ends.empty() || w.ends.back() != w.bytes.size()) w.ends.push_back(w.bytes.size());
  return w;
}

}  // namespace loss

TEST(ReplyEnds, ASegmentLostAnywhereInventsNoUrlAndLosesNoneAwayFromIt) {
  const struct {
    const char* framing;
    size_t chunkBytes;
  } replies[] = {{"closed", 0}, {"sized", 0}, {"chunked", 0}, {"chunked", 4000}};
  const std::string ask = "GET /list.txt HTTP/1.1\r\nHost: relay.example\r\n\r\n";
  for (const bool page : {false, true}) {
    std::vector<std::string> urls;
    const std::string body = loss::StationList(page, urls);
    for (const auto& r : replies) {
      const loss::Wire wire = loss::Reply(body, r.framing, r.chunkBytes);
      for (size_t drop = 1; drop + 1 < wire.ends.size(); ++drop) {
        const size_t dropFrom = wire.ends[drop - 1];
        const size_t dropTo = wire.ends[drop];
        Talk t;
        t.Ask(ask);
        for (size_t s = 0; s < wire.ends.size(); ++s) {
          const size_t from = s == 0 ? 0 : wire.ends[s - 1];
          const std::string segment = wire.bytes.substr(from, wire.ends[s] - from);
          if (s == drop) {
            t.Lose(segment);
          } else {
            t.Answer(segment);
          }
        }
        t.Close();
        const std::vector<std::string> listed = UrlsListed(t.frames);
        for (const std::string& url : listed) {
          const bool real = url == "http://relay.example/list.txt" ||
                            std::find(urls.begin(), urls.end(), url) != urls.end();
          EXPECT_TRUE(real) << url << " in the " << r.framing << " reply " << r.chunkBytes
                            << (page ? " (page)" : " (list)") << ", segment " << drop << " lost";
        }
        // A reply never chunked is passed as it came: all away from the loss is listed.
        if (std::string(r.framing) == "chunked") continue;
        for (const std::string& url : urls) {
          const size_t at = wire.bytes.find(url);
          const bool near = at + url.size() + 64 > dropFrom && at < dropTo + 64;
          EXPECT_TRUE(near || std::find(listed.begin(), listed.end(), url) != listed.end())
              << url << " in the " << r.framing << (page ? " page" : " list") << ", segment "
              << drop << " lost";
        }
      }
    }
  }
}

// A chunk per segment, as some servers send: the segment that begins the
// chunk a link is cut at is lost, and the next begins with the size line and
// the link's last letters.
TEST(ReplyEnds, AfterALostChunkTheRestOfACutLinkIsNotListed) {
  const std::string head = "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n";
  const auto text = [](const std::string& first, size_t size, const std::string& last) {
    std::string t = first;
    while (t.size() + last.size() < size) t += "    <p>more page text</p>\r\n";
    t.resize(size - last.size(), ' ');
    return t + last;
  };
  const std::string far = "http://relay.example/far.mp3";
  const std::string near = "http://relay.example/near.mp3";
  const struct {
    const char* name;
    size_t chunk;  // bytes of data per chunk
  } cases[] = {{"one chunk per segment", 1439}, {"chunks longer than a segment", 2000}};
  for (const auto& c : cases) {
    const std::string a = text("<p>" + near + "</p>\r\n", c.chunk, "<a href=\"htt");
    const std::string b = text("p://relay1.example:8000/x.mp3\">x</a>\r\n", c.chunk, "");
    const std::string d =
        text("", c.chunk / 2, "<p>" + far + "</p>\r\n") + text("", c.chunk / 2, "");
    const std::string wire = head + Chunk(a) + Chunk(b) + Chunk(d) + Chunk(d) + "0\r\n\r\n";
    // The capture misses the segment that ends with the link's first letters;
    // the next begins with the line end and size line or the size line.
    const size_t cutAt = wire.find("\"htt") + 4;
    std::vector<size_t> ends;
    if (c.chunk == 1439) {
      for (size_t at = head.size(); at < wire.size(); at += 1446) ends.push_back(at);
    } else {
      for (size_t at = 1448; at < wire.size(); at += 1448) ends.push_back(at);
      ends.push_back(cutAt);
      std::sort(ends.begin(), ends.end());
    }
    ends.push_back(wire.size());
    Talk t;
    t.Ask("GET /live.html HTTP/1.1\r\nHost: relay.example\r\n\r\n");
    size_t from = 0;
    for (const size_t to : ends) {
      const std::string segment = wire.substr(from, to - from);
      if (from < cutAt && cutAt <= to + 2) {
        t.Lose(segment);
      } else {
        t.Answer(segment);
      }
      // Acknowledged, each segment is read as it comes, gap or not.
      t.frames.push_back(TcpSegment(kA, kB, {}, t.port, 80, t.client, 0x10, t.server));
      from = to;
    }
    const std::vector<std::string> listed = UrlsListed(t.frames);
    for (const std::string& url : listed) EXPECT_NE(url.substr(0, 4), "p://") << c.name;
    EXPECT_EQ(std::count(listed.begin(), listed.end(), far), 2) << c.name;
  }
}
