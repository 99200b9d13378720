/*
 * Puts the bytes of one TCP direction back in sequence order. Arrive sorts each segment: the first
 * one sets the expected byte next_, those ahead within kWindow wait in held_, and those behind are
 * dropped or trimmed through skip. TakeNext hands over waiting pieces once next_ reaches them, or
 * across a gap when giveUp is set, and reports the bytes missed before and after each piece.
 * Rebase moves anchor_ so that held_'s keys stay in range as next_ advances. NoteEnd and TakeEnd
 * record an end ahead and report it once, when it is reached.
 */
#include "sniff/SegmentOrder.h"

#include <algorithm>

namespace {

// Distance from the expected byte, across the wrap of the 32-bit numbers.
int64_t Ahead(uint32_t seq, uint32_t next) { return static_cast<int32_t>(seq - next); }

}  // namespace

SegmentOrder::Verdict SegmentOrder::Arrive(uint32_t seq, const uint8_t* data, size_t captured,
                                           size_t length, size_t& skip) {
  skip = 0;
  if (captured > length) captured = length;
  if (!known_) {
    known_ = true;
    next_ = seq + static_cast<uint32_t>(length);
    return Verdict::Next;
  }
  // The int32 cast makes the distance signed across the wrap: seq 5 against next_ 0xFFFFFFF0 gives
  // 21 ahead.
  const int64_t ahead = Ahead(seq, next_);
  if (ahead > 0) {
    if (ahead > kWindow) return Verdict::Jump;
    Rebase();
    auto [it, added] = held_.try_emplace(Key(seq));
    Piece& piece = it->second;
    if (added) {
      piece.seq = seq;
    } else if (piece.length >= length && piece.bytes.size() >= captured) {
      return Verdict::Held;
    }
    // New, or sent again longer while it waits: the longer copy stays.
    heldBytes_ = heldBytes_ - piece.bytes.size() + captured;
    piece.length = static_cast<uint32_t>(length);
    piece.bytes.assign(reinterpret_cast<const char*>(data), captured);
    return Verdict::Held;
  }
  const auto behind = static_cast<uint64_t>(-ahead);
  // Example: with next_ 1000, seq 900 and length 100 is wholly read (Seen), while seq 950 and
  // length 100 gives skip 50 and moves next_ to 1050.
  if (behind >= length) return behind > kWindow ? Verdict::Jump : Verdict::Seen;
  skip = static_cast<size_t>(behind);
  next_ = seq + static_cast<uint32_t>(length);
  return Verdict::Next;
}

bool SegmentOrder::TakeNext(std::string& bytes, bool& gapBefore, bool& cutAfter, bool giveUp) {
  while (!held_.empty()) {
    Rebase();
    if (held_.empty()) break;
    const auto first = held_.begin();
    const int64_t ahead = Ahead(first->second.seq, next_);
    // The lowest-keyed piece still starts past next_, so it waits unless giveUp takes it across
    // the gap.
    if (ahead > 0 && !giveUp) return false;
    Piece piece = std::move(first->second);
    held_.erase(first);
    heldBytes_ -= piece.bytes.size();
    gapBefore = ahead > 0;
    missedBefore_ = gapBefore ? static_cast<uint32_t>(ahead) : 0;
    if (gapBefore) next_ = piece.seq;
    const size_t skip = ahead < 0 ? static_cast<size_t>(-ahead) : 0;
    // A piece whose every byte was taken from overlapping ones is dropped, and the loop tries the
    // next.
    if (skip >= piece.length) continue;  // all read before
    next_ = piece.seq + piece.length;
    cutAfter = piece.bytes.size() < piece.length;
    missedAfter_ = cutAfter ? piece.length - static_cast<uint32_t>(piece.bytes.size()) : 0;
    // When skip passes the captured bytes, the result is empty.
    bytes.assign(piece.bytes, std::min(skip, piece.bytes.size()));
    return true;
  }
  return false;
}

void SegmentOrder::Rebase() {
  if (held_.empty()) {
    anchor_ = next_;
    return;
  }
  // Keys stay below 2^31 while the expected byte is less than 2^30 past the
  // anchor: a piece is held at most kWindow ahead of it.
  constexpr uint32_t kRebaseAt = 1u << 30;
  constexpr uint32_t kBehind = 1u << 29;
  if (Key(next_) < kRebaseAt) return;
  std::map<uint32_t, Piece> rekeyed;
  anchor_ = next_ - kBehind;
  for (auto& [key, piece] : held_) {
    const int64_t ahead = Ahead(piece.seq, next_);
    // Read before, every byte of it: taking it would skip it anyway.
    if (ahead <= -static_cast<int64_t>(kBehind) || -ahead >= static_cast<int64_t>(piece.length)) {
      heldBytes_ -= piece.bytes.size();
      continue;
    }
    rekeyed.emplace_hint(rekeyed.end(), Key(piece.seq), std::move(piece));
  }
  held_ = std::move(rekeyed);
}

bool SegmentOrder::GapAcknowledged(uint32_t ack) const {
  // Pieces are waiting, and the peer acknowledged bytes past next_, so the bytes before them are
  // not coming.
  return !held_.empty() && Ahead(ack, next_) > 0;
}

bool SegmentOrder::EndMissed(uint32_t end) const {
  const int64_t ahead = Ahead(end, next_);
  return known_ && held_.empty() && ahead > 0 && ahead <= kWindow;
}

void SegmentOrder::NoteEnd(uint32_t end) {
  const int64_t ahead = Ahead(end, next_);
  if (!known_ || ahead <= 0 || ahead > kWindow) return;
  endNoted_ = true;
  end_ = end;
}

bool SegmentOrder::TakeEnd() {
  if (!endNoted_ || !EndReached(end_)) return false;
  endNoted_ = false;
  return true;
}

void SegmentOrder::Open(uint32_t firstByte) {
  Reset();
  known_ = true;
  opened_ = true;
  start_ = firstByte;
  next_ = firstByte;
}

void SegmentOrder::Reset() {
  known_ = false;
  opened_ = false;
  start_ = 0;
  next_ = 0;
  held_.clear();
  heldBytes_ = 0;
  heldSince = 0;
  endNoted_ = false;
}
