// The HTTP framing of gathered bytes: whatever the segment boundaries, the
// chunk framing is taken out so the finder reads the body a client reads,
// bytes that are not framing pass as they are, and where each reply of a
// stream of pipelined replies begins is known.

#include "sniff/ReplyFraming.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

namespace {

struct Framed {
  std::string out;
  std::vector<int64_t> starts;  // offsets in out
  std::vector<int64_t> ends;    // where a body ended or a reply begins, in out
  std::vector<int64_t> cuts;    // where a size line may have cut a URL, in out
  std::vector<ReplyFraming::Lost> lost;
};

// One direction's segments through its ReplyFraming; turn: the other
// direction sent something before the segment; lost: bytes before it that
// the capture missed.
struct Segment {
  std::string bytes;
  bool turn = false;
  uint64_t lost = 0;
};
Framed Frame(const std::vector<Segment>& segments) {
  ReplyFraming framing;
  Framed framed;
  for (const Segment& segment : segments) {
    if (segment.lost > 0) framed.lost.push_back(framing.Skip(segment.lost));
    std::vector<uint8_t> room(segment.bytes.size() + ReplyFraming::kExtraRoom);
    std::vector<int64_t> starts;
    std::vector<int64_t> ends;
    std::vector<int64_t> cuts;
    const size_t n =
        framing.Take(reinterpret_cast<const uint8_t*>(segment.bytes.data()), segment.bytes.size(),
                     room.data(), segment.turn, starts, &ends, &cuts);
    for (const int64_t at : cuts)
      framed.cuts.push_back(static_cast<int64_t>(framed.out.size()) + at);
    for (const int64_t at : starts)
      framed.starts.push_back(static_cast<int64_t>(framed.out.size()) + at);
    for (const int64_t at : ends) {
      const int64_t end = static_cast<int64_t>(framed.out.size()) + at;
      if (framed.ends.empty() || framed.ends.back() != end) framed.ends.push_back(end);
    }
    framed.out.append(reinterpret_cast<const char*>(room.data()), n);
  }
  return framed;
}

// The bytes cut into segments at cuts, none after a turn.
std::vector<Segment> Cut(const std::string& bytes, std::vector<size_t> cuts) {
  std::vector<Segment> segments;
  size_t from = 0;
  cuts.push_back(bytes.size());
  for (const size_t cut : cuts) {
    segments.push_back({bytes.substr(from, cut - from)});
    from = cut;
  }
  return segments;
}

std::string Through(const std::string& bytes, std::vector<size_t> cuts = {}) {
  return Frame(Cut(bytes, std::move(cuts))).out;
}

// One chunk: its size in hex, an extension when given, its data.
std::string Chunk(const std::string& data, const std::string& extension = {}) {
  char size[24];
  std::snprintf(size, sizeof size, "%zX", data.size());
  return size + extension + "\r\n" + data + "\r\n";
}

const std::string kHead =
    "HTTP/1.1 200 OK\r\nContent-Type: text/html\r\nTransfer-Encoding: chunked\r\n\r\n";
// A link cut in two by the chunk boundary, as servers that write in pieces send it.
const std::string kChunked = kHead + Chunk("<a href=\"http://radio.exa") +
                             Chunk("mple/live.mp3\">live</a>\n", ";name=value") + "0\r\n\r\n";
const std::string kDecoded = kHead + "<a href=\"http://radio.example/live.mp3\">live</a>\n";

TEST(ReplyFraming, TakesOutTheFramingWhereverTheSegmentsEnd) {
  const std::string& expected = kDecoded;
  ASSERT_EQ(Through(kChunked), expected);
  // Every place a segment can end: inside the header, a size line, an
  // extension, the data, the line end after it, the last chunk.
  for (size_t cut = 1; cut < kChunked.size(); ++cut) {
    EXPECT_EQ(Through(kChunked, {cut}), expected) << "cut at " << cut;
  }
  EXPECT_EQ(Through(kChunked, {kHead.size() + 1, kHead.size() + 2, kChunked.size() - 3}), expected);
}

TEST(ReplyFraming, FollowsRepliesOneAfterAnotherOnOneConnection) {
  const std::string plain = "HTTP/1.1 200 OK\r\nContent-Length: 12\r\n\r\n2\r\nnot framing";
  const std::string second =
      "HTTP/1.1 200 OK\r\nTRANSFER-ENCODING: gzip, Chunked\r\n\r\na\r\n0123456789\r\n"
      "0\r\nExpires: never\r\n\r\n";
  const std::string stream = kChunked + second + kChunked;
  const std::string expected = kDecoded +
                               "HTTP/1.1 200 OK\r\nTRANSFER-ENCODING: gzip, Chunked\r\n\r\n"
                               "0123456789" +
                               kDecoded;
  EXPECT_EQ(Through(stream), expected);
  EXPECT_EQ(Through(stream, {kChunked.size(), kChunked.size() + second.size()}), expected);
  const std::string interim = "HTTP/1.1 100 Continue\r\n\r\n";
  EXPECT_EQ(Through(interim + kChunked), interim + kDecoded);
  // A reply sent whole by its length is left alone, size-line look-alikes included.
  EXPECT_EQ(Through(plain), plain);
}

TEST(ReplyFraming, BytesThatAreNoFramingPassAsTheyAre) {
  struct Case {
    const char* what;
    std::string in;
    std::string out;
  };
  const std::string head = "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n";
  const std::vector<Case> cases = {
      {"a request", "GET /a.mp3 HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\n5\r\nhello\r\n",
       "GET /a.mp3 HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\n5\r\nhello\r\n"},
      {"a header not whole in the segment", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n",
       "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n"},
      {"a reply without a body, then the next reply",
       head + "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n3\r\nabc\r\n0\r\n\r\n",
       head + head + "abc"},
      {"digits that end in no line end", head + "12ab http://a.example/x.mp3\r\n",
       head + "12ab http://a.example/x.mp3\r\n"},
      {"a segment lost inside a chunk: from the missing line end on, as it came",
       head + "4\r\nabcdefgh http://a.example/y.mp3\r\n",
       head + "abcdefgh http://a.example/y.mp3\r\n"},
      {"a bare line feed after a size and after data", head + "3\nabc\n0\n\n", head + "abc"},
  };
  for (const Case& c : cases) EXPECT_EQ(Through(c.in), c.out) << c.what;
}

TEST(ReplyFraming, ASizeLineCutByTheSegmentEndIsNotLostWhenItIsNone) {
  const std::string head = "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n";
  // The digits wait for the next segment, which shows they were text.
  const std::string in = head + "3\r\nabc\r\n" + "beef" + "-cake http://a.example/z.mp3";
  const size_t cut = head.size() + 8 + 4;
  EXPECT_EQ(Through(in, {cut}), head + "abcbeef-cake http://a.example/z.mp3");
  ReplyFraming framing;
  std::vector<uint8_t> room(64);
  std::vector<int64_t> starts;
  EXPECT_EQ(
      framing.Take(reinterpret_cast<const uint8_t*>(in.data()), cut, room.data(), true, starts),
      head.size() + 3);
  EXPECT_TRUE(framing.Active());
}

// Pipelined replies, one after another in one stream, each body framed its
// own way; the link in each names the page it answers.
struct Stream {
  std::string bytes;
  std::string out;              // the bytes without chunk framing
  std::vector<int64_t> starts;  // in out, just past each final reply's status line
  std::vector<int64_t> ends;    // in out, where each status line begins and the stream ends
};
Stream Pipelined() {
  Stream s;
  const auto add = [&s](const std::string& status, const std::string& rest, bool final,
                        const std::string& decoded = {}) {
    s.bytes += status + rest;
    s.ends.push_back(static_cast<int64_t>(s.out.size()));
    s.out += status;
    if (final) s.starts.push_back(static_cast<int64_t>(s.out.size()));
    s.out += decoded.empty() ? rest : decoded;
  };
  const std::string a = "<a href='a.mp3'>HTTP/1.1 200 OK in the text</a>\n";
  add("HTTP/1.1 200 OK\r\n", "Content-Length: " + std::to_string(a.size()) + "\r\n\r\n" + a, true);
  const std::string chunkedHead = "Transfer-Encoding: chunked\r\n\r\n";
  add("HTTP/1.1 200 OK\r\n", chunkedHead + Chunk("<a href='b.m") + Chunk("p3'>\n") + "0\r\n\r\n",
      true, chunkedHead + "<a href='b.mp3'>\n");
  add("HTTP/1.1 100 Continue\r\n", "\r\n", false);
  add("HTTP/1.1 204 No Content\r\n", "Content-Length: 9\r\n\r\n", true);
  // Not modified: no body, whatever length it names.
  add("HTTP/1.1 304 Not Modified\r\n", "content-length:  120 \r\n\r\n", true);
  add("HTTP/1.0 200 OK\r\n", "Content-Length: 0\r\n\r\n", true);
  const std::string e = "<a href='e.mp3'>\n";
  add("HTTP/1.1 404 Not Found\r\n", "Content-Length: " + std::to_string(e.size()) + "\r\n\r\n" + e,
      true);
  s.ends.push_back(static_cast<int64_t>(s.out.size()));
  return s;
}

TEST(ReplyFraming, FindsWhereEachPipelinedReplyBeginsWhereverTheSegmentsEnd) {
  const Stream stream = Pipelined();
  const Framed whole = Frame({{stream.bytes, true}});
  EXPECT_EQ(whole.out, stream.out);
  EXPECT_EQ(whole.starts, stream.starts);
  for (size_t cut = 1; cut < stream.bytes.size(); ++cut) {
    const Framed framed = Frame(Cut(stream.bytes, {cut}));
    EXPECT_EQ(framed.out, stream.out) << "cut at " << cut;
    EXPECT_EQ(framed.starts, stream.starts) << "cut at " << cut;
  }
}

TEST(ReplyFraming, MarksWhereEachBodyEndsWhereverTheSegmentsEnd) {
  const Stream stream = Pipelined();
  EXPECT_EQ(Frame({{stream.bytes, true}}).ends, stream.ends);
  // The ends of the bodies sent by length or in chunks: the first two
  // replies' and the last one's.
  const std::vector<int64_t> bodies = {stream.ends[1], stream.ends[2], stream.ends.back()};
  for (size_t cut = 1; cut < stream.bytes.size(); ++cut) {
    const Framed framed = Frame(Cut(stream.bytes, {cut}));
    for (const int64_t at : bodies) {
      EXPECT_NE(std::find(framed.ends.begin(), framed.ends.end(), at), framed.ends.end())
          << "cut at " << cut << ", body end " << at;
    }
    // A status line cut after its first letters is not marked before it is known.
    for (const int64_t at : framed.ends) {
      EXPECT_NE(std::find(stream.ends.begin(), stream.ends.end(), at), stream.ends.end())
          << "cut at " << cut << ", mark " << at;
    }
  }
}

TEST(ReplyFraming, ARepliesStartIsTakenFromTheBodyOnlyAfterTheClientSpoke) {
  // A reply to HEAD names the length of a body it does not send; the next
  // reply comes after the client's next request.
  const std::string head = "HTTP/1.1 200 OK\r\nContent-Length: 5000\r\n\r\n";
  const std::string next = "HTTP/1.1 200 OK\r\nContent-Length: 3\r\n\r\nabc";
  const int64_t second =
      static_cast<int64_t>(head.size() + std::string("HTTP/1.1 200 OK\r\n").size());
  struct Case {
    const char* what;
    std::vector<Segment> segments;
    std::vector<int64_t> starts;
  };
  const std::vector<Case> cases = {
      {"after a turn", {{head, true}, {next, true}}, {17, second}},
      // The same bytes without a turn are the body the header announced.
      {"in the body", {{head, true}, {next, false}}, {17}},
      // A chunked body's digits held back at the turn are given back.
      {"inside a size line",
       {{"HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n3\r\nabc\r\n1f", true},
        {next, true}},
       {17, static_cast<int64_t>(
                std::string("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\nabc1f").size() +
                17)}},
  };
  for (const Case& c : cases) EXPECT_EQ(Frame(c.segments).starts, c.starts) << c.what;
  EXPECT_EQ(Frame(cases[2].segments).out,
            "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\nabc1f" + next);
}

TEST(ReplyFraming, OnlyAServersBytesAreReplies) {
  ReplyFraming framing;
  std::vector<uint8_t> room(256);
  std::vector<int64_t> starts;
  const auto take = [&](const std::string& bytes) {
    framing.Take(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), room.data(), true,
                 starts);
  };
  take("GET /a.html HTTP/1.1\r\nHost: h\r\n\r\nGET /b.html HTTP/1.1\r\n\r\n");
  EXPECT_FALSE(framing.Replies());
  take("HTTP/1.1 100 Continue\r\n\r\n");
  EXPECT_FALSE(framing.Replies());
  take("HTTP/1.1 200 OK\r\n\r\n");
  EXPECT_TRUE(framing.Replies());
}

