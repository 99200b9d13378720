#pragma once
// The connections the sniff loop has seen, each with what the URL finder learnt
// of its requests (host and folder of the page asked for) and, for each
// direction, the unscanned tail of its bytes when another connection's packet
// came between: a URL cut across two segments is then found whole. Bounded: the
// least recently used connection makes room for a new one.

#include <array>
#include <cstddef>
#include <cstdint>
#include <list>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "sniff/ReplyFraming.h"
#include "sniff/SegmentOrder.h"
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
  // direction, when given, is 0 for packets from the low end and 1 otherwise.
  static ConnectionKey Of(const TVuxNetPacket& packet, int* direction = nullptr);
};

struct ConnectionState {
  ConnectionBase base;
  std::array<std::string, 2> tails;  // by direction
  std::array<bool, 2> cutUrl{};      // the tail begins with a URL cut by the segment's end
  // By direction: where URLs end in its tail (ReplyFraming).
  std::array<ReplyMarks, 2> tailMarks;
  // By direction: its tail, or else its next bytes, begin right after bytes the
  // capture missed, so a URL there may have lost its beginning.
  std::array<bool, 2> afterGap{};
  std::string peer;                     // its remote address, while a tail waits
  std::array<ReplyFraming, 2> framing;  // by direction: the HTTP framing followed
  std::array<SegmentOrder, 2> order;    // by direction: TCP segments in sequence order
  int8_t lastSent = -1;                 // the direction whose bytes were gathered last
};

class ConnectionTable {
 public:
  static constexpr size_t kDefaultCapacity = 4096;
  explicit ConnectionTable(size_t capacity = kDefaultCapacity)
      : capacity_(capacity > 0 ? capacity : 1) {}

  // The connection's entry, made (empty) when new; it becomes the most
  // recently used. The reference holds until the next Find or Clear.
  ConnectionState& Find(const ConnectionKey& key);
  // The connection's entry, or null; the order of use is left as it is.
  ConnectionState* Peek(const ConnectionKey& key);
  void Clear();
  // The connections and directions whose tail holds a cut URL, least recently
  // used first.
  std::vector<std::pair<ConnectionKey, int>> WaitingTails() const;
  size_t Size() const { return map_.size(); }

 private:
  struct Hash {
    size_t operator()(const ConnectionKey& k) const;
  };
  using Entry = std::pair<ConnectionKey, ConnectionState>;
  size_t capacity_;
  std::list<Entry> order_;  // most recently used first
  std::unordered_map<ConnectionKey, std::list<Entry>::iterator, Hash> map_;
};
