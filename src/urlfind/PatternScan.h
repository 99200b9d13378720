#pragma once
// The byte searches under the URL finder: one pattern, a set of patterns in one
// pass, and the lower-case copy they search. Where the processor has AVX2 the
// wide loops are picked at run time; the answers are the same on every path.

#include <array>
#include <cstdint>
#include <string_view>
#include <vector>

namespace urlfind_detail {

// Byte search used by the scanning engine: the smallest i >= start with the
// pattern at i, or -1.
int64_t FindPattern(const uint8_t* data, int64_t dataLength, const uint8_t* pattern,
                    int64_t patternLength, int64_t start);

// out[i] = in[i] with "A"-"Z" turned into "a"-"z", for n bytes.
void LowerCopy(const uint8_t* in, uint8_t* out, int64_t n);

// Up to kMaxPatterns byte strings searched for in one pass over a buffer.
class PatternSet {
 public:
  static constexpr int32_t kMaxPatterns = 16;
  static constexpr int32_t kMaxLength = 80;
  // Zero bytes the searched data must have after its last byte, so that whole
  // blocks can be loaded at every position a match could start at.
  static constexpr int64_t kPadding = 128;

  struct Hit {
    int64_t pos;
    int32_t id;  // as given to Add
  };

  void Clear() {
    count_ = 0;
    nibbles_ = {};
  }
  // firstOnly: only the first match is wanted (see first); otherwise every
  // match goes to the hit list. Patterns outside 1..kMaxLength bytes, and any
  // beyond kMaxPatterns, are never found; Add answers false for them.
  bool Add(std::string_view pattern, int32_t id, bool firstOnly);
  int32_t Size() const { return count_; }

  // Every match of the listed patterns in data[0, length), by position and, at
  // one position, in the order they were added, into hits (cleared first);
  // first[k] is the first match of the k-th added pattern when it is a
  // first-only one (-1 when none). data[length, length + kPadding) must be
  // readable and zero.
  // isa picks the block width (tests compare them); kBest takes the widest the
  // processor has, and a width it lacks falls back to the next narrower one.
  enum class Isa { kScalar, kSse2, kAvx2, kBest };
  void FindAll(const uint8_t* data, int64_t length, std::vector<Hit>& hits,
               std::array<int64_t, kMaxPatterns>& first, Isa isa = Isa::kBest) const;

 private:
  struct Entry {
    std::array<uint8_t, kMaxLength> text{};
    int32_t length = 0;
    int32_t id = 0;
    bool firstOnly = false;
  };
  friend struct PatternSetScan;
  // The wide scan's filter: bit k % 8 of nibbles[o][0][c & 15] and of
  // nibbles[o][1][c >> 4] is set when pattern k may have byte c at offset o
  // (every byte past a short pattern's end).
  static constexpr int32_t kFilterBytes = 3;
  std::array<std::array<std::array<uint8_t, 16>, 2>, kFilterBytes> nibbles_{};
  std::array<Entry, kMaxPatterns> entries_{};
  int32_t count_ = 0;
};

}  // namespace urlfind_detail