// Where each given status line ends in out, looked for in turn.
std::vector<int64_t> EndsOf(const std::string& out, const std::vector<std::string>& lines) {
  std::vector<int64_t> ends;
  size_t from = 0;
  for (const std::string& line : lines) {
    from = out.find(line, from) + line.size();
    ends.push_back(static_cast<int64_t>(from));
  }
  return ends;
}

TEST(ReplyFraming, FollowsTheFramingPastLostBytesWhereTheirLengthTells) {
  using Lost = ReplyFraming::Lost;
  const std::string ok = "HTTP/1.1 200 OK\r\n";
  const std::string next = "HTTP/1.1 201 Created\r\n";
  const std::string sized = ok + "Content-Length: 20\r\n\r\n";
  const std::string chunked = ok + "Transfer-Encoding: chunked\r\n\r\n";
  struct Case {
    const char* what;
    std::vector<Segment> segments;
    std::vector<Lost> lost;
    std::vector<std::string> starts;  // the status lines recognised, in order
  };
  const std::vector<Case> cases = {
      {"inside a body of known length",
       {{sized + "<a href=", true}, {"=x.mp3>" + next + "\r\n", false, 5}},
       {Lost::Inside},
       {ok, next}},
      {"up to the end of the body",
       {{sized, true}, {next + "\r\n", false, 20}},
       {Lost::Inside},
       {ok, next}},
      {"inside a chunk",
       {{chunked + "10\r\n<a h", true}, {"f=x.mp3>\r\n0\r\n\r\n" + next, false, 4}},
       {Lost::Inside},
       {ok, next}},
      // The next reply began among the lost bytes; the one after is found at
      // a line start, not inside a line.
      {"past the end of the body",
       {{sized, true}, {"tail of a page see HTTP/1.1 200 OK in text\n" + next + "\r\n", false, 30}},
       {Lost::Began},
       {ok, next}},
      {"after a finished body",
       {{ok + "Content-Length: 3\r\n\r\nabc", true}, {"ml>\r\n" + next, false, 10}},
       {Lost::Began},
       {ok, next}},
      {"in a size line",
       {{chunked + "1", true}, {"\r\nabc\r\n" + next, false, 3}},
       {Lost::Unknown},
       {ok, next}},
      // A client's bytes are no replies, before or after.
      {"a client's",
       {{"GET /a.html HTTP/1.1\r\n\r\n", true}, {"x\r\n\r\n" + next, false, 5}},
       {Lost::Unknown},
       {}},
  };
  for (const Case& c : cases) {
    const Framed framed = Frame(c.segments);
    EXPECT_EQ(framed.lost, c.lost) << c.what;
    EXPECT_EQ(framed.starts, EndsOf(framed.out, c.starts)) << c.what;
  }
}

