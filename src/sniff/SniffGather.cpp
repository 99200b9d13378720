// The sniff loop's gathering of one connection's bytes: TCP segments are put
// back in order, and bytes on either side of a gap are never gathered as one.

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "sniff/SniffSession.h"

namespace {

// What the list of waiting directions counts for one: its connection's entry,
// which stays while it waits, and its held pieces.
size_t WaitingBytes(const SegmentOrder& order) {
  constexpr size_t kPieceBytes = 96;
  return ConnectionTable::kEntryBytes + order.HeldBytes() + order.HeldPieces() * kPieceBytes;
}

}  // namespace

ConnectionState& SniffSession::StateOf(const ConnectionKey& key) {
  if (key.type == PacketTCPData) return connections_.Find(key);
  if (!(key == datagramKey_)) {
    datagram_ = ConnectionState{};
    datagramKey_ = key;
  }
  return datagram_;
}

void SniffSession::Gather(Buffer& b, ConnectionState& state, const uint8_t* data, size_t length) {
  const auto direction = static_cast<size_t>(prevDirection_);
  if (b.fill > 0 && b.fill + static_cast<int64_t>(length) > kBufferBytes) {
    HandOver(b, false, false);
  }
  // An IPv4 segment's payload always fits behind a kept tail; the buffer's
  // bound holds whatever comes.
  length = std::min(length, static_cast<size_t>(kBufferBytes - b.fill));
  if (b.fill == 0) {
    // The tail this connection left when another one's packet came between.
    std::string& tail = state.tails[direction];
    if (!tail.empty() && static_cast<int64_t>(tail.size() + length) <= kBufferBytes) {
      std::memcpy(b.bytes.data(), tail.data(), tail.size());
      b.fill = static_cast<int64_t>(tail.size());
      std::swap(b.marks, state.tailMarks[direction]);
      ++b.appended;
    }
    state.tailMarks[direction].Clear();
    b.afterGap = state.afterGap[direction];
    tail.clear();
    state.cutUrl[direction] = false;
  }
  state.afterGap[direction] = false;
  // A chunked reply's size lines would cut the URLs they fall into, and each
  // reply's links belong to the request it answers.
  const bool turn = state.lastSent != static_cast<int8_t>(direction);
  if (length > 0) state.lastSent = static_cast<int8_t>(direction);
  const size_t firstStart = b.replyStarts.size();
  const size_t firstEnd = b.marks.ends.size();
  const size_t firstCut = b.marks.cuts.size();
  const size_t added = state.framing[direction].Take(data, length, b.bytes.data() + b.fill, turn,
                                                     b.replyStarts, &b.marks.ends, &b.marks.cuts);
  for (size_t i = firstStart; i < b.replyStarts.size(); ++i) b.replyStarts[i] += b.fill;
  b.marks.Place(firstEnd, firstCut, b.fill);
  if (added > 0) {
    b.fill += static_cast<int64_t>(added);
    b.bytes[static_cast<size_t>(b.fill)] = 0;
    ++b.appended;
  }
}

void SniffSession::EndBeforeGap(Buffer& b, ConnectionState& state, int64_t missed) {
  const auto direction = static_cast<size_t>(prevDirection_);
  if (b.fill > 0) {
    HandOver(b, false, false);
    ClearBuffer(b);
  }
  state.tails[direction].clear();
  state.cutUrl[direction] = false;
  state.afterGap[direction] = true;
  // The framing goes on past the lost bytes where their length tells where it
  // is; otherwise which reply answers which request is no longer sure.
  ReplyFraming& framing = state.framing[direction];
  ReplyFraming::Lost lost = ReplyFraming::Lost::Unknown;
  if (missed < 0) {
    framing = ReplyFraming{};
  } else {
    lost = framing.Skip(static_cast<uint64_t>(missed));
  }
  if (lost != ReplyFraming::Lost::Inside) state.base.LoseTrack(lost == ReplyFraming::Lost::Began);
}

