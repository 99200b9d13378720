// Cutting a URL out of a buffer around a pattern hit: the forward look-ups
// over the buffer, then the cut itself as a row of steps, each of which may
// only move the URL's end back.

#include <algorithm>
#include <array>
#include <cstring>

#include "urlfind/PatternScan.h"
#include "urlfind/UrlText.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace urlfind_detail {

namespace {

bool IsBlank(uint8_t c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// A blank stands between the first and the last non-blank of from..end-1.
bool RunsOnAcrossBlanks(const uint8_t* lowered, int64_t from, int64_t end) {
  while (end > from && IsBlank(lowered[end - 1])) --end;
  for (int64_t i = from; i < end; ++i) {
    if (IsBlank(lowered[i])) return true;
  }
  return false;
}
bool IsLowerLetter(uint8_t c) { return c >= 'a' && c <= 'z'; }
bool IsAlnum(uint8_t c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}
// Blanks and control characters, trimmed from both ends of a URL.
bool IsTrimmed(uint8_t c) { return c <= ' ' || c == 127; }
bool IsWordEndMark(uint8_t c) { return c == ' ' || c == ',' || c == '.' || c == '?'; }
// 1, 2, 3 for an opening ( [ {, -1, -2, -3 for the closing one, 0 otherwise.
int BracketKind(uint8_t c) {
  switch (c) {
    case '(': return 1;
    case ')': return -1;
    case '[': return 2;
    case ']': return -2;
    case '{': return 3;
    case '}': return -3;
    default: return 0;
  }
}

// "&lt;" or "&gt;" at i.
bool IsAngleReference(const uint8_t* lowered, int64_t length, int64_t i) {
  return i + 3 < length && (lowered[i + 1] == 'l' || lowered[i + 1] == 'g') &&
         lowered[i + 2] == 't' && lowered[i + 3] == ';';
}

bool IsTailStrip(uint8_t c) {
  return c == ' ' || c == '.' || c == ',' || c == '\\' || c == '/' || c == '\'';
}

constexpr std::array<bool, 256> MakeStopTable(bool apostrophe) {
  std::array<bool, 256> t{};
  for (int c = 0; c < 256; ++c) {
    t[static_cast<size_t>(c)] = c < 9 || c > 126 || c == '"' || (apostrophe && c == '\'') ||
                                c == '\r' || c == '\n' || c == '<' || c == '>';
  }
  return t;
}
constexpr std::array<bool, 256> kStop = MakeStopTable(true);
constexpr std::array<bool, 256> kStopInDoubleQuotes = MakeStopTable(false);

// First index in [i, end) whose byte the table marks, or -1.
template <bool kApostrophe>
int64_t FindStop(const uint8_t* data, int64_t i, int64_t end) {
#if defined(__SSE2__)
  // Control and binary bytes compare below 9 as signed bytes.
  const __m128i nine = _mm_set1_epi8(9);
  const __m128i del = _mm_set1_epi8(127);
  const __m128i dquote = _mm_set1_epi8('"');
  const __m128i squote = _mm_set1_epi8('\'');
  const __m128i cr = _mm_set1_epi8('\r');
  const __m128i lf = _mm_set1_epi8('\n');
  const __m128i lt = _mm_set1_epi8('<');
  const __m128i gt = _mm_set1_epi8('>');
  for (; i + 16 <= end; i += 16) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + i));
    __m128i m = _mm_or_si128(_mm_cmplt_epi8(v, nine), _mm_cmpeq_epi8(v, del));
    m = _mm_or_si128(m, _mm_cmpeq_epi8(v, dquote));
    if constexpr (kApostrophe) m = _mm_or_si128(m, _mm_cmpeq_epi8(v, squote));
    m = _mm_or_si128(m, _mm_or_si128(_mm_cmpeq_epi8(v, cr), _mm_cmpeq_epi8(v, lf)));
    m = _mm_or_si128(m, _mm_or_si128(_mm_cmpeq_epi8(v, lt), _mm_cmpeq_epi8(v, gt)));
    const unsigned mask = static_cast<unsigned>(_mm_movemask_epi8(m));
    if (mask != 0) return i + __builtin_ctz(mask);
  }
#endif
  const std::array<bool, 256>& table = kApostrophe ? kStop : kStopInDoubleQuotes;
  for (; i < end; ++i) {
    if (table[data[i]]) return i;
  }
  return -1;
}

// Bytes looked at from a URL's start on; a URL keeps at most kMaxUrl of them.
constexpr int64_t kUrlReach = 600;
constexpr int64_t kMaxUrl = 599;
// Bytes a scheme or word in front of a hit may reach back.
constexpr int64_t kLeadReach = 25;