TEST(ReplyFraming, TakesTheChunksUpAgainAfterLostBytes) {
  // Three chunks; the capture misses the end of the first and the start of
  // the second, so where the next size line stands is not known.
  const std::string ok = "HTTP/1.1 200 OK\r\n";
  const std::string head = ok + "Transfer-Encoding: chunked\r\n\r\n";
  const std::string a = "<a href=\"http://radio.example/one.mp3\">one</a>\n";
  const std::string b = "<a href=\"http://radio.example/two.mp3\">two</a>\n";
  const std::string c = "<a href=\"http://radio.example/three.mp3\">three</a>\n";
  const std::string next = "HTTP/1.1 201 Created\r\n";
  const std::string end = "0\r\n\r\n" + next + "\r\n";
  const std::string wire = head + Chunk(a) + Chunk(b) + Chunk(c) + end;
  const size_t aAt = head.size() + Chunk(a).size() - a.size() - 2;  // a's first byte
  const size_t bAt = wire.find(b);
  const size_t cSize = bAt + b.size() + 2;  // c's size line
  const size_t lostFrom = aAt + 10;
  const size_t lostTo = bAt + 10;
  struct Case {
    const char* what;
    std::vector<Segment> segments;
    std::string out;
  };
  const std::vector<Case> cases = {
      {"the size line inside the next bytes",
       {{wire.substr(0, lostFrom), true}, {wire.substr(lostTo), false, lostTo - lostFrom}},
       head + a.substr(0, 10) + b.substr(10) + c + next + "\r\n"},
      {"the size line beginning the next segment",
       {{wire.substr(0, lostFrom), true},
        {wire.substr(lostTo, cSize - lostTo), false, lostTo - lostFrom},
        {wire.substr(cSize)}},
       head + a.substr(0, 10) + b.substr(10) + c + next + "\r\n"},
      {"the lost bytes ending with a chunk",
       {{wire.substr(0, lostFrom), true}, {wire.substr(bAt - 4), false, bAt - 4 - lostFrom}},
       head + a.substr(0, 10) + b + c + next + "\r\n"},
      {"a server's first bytes lost, header and all",
       {{wire.substr(cSize), false, cSize}},
       c + next + "\r\n"},
  };
  for (const Case& t : cases) {
    const Framed framed = Frame(t.segments);
    EXPECT_EQ(framed.out, t.out) << t.what;
    EXPECT_EQ(framed.starts.back(), static_cast<int64_t>(t.out.size() - 2)) << t.what;
  }
  // A line of hex digits in text after lost bytes looks like a size line; the
  // reply that follows says it was not, and is found.
  const Framed text = Frame(
      {{head + "3\r\nabc\r\n", true}, {"some text\r\nface\r\nmore\n" + next + "\r\n", false, 40}});
  EXPECT_EQ(text.starts, EndsOf(text.out, {ok, next}));
  // Numbered lines are no chunks: no line end follows where their size says.
  const std::string numbered =
      "list\r\n1\r\nhttp://a.example/b.mp3\r\n2\r\nhttp://a.example/c.mp3\r\nend";
  EXPECT_EQ(Frame({{head + "3\r\nabc\r\n", true}, {numbered, false, 40}}).out,
            head + "abc" + numbered);
}

