// Segments of one stream in any order, sent twice, overlapping, captured
// short or never: every byte that comes out is the stream's byte at its place,
// no place comes out twice, places only move forward, and bytes that follow
// each other without a gap between them are said to.

#include <algorithm>
#include <cstdint>
#include <string>

#include "FuzzCheck.h"
#include "results/SegmentOrder.h"

namespace {

using fuzzcheck::Check;
using fuzzcheck::Reader;

// Every byte of the stream differs from the others: a piece's first byte says
// where it stands.
constexpr size_t kStream = 250;

struct Checker {
  uint8_t stream[kStream];
  size_t pos = 0;  // the next place expected
  bool started = false;
  bool cut = false;  // the last piece was captured short: a gap follows

  // A piece came out; joined: no gap was reported before it.
  void Out(const uint8_t* bytes, size_t n, bool joined) {
    if (n == 0) return;
    const size_t at = bytes[0];
    Check(at < kStream && at + n <= kStream, "a piece lies outside the stream");
    for (size_t i = 0; i < n; ++i) Check(bytes[i] == stream[at + i], "a byte came out misplaced");
    if (started) {
      Check(at >= pos, "a place came out twice or out of order");
      if (joined && !cut) Check(at == pos, "a gap was not reported");
    }
    started = true;
    pos = at + n;
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Reader in(data, size);
  Checker check;
  for (size_t i = 0; i < kStream; ++i) check.stream[i] = static_cast<uint8_t>(i);
  uint32_t start = 0;
  for (int i = 0; i < 4; ++i) start = start << 8 | in.Byte();
  SegmentOrder order;
  const bool opened = in.Byte() & 1;
  if (opened) {
    order.Open(start);
    check.started = true;
  }
  std::string piece;
  auto drain = [&](bool giveUp) {
    bool gap = false;
    bool cut = false;
    while (order.TakeNext(piece, gap, cut, giveUp)) {
      check.Out(reinterpret_cast<const uint8_t*>(piece.data()), piece.size(), !gap);
      check.cut = cut;
    }
  };
  while (in.Left() >= 3) {
    const size_t off = in.Byte() % kStream;
    const size_t length = 1 + in.Byte() % 64;
    const uint8_t how = in.Byte();
    const size_t wire = std::min(length, kStream - off);
    const size_t captured = (how & 3) == 0 ? wire / 2 : wire;
    if ((how & 0x30) == 0x30) {
      drain(true);
      continue;
    }
    size_t skip = 0;
    const SegmentOrder::Verdict v =
        order.Arrive(start + static_cast<uint32_t>(off), check.stream + off, captured, wire, skip);
    Check(v != SegmentOrder::Verdict::Jump, "a near segment was taken for another stream");
    if (v == SegmentOrder::Verdict::Next) {
      Check(skip <= wire, "more bytes skipped than the segment has");
      const bool joined = check.started;
      if (skip < captured) {
        check.Out(check.stream + off + skip, captured - skip, joined);
        check.cut = captured < wire;
      } else if (skip < wire) {
        check.cut = true;
      }
      if (!check.started) {
        check.started = true;
        check.pos = off + wire;
      }
      drain(false);
    }
    Check(order.HeldBytes() <= kStream * 64, "held bytes grew past what came in");
  }
  drain(true);
  Check(!order.Holding() && order.HeldBytes() == 0, "something is still held after giving up");
  return 0;
}
