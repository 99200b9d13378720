// Looking for chunk size lines among bytes that follow lost ones, where the
// framing can no longer tell where they stand.

#include "sniff/ChunkSearch.h"

#include <algorithm>
#include <cstring>

namespace chunk_search {

// Returns the offset just past the CRLF when p starts with a chunk size line, 0 when it cannot be
// one, and n + 1 when the bytes end before the line can be judged; "1a\r\nxx" gives 4 with size
// 26.
size_t SizeLineEnd(const uint8_t* p, size_t n, uint64_t* size) {
  constexpr size_t kMaxDigits = 6;
  size_t k = 0;
  uint64_t value = 0;
  // The loop may read a seventh digit, so a size of more than six digits is rejected rather than
  // read as six.
  for (; k < n && k <= kMaxDigits && HexValue(p[k]) >= 0; ++k)
    value = value * 16 + static_cast<uint64_t>(HexValue(p[k]));
  if (k == 0 || k > kMaxDigits) return 0;
  while (k < n && (p[k] == ' ' || p[k] == '\t')) ++k;
  if (k < n && p[k] == ';') {
    // The CR after an extension is looked for only within kMaxLineBytes; reaching the end of the
    // bytes first is a cut line, while reaching the bound inside them rejects the line.
    const size_t bound = std::min<size_t>(n, k + kMaxLineBytes);
    const void* cr = std::memchr(p + k, '\r', bound - k);
    if (cr == nullptr) return bound == n ? n + 1 : 0;
    k = static_cast<size_t>(static_cast<const uint8_t*>(cr) - p);
  }
  // Bytes that end at the digits, the blanks or a lone CR leave the line unjudged.
  if (k >= n || (p[k] == '\r' && k + 1 >= n)) return n + 1;
  if (p[k] != '\r' || p[k + 1] != '\n') return 0;
  if (size != nullptr) *size = value;
  return k + 2;
}

// None, Cut (line unfinished), Last (zero size with an empty line or the end after it), Open (data
// runs to or past n, with its end in *end) or Chunk (data closed by CRLF, then a size line or the
// end).
SizeLine ReadSizeLine(const uint8_t* p, size_t n, uint64_t* end) {
  uint64_t size = 0;
  const size_t data = SizeLineEnd(p, n, &size);
  if (data == 0) return SizeLine::None;
  if (data > n) return SizeLine::Cut;
  // A "0" line in text is no last chunk: trailers are rare, an empty line
  // follows it.
  if (size == 0) {
    const bool empty = data == n || p[data] == '\r' || p[data] == '\n';
    return empty ? SizeLine::Last : SizeLine::None;
  }
  // "5\r\nhello\r\n" with n 10: data is 3 and due is 8, CR and LF sit at 8 and 9, and next is 10
  // == n, so the result is Chunk.
  if (end != nullptr) *end = data + size;
  if (data + size >= n) return SizeLine::Open;
  const size_t due = data + static_cast<size_t>(size);
  if (p[due] != '\r') return SizeLine::None;
  // Its line end cut by the end of the bytes.
  if (due + 1 == n) return SizeLine::Chunk;
  if (p[due + 1] != '\n') return SizeLine::None;
  const size_t next = due + 2;
  if (next == n) return SizeLine::Chunk;
  // The chunk counts only if a plausible size line, possibly cut off, starts right after it.
  return SizeLineEnd(p + next, n - next, nullptr) > 0 ? SizeLine::Chunk : SizeLine::None;
}

bool MayCut(SizeLine line) {
  return line == SizeLine::Cut || line == SizeLine::Open || line == SizeLine::Chunk;
}

// True unless a complete size line is followed by a byte that cannot start text data (control,
// non-ASCII, quote, angle bracket, CR, LF); no line or a cut line also counts.
bool MayGlue(const uint8_t* p, size_t n) {
  const size_t data = SizeLineEnd(p, n, nullptr);
  if (data == 0 || data >= n) return true;
  const uint8_t c = p[data];
  return !(c < 9 || c > 126 || c == '"' || c == '<' || c == '>' || c == '\r' || c == '\n');
}

// Returns the index of the CR before the first whole chunk found among the first k bytes, else k.
// Open lines add their data end, offset by base, to open; CR positions plus at go to cuts.
size_t FindSizeLine(const uint8_t* p, size_t k, size_t n, ReplyFraming::Due& open, uint64_t base,
                    std::vector<int64_t>* cuts, int64_t at) {
  const auto mark = [&](size_t i) {
    if (cuts != nullptr) cuts->push_back(at + static_cast<int64_t>(i));
  };
  for (size_t i = 0; i < k; ++i) {
    const void* cr = std::memchr(p + i, '\r', k - i);
    if (cr == nullptr) break;
    i = static_cast<size_t>(static_cast<const uint8_t*>(cr) - p);
    // A CR as the last byte cannot be judged: it is marked and the scan stops.
    if (i + 1 >= n) {
      mark(i);
      break;
    }
    if (p[i + 1] != '\n') continue;
    uint64_t end = 0;
    const SizeLine line = ReadSizeLine(p + i + 2, n - i - 2, &end);
    if (line == SizeLine::Chunk) return i;
    if (line == SizeLine::Open) {
      open.Add(base + i + 2 + end);
      if (MayGlue(p + i + 2, n - i - 2)) mark(i);
    } else if (line == SizeLine::Cut) {
      mark(i);
      break;
    }
  }
  return k;
}

// Like FindSizeLine but records every candidate in cuts: Cut lines, Chunk lines that may glue, and
// Open lines that may glue when open is set.
void MarkSizeLines(const uint8_t* p, size_t k, size_t n, int64_t at, std::vector<int64_t>& cuts,
                   bool open) {
  for (size_t i = 0; i < k; ++i) {
    const void* cr = std::memchr(p + i, '\r', k - i);
    if (cr == nullptr) break;
    i = static_cast<size_t>(static_cast<const uint8_t*>(cr) - p);
    // A CR at the very end of the bytes is always marked.
    bool mark = i + 1 >= n;
    if (!mark && p[i + 1] == '\n') {
      const SizeLine line = ReadSizeLine(p + i + 2, n - i - 2);
      const bool glues = line == SizeLine::Chunk || (open && line == SizeLine::Open);
      mark = line == SizeLine::Cut || (glues && MayGlue(p + i + 2, n - i - 2));
    }
    if (mark) cuts.push_back(at + static_cast<int64_t>(i));
  }
}

}  // namespace chunk_search