// After lost bytes, lines of text that look like chunk sizes are left as
// they are: in a reply that was never chunked, and where what follows a line
// disproves it (its chunk does not end in a line end and the next size line).
TEST(ReplyFraming, AfterLostBytesShortLinesAreTextUnlessChunksProveThem) {
  const std::string list =
      "http://relay.example/live.mp3\r\n1\r\n2\r\n3\r\nabc\r\n4\r\nlisteners\r\nend";
  const std::string words = "http://relay.example/live.mp3\r\n1\r\n2\r\nlisteners\r\nend";
  const std::string chunked = "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n";
  struct Case {
    const char* what;
    std::string head;  // then a chunk or a body line, bytes lost, and the text
    std::string text;
  };
  const std::vector<Case> cases = {
      {"closed by the server", "HTTP/1.0 200 OK\r\nContent-Type: text/plain\r\n\r\n", list},
      {"no length", "HTTP/1.1 200 OK\r\nConnection: close\r\n\r\n", list},
      {"sized, lost inside", "HTTP/1.1 200 OK\r\nContent-Length: 4000\r\n\r\n", list},
      {"chunked, no size line after the chunk", chunked, words},
  };
  for (const Case& c : cases) {
    const std::string first = c.head == chunked ? "3\r\nabc\r\n" : "abc\r\n";
    const Framed framed = Frame({{c.head + first, true}, {c.text, false, 300}});
    const std::string kept = c.head == chunked ? "abc" : first;
    EXPECT_EQ(framed.out, c.head + kept + c.text) << c.what;
    EXPECT_TRUE(framed.cuts.empty()) << c.what;
  }
}