void SniffSession::GatherHeld(Buffer& b, ConnectionState& state, bool giveUp,
                              const uint32_t* acknowledged, size_t* budget, size_t listedAt) {
  SegmentOrder& order = state.order[static_cast<size_t>(prevDirection_)];
  std::string piece;
  bool gap = false;
  bool cut = false;
  bool taken = false;
  auto givenUp = [&] {
    return giveUp || order.Full() ||
           (acknowledged != nullptr && order.GapAcknowledged(*acknowledged));
  };
  bool stopped = false;
  while (!(stopped = budget != nullptr && *budget == 0) &&
         order.TakeNext(piece, gap, cut, givenUp())) {
    taken = true;
    if (budget != nullptr) --*budget;
    if (gap) EndBeforeGap(b, state, order.MissedBefore());
    if (!b.timerRunning) {
      b.timerRunning = true;
      b.timerStart = Clock();
    }
    Gather(b, state, reinterpret_cast<const uint8_t*>(piece.data()), piece.size());
    if (cut) EndBeforeGap(b, state, order.MissedAfter());
  }
  // A FIN came while these bytes waited: they were the stream's last.
  if (taken && order.TakeEnd()) StreamEnded(b, state, prevConnection_, prevDirection_);
  const auto d = static_cast<size_t>(prevDirection_);
  auto listed = [&] {
    if (listedAt < holding_.size() && holding_[listedAt].key == prevConnection_ &&
        holding_[listedAt].direction == prevDirection_)
      return holding_.begin() + static_cast<std::ptrdiff_t>(listedAt);
    return std::find_if(holding_.begin(), holding_.end(), [&](const Holding& h) {
      return h.key == prevConnection_ && h.direction == prevDirection_;
    });
  };
  if (!state.waiting[d]) return;
  if (!order.Holding()) {
    if (const auto it = listed(); it != holding_.end())
      Unlist(static_cast<size_t>(it - holding_.begin()));
    return;
  }
  const size_t bytes = WaitingBytes(order);
  holdingBytes_ = holdingBytes_ - state.waitingBytes[d] + bytes;
  state.waitingBytes[d] = bytes;
  // The gap that filled was not the last one: the next gets its own time,
  // and the list stays oldest first.
  if (taken && !stopped) {
    order.heldSince = Clock();
    if (const auto it = listed(); it != holding_.end()) std::rotate(it, it + 1, holding_.end());
  }
}

void SniffSession::Unlist(size_t index) {
  const Holding& h = holding_[index];
  if (ConnectionState* state = connections_.Peek(h.key)) {
    const auto d = static_cast<size_t>(h.direction);
    holdingBytes_ -= state->waitingBytes[d];
    state->waitingBytes[d] = 0;
    state->waiting[d] = false;
  }
  holding_.erase(holding_.begin() + static_cast<std::ptrdiff_t>(index));
}

void SniffSession::NoteHolding(Buffer& b, ConnectionState& state, const ConnectionKey& key,
                               int direction) {
  const auto d = static_cast<size_t>(direction);
  const size_t bytes = WaitingBytes(state.order[d]);
  holdingBytes_ = holdingBytes_ - state.waitingBytes[d] + bytes;
  state.waitingBytes[d] = bytes;
  if (!state.waiting[d]) {
    state.waiting[d] = true;
    state.order[d].heldSince = Clock();
    holding_.push_back({key, direction, curRoute_, curRemote_});
  }
  KeepHoldingBounded(b);
}

void SniffSession::KeepHoldingBounded(Buffer& b) {
  if (holding_.size() <= kMaxHolding) return;
  const int64_t now = Clock();
  // The list is oldest first: the overdue gaps lead it.
  std::vector<std::pair<size_t, size_t>> overdue;  // pieces held, place in the list
  for (size_t i = 0; i < holding_.size(); ++i) {
    const ConnectionState* state = connections_.Peek(holding_[i].key);
    const SegmentOrder* order =
        state != nullptr ? &state->order[static_cast<size_t>(holding_[i].direction)] : nullptr;
    if (order != nullptr && now - order->heldSince < kResendSeconds) break;
    overdue.emplace_back(order != nullptr ? order->HeldPieces() : SIZE_MAX, i);
  }
  const size_t n = std::min(holding_.size() - kMaxHolding, overdue.size());
  if (n > 0) {
    // Those holding most give up first; of as many, the newest.
    auto first = [](const auto& x, const auto& y) {
      return x.first != y.first ? x.first > y.first : x.second > y.second;
    };
    std::partial_sort(overdue.begin(), overdue.begin() + static_cast<std::ptrdiff_t>(n),
                      overdue.end(), first);
    overdue.resize(n);
    // From the back of the list: the places before stay where they are.
    std::sort(overdue.begin(), overdue.end(),
              [](const auto& x, const auto& y) { return x.second > y.second; });
    for (const auto& [pieces, i] : overdue) ReleaseHeld(b, i);
  }
  // Young gaps all: a real connection's gap among strangers' waits for its
  // resend, within the bound.
  while (holding_.size() > kMaxHolding && holdingBytes_ > kHoldingBytes) {
    const size_t before = holding_.size();
    ReleaseHeld(b, before - 1);
    if (holding_.size() >= before) break;
  }
}

void SniffSession::PeerAcknowledges(Buffer& b) {
  int direction = 0;
  ConnectionKey key = ConnectionKey::Of(packet_, &direction);
  key.type = PacketTCPData;
  const int other = 1 - direction;
  const ConnectionState* state = connections_.Peek(key);
  if (state == nullptr || !state->waiting[static_cast<size_t>(other)] ||
      !state->order[static_cast<size_t>(other)].GapAcknowledged(packet_.TcpAcknowledgement))
    return;
  for (size_t i = 0; i < holding_.size(); ++i) {
    if (holding_[i].key == key && holding_[i].direction == other) {
      ReleaseHeld(b, i, &packet_.TcpAcknowledgement);
      return;
    }
  }
}

