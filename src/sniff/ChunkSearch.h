#pragma once
// Chunk size lines looked for among bytes that follow lost ones, where the
// reply framing no longer knows where they stand; used by ReplyFraming.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "sniff/ReplyFraming.h"

namespace chunk_search {

// Chunk extensions and trailer lines are short; a longer one is no framing.
inline constexpr uint32_t kMaxLineBytes = 4096;

inline int HexValue(uint8_t c) {
  if (c >= '0' && c <= '9') return c - '0';
  const uint8_t l = c >= 'A' && c <= 'Z' ? static_cast<uint8_t>(c + 32) : c;
  if (l >= 'a' && l <= 'f') return l - 'a' + 10;
  return -1;
}

// What the bytes p[0, n) that follow a line end tell of a chunk's size line
// there. Six digits at most: a larger size is more likely text than framing.
// Bytes lost from a chunked body may leave any line of text where a size line
// stood; a line whose chunk does not end where its size says, or is not
// followed by the next size line, is none.
enum class SizeLine : uint8_t {
  None,   // no size line, or one its chunk disproves
  Last,   // the last chunk's ("0"): no URL runs on past it
  Cut,    // its line goes on past n
  Open,   // its chunk's data goes on past n
  Chunk,  // its chunk ends where its size says, the next size line after it
          // or n
};

// Where a size line (hex digits, maybe blanks, maybe an extension, a line
// end) at p[0, n) ends: the index of its chunk's first byte; 0 when there is
// none, n + 1 when n cuts it short.
size_t SizeLineEnd(const uint8_t* p, size_t n, uint64_t* size);

// end, when given, gets where an Open chunk's line end is due, from p.
SizeLine ReadSizeLine(const uint8_t* p, size_t n, uint64_t* end = nullptr);

// A size line that may be one, left among the bytes: a URL may run across it.
bool MayCut(SizeLine line);

// Whether a URL before the size line at p[0, n) could go on after it: not
// when its chunk begins with a byte no URL holds (an HTML line "2abc" before
// "</pre>" is text either way, and the URL before it is whole).
bool MayGlue(const uint8_t* p, size_t n);

// Where a line end followed by a size line whose chunk is seen to end where
// its size says stands in p[0, k) (n bytes there): its index; k when none.
// The line ends before size lines left in go to cuts, at + their index:
// those of chunks that go on past the bytes, whose line ends are due at base
// + their index (the first few go to open), and one whose line the end of the
// bytes cuts.
size_t FindSizeLine(const uint8_t* p, size_t k, size_t n, ReplyFraming::Due& open, uint64_t base,
                    std::vector<int64_t>* cuts, int64_t at);

// Marks in cuts (at + the index) the line ends in p[0, k) that a size line
// follows whose chunk the n bytes at p show ending where its size says, or
// whose line they cut; with open, also one whose chunk goes on past them.
// Inside a chunk whose end is due, such a one is more likely text (lists of
// numbers are common); once the chunk is seen to be none, it may be framing.
void MarkSizeLines(const uint8_t* p, size_t k, size_t n, int64_t at, std::vector<int64_t>& cuts,
                   bool open = false);

}  // namespace chunk_search