// Lines of numbers in a station list can make two chunks by chance: a
// status word ("idle", 4 bytes) after a line "4", then a URL of 0x26 bytes
// after a line "26". Taken up there, the framing glues the word to the URL:
// the place stays marked until a third chunk or the body's end proves it.
TEST(ReplyFraming, ChunksMadeByLinesOfNumbersLeaveTheirPlacesMarked) {
  const std::string url = "http://relay2.example:8000/u655560.mp3";
  const std::string head = "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n";
  const struct {
    const char* what;
    std::string after;  // what follows the URL's line
    bool marked;
  } cases[] = {
      {"no third chunk", "192\r\nlisteners\r\n3\r\nmore words of the list", true},
      {"a third chunk", "3\r\nabc\r\n0\r\n\r\n", false},
  };
  for (const auto& c : cases) {
    const std::string text = "x\r\n4\r\nidle\r\n26\r\n" + url + "\r\n" + c.after;
    const Framed framed = Frame({{head + "3\r\nabc\r\n", true}, {text, false, 300}});
    const size_t glued = framed.out.find("idle" + url);
    ASSERT_NE(glued, std::string::npos) << c.what;
    const auto at = static_cast<int64_t>(glued + 4);
    EXPECT_EQ(std::find(framed.cuts.begin(), framed.cuts.end(), at) != framed.cuts.end(), c.marked)
        << c.what;
  }
}

