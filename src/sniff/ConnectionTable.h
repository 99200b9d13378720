#pragma once
// The TCP connections the sniff loop has seen, each with what the URL finder
// learnt of its requests (host and folder of the page asked for) and, for each
// direction, the unscanned tail of its bytes when another connection's packet
// came between: a URL cut across two segments is then found whole. Bounded by
// bytes: a connection that keeps nothing to be scanned (no tail, nothing
// held behind a gap) makes room first, the least recently used of them.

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
  // By direction: among the directions that wait behind a gap (the sniff
  // loop's list), and the bytes the list counts for it.
  std::array<bool, 2> waiting{};
  std::array<size_t, 2> waitingBytes{};
  int8_t lastSent = -1;  // the direction whose bytes were gathered last

  // Nothing waits to be scanned: no tail, no segment behind a gap.
  bool Idle() const;
  // What it holds beyond its own size, about.
  size_t HeapBytes() const;
};

class ConnectionTable {
 public:
  // Room for some 20,000 connections that each keep a tail.
  static constexpr size_t kDefaultBytes = size_t{48} << 20;
  // What a connection costs before it holds anything: its state and the
  // table's nodes for it.
  static constexpr size_t kEntryBytes = sizeof(ConnectionState) + sizeof(ConnectionKey) + 128;

  explicit ConnectionTable(size_t maxBytes = kDefaultBytes) : maxBytes_(maxBytes) {}

  // The connection's entry, made (empty) when new; it becomes the most
  // recently used. The reference holds until the next Find or Clear; the
  // entry found before it is never the one that makes room.
  ConnectionState& Find(const ConnectionKey& key);
  // The connection's entry, or null; the order of use is left as it is.
  ConnectionState* Peek(const ConnectionKey& key);
  void Clear();
  // The connections and directions whose tail holds a cut URL, least recently
  // used first.
  std::vector<std::pair<ConnectionKey, int>> WaitingTails() const;
  size_t Size() const { return map_.size(); }
  // The bytes counted for the entries, as they were when last used.
  size_t Bytes() const { return bytes_; }

 private:
  struct Hash {
    size_t operator()(const ConnectionKey& k) const;
  };
  enum class Kept : uint8_t { Busy, Idle, Waiting };
  struct Entry {
    ConnectionKey key;
    ConnectionState state;
    size_t bytes = kEntryBytes;
    uint64_t used = 0;  // when last found
    Kept kept = Kept::Busy;
  };
  using List = std::list<Entry>;
  List& ListOf(Kept kept) {
    return kept == Kept::Idle ? idle_ : kept == Kept::Waiting ? waiting_ : busy_;
  }
  // The entry found last is counted again, and goes with the idle or the
  // waiting ones when it is either.
  void Settle();
  // Evicts until there is room for one more entry; a connection that waits
  // behind a gap stays (the loop's list bounds those).
  void MakeRoom(const Entry* spared);
  void Evict(List& list, List::iterator it);

  size_t maxBytes_;
  size_t bytes_ = 0;
  uint64_t uses_ = 0;
  // Each most recently used first; the entry found last is at the front of busy_.
  List busy_;     // with a tail
  List idle_;     // nothing to be scanned
  List waiting_;  // behind a gap
  bool hasLast_ = false;
  std::unordered_map<ConnectionKey, List::iterator, Hash> map_;
};
