/*
 * Gives both directions of a connection one key and keeps each entry in one of three recency lists
 * (busy, idle, waiting) that a hash map points into. Find puts the entry it returns at the front
 * of busy_ without counting it; the next Find first settles that entry, so its bytes are counted
 * after the caller changed it, and moves it to the waiting or idle list when it fits there. Only a
 * new entry makes room, evicting from the back of idle_, then busy_, then waiting_, and never the
 * entry found last.
 */
#include "sniff/ConnectionTable.h"

#include <algorithm>
#include <cstring>
#include <iterator>
#include <tuple>

#include "capture/VuxNetPacket.h"

namespace {

// A held piece beyond its bytes: its node in the order's map and its header.
constexpr size_t kPieceBytes = 96;

// A string's bytes outside the string itself.
size_t Outside(const std::string& s) { return s.capacity() > 15 ? s.capacity() + 1 : 0; }

}  // namespace

// Tuples compare by address first, then port, so A:80→B:5000 and B:5000→A:80 give one key; the
// packet from the smaller end gets direction 0, as does a packet whose two ends are equal.
ConnectionKey ConnectionKey::Of(const TVuxNetPacket& packet, int* direction) {
  ConnectionKey key;
  const auto src = std::tie(packet.SourceAddress, packet.SourcePort);
  const auto dst = std::tie(packet.DestAddress, packet.DestPort);
  const bool srcLow = src <= dst;
  if (direction) *direction = srcLow ? 0 : 1;
  key.lowAddress = srcLow ? packet.SourceAddress : packet.DestAddress;
  key.lowPort = srcLow ? packet.SourcePort : packet.DestPort;
  key.highAddress = srcLow ? packet.DestAddress : packet.SourceAddress;
  key.highPort = srcLow ? packet.DestPort : packet.SourcePort;
  key.type = packet.PacketType;
  return key;
}

bool ConnectionState::Idle() const {
  for (size_t d = 0; d < 2; ++d) {
    if (!tails[d].empty() || cutUrl[d] || waiting[d] || order[d].Holding()) return false;
  }
  return true;
}

// A string of capacity 15 or less counts nothing here; every mark is counted as 8 bytes, and every
// held piece adds kPieceBytes.
size_t ConnectionState::HeapBytes() const {
  size_t n = Outside(base.host) + Outside(base.page) + Outside(peer) + base.askedBytes +
             base.asked.capacity() * sizeof(ConnectionBase::Asked);
  for (size_t d = 0; d < 2; ++d) {
    n += Outside(tails[d]) + (tailMarks[d].ends.capacity() + tailMarks[d].cuts.capacity()) * 8 +
         order[d].HeldBytes() + order[d].HeldPieces() * kPieceBytes;
  }
  return n;
}

size_t ConnectionTable::Hash::operator()(const ConnectionKey& k) const {
  uint64_t a = 0;
  uint64_t b = 0;
  std::memcpy(&a, k.lowAddress.data(), 4);
  std::memcpy(reinterpret_cast<uint8_t*>(&a) + 4, k.highAddress.data(), 4);
  // The low port, high port and low 16 bits of the type fill separate 16-bit fields of b, while a
  // holds both addresses; the multiplies and shifts below mix them into one value.
  b = (uint64_t{k.lowPort} << 32) | (uint64_t{k.highPort} << 16) |
      static_cast<uint64_t>(static_cast<uint32_t>(k.type) & 0xFFFFu);
  uint64_t h = a * 0x9E3779B97F4A7C15ull ^ (b + 0x632BE59BD9B4E019ull + (a << 6) + (a >> 2));
  h ^= h >> 29;
  return static_cast<size_t>(h * 0xBF58476D1CE4E5B9ull);
}

void ConnectionTable::Settle() {
  if (!hasLast_) return;
  hasLast_ = false;
  Entry& last = busy_.front();
  const size_t bytes = kEntryBytes + last.state.HeapBytes();
  // bytes_ always includes last.bytes, so subtracting it first cannot wrap.
  bytes_ = bytes_ - last.bytes + bytes;
  last.bytes = bytes;
  // Waiting is checked first because Idle is false for a waiting connection; an entry that is
  // neither stays at busy_'s front.
  if (last.state.waiting[0] || last.state.waiting[1]) {
    last.kept = Kept::Waiting;
  } else if (last.state.Idle()) {
    last.kept = Kept::Idle;
  } else {
    return;
  }
  List& to = ListOf(last.kept);
  to.splice(to.begin(), busy_, busy_.begin());
}