constexpr std::string_view kRtspVersion = " rtsp/1.0";
constexpr std::string_view kUrlAssign = ", url=";
constexpr std::string_view kOptions = "options ";

bool At(const uint8_t* data, int64_t length, int64_t i, std::string_view text) {
  if (i < 0 || i + static_cast<int64_t>(text.size()) > length) return false;
  return std::memcmp(data + i, text.data(), text.size()) == 0;
}

// Whether the hit at matchPos stands in a tag that "<a" and a blank open, with other
// attributes between ("<a class=\"fn\" href=..."): the tag opens within kTagReach bytes
// before it, and no ">" lies between.
constexpr int64_t kTagReach = 600;
bool InAnchorTag(const uint8_t* lowered, int64_t matchPos) {
  const int64_t stop = std::max<int64_t>(0, matchPos - kTagReach);
  for (int64_t q = matchPos - 1; q >= stop; --q) {
    if (lowered[q] == '>') return false;
    if (lowered[q] == '<') {
      return q + 2 <= matchPos && lowered[q + 1] == 'a' && IsBlank(lowered[q + 2]);
    }
  }
  return false;
}

// The word-end test of one position; needs i + 5 < length.
bool IsWordEndAt(const uint8_t* d, int64_t i) {
  if (d[i] == ' ') {
    return d[i + 1] == 'h' && d[i + 2] == 't' && d[i + 3] == 't' && d[i + 4] == 'p' &&
           d[i + 5] == '/';
  }
  if (d[i] != '.') return false;
  if (!IsAlnum(d[i + 1]) || !IsAlnum(d[i + 2]) || !IsAlnum(d[i + 3])) return false;
  return IsWordEndMark(d[i + 4]) || (IsAlnum(d[i + 4]) && IsWordEndMark(d[i + 5]));
}

}  // namespace

template <class Scan>
int64_t ExtractContext::Query(Memo& memo, int64_t from, int64_t limit, Scan scan) {
  if (from < 0) from = 0;
  limit = std::min(limit, length_);
  if (from >= limit) return limit;
  int64_t scanFrom = from;
  if (memo.from >= 0 && memo.from <= from && from <= memo.scanned) {
    if (memo.found >= from) return memo.found < limit ? memo.found : limit;
    if (memo.found < 0) {
      // Nothing in [memo.from, memo.scanned): go on from where the last look ended.
      if (limit <= memo.scanned) return limit;
      scanFrom = memo.scanned;
    } else {
      memo.from = from;
    }
  } else {
    memo.from = from;
  }
  const int64_t hit = scan(scanFrom, limit);
  if (hit >= 0) {
    memo.found = hit;
    memo.scanned = hit + 1;
    return hit;
  }
  memo.found = -1;
  memo.scanned = limit;
  return limit;
}

int64_t ExtractContext::NextStop(int64_t from, int64_t limit) {
  return Query(stop_, from, limit,
               [this](int64_t i, int64_t end) { return FindStop<true>(data_, i, end); });
}

int64_t ExtractContext::NextStopInDoubleQuotes(int64_t from, int64_t limit) {
  return Query(stopInDoubleQuotes_, from, limit,
               [this](int64_t i, int64_t end) { return FindStop<false>(data_, i, end); });
}

int64_t ExtractContext::NextRtspVersion(int64_t from, int64_t limit) {
  return Query(rtsp_, from, limit, [this](int64_t i, int64_t end) -> int64_t {
    const int64_t m = static_cast<int64_t>(kRtspVersion.size());
    return FindPattern(data_, std::min(length_, end + m - 1),
                       reinterpret_cast<const uint8_t*>(kRtspVersion.data()), m, i);
  });
}

int64_t ExtractContext::NextUrlAssign(int64_t from, int64_t limit) {
  return Query(assign_, from, limit, [this](int64_t i, int64_t end) -> int64_t {
    const int64_t m = static_cast<int64_t>(kUrlAssign.size());
    return FindPattern(data_, std::min(length_, end + m - 1),
                       reinterpret_cast<const uint8_t*>(kUrlAssign.data()), m, i);
  });
}

