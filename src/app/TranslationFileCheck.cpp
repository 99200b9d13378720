#include "app/TranslationFileCheck.h"

#include <cstdint>
#include <vector>

namespace {

constexpr unsigned char kMagic[16] = {0x3c, 0xb8, 0x64, 0x18, 0xca, 0xef, 0x9c, 0x95,
                                      0xcd, 0x21, 0x1c, 0xbf, 0x60, 0xa1, 0xbd, 0xdd};

// Block tags of the file.
enum Block : unsigned char {
  kContexts = 0x2f,
  kHashes = 0x42,
  kMessages = 0x69,
  kNumerusRules = 0x88,
  kDependencies = 0x96,
  kLanguage = 0xa7,
};

// Item tags inside a message record.
enum Item : unsigned char {
  kEnd = 1,
  kTranslation = 3,
  kObsolete1 = 5,
  kSourceText = 6,
  kContext = 7,
  kComment = 8,
};

uint32_t Read32(std::string_view d, size_t at) {
  return (uint32_t(uint8_t(d[at])) << 24) | (uint32_t(uint8_t(d[at + 1])) << 16) |
         (uint32_t(uint8_t(d[at + 2])) << 8) | uint32_t(uint8_t(d[at + 3]));
}

uint16_t Read16(std::string_view d, size_t at) {
  return static_cast<uint16_t>((uint8_t(d[at]) << 8) | uint8_t(d[at + 1]));
}

// The messages block is a run of records, each a run of items ending in kEnd.
// Marks where each record starts; false when any item leaves the block.
bool WalkMessages(std::string_view m, std::vector<bool>& recordStart) {
  recordStart.assign(m.size(), false);
  size_t p = 0;
  while (p < m.size()) {
    recordStart[p] = true;
    for (;;) {
      if (p >= m.size()) return false;  // a record without its end
      const auto tag = static_cast<unsigned char>(m[p++]);
      if (tag == kEnd) break;
      if (m.size() - p < 4) return false;
      if (tag == kObsolete1) {
        p += 4;
        continue;
      }
      if (tag != kTranslation && tag != kSourceText && tag != kContext && tag != kComment)
        return false;
      const uint32_t len = Read32(m, p);
      p += 4;
      // Translations are UTF-16: an even number of bytes.
      if (len > m.size() - p || (tag == kTranslation && (len & 1) != 0)) return false;
      p += len;
    }
  }
  return true;
}

// The hash table: (hash, record offset) pairs in rising hash order, each
// offset the start of a record.
bool CheckHashes(std::string_view h, const std::vector<bool>& recordStart) {
  if (h.size() % 8 != 0) return false;
  uint32_t last = 0;
  for (size_t at = 0; at < h.size(); at += 8) {
    const uint32_t hash = Read32(h, at);
    const uint32_t offset = Read32(h, at + 4);
    if (hash < last || offset >= recordStart.size() || !recordStart[offset]) return false;
    last = hash;
  }
  return true;
}

// The context table: a bucket count, that many 16-bit bucket offsets (in
// units of two bytes past the table), and chains of length-prefixed names
// ending in a zero length.
bool CheckContexts(std::string_view c) {
  if (c.size() < 2) return false;
  const size_t buckets = Read16(c, 0);
  if (buckets == 0) return false;  // the lookup divides by it
  const size_t poolStart = 2 + 2 * buckets;
  if (poolStart > c.size()) return false;
  // ends[p]: a chain read from p meets its zero length inside the block.
  // Names only lead forward, so one pass from the back decides every start.
  std::vector<bool> ends(c.size() + 1, false);
  for (size_t p = c.size(); p-- > poolStart;) {
    const auto len = static_cast<unsigned char>(c[p]);
    const size_t next = p + 1 + len;
    ends[p] = len == 0 || (next < c.size() && ends[next]);
  }
  for (size_t b = 0; b < buckets; ++b) {
    const size_t off = Read16(c, 2 + 2 * b);
    if (off == 0) continue;
    const size_t start = poolStart + 2 * off;
    if (start >= c.size() || !ends[start]) return false;
  }
  return true;
}

}  // namespace

bool CompiledTranslationSound(std::string_view data) {
  if (data.size() < sizeof kMagic) return false;
  for (size_t i = 0; i < sizeof kMagic; ++i)
    if (static_cast<unsigned char>(data[i]) != kMagic[i]) return false;

  std::string_view blocks[256];
  bool seen[256] = {};
  size_t p = sizeof kMagic;
  while (p < data.size()) {
    if (data.size() - p < 5) return false;
    const auto tag = static_cast<unsigned char>(data[p]);
    const uint32_t len = Read32(data, p + 1);
    p += 5;
    if (len == 0 || len > data.size() - p || seen[tag]) return false;
    switch (tag) {
      case kContexts:
      case kHashes:
      case kMessages:
      case kNumerusRules:
      case kLanguage: break;
      default:
        // Dependencies would load further files by name; nothing else is known.
        return false;
    }
    seen[tag] = true;
    blocks[tag] = data.substr(p, len);
    p += len;
  }

  std::vector<bool> recordStart;
  if (!WalkMessages(blocks[kMessages], recordStart)) return false;
  if (!CheckHashes(blocks[kHashes], recordStart)) return false;
  if (seen[kContexts] && !CheckContexts(blocks[kContexts])) return false;
  return true;
}
