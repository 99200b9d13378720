/*
 * Puts the segments of one byte stream back into sequence order. Arrive measures each segment
 * against next_, the next expected byte. Segments that join on or overlap it are delivered at once
 * with a count of bytes to skip, later ones within kWindow are held, and far ones report Jump.
 * TakeNext then drains the held pieces, nearest first, either when they join on or, with giveUp,
 * across the hole. Reset and Open clear the held pieces and set the expected position afresh.
 */
#include "results/SegmentOrder.h"

#include <algorithm>
#include <limits>

namespace {

// Distance from the expected byte, across the wrap of the 32-bit numbers.
int64_t Ahead(uint32_t seq, uint32_t next) { return static_cast<int32_t>(seq - next); }

}  // namespace

SegmentOrder::Verdict SegmentOrder::Arrive(uint32_t seq, const uint8_t* data, size_t captured,
                                           size_t length, size_t& skip) {
  skip = 0;
  // Clamped so captured never exceeds length; the missedAfter_ subtraction in TakeNext relies on
  // this.
  if (captured > length) captured = length;
  // The first segment seen sets the expected position to just past its end and is delivered whole.
  if (!known_) {
    known_ = true;
    next_ = seq + static_cast<uint32_t>(length);
    return Verdict::Next;
  }
  const int64_t ahead = Ahead(seq, next_);
  // Ahead of the expected byte: within kWindow it waits in held_, and further off it is a Jump.
  if (ahead > 0) {
    if (ahead > kWindow) return Verdict::Jump;
    for (Piece& piece : held_) {
      if (piece.seq != seq) continue;
      // Sent again while it waits: the longer copy stays.
      if (piece.length < length || piece.bytes.size() < captured) {
        // Keeps the held byte total in step with the copy that replaces the old one.
        heldBytes_ = heldBytes_ - piece.bytes.size() + captured;
        piece.length = static_cast<uint32_t>(length);
        piece.bytes.assign(reinterpret_cast<const char*>(data), captured);
      }
      return Verdict::Held;
    }
    held_.push_back({seq, static_cast<uint32_t>(length),
                     std::string(reinterpret_cast<const char*>(data), captured)});
    heldBytes_ += captured;
    return Verdict::Held;
  }
  const auto behind = static_cast<uint64_t>(-ahead);
  // Wholly before next_ means a repeat, unless it lies more than kWindow behind, which is taken as
  // a jump.
  if (behind >= length) return behind > kWindow ? Verdict::Jump : Verdict::Seen;
  // Overlap: with next_ 1000, seq 990 and length 30, behind is 10, so the caller skips 10 bytes
  // and next_ becomes 1020.
  skip = static_cast<size_t>(behind);
  next_ = seq + static_cast<uint32_t>(length);
  return Verdict::Next;
}

bool SegmentOrder::TakeNext(std::string& bytes, bool& gapBefore, bool& cutAfter, bool giveUp) {
  while (!held_.empty()) {
    // Picks the held piece nearest next_; pieces that already overlap it have a negative ahead and
    // win first.
    size_t best = 0;
    int64_t bestAhead = std::numeric_limits<int64_t>::max();
    for (size_t i = 0; i < held_.size(); ++i) {
      const int64_t ahead = Ahead(held_[i].seq, next_);
      if (ahead < bestAhead) {
        bestAhead = ahead;
        best = i;
      }
    }
    // A hole still lies before the nearest piece: it waits unless the caller gives up on the
    // missing bytes.
    if (bestAhead > 0 && !giveUp) return false;
    Piece piece = std::move(held_[best]);
    // Swap with the last and pop; order in held_ does not matter because each call searches all of
    // it.
    held_[best] = std::move(held_.back());
    held_.pop_back();
    heldBytes_ -= piece.bytes.size();
    gapBefore = bestAhead > 0;
    // missedBefore_ counts the bytes jumped over: with next_ 1000 and a piece at 1040, it is 40.
    missedBefore_ = gapBefore ? static_cast<uint32_t>(bestAhead) : 0;
    if (gapBefore) next_ = piece.seq;
    const size_t skip = bestAhead < 0 ? static_cast<size_t>(-bestAhead) : 0;
    // A piece lying wholly before next_ (a late repeat) is dropped, and the search goes on.
    if (skip >= piece.length) continue;  // all read before
    next_ = piece.seq + piece.length;
    cutAfter = piece.bytes.size() < piece.length;
    // The piece's bytes that were not captured; the stored bytes are at most length, because of
    // the clamp in Arrive.
    missedAfter_ = cutAfter ? piece.length - static_cast<uint32_t>(piece.bytes.size()) : 0;
    // Delivers the captured bytes after the overlap, with the start capped at the captured size.
    bytes.assign(piece.bytes, std::min(skip, piece.bytes.size()));
    return true;
  }
  return false;
}

bool SegmentOrder::GapAcknowledged(uint32_t ack) const {
  // True when pieces are held and ack lies beyond next_, that is past the hole before them.
  return !held_.empty() && Ahead(ack, next_) > 0;
}

bool SegmentOrder::EndMissed(uint32_t end) const {
  const int64_t ahead = Ahead(end, next_);
  // Counts only a hole with nothing held and within kWindow; a far end is not counted.
  return known_ && held_.empty() && ahead > 0 && ahead <= kWindow;
}

void SegmentOrder::Open(uint32_t firstByte) {
  // Reset first so no held piece survives; the stream is then known from firstByte on.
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
}
