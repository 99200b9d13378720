// The chunk framing of HTTP replies taken out of gathered bytes: whatever the
// segment boundaries, the finder reads the body a client reads, and bytes that
// are not chunk framing pass as they are.

#include "results/ChunkedBody.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

// The bytes through one direction's ChunkedBody, in segments cut at cuts.
std::string Through(const std::string& bytes, std::vector<size_t> cuts = {}) {
  ChunkedBody body;
  std::string out;
  size_t from = 0;
  cuts.push_back(bytes.size());
  for (const size_t cut : cuts) {
    std::vector<uint8_t> room(cut - from + ChunkedBody::kExtraRoom);
    const size_t n =
        body.Take(reinterpret_cast<const uint8_t*>(bytes.data()) + from, cut - from, room.data());
    out.append(reinterpret_cast<const char*>(room.data()), n);
    from = cut;
  }
  return out;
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

TEST(ChunkedBody, TakesOutTheFramingWhereverTheSegmentsEnd) {
  const std::string& expected = kDecoded;
  ASSERT_EQ(Through(kChunked), expected);
  // Every place a segment can end: inside the header, a size line, an
  // extension, the data, the line end after it, the last chunk.
  for (size_t cut = 1; cut < kChunked.size(); ++cut) {
    EXPECT_EQ(Through(kChunked, {cut}), expected) << "cut at " << cut;
  }
  EXPECT_EQ(Through(kChunked, {kHead.size() + 1, kHead.size() + 2, kChunked.size() - 3}), expected);
}

TEST(ChunkedBody, FollowsRepliesOneAfterAnotherOnOneConnection) {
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

TEST(ChunkedBody, BytesThatAreNoFramingPassAsTheyAre) {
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

TEST(ChunkedBody, ASizeLineCutByTheSegmentEndIsNotLostWhenItIsNone) {
  const std::string head = "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n";
  // The digits wait for the next segment, which shows they were text.
  const std::string in = head + "3\r\nabc\r\n" + "beef" + "-cake http://a.example/z.mp3";
  const size_t cut = head.size() + 8 + 4;
  EXPECT_EQ(Through(in, {cut}), head + "abcbeef-cake http://a.example/z.mp3");
  ChunkedBody body;
  std::vector<uint8_t> room(64);
  EXPECT_EQ(body.Take(reinterpret_cast<const uint8_t*>(in.data()), cut, room.data()),
            head.size() + 3);
  EXPECT_TRUE(body.Active());
}

}  // namespace
