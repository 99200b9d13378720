#include "sniff/ConnectionTable.h"

#include <cstring>
#include <tuple>

#include "capture/VuxNetPacket.h"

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

ConnectionState& ConnectionTable::Find(const ConnectionKey& key) {
  const auto it = map_.find(key);
  if (it != map_.end()) {
    order_.splice(order_.begin(), order_, it->second);
    return it->second->second;
  }
  if (map_.size() >= capacity_) {
    map_.erase(order_.back().first);
    order_.pop_back();
  }
  order_.emplace_front(key, ConnectionState{});
  map_.emplace(key, order_.begin());
  return order_.front().second;
}

ConnectionState* ConnectionTable::Peek(const ConnectionKey& key) {
  const auto it = map_.find(key);
  return it == map_.end() ? nullptr : &it->second->second;
}

void ConnectionTable::Clear() {
  map_.clear();
  order_.clear();
}

std::vector<std::pair<ConnectionKey, int>> ConnectionTable::WaitingTails() const {
  std::vector<std::pair<ConnectionKey, int>> waiting;
  for (auto it = order_.rbegin(); it != order_.rend(); ++it) {
    for (int d = 0; d < 2; ++d) {
      if (it->second.cutUrl[static_cast<size_t>(d)]) waiting.emplace_back(it->first, d);
    }
  }
  return waiting;
}