void SniffSession::StreamOpens(Buffer& b) {
  int direction = 0;
  ConnectionKey key = ConnectionKey::Of(packet_, &direction);
  key.type = PacketTCPData;
  const uint32_t firstByte = packet_.TcpSequence + 1;
  const auto d = static_cast<size_t>(direction);
  const ConnectionState& opened = connections_.Find(key);
  if (opened.order[d].OpenedAt(firstByte)) return;
  // A new connection on the same ports: what the old one holds goes first.
  for (size_t i = 0; opened.waiting[d] && i < holding_.size(); ++i) {
    if (holding_[i].key == key && holding_[i].direction == direction) {
      ReleaseHeld(b, i);
      break;
    }
  }
  // The old connection's last bytes are not continued by the new one's: a URL
  // at their very end is whole.
  ConnectionState& state = connections_.Find(key);
  StreamEnded(b, state, key, direction);
  state.afterGap[d] = false;
  state.framing[d] = ReplyFraming{};
  state.lastSent = -1;
  // Nor does the new connection ask for the old one's page.
  state.base = ConnectionBase{};
  state.order[d].Open(firstByte);
}

void SniffSession::StreamCloses(Buffer& b, uint32_t end) {
  int direction = 0;
  ConnectionKey key = ConnectionKey::Of(packet_, &direction);
  key.type = PacketTCPData;
  ConnectionState* state = connections_.Peek(key);
  const auto d = static_cast<size_t>(direction);
  if (state == nullptr) return;
  if (state->order[d].Holding()) {
    // It ends once what waits behind its gap is read.
    state->order[d].NoteEnd(end);
    return;
  }
  if (state->order[d].EndReached(end)) {
    // The most recently used: scanning another connection's bytes first
    // cannot make room with it.
    StreamEnded(b, connections_.Find(key), key, direction);
    return;
  }
  if (!state->order[d].EndMissed(end)) return;
  state->tails[d].clear();
  state->cutUrl[d] = false;
  // Scanned as bytes that go on: the URL at their end is not listed.
  if (b.fill > 0 && prevConnection_ == key && prevDirection_ == direction) {
    HandOver(b, false, false);
    ClearBuffer(b);
  }
}

void SniffSession::StreamEnded(Buffer& b, ConnectionState& state, const ConnectionKey& key,
                               int direction) {
  const auto d = static_cast<size_t>(direction);
  if (b.fill > 0 && prevConnection_ == key && prevDirection_ == direction) {
    HandOver(b, false, true);
    ClearBuffer(b);
  } else if (state.cutUrl[d]) {
    if (b.appended > 0) HandOver(b, true, false);
    // The same connection and direction: the same route.
    prevRoute_ = curRoute_;
    ScanLastTail(b, state, key, direction);
    ClearBuffer(b);
  }
  state.tails[d].clear();
  state.cutUrl[d] = false;
}

void SniffSession::ScanLastTail(Buffer& b, ConnectionState& state, const ConnectionKey& key,
                                int direction) {
  std::string& tail = state.tails[static_cast<size_t>(direction)];
  std::memcpy(b.bytes.data(), tail.data(), tail.size());
  b.fill = static_cast<int64_t>(tail.size());
  b.bytes[static_cast<size_t>(b.fill)] = 0;
  std::swap(b.marks, state.tailMarks[static_cast<size_t>(direction)]);
  state.tailMarks[static_cast<size_t>(direction)].Clear();
  b.afterGap = state.afterGap[static_cast<size_t>(direction)];
  tail.clear();
  state.cutUrl[static_cast<size_t>(direction)] = false;
  state.afterGap[static_cast<size_t>(direction)] = false;
  prevConnection_ = key;
  prevDirection_ = direction;
  prevRemote_ = state.peer;
  HandOver(b, false, true);
}

void SniffSession::ClearBuffer(Buffer& b) {
  b.fill = 0;
  b.replyStarts.clear();
  b.marks.Clear();
  b.bytes[0] = 0;
  b.appended = 0;
  b.timerRunning = false;
  b.afterGap = false;
}

void SniffSession::ReleaseHeld(Buffer& b, size_t index, const uint32_t* acknowledged,
                               size_t* budget) {
  const Holding h = holding_[index];
  ConnectionState* state = connections_.Peek(h.key);
  if (state == nullptr || !state->order[static_cast<size_t>(h.direction)].Holding()) {
    Unlist(index);
    return;
  }
  // Another connection's bytes are gathered: they wait with their own.
  if (b.appended > 0 && (h.key != prevConnection_ || h.direction != prevDirection_)) {
    HandOver(b, true, false);
  }
  prevRoute_ = h.route;
  prevRemote_ = h.remote;
  prevConnection_ = h.key;
  prevDirection_ = h.direction;
  // Gathered, the direction leaves the list (GatherHeld).
  GatherHeld(b, connections_.Find(h.key), acknowledged == nullptr, acknowledged, budget, index);
}
