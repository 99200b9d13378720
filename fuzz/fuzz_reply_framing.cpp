// Any bytes in any segments, with or without the other side speaking between
// them and bytes lost between them: the output of a call never outgrows its
// input by more than the held-back size line, nothing is made up (what comes
// out is the bytes that went in, some left out, in their order), and reply
// starts and body ends lie in order inside the output. A place where a size
// line may cut a URL lies inside the output, and there is none before bytes
// are lost. Then two pipelined replies built from
// the input, one sent by its length and one in chunks, cut into segments where
// the input says, come out as their headers and bodies, each start just past
// its status line; and so they do when bytes of the first body are lost.

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "FuzzCheck.h"
#include "sniff/ReplyFraming.h"

namespace {

using fuzzcheck::Check;
using fuzzcheck::Reader;

struct Framed {
  std::string out;
  std::vector<int64_t> starts;
  std::vector<int64_t> ends;
  std::vector<int64_t> cuts;
  int64_t lostAt = -1;  // where the first bytes were lost, in out
};

// out is in with some bytes left out: every byte of out stands in in, in order.
bool Within(const std::string& out, const std::string& in) {
  size_t k = 0;
  for (const char c : out) {
    while (k < in.size() && in[k] != c) ++k;
    if (k == in.size()) return false;
    ++k;
  }
  return true;
}

// bytes through one ReplyFraming, cut after each length in cuts (the rest
// last); turns[i]: the other side spoke before segment i; lost[i]: that many
// bytes before segment i never came.
Framed Through(const std::string& bytes, const std::vector<size_t>& cuts,
               const std::vector<bool>& turns, const std::vector<size_t>& lost = {}) {
  ReplyFraming framing;
  Framed framed;
  std::string taken;  // the bytes given to the framing, without the lost ones
  size_t from = 0;
  for (size_t i = 0; i <= cuts.size() && from <= bytes.size(); ++i) {
    if (i < lost.size() && lost[i] > 0) {
      const size_t k = std::min(lost[i], bytes.size() - from);
      framing.Skip(k);
      if (k > 0 && framed.lostAt < 0) framed.lostAt = static_cast<int64_t>(framed.out.size());
      from += k;
    }
    const size_t n = i < cuts.size() ? std::min(cuts[i], bytes.size() - from) : bytes.size() - from;
    std::vector<uint8_t> room(n + ReplyFraming::kExtraRoom);
    std::vector<int64_t> starts;
    std::vector<int64_t> ends;
    std::vector<int64_t> marked;
    const size_t w =
        framing.Take(reinterpret_cast<const uint8_t*>(bytes.data()) + from, n, room.data(),
                     i < turns.size() && turns[i], starts, &ends, &marked);
    Check(w <= n + ReplyFraming::kExtraRoom, "a call wrote more than its room");
    taken.append(bytes, from, n);
    for (const int64_t at : ends) {
      Check(at >= 0 && static_cast<size_t>(at) <= w, "a body end outside the call's output");
      const int64_t end = static_cast<int64_t>(framed.out.size()) + at;
      Check(framed.ends.empty() || framed.ends.back() <= end, "body ends out of order");
      framed.ends.push_back(end);
    }
    for (const int64_t at : marked) {
      Check(at >= 0 && static_cast<size_t>(at) <= w, "a possible cut outside the call's output");
      Check(taken.size() - n < from, "a possible cut with no bytes lost");
      const int64_t cut = static_cast<int64_t>(framed.out.size()) + at;
      Check(framed.cuts.empty() || framed.cuts.back() <= cut, "possible cuts out of order");
      framed.cuts.push_back(cut);
    }
    for (const int64_t at : starts) {
      Check(at >= 0 && static_cast<size_t>(at) <= w, "a reply start outside the call's output");
      const int64_t start = static_cast<int64_t>(framed.out.size()) + at;
      Check(framed.starts.empty() || framed.starts.back() <= start, "reply starts out of order");
      framed.starts.push_back(start);
    }
    framed.out.append(reinterpret_cast<const char*>(room.data()), w);
    from += n;
  }
  Check(framed.out.size() <= bytes.size(), "more bytes came out than went in");
  Check(Within(framed.out, taken), "bytes came out that did not go in, or out of order");
  return framed;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Reader in(data, size);
  std::vector<size_t> cuts;
  std::vector<bool> turns;
  std::vector<size_t> lost;
  while (cuts.size() < 8 && in.Left() > 0) {
    const uint8_t b = in.Byte();
    cuts.push_back(b % 64);
    turns.push_back((b & 64) != 0);
    lost.push_back((b & 128) != 0 ? b % 16 : 0);
  }
  Through(std::string(reinterpret_cast<const char*>(data), size), cuts, turns, lost);

  // The same input read as two replies: a body sent by its length, then chunk
  // sizes, extensions, data, a trailer.
  const std::string status = "HTTP/1.1 200 OK\r\n";
  std::string first;
  for (size_t n = in.Byte() % 40; n > 0 && in.Left() > 0; --n)
    first.push_back(static_cast<char>(in.Byte()));
  const std::string head = status + "Transfer-Encoding: chunked\r\n\r\n";
  std::string wire =
      status + "Content-Length: " + std::to_string(first.size()) + "\r\n\r\n" + first + head;
  std::string body = wire;
  const std::vector<int64_t> starts = {
      static_cast<int64_t>(status.size()),
      static_cast<int64_t>(wire.size() - head.size() + status.size())};
  // The chunked reply again, its data such that no line of it looks like a
  // size line. Data that does can prove a wrong size line by chance after a
  // loss; that case is not modelled here.
  std::string chunked = head;
  while (in.Left() > 0) {
    const size_t n = in.Byte() % 40;
    if (n == 0) break;
    std::string chunk;
    for (size_t i = 0; i < n; ++i) chunk.push_back(static_cast<char>(in.Byte()));
    char hex[24];
    std::snprintf(hex, sizeof hex, in.Byte() & 1 ? "%zX" : "%zx", n);
    std::string sizeLine = hex;
    if (in.Byte() & 1) sizeLine += ";ext=\"a b\"";
    wire += sizeLine + "\r\n" + chunk + "\r\n";
    body += chunk;
    // Data that cannot pass for framing: no carriage return, no hex digit.
    for (char& c : chunk) {
      if (c == '\r') c = '\n';
      if (std::isxdigit(static_cast<unsigned char>(c))) c = 'g';
    }
    chunked += sizeLine + "\r\n" + chunk + "\r\n";
  }
  std::string last = "0\r\n";
  if (in.Byte() & 1) last += "Expires: never\r\n";
  last += "\r\n";
  wire += last;
  chunked += last;
  // The server speaks alone: no segment follows a turn but the first.
  const Framed framed = Through(wire, cuts, {true});
  Check(framed.out == body, "pipelined replies did not come out as their headers and bodies");
  Check(framed.starts == starts, "a reply start was missed or misplaced");
  // Where each body ends: nothing of a URL is glued across.
  const auto ends = [&](int64_t at) {
    return std::find(framed.ends.begin(), framed.ends.end(), at) != framed.ends.end();
  };
  Check(ends(static_cast<int64_t>(body.size())), "the chunked body's end was missed");
  Check(first.empty() || ends(starts[1] - static_cast<int64_t>(status.size())),
        "the end of the body sent by its length was missed");

  // Bytes lost inside the first body: the second reply is still found.
  if (first.size() >= 2) {
    const size_t bodyAt = static_cast<size_t>(starts[1]) - status.size() - first.size();
    const size_t keep = in.Byte() % first.size();
    const size_t gone = std::max<size_t>(1, first.size() - keep - (in.Byte() % 2));
    const Framed skipped = Through(wire, {bodyAt + keep}, {true}, {0, gone});
    Check(skipped.out == body.substr(0, bodyAt + keep) + body.substr(bodyAt + keep + gone),
          "bytes lost inside a body changed the rest");
    Check(skipped.starts == std::vector<int64_t>{starts[0], starts[1] - static_cast<int64_t>(gone)},
          "bytes lost inside a body lost the next reply");
  }
  // Bytes lost across chunk boundaries: a size line left among the bytes after
  // the loss is marked as a place that may cut a URL, however the segments cut
  // it. With no carriage return nor hex digit in the data, every line end
  // followed by a number there is framing; the last chunk's ("0") cuts none.
  {
    const size_t lossAt = head.size() + in.Byte() % (chunked.size() - head.size());
    std::vector<size_t> after = {lossAt};
    after.insert(after.end(), cuts.begin(), cuts.end());
    const Framed lossy = Through(chunked, after, {true}, {0, 1 + in.Byte() % 64u});
    const std::string& out = lossy.out;
    // Up to where a reply may be taken to begin in the data, or a body to
    // end: the framing is followed again there.
    size_t to = out.size();
    for (const int64_t end : lossy.ends)
      if (end >= lossy.lostAt) to = std::min(to, static_cast<size_t>(end));
    // A segment that begins with a status line's first word begins one.
    to = std::min(to, out.find("HTTP/1.", static_cast<size_t>(std::max<int64_t>(lossy.lostAt, 0))));
    for (size_t at = lossy.lostAt < 0 ? to : static_cast<size_t>(lossy.lostAt); at + 2 < to; ++at) {
      if (out[at] != '\r' || out[at + 1] != '\n') continue;
      size_t k = at + 2;
      while (k < to && k - at - 2 < 6 && std::isxdigit(static_cast<unsigned char>(out[k]))) ++k;
      const bool lastChunk = k == at + 3 && out[at + 2] == '0';
      const bool sizeLine = k > at + 2 && k + 1 < to && !lastChunk &&
                            (out[k] == ';' || (out[k] == '\r' && out[k + 1] == '\n'));
      // One whose chunk begins with a byte no URL holds cuts none.
      const size_t lineEnd = sizeLine ? out.find("\r\n", k) : std::string::npos;
      const auto dataByte = lineEnd != std::string::npos && lineEnd + 2 < out.size()
                                ? static_cast<unsigned char>(out[lineEnd + 2])
                                : 'a';
      const bool stops = dataByte < 9 || dataByte > 126 || dataByte == '"' || dataByte == '<' ||
                         dataByte == '>' || dataByte == '\r' || dataByte == '\n';
      Check(!sizeLine || stops ||
                std::find(lossy.cuts.begin(), lossy.cuts.end(), at) != lossy.cuts.end(),
            "a size line left after lost bytes is not marked");
    }
  }
  return 0;
}
