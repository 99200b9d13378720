/*
 * Searches byte buffers for one pattern (FindPattern) or for up to kMaxPatterns at once
 * (PatternSet::FindAll), and lower-cases buffers for those searches (LowerCopy). Each search tries
 * an AVX2 loop when kHaveAvx2 is true, then an SSE2 loop, then a byte loop for whatever is left.
 * The wide loops only narrow down candidate positions, and every candidate is confirmed byte by
 * byte. FindPattern receives the AVX2 loop's stopping point through a negative return value.
 * PatternSet::Add fills the entries and the nibble filter that the AVX2 set scan reads, and every
 * FindAll path reports its matches through PatternSetScan::Check.
 */
#include "urlfind/PatternScan.h"

#include <cstring>

#if defined(__x86_64__)
#include <immintrin.h>
// The AVX2 functions carry their own target attribute, so the rest of the file needs no AVX2
// compiler flag; whether they run is decided at run time.
#define TK_URLFIND_AVX2 1
#endif
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace urlfind_detail {

namespace {

// Bytes 1 .. n-1 of the pattern at data (byte 0 and the last one are known to match).
inline bool RestMatches(const uint8_t* data, const uint8_t* pattern, int64_t n) {
  // k runs from 1 up to but not including n - 1, so for n = 2 the body never runs and the
  // candidate is already a match.
  for (int64_t k = 1; k + 1 < n; ++k) {
    if (data[k] != pattern[k]) return false;
  }
  return true;
}

}  // namespace

#if defined(TK_URLFIND_AVX2)
// 32 positions at once where the processor has AVX2; the answers are the same.
__attribute__((target("avx2"))) int64_t FindPatternAvx2(const uint8_t* data, int64_t i,
                                                        int64_t lastStart, const uint8_t* pattern,
                                                        int64_t patternLength) {
  const __m256i vFirst = _mm256_set1_epi8(static_cast<char>(pattern[0]));
  const __m256i vLast = _mm256_set1_epi8(static_cast<char>(pattern[patternLength - 1]));
  // Runs only while all 32 starts i..i+31 are at most lastStart. The second load then ends at
  // lastStart + patternLength - 1 = dataLength - 1, inside the data. Remaining starts go to the
  // narrower loops.
  for (; i + 31 <= lastStart; i += 32) {
    const __m256i a = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(data + i));
    const __m256i b =
        _mm256_loadu_si256(reinterpret_cast<const __m256i*>(data + i + patternLength - 1));
    unsigned mask = static_cast<unsigned>(_mm256_movemask_epi8(
        _mm256_and_si256(_mm256_cmpeq_epi8(a, vFirst), _mm256_cmpeq_epi8(b, vLast))));
    // Bits are taken lowest first, so the first full match found is the smallest position in the
    // block.
    while (mask != 0) {
      const int bit = __builtin_ctz(mask);
      if (RestMatches(data + i + bit, pattern, patternLength)) return i + bit;
      mask &= mask - 1;
    }
  }
  // Any i >= 0 gives -(i + 2) <= -2, which never collides with a match index. FindPattern decodes
  // it as -r - 2: stopping at i = 64 returns -66, and the search resumes at 64.
  return -(i + 2);  // not found below i: go on from i
}

// Evaluated once at static initialization.
const bool kHaveAvx2 = __builtin_cpu_supports("avx2");
#endif

int64_t FindPattern(const uint8_t* data, int64_t dataLength, const uint8_t* pattern,
                    int64_t patternLength, int64_t start) {
  // Null pointers and empty pattern or data answer -1 without reading anything.
  if (data == nullptr || pattern == nullptr || patternLength <= 0 || dataLength <= 0) return -1;
  if (start < 0) start = 0;
  // Also rejects a pattern longer than the data, since dataLength - patternLength is then
  // negative.
  if (start > dataLength - patternLength) return -1;
  const uint8_t first = pattern[0];
  // One byte has no separate last byte to filter on, so memchr does the whole search.
  if (patternLength == 1) {
    const void* hit = std::memchr(data + start, first, static_cast<size_t>(dataLength - start));
    return hit ? static_cast<const uint8_t*>(hit) - data : -1;
  }
  const uint8_t last = pattern[patternLength - 1];
  const int64_t lastStart = dataLength - patternLength;  // greatest index a match can start at
  int64_t i = start;
#if defined(TK_URLFIND_AVX2)
  if (kHaveAvx2) {
    const int64_t r = FindPatternAvx2(data, i, lastStart, pattern, patternLength);
    if (r >= 0) return r;
    i = -r - 2;
  }
#endif
#if defined(__SSE2__)
  // Compare the first and the last byte of the pattern at 16 positions at once;
  // only positions where both agree are compared in full.
  const __m128i vFirst = _mm_set1_epi8(static_cast<char>(first));
  const __m128i vLast = _mm_set1_epi8(static_cast<char>(last));
  // Same bound as the AVX2 loop, 16 starts wide; it resumes at the i the AVX2 loop stopped at, or
  // at start.
  for (; i + 15 <= lastStart; i += 16) {
    const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + i));
    const __m128i b =
        _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + i + patternLength - 1));
    unsigned mask = static_cast<unsigned>(
        _mm_movemask_epi8(_mm_and_si128(_mm_cmpeq_epi8(a, vFirst), _mm_cmpeq_epi8(b, vLast))));
    while (mask != 0) {
      const int bit = __builtin_ctz(mask);
      if (RestMatches(data + i + bit, pattern, patternLength)) return i + bit;
      mask &= mask - 1;
    }
  }
