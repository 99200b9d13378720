#include "sniff/ConnectionTable.h"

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
  bytes_ = bytes_ - last.bytes + bytes;
  last.bytes = bytes;
  if (last.state.Idle()) {
    last.idle = true;
    idle_.splice(idle_.begin(), busy_, busy_.begin());
  }
}

ConnectionState& ConnectionTable::Find(const ConnectionKey& key) {
  const auto it = map_.find(key);
  if (it != map_.end() && hasLast_ && it->second == busy_.begin()) return busy_.front().state;
  const Entry* spared = hasLast_ ? &busy_.front() : nullptr;
  Settle();
  if (it != map_.end()) {
    Entry& entry = *it->second;
    busy_.splice(busy_.begin(), entry.idle ? idle_ : busy_, it->second);
    entry.idle = false;
    hasLast_ = true;
    return entry.state;
  }
  MakeRoom(spared);
  busy_.emplace_front();
  busy_.front().key = key;
  map_.emplace(key, busy_.begin());
  bytes_ += kEntryBytes;
  hasLast_ = true;
  return busy_.front().state;
}

void ConnectionTable::MakeRoom(const Entry* spared) {
  while (bytes_ + kEntryBytes > maxBytes_) {
    if (!idle_.empty() && &idle_.back() != spared) {
      Evict(idle_, std::prev(idle_.end()));
      continue;
    }
    // Nothing idle: a tail is lost, never what waits behind a gap.
    auto victim = busy_.end();
    for (auto it = busy_.end(); it != busy_.begin();) {
      --it;
      if (&*it == spared || it->state.waiting[0] || it->state.waiting[1]) continue;
      victim = it;
      break;
    }
    if (victim == busy_.end()) {
      // Only the spared one is idle: the next oldest idle one goes.
      if (idle_.size() > 1) {
        Evict(idle_, std::prev(idle_.end(), 2));
        continue;
      }
      return;
    }
    Evict(busy_, victim);
  }
}

void ConnectionTable::Evict(List& list, List::iterator it) {
  bytes_ -= it->bytes;
  map_.erase(it->key);
  list.erase(it);
}

ConnectionState* ConnectionTable::Peek(const ConnectionKey& key) {
  const auto it = map_.find(key);
  return it == map_.end() ? nullptr : &it->second->state;
}

void ConnectionTable::Clear() {
  map_.clear();
  busy_.clear();
  idle_.clear();
  bytes_ = 0;
  hasLast_ = false;
}

std::vector<std::pair<ConnectionKey, int>> ConnectionTable::WaitingTails() const {
  std::vector<std::pair<ConnectionKey, int>> waiting;
  for (const List* list : {&busy_, &idle_}) {
    for (auto it = list->rbegin(); it != list->rend(); ++it) {
      for (int d = 0; d < 2; ++d) {
        if (it->state.cutUrl[static_cast<size_t>(d)]) waiting.emplace_back(it->key, d);
      }
    }
  }
  return waiting;
}
