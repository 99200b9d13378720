// Cutting a URL out of a buffer around a pattern hit, and the forward
// look-ups over the buffer that the cut runs on.

#include "urlfind/UrlText.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "urlfind/PatternScan.h"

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
    case '(':
      return 1;
    case ')':
      return -1;
    case '[':
      return 2;
    case ']':
      return -2;
    case '{':
      return 3;
    case '}':
      return -3;
    default:
      return 0;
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

Extracted ExtractUrl(std::string_view pattern, const uint8_t* lowered, int64_t length,
                     int64_t matchPos, const uint8_t* raw, std::string& url, std::string& note,
                     ExtractContext& context, int64_t maxLead) {
  url.clear();
  note.clear();
  Extracted out;
  if (lowered == nullptr || raw == nullptr || length <= 0 || matchPos < 0 || matchPos >= length) {
    return out;
  }
  int64_t p = matchPos;
  const int64_t floor = std::max<int64_t>(0, matchPos - 25);
  int64_t end = 0;
  const bool link = pattern == " href";
  if (link) {
    // Only the link attribute of an anchor tag: blanks, then "a", then a blank or "<";
    // or an anchor tag with other attributes before its link.
    bool found = false;
    for (;;) {
      --p;
      if (p < floor) break;
      if (!IsBlank(lowered[p])) {
        found = true;
        break;
      }
    }
    const bool direct = found && lowered[p] == 'a' && p > 0 &&
                        (IsBlank(lowered[p - 1]) || lowered[p - 1] == '<');
    if (!direct && !InAnchorTag(lowered, matchPos)) return out;
    p = matchPos + 5;
    const int64_t limit = p + 600 < length ? p + 600 : length - 1;
    bool quoted = false;
    for (;;) {
      ++p;
      if (p >= limit) break;
      const uint8_t c = lowered[p];
      if (c == '"' || c == '\'') quoted = true;
      if (IsBlank(c) || c == '"' || c == '\'' || c == '=') continue;
      break;
    }
    if (!quoted) return out;
    p = p - 1;
    end = p;
    note = "href";
  } else {
    // The scheme or word in front of the hit belongs to the URL.
    for (;;) {
      --p;
      if (p < floor) break;
      if (!IsLowerLetter(lowered[p])) break;
    }
    if (p < floor && floor > 0) return out;
    if (maxLead >= 0 && matchPos - (p + 1) > maxLead) {
      out.droppedLead = true;
      return out;
    }
    end = matchPos;
  }

  // The URL runs to the first control, binary, quote or angle bracket byte or line end, at
  // most 599 bytes. An apostrophe may stand in a URL: in a value a double quote opened,
  // only the closing double quote ends it.
  const int64_t limit2 = p + 600 < length ? p + 600 : length;
  const int64_t from4 = end + 1;
  const bool inDoubleQuotes = p >= 0 && lowered[p] == '"';
  if (from4 >= limit2) {
    end = from4;
  } else if (inDoubleQuotes) {
    end = context.NextStopInDoubleQuotes(from4, limit2);
  } else {
    end = context.NextStop(from4, limit2);
  }
  end = std::min(end, length);
  const int64_t s = p >= 0 ? p : 0;

  // A closing bracket that closes none the URL opened belongs to the text
  // around it: markup ("<![CDATA[http://h/a.mp3]]>") or punctuation ("(see
  // http://h/a.mp3)"); so does an angle bracket written as HTML writes it in
  // text ("&lt;http://h/a.mp3&gt;"). A quoted value and a request line end
  // otherwise.
  const bool quoted = p >= 0 && (lowered[p] == '"' || lowered[p] == '\'');
  if (!quoted && (pattern == "://" || pattern == "www.")) {
    std::array<int, 4> open{};
    for (int64_t i = context.NextBracketOrAmpersand(p + 1, end); i < end;
         i = context.NextBracketOrAmpersand(i + 1, end)) {
      if (lowered[i] == '&') {
        if (IsAngleReference(lowered, length, i)) {
          end = i;
          break;
        }
        continue;
      }
      const int kind = BracketKind(lowered[i]);
      if (kind > 0) {
        ++open[static_cast<size_t>(kind)];
      } else if (open[static_cast<size_t>(-kind)]-- == 0) {
        end = i;
        break;
      }
    }
  }

  // A protocol version or a ", url=" inside it ends it. These searches stop at
  // the first zero byte: inside the stretch only s itself or the hit can be one.
  if (s < length && lowered[s] != 0) {
    int64_t zeroAt = length;
    if (!link && matchPos > s && lowered[matchPos] == 0) zeroAt = matchPos;
    const int64_t k1 = context.NextRtspVersion(s, end);
    if (k1 < end && k1 + static_cast<int64_t>(kRtspVersion.size()) <= zeroAt) end = k1;
    const int64_t k2 = context.NextUrlAssign(s, end);
    if (k2 < end && k2 + static_cast<int64_t>(kUrlAssign.size()) <= zeroAt) end = k2;
  }

  // A request's protocol field or a word end inside free text ends it.
  const int64_t w = context.NextWordEnd(s, end - 5);
  if (w < end - 5) {
    if (lowered[w] == ' ') {
      end = w;
    } else {
      const int64_t space = context.NextSpace(w, end);
      if (space < end) end = space;
    }
  }

  // A URL running on across blanks ends at its first blank when another URL
  // follows in the run: it must never swallow the next URL, and the words in
  // between are running text, not part of either.
  // Blanks at its end go anyway.
  const int64_t blankFrom = std::max(p + 1, matchPos + static_cast<int64_t>(pattern.size()));
  int64_t inner = end;
  while (inner > blankFrom && (lowered[inner - 1] == ' ' || lowered[inner - 1] == '\t')) --inner;
  const int64_t blank = context.NextBlank(blankFrom, inner);
  if (blank < inner) {
    const int64_t next = context.NextUrlPattern(blank, end);
    if (next < end) end = blank;
  }

  // A blank at the buffer's end ends a URL as far as the next packet is
  // concerned, unless the URL already runs on across blanks: the next packet
  // may hold the URL that ends the run.
  out.reachesEnd = end >= length &&
                   (!IsBlank(lowered[length - 1]) || RunsOnAcrossBlanks(lowered, p + 1, end));
  while (end > p && end > 0 && IsTailStrip(lowered[end - 1])) --end;
  if (end - p - 1 <= 0) return out;
  // The URL of an RTSP OPTIONS request is not a media URL.
  if (p >= 7 && end - p > 7 && At(lowered, length, p - 7, kOptions)) return out;

  int64_t start = p + 1;
  int64_t count = std::min<int64_t>(end - p - 1, 599);
  while (count > 0 && IsTrimmed(raw[start])) {
    ++start;
    --count;
  }
  while (count > 0 && IsTrimmed(raw[start + count - 1])) --count;
  url.assign(reinterpret_cast<const char*>(raw + start), static_cast<size_t>(count));
  const size_t quot = url.find("&quot");
  if (quot != std::string::npos && quot >= 1) url.resize(quot);
  out.start = start;
  return out;
}

}  // namespace urlfind_detail

int64_t ExtractUrlAtKeyword(std::string_view pattern, const uint8_t* lowered, int64_t length,
                            int64_t matchPos, const uint8_t* raw, std::string& url,
                            std::string& note) {
  urlfind_detail::ExtractContext context(lowered, length);
  return urlfind_detail::ExtractUrl(pattern, lowered, length, matchPos, raw, url, note, context,
                                    -1)
      .start;
}