#endif
  // Handles the last fewer-than-16 starts, or all of them without SSE2. The cheap first and last
  // byte tests come before RestMatches.
  for (; i <= lastStart; ++i) {
    if (data[i] == first && data[i + patternLength - 1] == last &&
        RestMatches(data + i, pattern, patternLength)) {
      return i;
    }
  }
  return -1;
}

namespace {

inline uint8_t LowerByte(uint8_t c) {
  // For bytes below 'A', c - 'A' wraps to 191..255, so one unsigned compare keeps only 'A'..'Z'.
  // For example, 'Z' gives 25 and becomes 'z', while '[' gives 26 and stays.
  return static_cast<uint8_t>(c + (static_cast<uint8_t>(c - 'A') < 26 ? 32 : 0));
}

}  // namespace

#if defined(TK_URLFIND_AVX2)
__attribute__((target("avx2"))) int64_t LowerCopyAvx2(const uint8_t* in, uint8_t* out, int64_t n) {
  // "A".."Z" moved to the bottom of the signed range: one compare finds them.
  const __m256i shift = _mm256_set1_epi8(static_cast<char>(128 - 'A'));
  const __m256i bound = _mm256_set1_epi8(static_cast<char>(-128 + 26));
  const __m256i gap = _mm256_set1_epi8(32);
  int64_t i = 0;
  for (; i + 32 <= n; i += 32) {
    const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(in + i));
    // After the shift, 'A' is -128 and 'Z' is -103. The compare against -102 is true for exactly
    // those 26 values, and the resulting 0xFF lanes select the gap of 32. Other bytes land above
    // the bound, for example 0xC1 + 63 wraps to 0.
    const __m256i upper = _mm256_cmpgt_epi8(bound, _mm256_add_epi8(v, shift));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + i),
                        _mm256_add_epi8(v, _mm256_and_si256(upper, gap)));
  }
  // Answers how many bytes were written, a multiple of 32; LowerCopy carries on from there.
  return i;
}
#endif

void LowerCopy(const uint8_t* in, uint8_t* out, int64_t n) {
  int64_t i = 0;
#if defined(TK_URLFIND_AVX2)
  if (kHaveAvx2) i = LowerCopyAvx2(in, out, n);
#endif
#if defined(__SSE2__)
  const __m128i shift = _mm_set1_epi8(static_cast<char>(128 - 'A'));
  const __m128i bound = _mm_set1_epi8(static_cast<char>(-128 + 26));
  const __m128i gap = _mm_set1_epi8(32);
  for (; i + 16 <= n; i += 16) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + i));
    const __m128i upper = _mm_cmpgt_epi8(bound, _mm_add_epi8(v, shift));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i),
                     _mm_add_epi8(v, _mm_and_si128(upper, gap)));
  }
#endif
  // Handles the tail below one block, or every byte when no vector path was compiled.
  for (; i < n; ++i) out[i] = LowerByte(in[i]);
}

