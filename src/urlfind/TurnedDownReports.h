#pragma once
// Reports the host turned down without keeping an entry (a duplicate, or a URL
// the filters reject while filtered URLs are discarded), keyed by what decides
// the URL and description made of them. A repeated report is then answered
// with one look-up, before any of that work is done again.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

class TurnedDownReports {
 public:
  // Bounded by bytes: keys and slots together stay under about 8 MB, and a
  // full table starts again empty.
  static constexpr size_t kMaxKeyBytes = size_t{6} << 20;
  static constexpr size_t kMaxSlots = size_t{1} << 17;

  static uint64_t Hash(std::string_view key);
  // Empties the table when what its answers rest on changed: the host's
  // stamp, the URL never reported, the maker's web host.
  void Validate(uint64_t stamp, std::string_view adapterUrl, std::string_view makerHost);
  bool Holds(std::string_view key, uint64_t hash) const;
  void Add(std::string_view key, uint64_t hash);
  void Clear();
  // Room held, for the memory figures.
  size_t Bytes() const { return keys_.capacity() + slots_.capacity() * sizeof(Slot); }

 private:
  struct Slot {
    uint64_t hash = 0;
    uint32_t offset = 0;
    uint32_t size = 0;  // 0 for an empty slot (no key is empty)
  };
  const Slot* Find(std::string_view key, uint64_t hash) const;

  std::vector<Slot> slots_;
  std::string keys_;  // back to back
  size_t count_ = 0;
  uint64_t stamp_ = 0;
  std::string adapterUrl_;
  std::string makerHost_;
};
