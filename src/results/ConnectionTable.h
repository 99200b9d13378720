#pragma once
// The connections the sniff loop has seen, each with what the URL finder learnt
// of its requests (host and folder of the page asked for). Bounded: the least
// recently used connection makes room for a new one.

#include <array>
#include <cstddef>
#include <cstdint>
#include <list>
#include <unordered_map>

#include "urlfind/ConnectionBase.h"

class TVuxNetPacket;

// Both directions of one TCP or UDP connection give the same key.
struct ConnectionKey {
  std::array<uint8_t, 4> lowAddress{};
  std::array<uint8_t, 4> highAddress{};
  uint16_t lowPort = 0;
  uint16_t highPort = 0;
  int32_t type = 0;  // the packet type: TCP and UDP apart
  bool operator==(const ConnectionKey&) const = default;
  static ConnectionKey Of(const TVuxNetPacket& packet);
};

class ConnectionTable {
 public:
  static constexpr size_t kDefaultCapacity = 4096;
  explicit ConnectionTable(size_t capacity = kDefaultCapacity)
      : capacity_(capacity > 0 ? capacity : 1) {}

  // The connection's entry, made (empty) when new; it becomes the most
  // recently used. The reference holds until the next Find or Clear.
  ConnectionBase& Find(const ConnectionKey& key);
  void Clear();
  size_t Size() const { return map_.size(); }

 private:
  struct Hash {
    size_t operator()(const ConnectionKey& k) const;
  };
  using Entry = std::pair<ConnectionKey, ConnectionBase>;
  size_t capacity_;
  std::list<Entry> order_;  // most recently used first
  std::unordered_map<ConnectionKey, std::list<Entry>::iterator, Hash> map_;
};