bool PatternSet::Add(std::string_view pattern, int32_t id, bool firstOnly) {
  // A rejected pattern leaves count_ and the filter unchanged. Duplicates are not detected, and
  // each takes its own entry.
  if (pattern.empty() || pattern.size() > static_cast<size_t>(kMaxLength) ||
      count_ >= kMaxPatterns) {
    return false;
  }
  Entry& e = entries_[static_cast<size_t>(count_++)];
  std::memcpy(e.text.data(), pattern.data(), pattern.size());
  e.length = static_cast<int32_t>(pattern.size());
  e.id = id;
  e.firstOnly = firstOnly;
  // Pattern k owns bit k % 8 of every filter byte, so patterns 0 and 8 share bit 0. This is why
  // the AVX2 scan rechecks each sharing pattern once more than eight are added.
  const auto bucket = static_cast<uint8_t>(1u << ((count_ - 1) % 8));
  for (size_t o = 0; o < nibbles_.size(); ++o) {
    for (int half = 0; half < 2; ++half) {
      auto& table = nibbles_[o][static_cast<size_t>(half)];
      // The low and high nibble tables are set independently. The filter therefore admits any byte
      // whose nibbles each occur at that offset in some pattern of the bucket, and Check drops
      // these extra candidates.
      if (o >= pattern.size()) {
        for (uint8_t& t : table) t |= bucket;
      } else {
        const auto c = static_cast<uint8_t>(pattern[o]);
        table[half == 0 ? (c & 15u) : (c >> 4)] |= bucket;
      }
    }
  }
  return true;
}

// The block scans pick candidate positions for a whole block at once (AVX2:
// by nibble tables, SSE2: by each pattern's first and last byte); only
// candidates are compared in full. The zero padding after the data keeps
// every load inside the buffer; a match must still end inside the data.
struct PatternSetScan {
  using Hits = std::vector<PatternSet::Hit>;
  using First = std::array<int64_t, PatternSet::kMaxPatterns>;

  static void Check(const PatternSet& set, int32_t k, const uint8_t* data, int64_t length,
                    int64_t pos, Hits& hits, First& first) {
    const PatternSet::Entry& e = set.entries_[static_cast<size_t>(k)];
    // first is indexed by entry, not by id. Once first[k] is set, later matches are skipped;
    // because every scan visits positions in ascending order, it keeps the lowest one.
    if (e.firstOnly && first[static_cast<size_t>(k)] >= 0) return;
    // Every path reaches this test, including candidates at positions in the padding, so those
    // never become hits.
    if (pos + e.length > length) return;
    // Patterns are short: a call to memcmp would cost more than the compare.
    for (int32_t b = 0; b < e.length; ++b) {
      if (data[pos + b] != e.text[static_cast<size_t>(b)]) return;
    }
    if (e.firstOnly) {
      first[static_cast<size_t>(k)] = pos;
    } else {
      hits.push_back({pos, e.id});
    }
  }

  // Candidate bits of one block: bit b of masks[k] set when pattern k may start at base + b.
  template <class Mask>
  static void CheckBlock(const PatternSet& set, const uint8_t* data, int64_t length, int64_t base,
                         const Mask* masks, Mask any, Hits& hits, First& first) {
    while (any != 0) {
      const int bit = __builtin_ctz(any);
      // At each position, patterns are tried in add order, which gives the hit order FindAll
      // promises.
      for (int32_t k = 0; k < set.count_; ++k) {
        if ((masks[k] >> bit) & 1u) Check(set, k, data, length, base + bit, hits, first);
      }
      any &= any - 1;
    }
  }

#if defined(TK_URLFIND_AVX2)
  // All patterns at once: the low and high nibble of the first three bytes at
  // each position look up which patterns (by k % 8) may start there, so the
  // cost per block does not grow with the number of patterns.
  __attribute__((target("avx2"))) static void Avx2(const PatternSet& set, const uint8_t* data,
                                                   int64_t length, Hits& hits, First& first) {
    constexpr int kBytes = PatternSet::kFilterBytes;
    __m256i low[kBytes];
    __m256i high[kBytes];
    for (int o = 0; o < kBytes; ++o) {
      const auto& t = set.nibbles_[static_cast<size_t>(o)];
      const __m128i l = _mm_loadu_si128(reinterpret_cast<const __m128i*>(t[0].data()));
      const __m128i h = _mm_loadu_si128(reinterpret_cast<const __m128i*>(t[1].data()));
      // _mm256_shuffle_epi8 looks up within each 128-bit lane, so each 16-entry table is copied
      // into both lanes.
      low[o] = _mm256_broadcastsi128_si256(l);
      high[o] = _mm256_broadcastsi128_si256(h);
    }
    const __m256i nibble = _mm256_set1_epi8(0x0f);
    const __m256i zero = _mm256_setzero_si256();
    alignas(32) uint8_t buckets[32];
    for (int64_t i = 0; i < length; i += 32) {
      __m256i r = _mm256_set1_epi8(-1);
      for (int o = 0; o < kBytes; ++o) {
        // For any i < length, the loads end at data + i + 33 at most, well inside the padding.
        const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(data + i + o));
        const __m256i lo = _mm256_and_si256(v, nibble);
        // The 16-bit shift pulls bits of the neighbouring byte into the top of each byte. Masking
        // with 0x0f drops them and keeps every index below 16, so the shuffle never yields zero
        // for a lane.
        const __m256i hi = _mm256_and_si256(_mm256_srli_epi16(v, 4), nibble);
        r = _mm256_and_si256(
            r, _mm256_and_si256(_mm256_shuffle_epi8(low[o], lo), _mm256_shuffle_epi8(high[o], hi)));
      }
      // A position counts when at least one bucket bit survived all six lookups.
      uint32_t any = ~static_cast<uint32_t>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(r, zero)));
      if (any == 0) continue;
      _mm256_store_si256(reinterpret_cast<__m256i*>(buckets), r);
      while (any != 0) {
        const int bit = __builtin_ctz(any);
        uint32_t b = buckets[bit];
        if (set.count_ <= 8) {
          // One pattern per bucket: its bits are the patterns, in table order.
          for (; b != 0; b &= b - 1) {
            Check(set, __builtin_ctz(b), data, length, i + bit, hits, first);
          }
        } else {
          // With more than eight patterns, a bucket bit stands for several patterns, so each k is
          // tested against bit k & 7. For example, bit 1 sends patterns 1 and 9 to Check.
          for (int32_t k = 0; k < set.count_; ++k) {
            if ((b >> (static_cast<uint32_t>(k) & 7u)) & 1u) {
              Check(set, k, data, length, i + bit, hits, first);
            }
          }
        }
        any &= any - 1;
      }
    }
  }