int64_t ExtractContext::NextWordEnd(int64_t from, int64_t limit) {
  return Query(wordEnd_, from, limit, [this](int64_t i, int64_t end) -> int64_t {
    end = std::min(end, length_ - 5);
#if defined(__SSE2__)
    // Only a space or a dot can begin a word end.
    const __m128i space = _mm_set1_epi8(' ');
    const __m128i dot = _mm_set1_epi8('.');
    for (; i + 16 <= end; i += 16) {
      const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data_ + i));
      unsigned mask = static_cast<unsigned>(
          _mm_movemask_epi8(_mm_or_si128(_mm_cmpeq_epi8(v, space), _mm_cmpeq_epi8(v, dot))));
      while (mask != 0) {
        const int bit = __builtin_ctz(mask);
        if (IsWordEndAt(data_, i + bit)) return i + bit;
        mask &= mask - 1;
      }
    }
#endif
    for (; i < end; ++i) {
      if (IsWordEndAt(data_, i)) return i;
    }
    return -1;
  });
}

int64_t ExtractContext::NextSpace(int64_t from, int64_t limit) {
  return Query(space_, from, limit, [this](int64_t i, int64_t end) -> int64_t {
    const void* hit = std::memchr(data_ + i, ' ', static_cast<size_t>(end - i));
    return hit ? static_cast<const uint8_t*>(hit) - data_ : -1;
  });
}

int64_t ExtractContext::NextBlank(int64_t from, int64_t limit) {
  return Query(blank_, from, limit, [this](int64_t i, int64_t end) -> int64_t {
#if defined(__SSE2__)
    const __m128i space = _mm_set1_epi8(' ');
    const __m128i tab = _mm_set1_epi8('\t');
    for (; i + 16 <= end; i += 16) {
      const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data_ + i));
      const unsigned mask = static_cast<unsigned>(
          _mm_movemask_epi8(_mm_or_si128(_mm_cmpeq_epi8(v, space), _mm_cmpeq_epi8(v, tab))));
      if (mask != 0) return i + __builtin_ctz(mask);
    }
#endif
    for (; i < end; ++i) {
      if (data_[i] == ' ' || data_[i] == '\t') return i;
    }
    return -1;
  });
}

int64_t ExtractContext::NextUrlPattern(int64_t from, int64_t limit) {
  return Query(pattern_, from, limit, [this](int64_t i, int64_t end) -> int64_t {
    int64_t best = -1;
    for (std::string_view pat : kUrlPatterns) {
      const auto m = static_cast<int64_t>(pat.size());
      const int64_t stop = best >= 0 ? best : end;
      const int64_t hit = FindPattern(data_, std::min(length_, stop + m - 1),
                                      reinterpret_cast<const uint8_t*>(pat.data()), m, i);
      if (hit >= 0 && hit < stop) best = hit;
    }
    return best;
  });
}

int64_t ExtractContext::NextBracketOrAmpersand(int64_t from, int64_t limit) {
  return Query(bracket_, from, limit, [this](int64_t i, int64_t end) -> int64_t {
#if defined(__SSE2__)
    // ( and ) are 0x28 and 0x29; [ ] and { } differ from each other in bit 0x20 only.
    const __m128i parenMask = _mm_set1_epi8(static_cast<char>(0xFE));
    const __m128i paren = _mm_set1_epi8(0x28);
    const __m128i caseBit = _mm_set1_epi8(0x20);
    const __m128i open = _mm_set1_epi8('[');
    const __m128i close = _mm_set1_epi8(']');
    const __m128i ampersand = _mm_set1_epi8('&');
    for (; i + 16 <= end; i += 16) {
      const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data_ + i));
      const __m128i folded = _mm_andnot_si128(caseBit, v);
      __m128i m = _mm_cmpeq_epi8(_mm_and_si128(v, parenMask), paren);
      m = _mm_or_si128(m, _mm_cmpeq_epi8(folded, open));
      m = _mm_or_si128(m, _mm_cmpeq_epi8(folded, close));
      m = _mm_or_si128(m, _mm_cmpeq_epi8(v, ampersand));
      const unsigned mask = static_cast<unsigned>(_mm_movemask_epi8(m));
      if (mask != 0) return i + __builtin_ctz(mask);
    }
#endif
    for (; i < end; ++i) {
      if (BracketKind(data_[i]) != 0 || data_[i] == '&') return i;
    }
    return -1;
  });
}

