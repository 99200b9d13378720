#pragma once
// Text helpers of the URL finder: cutting a URL out of a buffer around a pattern
// hit, describing it, and shortening it for display.

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// Cuts the URL around a hit of one of the built-in patterns. lowered is the
// ASCII-lower-cased copy of raw; both hold length bytes. Returns the index of
// the URL's first byte in the buffer and sets url to raw[result, result +
// url.size()); returns -1 when no URL stands there. note becomes "href" for a
// link attribute. Every read stays inside [0, length).
int64_t ExtractUrlAtKeyword(std::string_view pattern, const uint8_t* lowered, int64_t length,
                            int64_t matchPos, const uint8_t* raw, std::string& url,
                            std::string& note);

// Short description of a URL (the results' protocol text).
std::string ClassifyUrl(const std::string& url, const std::string& note, bool simpleMode);

// Media family of a file extension (letter case significant), or "".
std::string MediaTypeOfExtension(const std::string& extension);

// The URL's file extension without the dot, or "".
std::string UrlFileExtension(const std::string& url);

// The URL shortened for display; level 0 to 3.
std::string SimplifyUrl(const std::string& url, int level);
// As SimplifyUrl, into out (its capacity reused).
void SimplifyUrlInto(std::string_view url, int level, std::string& out);

// Joins a relative link found in a page to the page's base URL as a browser
// does: "//host/x" takes the base's scheme, "/x" its host, any other path its
// folder (the base's path up to its last "/"); "." and ".." segments are
// removed. base holds "://"; ref has no scheme of its own.
std::string JoinRelativeUrl(std::string_view base, std::string_view ref);

namespace urlfind_detail {

// The built-in patterns, in table order: each hit of one may start a URL.
inline constexpr std::array<std::string_view, 5> kUrlPatterns = {" href", ":\\\\", "://", "www.",
                                                                 "get /"};

// JoinRelativeUrl into out (its capacity reused).
void JoinRelativeUrlInto(std::string_view base, std::string_view ref, std::string& out);
// The same with rootLength = UrlRoot(base).size(), for many links of one base.
void JoinRelativeUrlInto(std::string_view base, size_t rootLength, std::string_view ref,
                         std::string& out);
// scheme "://" authority of base (no trailing "/"); all of base when it has no "://".
std::string_view UrlRoot(std::string_view base);

// Forward look-ups over one buffer for the URL cutter. Each answer is kept, so
// a run of hits over the same buffer reads every byte a bounded number of
// times instead of up to 600 bytes per hit.
class ExtractContext {
 public:
  ExtractContext(const uint8_t* lowered, int64_t length) : data_(lowered), length_(length) {}

  // Each look-up answers the first index i in [from, limit) where the thing
  // looked for starts, or limit when there is none. Bytes already looked at
  // for an earlier, lower start are not looked at again.
  // A byte that ends a URL.
  int64_t NextStop(int64_t from, int64_t limit);
  // " rtsp/1.0".
  int64_t NextRtspVersion(int64_t from, int64_t limit);
  // ", url=".
  int64_t NextUrlAssign(int64_t from, int64_t limit);
  // " http/", or a dot followed by a three- or four-character word end
  // (i + 5 < length).
  int64_t NextWordEnd(int64_t from, int64_t limit);
  // A space.
  int64_t NextSpace(int64_t from, int64_t limit);
  // A space or a tab.
  int64_t NextBlank(int64_t from, int64_t limit);
  // The start of a built-in pattern (it may run on past limit).
  int64_t NextUrlPattern(int64_t from, int64_t limit);

 private:
  struct Memo {
    int64_t from = -1;     // start of the stretch looked at
    int64_t scanned = -1;  // end of the stretch looked at
    int64_t found = -1;    // first hit in [from, scanned), -1 when none
  };
  // scan(a, b): first hit in [a, b) or -1.
  template <class Scan>
  int64_t Query(Memo& memo, int64_t from, int64_t limit, Scan scan);

  const uint8_t* data_;
  int64_t length_;
  Memo stop_, rtsp_, assign_, wordEnd_, space_, blank_, pattern_;
};

struct Extracted {
  int64_t start = -1;       // index of the URL's first byte, -1 when none
  bool droppedLead = false;  // more than maxLead letters stand before the hit
  bool reachesEnd = false;   // nothing but the buffer's end ended it
};

// ExtractUrlAtKeyword on a shared context. With maxLead >= 0 a URL whose
// letters reach more than maxLead bytes before the hit is given up before its
// end is looked for (the caller drops such URLs anyway).
Extracted ExtractUrl(std::string_view pattern, const uint8_t* lowered, int64_t length,
                     int64_t matchPos, const uint8_t* raw, std::string& url, std::string& note,
                     ExtractContext& context, int64_t maxLead);

// ClassifyUrl into a reused text.
void ClassifyUrlInto(std::string_view url, std::string_view note, bool simpleMode,
                     std::string& out);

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
