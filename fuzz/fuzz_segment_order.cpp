// Segments of one stream in any order, sent twice, overlapping, captured
// short or never: every byte that comes out is the stream's byte at its place
// and one that was handed in at that place, no place comes out twice, places
// only move forward, and bytes that follow each other without a gap between
// them are said to. Every answer is also that of a plain list of the held
// pieces searched from end to end.

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "FuzzCheck.h"
#include "sniff/SegmentOrder.h"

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

// The plain model: held pieces in a list, the nearest one found by looking
// at all of them.
class PlainOrder {
 public:
  using Verdict = SegmentOrder::Verdict;
  Verdict Arrive(uint32_t seq, const uint8_t* data, size_t captured, size_t length, size_t& skip) {
    skip = 0;
    captured = std::min(captured, length);
    if (!known_) {
      known_ = true;
      next_ = seq + static_cast<uint32_t>(length);
      return Verdict::Next;
    }
    const int64_t ahead = Ahead(seq);
    if (ahead > 0) {
      if (ahead > SegmentOrder::kWindow) return Verdict::Jump;
      for (Piece& p : held_) {
        if (p.seq != seq) continue;
        if (p.length < length || p.bytes.size() < captured) {
          p.length = static_cast<uint32_t>(length);
          p.bytes.assign(reinterpret_cast<const char*>(data), captured);
        }
        return Verdict::Held;
      }
      held_.push_back({seq, static_cast<uint32_t>(length),
                       std::string(reinterpret_cast<const char*>(data), captured)});
      return Verdict::Held;
    }
    const auto behind = static_cast<uint64_t>(-ahead);
    if (behind >= length) return behind > SegmentOrder::kWindow ? Verdict::Jump : Verdict::Seen;
    skip = static_cast<size_t>(behind);
    next_ = seq + static_cast<uint32_t>(length);
    return Verdict::Next;
  }
  bool TakeNext(std::string& bytes, bool& gap, bool& cut, uint32_t& missedBefore,
                uint32_t& missedAfter, bool giveUp) {
    while (!held_.empty()) {
      size_t best = 0;
      for (size_t i = 1; i < held_.size(); ++i)
        if (Ahead(held_[i].seq) < Ahead(held_[best].seq)) best = i;
      const int64_t ahead = Ahead(held_[best].seq);
      if (ahead > 0 && !giveUp) return false;
      const Piece p = held_[best];
      held_.erase(held_.begin() + static_cast<std::ptrdiff_t>(best));
      gap = ahead > 0;
      missedBefore = gap ? static_cast<uint32_t>(ahead) : 0;
      if (gap) next_ = p.seq;
      const size_t skip = ahead < 0 ? static_cast<size_t>(-ahead) : 0;
      if (skip >= p.length) continue;
      next_ = p.seq + p.length;
      cut = p.bytes.size() < p.length;
      missedAfter = cut ? p.length - static_cast<uint32_t>(p.bytes.size()) : 0;
      bytes.assign(p.bytes, std::min(skip, p.bytes.size()));
      return true;
    }
    return false;
  }
  void Open(uint32_t first) {
    known_ = true;
    next_ = first;
    held_.clear();
  }
  size_t Pieces() const { return held_.size(); }
  size_t Bytes() const {
    size_t n = 0;
    for (const Piece& p : held_) n += p.bytes.size();
    return n;
  }

 private:
  struct Piece {
    uint32_t seq;
    uint32_t length;
    std::string bytes;
  };
  int64_t Ahead(uint32_t seq) const { return static_cast<int32_t>(seq - next_); }
  bool known_ = false;
  uint32_t next_ = 0;
  std::vector<Piece> held_;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Reader in(data, size);
  Checker check;
  for (size_t i = 0; i < kStream; ++i) check.stream[i] = static_cast<uint8_t>(i);
  uint32_t start = 0;
  for (int i = 0; i < 4; ++i) start = start << 8 | in.Byte();
  SegmentOrder order;
  PlainOrder plain;
  // The places whose byte was handed in (captured, not only counted).
  bool given[kStream] = {};
  const bool opened = in.Byte() & 1;
  if (opened) {
    order.Open(start);
    plain.Open(start);
    check.started = true;
  }
  std::string piece;
  std::string plainPiece;
  // As the sniff loop does: a full order gives its first gap up. most: the
  // pieces one call may take (a pass's budget).
  auto drain = [&](bool giveUp, size_t most) {
    bool gap = false;
    bool cut = false;
    for (size_t n = 0; n < most; ++n) {
      const bool full = order.Full();
      const bool took = order.TakeNext(piece, gap, cut, giveUp || full);
      bool plainGap = false;
      bool plainCut = false;
      uint32_t before = 0;
      uint32_t after = 0;
      const bool plainTook =
          plain.TakeNext(plainPiece, plainGap, plainCut, before, after, giveUp || full);
      Check(took == plainTook, "a piece was taken where the plain list has none, or not taken");
      if (!took) break;
      Check(piece == plainPiece && gap == plainGap && cut == plainCut,
            "a piece differs from the plain list's");
      Check(order.MissedBefore() == before && (!cut || order.MissedAfter() == after),
            "missed bytes differ from the plain list's");
      const auto* bytes = reinterpret_cast<const uint8_t*>(piece.data());
      for (size_t i = 0; i < piece.size(); ++i)
        Check(bytes[i] < kStream && given[bytes[i]], "a byte came out that was never handed in");
      check.Out(bytes, piece.size(), !gap);
      check.cut = cut;
    }
    Check(order.HeldPieces() == plain.Pieces() && order.HeldBytes() == plain.Bytes(),
          "what is held differs from the plain list");
  };
  while (in.Left() >= 3) {
    const size_t off = in.Byte() % kStream;
    const size_t length = 1 + in.Byte() % 64;
    const uint8_t how = in.Byte();
    const size_t wire = std::min(length, kStream - off);
    const size_t captured = (how & 3) == 0 ? wire / 2 : wire;
    if ((how & 0x30) == 0x30) {
      drain(true, (how & 0x40) != 0 ? 1 + (how >> 7) : kStream);
      continue;
    }
    size_t skip = 0;
    for (size_t i = 0; i < captured; ++i) given[off + i] = true;
    const SegmentOrder::Verdict v =
        order.Arrive(start + static_cast<uint32_t>(off), check.stream + off, captured, wire, skip);
    size_t plainSkip = 0;
    const SegmentOrder::Verdict pv = plain.Arrive(start + static_cast<uint32_t>(off),
                                                  check.stream + off, captured, wire, plainSkip);
    Check(v == pv && skip == plainSkip, "a verdict differs from the plain list's");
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
      drain(false, kStream);
    }
    Check(order.HeldBytes() <= kStream * 64, "held bytes grew past what came in");
  }
  drain(true, kStream);
  Check(!order.Holding() && order.HeldBytes() == 0, "something is still held after giving up");
  return 0;
}