namespace {

// The buffer one cut works on. In the steps below, before is the index of the
// byte before the URL's first one (-1 at the buffer's start) and end the
// index after its last one.
struct CutBuffer {
  const uint8_t* lowered;
  int64_t length;
  ExtractContext& look;
};

// Whether a " href" hit is the link attribute of an anchor tag: blanks, then
// "a", then a blank or "<" stand before it; or the tag opens further back,
// with other attributes between.
bool IsAnchorLink(const uint8_t* lowered, int64_t matchPos) {
  const int64_t floor = std::max<int64_t>(0, matchPos - kLeadReach);
  int64_t p = matchPos - 1;
  while (p >= floor && IsBlank(lowered[p])) --p;
  const bool direct = p >= floor && lowered[p] == 'a' && p > 0 &&
                      (IsBlank(lowered[p - 1]) || lowered[p - 1] == '<');
  return direct || InAnchorTag(lowered, matchPos);
}

// before for a link's value: the last of the blanks, quotes and "=" after
// "href"; -1 when no quote stands among them (an unquoted value is no URL).
int64_t LinkValueBefore(const uint8_t* lowered, int64_t length, int64_t matchPos) {
  const int64_t after = matchPos + 5;
  const int64_t limit = after + kUrlReach < length ? after + kUrlReach : length - 1;
  bool quoted = false;
  int64_t p = after + 1;
  for (; p < limit; ++p) {
    const uint8_t c = lowered[p];
    if (c == '"' || c == '\'') {
      quoted = true;
    } else if (!IsBlank(c) && c != '=') {
      break;
    }
  }
  return quoted ? p - 1 : -1;
}

// before for the scheme or word in front of a hit: lower-case letters, looked
// for back to floor.
int64_t WordBefore(const uint8_t* lowered, int64_t matchPos, int64_t floor) {
  int64_t p = matchPos - 1;
  while (p >= floor && IsLowerLetter(lowered[p])) --p;
  return p;
}

// The URL runs to the first control, binary, quote or angle bracket byte or
// line end after from, at most kMaxUrl bytes. An apostrophe may stand in a
// URL: in a value a double quote opened, only the closing double quote ends it.
int64_t FirstStop(const CutBuffer& b, int64_t before, int64_t from) {
  const int64_t limit = before + kUrlReach < b.length ? before + kUrlReach : b.length;
  int64_t end = from;
  if (from < limit) {
    const bool inDoubleQuotes = before >= 0 && b.lowered[before] == '"';
    end =
        inDoubleQuotes ? b.look.NextStopInDoubleQuotes(from, limit) : b.look.NextStop(from, limit);
  }
  return std::min(end, b.length);
}

// A closing bracket that closes none the URL opened belongs to the text
// around it: markup ("<![CDATA[http://h/a.mp3]]>") or punctuation ("(see
// http://h/a.mp3)"); so does an angle bracket written as HTML writes it in
// text ("&lt;http://h/a.mp3&gt;").
int64_t CutAtStrayClose(const CutBuffer& b, int64_t before, int64_t end) {
  std::array<int, 4> open{};
  for (int64_t i = b.look.NextBracketOrAmpersand(before + 1, end); i < end;
       i = b.look.NextBracketOrAmpersand(i + 1, end)) {
    if (b.lowered[i] == '&') {
      if (IsAngleReference(b.lowered, b.length, i)) return i;
      continue;
    }
    const int kind = BracketKind(b.lowered[i]);
    if (kind > 0) {
      ++open[static_cast<size_t>(kind)];
    } else if (open[static_cast<size_t>(-kind)]-- == 0) {
      return i;
    }
  }
  return end;
}

// A protocol version or a ", url=" inside the URL ends it. These searches stop
// at the first zero byte: inside the stretch only its first byte or the hit
// can be one (zeroHit: the hit, or -1 when it cannot be zero).
int64_t CutAtVersionOrAssign(const CutBuffer& b, int64_t before, int64_t end, int64_t zeroHit) {
  const int64_t s = before >= 0 ? before : 0;
  if (s >= b.length || b.lowered[s] == 0) return end;
  const int64_t zeroAt = zeroHit > s && b.lowered[zeroHit] == 0 ? zeroHit : b.length;
  const int64_t k1 = b.look.NextRtspVersion(s, end);
  if (k1 < end && k1 + static_cast<int64_t>(kRtspVersion.size()) <= zeroAt) end = k1;
  const int64_t k2 = b.look.NextUrlAssign(s, end);
  if (k2 < end && k2 + static_cast<int64_t>(kUrlAssign.size()) <= zeroAt) end = k2;
  return end;
}

// A request's protocol field ends the URL; so does a word end inside free
// text, at the space after it.
int64_t CutAtWordEnd(const CutBuffer& b, int64_t before, int64_t end) {
  const int64_t w = b.look.NextWordEnd(before >= 0 ? before : 0, end - 5);
  if (w >= end - 5) return end;
  if (b.lowered[w] == ' ') return w;
  const int64_t space = b.look.NextSpace(w, end);
  return space < end ? space : end;
}

// A URL running on across blanks ends at its first blank when another URL
// follows in the run: it must never swallow the next URL, and the words in
// between are running text, not part of either. Blanks at its end do not
// count as a run.
int64_t CutBeforeNextUrl(const CutBuffer& b, int64_t blankFrom, int64_t end) {
  int64_t inner = end;
  while (inner > blankFrom && (b.lowered[inner - 1] == ' ' || b.lowered[inner - 1] == '\t')) {
    --inner;
  }
  const int64_t blank = b.look.NextBlank(blankFrom, inner);
  if (blank < inner && b.look.NextUrlPattern(blank, end) < end) return blank;
  return end;
}

// A blank at the buffer's end ends a URL as far as the next packet is
// concerned, unless the URL already runs on across blanks: the next packet
// may hold the URL that ends the run.
bool ReachesBufferEnd(const uint8_t* lowered, int64_t length, int64_t before, int64_t end) {
  return end >= length &&
         (!IsBlank(lowered[length - 1]) || RunsOnAcrossBlanks(lowered, before + 1, end));
}

int64_t WithoutTrailingMarks(const uint8_t* lowered, int64_t before, int64_t end) {
  while (end > before && end > 0 && IsTailStrip(lowered[end - 1])) --end;
  return end;
}

// The URL of an RTSP OPTIONS request is not a media URL.
bool IsOptionsRequest(const uint8_t* lowered, int64_t length, int64_t before, int64_t end) {
  return before >= 7 && end - before > 7 && At(lowered, length, before - 7, kOptions);
}

// Copies the URL's raw bytes, at most kMaxUrl, without blanks and control
// characters at either end and cut at an "&quot"; answers the index of its
// first byte.
int64_t CopyUrl(const uint8_t* raw, int64_t before, int64_t end, std::string& url) {
  int64_t start = before + 1;
  int64_t count = std::min<int64_t>(end - before - 1, kMaxUrl);
  while (count > 0 && IsTrimmed(raw[start])) {
    ++start;
    --count;
  }
  while (count > 0 && IsTrimmed(raw[start + count - 1])) --count;
  url.assign(reinterpret_cast<const char*>(raw + start), static_cast<size_t>(count));
  const size_t quot = url.find("&quot");
  if (quot != std::string::npos && quot >= 1) url.resize(quot);
  return start;
}

}  // namespace