// After lost chunks, a line of hex digits ("2abc") after a URL's line may be a
// size line that cut the URL, unless what would be its chunk begins with a
// byte no URL holds: then the URL is whole either way and stays unmarked.
TEST(ReplyFraming, AHexLineBeforeMarkupCutsNoUrl) {
  const std::string head = "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n";
  const std::string url = "<pre>\r\nhttp://relay.example/live.mp3";
  const struct {
    const char* what;
    std::string after;  // what follows the line "2abc"
    bool marked;
  } cases[] = {
      {"markup", "</pre></li>\n", false},
      {"a quote", "\" title=\"live\"\n", false},
      {"a word", "listeners\r\n", true},
      {"the rest of a URL", "ve.mp3\r\n", true},
  };
  for (const auto& c : cases) {
    const std::string line = "\r\n2abc\r\n" + c.after + "more text of the page\r\n";
    // The line "2abc" inside the segment, and beginning the next one.
    const std::vector<std::vector<Segment>> placements = {
        {{head + "3\r\nabc\r\n", true}, {url + line, false, 300}},
        {{head + "3\r\nabc\r\n", true}, {url + "\r\n", false, 300}, {line.substr(2)}},
    };
    for (const std::vector<Segment>& segments : placements) {
      const Framed framed = Frame(segments);
      const size_t end = framed.out.find(".mp3");
      ASSERT_NE(end, std::string::npos) << c.what;
      const auto at = static_cast<int64_t>(end + 4);
      EXPECT_EQ(std::find(framed.cuts.begin(), framed.cuts.end(), at) != framed.cuts.end(),
                c.marked)
          << c.what << ", " << segments.size() << " segments";
    }
  }
}