ConnectionState& ConnectionTable::Find(const ConnectionKey& key) {
  const auto it = map_.find(key);
  // The same key as the last Find returns at once, without recounting or moving the entry.
  if (it != map_.end() && hasLast_ && it->second == busy_.begin()) return busy_.front().state;
  // Taken before Settle moves the entry: splicing keeps list nodes in place, so the pointer still
  // lets MakeRoom skip it.
  const Entry* spared = hasLast_ ? &busy_.front() : nullptr;
  Settle();
  if (it != map_.end()) {
    Entry& entry = *it->second;
    // The map's iterator stays valid across the splice, so map_ needs no update.
    busy_.splice(busy_.begin(), ListOf(entry.kept), it->second);
    entry.kept = Kept::Busy;
    entry.used = ++uses_;
    hasLast_ = true;
    return entry.state;
  }
  // Only a new entry makes room, so a found entry that grew can leave bytes_ above maxBytes_ until
  // a later insertion.
  MakeRoom(spared);
  busy_.emplace_front();
  busy_.front().key = key;
  busy_.front().used = ++uses_;
  map_.emplace(key, busy_.begin());
  bytes_ += kEntryBytes;
  hasLast_ = true;
  return busy_.front().state;
}

void ConnectionTable::MakeRoom(const Entry* spared) {
  auto oldest = [spared](List& list, bool waitingToo) {
    for (auto it = list.end(); it != list.begin();) {
      --it;
      if (&*it != spared && (waitingToo || !(it->state.waiting[0] || it->state.waiting[1])))
        return it;
    }
    return list.end();
  };
  // When nothing evictable is left, the loop gives up and the table stays over its bound.
  while (bytes_ + kEntryBytes > maxBytes_) {
    // Idle ones first; then a tail is lost; never what waits behind a gap
    // (one given up since is no longer waiting).
    if (const auto it = oldest(idle_, true); it != idle_.end()) {
      Evict(idle_, it);
    } else if (const auto jt = oldest(busy_, false); jt != busy_.end()) {
      Evict(busy_, jt);
    } else if (const auto kt = oldest(waiting_, false); kt != waiting_.end()) {
      Evict(waiting_, kt);
    } else {
      return;
    }
  }
}

void ConnectionTable::Evict(List& list, List::iterator it) {
  bytes_ -= it->bytes;
  // The map entry goes before the list node, because the key it erases by lives in that node.
  map_.erase(it->key);
  list.erase(it);
}

ConnectionState* ConnectionTable::Peek(const ConnectionKey& key) {
  const auto it = map_.find(key);
  return it == map_.end() ? nullptr : &it->second->state;
}

void ConnectionTable::Clear() {
  // uses_ is not reset, so used stamps keep rising after a Clear.
  map_.clear();
  busy_.clear();
  idle_.clear();
  waiting_.clear();
  bytes_ = 0;
  hasLast_ = false;
}

std::vector<std::pair<ConnectionKey, int>> ConnectionTable::WaitingTails() const {
  std::vector<std::tuple<uint64_t, ConnectionKey, int>> found;
  for (const List* list : {&busy_, &idle_, &waiting_}) {
    for (const Entry& e : *list) {
      for (int d = 0; d < 2; ++d) {
        if (e.state.cutUrl[static_cast<size_t>(d)]) found.emplace_back(e.used, e.key, d);
      }
    }
  }
  // Least recently used first.
  std::sort(found.begin(), found.end(),
            [](const auto& x, const auto& y) { return std::get<0>(x) < std::get<0>(y); });
  std::vector<std::pair<ConnectionKey, int>> waiting;
  waiting.reserve(found.size());
  for (const auto& [used, key, d] : found) waiting.emplace_back(key, d);
  return waiting;
}