#endif

#if defined(__SSE2__)
  static void Sse2(const PatternSet& set, const uint8_t* data, int64_t length, Hits& hits,
                   First& first) {
    const int32_t n = set.count_;
    __m128i vFirst[PatternSet::kMaxPatterns];
    __m128i vLast[PatternSet::kMaxPatterns];
    for (int32_t k = 0; k < n; ++k) {
      const PatternSet::Entry& e = set.entries_[static_cast<size_t>(k)];
      vFirst[k] = _mm_set1_epi8(static_cast<char>(e.text[0]));
      vLast[k] = _mm_set1_epi8(static_cast<char>(e.text[static_cast<size_t>(e.length - 1)]));
    }
    // CheckBlock reads only the first n entries, and the loop below writes exactly those.
    std::array<uint32_t, PatternSet::kMaxPatterns> masks;
    for (int64_t i = 0; i < length; i += 16) {
      const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + i));
      uint32_t any = 0;
      for (int32_t k = 0; k < n; ++k) {
        const auto kk = static_cast<size_t>(k);
        // The last-byte load reaches i + 15 + kMaxLength - 1 at most, within the padding.
        const __m128i b = _mm_loadu_si128(
            reinterpret_cast<const __m128i*>(data + i + set.entries_[kk].length - 1));
        masks[kk] = static_cast<uint32_t>(_mm_movemask_epi8(
            _mm_and_si128(_mm_cmpeq_epi8(a, vFirst[kk]), _mm_cmpeq_epi8(b, vLast[kk]))));
        any |= masks[kk];
      }
      CheckBlock(set, data, length, i, masks.data(), any, hits, first);
    }
  }
#endif

  static void Scalar(const PatternSet& set, const uint8_t* data, int64_t length, Hits& hits,
                     First& first) {
    // Reads no padding, because Check bounds every compare by length.
    for (int64_t i = 0; i < length; ++i) {
      for (int32_t k = 0; k < set.count_; ++k) {
        if (data[i] == set.entries_[static_cast<size_t>(k)].text[0]) {
          Check(set, k, data, length, i, hits, first);
        }
      }
    }
  }
};

void PatternSet::FindAll(const uint8_t* data, int64_t length, std::vector<Hit>& hits,
                         std::array<int64_t, kMaxPatterns>& first, Isa isa) const {
  hits.clear();
  // hits and first are reset before the early return, so empty data or an empty set answers no
  // hits and -1 for every pattern.
  first.fill(-1);
  if (data == nullptr || length <= 0 || count_ == 0) return;
#if defined(TK_URLFIND_AVX2)
  if ((isa == Isa::kBest || isa == Isa::kAvx2) && kHaveAvx2) {
    PatternSetScan::Avx2(*this, data, length, hits, first);
    return;
  }
#endif
#if defined(__SSE2__)
  // Reached for kSse2, and for kBest or kAvx2 when the processor lacks AVX2; only kScalar skips
  // it.
  if (isa != Isa::kScalar) {
    PatternSetScan::Sse2(*this, data, length, hits, first);
    return;
  }
#endif
  PatternSetScan::Scalar(*this, data, length, hits, first);
}

}  // namespace urlfind_detail
