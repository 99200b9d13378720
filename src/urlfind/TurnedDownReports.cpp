#include "urlfind/TurnedDownReports.h"

#include <cstring>

uint64_t TurnedDownReports::Hash(std::string_view key) {
  // Eight bytes at a time, each step mixed by a multiply and a shift: every
  // URL found is hashed, and the slot is taken from the low bits.
  constexpr uint64_t kMul = 0x9E3779B97F4A7C15ULL;
  const char* p = key.data();
  size_t n = key.size();
  uint64_t h = n * kMul;
  for (; n >= 8; n -= 8, p += 8) {
    uint64_t w;
    std::memcpy(&w, p, 8);
    h = (h ^ w) * kMul;
    h ^= h >> 29;
  }
  uint64_t w = 0;
  if (n > 0) std::memcpy(&w, p, n);
  h = (h ^ w) * kMul;
  return h ^ (h >> 32);
}

void TurnedDownReports::Validate(uint64_t stamp, std::string_view adapterUrl,
                                 std::string_view makerHost) {
  if (stamp == stamp_ && adapterUrl == adapterUrl_ && makerHost == makerHost_) return;
  Clear();
  stamp_ = stamp;
  adapterUrl_.assign(adapterUrl);
  makerHost_.assign(makerHost);
}

const TurnedDownReports::Slot* TurnedDownReports::Find(std::string_view key, uint64_t hash) const {
  const size_t mask = slots_.size() - 1;
  for (size_t i = hash & mask;; i = (i + 1) & mask) {
    const Slot& s = slots_[i];
    if (s.size == 0) return &s;
    if (s.hash == hash && std::string_view(keys_).substr(s.offset, s.size) == key) return &s;
  }
}

bool TurnedDownReports::Holds(std::string_view key, uint64_t hash) const {
  return count_ > 0 && Find(key, hash)->size != 0;
}

void TurnedDownReports::Add(std::string_view key, uint64_t hash) {
  if (key.empty() || key.size() > kMaxKeyBytes / 64) return;
  if (keys_.size() + key.size() > kMaxKeyBytes || (count_ + 1) * 2 > kMaxSlots) Clear();
  if (slots_.empty()) {
    slots_.resize(1024);
  } else if ((count_ + 1) * 2 > slots_.size()) {
    std::vector<Slot> old(slots_.size() * 2);
    old.swap(slots_);
    const size_t mask = slots_.size() - 1;
    for (const Slot& s : old) {
      if (s.size == 0) continue;
      size_t i = s.hash & mask;
      while (slots_[i].size != 0) i = (i + 1) & mask;
      slots_[i] = s;
    }
  }
  const Slot* at = Find(key, hash);
  if (at->size != 0) return;
  // The room for every key is asked once: growing would copy them all.
  if (keys_.capacity() < kMaxKeyBytes) keys_.reserve(kMaxKeyBytes);
  slots_[static_cast<size_t>(at - slots_.data())] =
      Slot{hash, static_cast<uint32_t>(keys_.size()), static_cast<uint32_t>(key.size())};
  keys_.append(key);
  ++count_;
}

void TurnedDownReports::Clear() {
  // The room goes too: a long search may have filled megabytes.
  std::vector<Slot>().swap(slots_);
  std::string().swap(keys_);
  count_ = 0;
}