Extracted ExtractUrl(std::string_view pattern, const uint8_t* lowered, int64_t length,
                     int64_t matchPos, const uint8_t* raw, std::string& url, std::string& note,
                     ExtractContext& context, int64_t maxLead) {
  url.clear();
  note.clear();
  Extracted out;
  if (lowered == nullptr || raw == nullptr || length <= 0 || matchPos < 0 || matchPos >= length) {
    return out;
  }
  const bool link = pattern == " href";
  int64_t before = -1;
  int64_t lead = -1;  // the URL's end is looked for after this byte
  if (link) {
    if (!IsAnchorLink(lowered, matchPos)) return out;
    before = LinkValueBefore(lowered, length, matchPos);
    if (before < 0) return out;
    lead = before;
    note = "href";
  } else {
    const int64_t floor = std::max<int64_t>(0, matchPos - kLeadReach);
    before = WordBefore(lowered, matchPos, floor);
    // Letters reaching further back are no scheme.
    if (before < floor && floor > 0) return out;
    if (maxLead >= 0 && matchPos - (before + 1) > maxLead) {
      out.droppedLead = true;
      return out;
    }
    lead = matchPos;
  }

  const CutBuffer b{lowered, length, context};
  int64_t end = FirstStop(b, before, lead + 1);
  // A quoted value and a request line end otherwise.
  const bool quoted = before >= 0 && (lowered[before] == '"' || lowered[before] == '\'');
  if (!quoted && (pattern == "://" || pattern == "www.")) end = CutAtStrayClose(b, before, end);
  end = CutAtVersionOrAssign(b, before, end, link ? -1 : matchPos);
  end = CutAtWordEnd(b, before, end);
  end = CutBeforeNextUrl(b, std::max(before + 1, matchPos + static_cast<int64_t>(pattern.size())),
                         end);

  out.reachesEnd = ReachesBufferEnd(lowered, length, before, end);
  end = WithoutTrailingMarks(lowered, before, end);
  if (end - before - 1 <= 0 || IsOptionsRequest(lowered, length, before, end)) return out;
  out.start = CopyUrl(raw, before, end, url);
  return out;
}

}  // namespace urlfind_detail

int64_t ExtractUrlAtKeyword(std::string_view pattern, const uint8_t* lowered, int64_t length,
                            int64_t matchPos, const uint8_t* raw, std::string& url,
                            std::string& note) {
  urlfind_detail::ExtractContext context(lowered, length);
  return urlfind_detail::ExtractUrl(pattern, lowered, length, matchPos, raw, url, note, context, -1)
      .start;
}