// Where the header was lost with the bytes, nothing says the reply has
// chunks: lines of numbers that make three by chance leave the place they
// glued marked; where it said chunked, three prove the framing.
TEST(ReplyFraming, WithTheHeaderLostThreeChunksProveNothing) {
  const std::string url = "http://relay2.example:8000/u655560.mp3";
  const std::string text =
      "x\r\n4\r\nidle\r\n26\r\n" + url + "\r\n3\r\nabc\r\n1\r\nz\r\nmore words of the list";
  const std::string head = "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n";
  const struct {
    const char* what;
    std::vector<Segment> segments;
    bool marked;
  } cases[] = {
      {"the header lost", {{text, false, 300}}, true},
      {"the header said chunked", {{head + "3\r\nabc\r\n", true}, {text, false, 300}}, false},
  };
  for (const auto& c : cases) {
    const Framed framed = Frame(c.segments);
    const size_t glued = framed.out.find("idle" + url);
    ASSERT_NE(glued, std::string::npos) << c.what;
    const auto at = static_cast<int64_t>(glued + 4);
    EXPECT_EQ(std::find(framed.cuts.begin(), framed.cuts.end(), at) != framed.cuts.end(), c.marked)
        << c.what;
  }
}

// Framing taken up after lost chunks that fails, or whose chunk goes on past
// the bytes unproved: a line inside what it read as chunks may be a real size
// line whose chunk goes on past the bytes, and the URL it cuts is marked.
TEST(ReplyFraming, SizeLinesInChunksNotProvedAreMarked) {
  const std::string head = "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n";
  const std::string cut = "http://relay.example/li\r\nfff\r\nve.mp3 and text";
  char size[8];
  std::snprintf(size, sizeof size, "%zx", cut.size());
  const struct {
    const char* what;
    std::string text;  // after the lost bytes
  } cases[] = {
      {"the framing fails",
       std::string("x\r\n") + size + "\r\n" + cut + "\r\n5\r\nabcdefgh\r\nmore\r\n"},
      {"a chunk going on past the bytes", "x\r\n3\r\nabc\r\n400\r\n" + cut},
  };
  for (const auto& c : cases) {
    const Framed framed = Frame({{head + "3\r\nabc\r\n", true}, {c.text, false, 300}});
    const size_t li = framed.out.find("relay.example/li");
    ASSERT_NE(li, std::string::npos) << c.what;
    const auto at = static_cast<int64_t>(li + 16);
    EXPECT_NE(std::find(framed.cuts.begin(), framed.cuts.end(), at), framed.cuts.end()) << c.what;
  }
}

// A line "0" in text after lost chunks is no last chunk unless the empty line
// follows it: the text after it is not taken for a trailer and dropped.
TEST(ReplyFraming, ALineZeroInTextEndsNoBody) {
  const std::string head = "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n";
  // The line "a" reads as a size line whose chunk ends, past the segment,
  // right before the line "0".
  const std::string rest = "0\r\n256\r\nhttp://relay.example/a.mp3\r\nend\r\n";
  const Framed framed =
      Frame({{head + "3\r\nabc\r\n", true}, {"x\r\na\r\n12345", false, 300}, {"67890\r\n" + rest}});
  EXPECT_NE(framed.out.find("http://relay.example/a.mp3"), std::string::npos) << framed.out;
}

}  // namespace
