#pragma once
// The URL finder's search written the plain way: every pattern searched again
// on every pass, every URL end looked for byte by byte. The engine must give
// exactly these answers; tests and the fuzz target compare the two.

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "urlfind/UrlText.h"

namespace plain {

inline bool Blank(uint8_t c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }
inline bool Alnum(uint8_t c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}
inline bool Mark(uint8_t c) { return c == ' ' || c == ',' || c == '.' || c == '?'; }

inline int64_t Find(const uint8_t* d, int64_t n, std::string_view pat, int64_t start) {
  const int64_t m = static_cast<int64_t>(pat.size());
  if (m == 0) return -1;
  for (int64_t i = std::max<int64_t>(start, 0); i + m <= n; ++i) {
    if (std::memcmp(d + i, pat.data(), pat.size()) == 0) return i;
  }
  return -1;
}

// strstr on the zero-terminated stretch from s.
inline int64_t FindBeforeZero(const uint8_t* d, int64_t n, std::string_view pat, int64_t s) {
  int64_t zero = s;
  while (zero < n && d[zero] != 0) ++zero;
  return Find(d, zero, pat, s);
}

// reachesEnd, when given, tells whether only the buffer's end ended the URL (a
// blank there ends a URL that holds no blank).
inline int64_t Extract(std::string_view pattern, const uint8_t* lo, int64_t length,
                       int64_t matchPos, const uint8_t* raw, std::string& url, std::string& note,
                       bool* reachesEnd = nullptr) {
  if (reachesEnd) *reachesEnd = false;
  url.clear();
  note.clear();
  if (matchPos < 0 || matchPos >= length) return -1;
  int64_t p = matchPos;
  const int64_t floor = std::max<int64_t>(0, matchPos - 25);
  int64_t end = 0;
  if (pattern == " href") {
    bool found = false;
    for (;;) {
      --p;
      if (p < floor) break;
      if (!Blank(lo[p])) {
        found = true;
        break;
      }
    }
    const bool direct = found && lo[p] == 'a' && p > 0 && (Blank(lo[p - 1]) || lo[p - 1] == '<');
    // Or an anchor tag that opened up to 600 bytes before, other attributes between.
    const int64_t from = std::max<int64_t>(0, matchPos - 600);
    const std::string_view before(reinterpret_cast<const char*>(lo + from),
                                  static_cast<size_t>(matchPos - from));
    const size_t open = before.rfind('<');
    const size_t close = before.rfind('>');
    const bool inTag = open != std::string_view::npos &&
                       (close == std::string_view::npos || close < open) &&
                       before.substr(open).size() >= 3 && before[open + 1] == 'a' &&
                       Blank(static_cast<uint8_t>(before[open + 2]));
    if (!direct && !inTag) return -1;
    p = matchPos + 5;
    const int64_t limit = p + 600 < length ? p + 600 : length - 1;
    bool quote = false;
    for (;;) {
      ++p;
      if (p >= limit) break;
      const uint8_t c = lo[p];
      if (c == '"' || c == '\'') quote = true;
      if (Blank(c) || c == '"' || c == '\'' || c == '=') continue;
      break;
    }
    if (!quote) return -1;
    --p;
    end = p;
    note = "href";
  } else {
    for (;;) {
      --p;
      if (p < floor) break;
      if (!(lo[p] >= 'a' && lo[p] <= 'z')) break;
    }
    if (p < floor && floor > 0) return -1;
    end = matchPos;
  }
  const int64_t limit2 = p + 600 < length ? p + 600 : length;
  // In a value a double quote opened, an apostrophe belongs to the URL.
  const bool inDoubleQuotes = p >= 0 && lo[p] == '"';
  for (;;) {
    ++end;
    if (end >= limit2) break;
    const uint8_t c = lo[end];
    if (c < 9 || c > 126 || c == '"' || (c == '\'' && !inDoubleQuotes) || c == 13 || c == 10 ||
        c == '<' || c == '>')
      break;
  }
  // Outside a quoted value, a URL also ends at a closing bracket that closes
  // none it opened, and at "&lt;" or "&gt;".
  const bool quoted = p >= 0 && (lo[p] == '"' || lo[p] == '\'');
  if (!quoted && (pattern == "://" || pattern == "www.")) {
    const std::string_view opening = "([{", closing = ")]}";
    int open[3] = {};
    for (int64_t i = p + 1; i < end; ++i) {
      if (i + 4 <= length &&
          (std::memcmp(lo + i, "&lt;", 4) == 0 || std::memcmp(lo + i, "&gt;", 4) == 0)) {
        end = i;
        break;
      }
      const char c = static_cast<char>(lo[i]);
      if (const size_t k = opening.find(c); k != std::string_view::npos) ++open[k];
      if (const size_t k = closing.find(c); k != std::string_view::npos) {
        if (open[k] == 0) {
          end = i;
          break;
        }
        --open[k];
      }
    }
  }
  const int64_t s = p >= 0 ? p : 0;
  for (std::string_view cut : {std::string_view(" rtsp/1.0"), std::string_view(", url=")}) {
    const int64_t k = FindBeforeZero(lo, length, cut, s);
    if (k >= 0 && k < end) end = k;
  }
  for (int64_t i = s; i < end - 5; ++i) {
    if (std::memcmp(lo + i, " http/", 6) == 0) {
      end = i;
      break;
    }
    if (lo[i] == '.' && Alnum(lo[i + 1]) && Alnum(lo[i + 2]) && Alnum(lo[i + 3]) &&
        (Mark(lo[i + 4]) || (Alnum(lo[i + 4]) && Mark(lo[i + 5])))) {
      int64_t sp = i;
      while (sp < end && lo[sp] != ' ') ++sp;
      end = sp;
      break;
    }
  }
  // A run across blanks ends at its first blank when a pattern hit follows in it.
  const int64_t blankFrom =
      std::max<int64_t>(p + 1, matchPos + static_cast<int64_t>(pattern.size()));
  int64_t blank = blankFrom;
  while (blank < end && lo[blank] != ' ' && lo[blank] != '\t') ++blank;
  if (blank < end) {
    for (int64_t i = blank; i < end; ++i) {
      bool hit = false;
      for (std::string_view pat : {" href", ":\\\\", "://", "www.", "get /"}) {
        if (i + static_cast<int64_t>(pat.size()) <= length &&
            std::memcmp(lo + i, pat.data(), pat.size()) == 0) {
          hit = true;
        }
      }
      if (hit) {
        end = blank;
        break;
      }
    }
  }
  auto strip = [](uint8_t c) {
    return c == ' ' || c == '.' || c == ',' || c == '\\' || c == '/' || c == '\'';
  };
  if (reachesEnd && end >= length) {
    int64_t last = end;
    while (last > p + 1 && Blank(lo[last - 1])) --last;
    bool inner = false;
    for (int64_t i = p + 1; i < last; ++i) inner = inner || Blank(lo[i]);
    *reachesEnd = !Blank(lo[length - 1]) || inner;
  }
  while (end > p && end > 0 && strip(lo[end - 1])) --end;
  if (end - p - 1 <= 0) return -1;
  if (p >= 7 && end - p > 7 && std::memcmp(lo + p - 7, "options ", 8) == 0) return -1;
  int64_t start = p + 1;
  int64_t count = std::min<int64_t>(end - p - 1, 599);
  auto junk = [](uint8_t c) { return c <= ' ' || c == 127; };
  while (count > 0 && junk(raw[start])) {
    ++start;
    --count;
  }
  while (count > 0 && junk(raw[start + count - 1])) --count;
  url.assign(reinterpret_cast<const char*>(raw + start), static_cast<size_t>(count));
  const size_t q = url.find("&quot");
  if (q != std::string::npos && q >= 1) url.resize(q);
  return start;
}

// Each "&amp;", "&#38;" or "&#x26;" (leading zeros allowed, up to 8 digits)
// read as "&", one level: how a page or feed writes a link's "&".
inline std::string AmpersandsRead(const std::string& text) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    out.push_back(text[i]);
    if (text[i] != '&') continue;
    if (text.compare(i, 5, "&amp;") == 0) {
      i += 4;
      continue;
    }
    if (text.compare(i, 2, "&#") != 0) continue;
    size_t j = i + 2;
    const bool hex = j < text.size() && (text[j] == 'x' || text[j] == 'X');
    if (hex) ++j;
    const size_t first = j;
    while (j < text.size() && text[j] == '0') ++j;
    size_t last = j;
    while (last < text.size() && std::isxdigit(static_cast<unsigned char>(text[last])) &&
           (hex || std::isdigit(static_cast<unsigned char>(text[last]))))
      ++last;
    const std::string value = text.substr(j, last - j);
    if (last > first && last - first <= 8 && last < text.size() && text[last] == ';' &&
        value == (hex ? "26" : "38"))
      i = last;
  }
  return out;
}

struct Hit {
  std::string url;
  int64_t start = 0;
  int64_t end = 0;
  bool isUrl = false;
  bool alsoFindHit = false;
  bool operator==(const Hit&) const = default;
};

struct Result {
  std::vector<Hit> hits;  // every hit that reached the report step, reported or not
  int64_t firstHitStart = 0;
  int64_t lastHitEnd = 0;
};

// Steps 5 to 7 of a scan without base URL joins: what the engine finds, where.
// patterns[0..builtin) are the built-in patterns, the rest lower-cased keywords.
// afterGap: bytes were lost before raw, so a URL other than a request line that
// begins at raw[0] may be cut.
inline Result Scan(const std::vector<std::string>& patterns, size_t builtin, const uint8_t* raw,
                   int64_t length, bool isFile, bool afterGap = false) {
  std::vector<uint8_t> lo(raw, raw + length);
  for (uint8_t& c : lo) {
    if (c >= 'A' && c <= 'Z') c = static_cast<uint8_t>(c + 32);
  }
  Result out;
  out.firstHitStart = length;
  int64_t searchPos = 0;
  while (searchPos < length) {
    int64_t best = length + 1;
    int64_t bestIndex = -1;
    int64_t firstKeyword = length + 1;
    for (size_t j = 0; j < patterns.size(); ++j) {
      const int64_t m = Find(lo.data(), length, patterns[j], searchPos);
      if (m >= 0) {
        if (m < best) {
          best = m;
          bestIndex = static_cast<int64_t>(j);
        }
        if (j >= builtin && m < firstKeyword) firstKeyword = m;
      }
    }
    if (firstKeyword == length + 1) firstKeyword = -1;
    if (bestIndex < 0) break;
    const std::string& pat = patterns[static_cast<size_t>(bestIndex)];
    if (static_cast<size_t>(bestIndex) < builtin) {
      std::string url, note;
      bool reachesEnd = false;
      int64_t r = Extract(pat, lo.data(), length, best, raw, url, note, &reachesEnd);
      if (r == -1) {
        searchPos = best + 1;
        continue;
      }
      int64_t n = static_cast<int64_t>(url.size());
      if ((!isFile && (reachesEnd || r + n >= length)) || (afterGap && r == 0 && pat != "get /") ||
          n <= 4 || best - r > 16) {
        url.clear();
        n = 0;
      }
      if (!url.empty()) {
        out.lastHitEnd = r + n;
        if (out.firstHitStart == length) out.firstHitStart = r;
        // A request line is what was fetched: it stays as written.
        if (pat != "get /") url = AmpersandsRead(url);
        out.hits.push_back({url, r, r + n, true, firstKeyword != -1 && r + n > firstKeyword});
      }
      searchPos = n == 0 ? best + 1 : r + n;
    } else {
      const int64_t k = static_cast<int64_t>(pat.size());
      out.lastHitEnd = best + k;
      if (out.firstHitStart == length) out.firstHitStart = best;
      out.hits.push_back({"", best, best + k, false, true});
      searchPos = best + k;
    }
  }
  return out;
}

// Step 4 of a scan: the base URL after a buffer, given the one before it.
inline std::string BaseUrl(const uint8_t* raw, int64_t length, int64_t doneBefore,
                           const std::string& peer, std::string base) {
  std::vector<uint8_t> lo(raw, raw + length);
  for (uint8_t& c : lo) {
    if (c >= 'A' && c <= 'Z') c = static_cast<uint8_t>(c + 32);
  }
  auto urlBytes = [&](int64_t from, int64_t n) {
    for (int64_t i = from; i < from + n; ++i) {
      const uint8_t c = lo[static_cast<size_t>(i)];
      if (c < 9 || c > 126 || c == '"' || c == '\'' || c == '\r' || c == '\n') return false;
    }
    return true;
  };
  auto value = [&](int64_t from, int64_t n) {
    return std::string(lo.begin() + from, lo.begin() + from + n);
  };
  const int64_t p = Find(lo.data(), length, "content-base", 0);
  if (p < 0) {
    if (doneBefore == 0) base.clear();
    const int64_t h = Find(lo.data(), length, "\r\nhost: ", 0);
    if (h >= 0) {
      const int64_t from = h + 8;
      int64_t cr = from;
      while (cr < length && lo[static_cast<size_t>(cr)] != '\r') ++cr;
      if (cr < length && cr - from < 250 && urlBytes(from, cr - from)) {
        base = value(from, cr - from);
        if (!base.empty() && base.back() != '/') base += '/';
      }
    }
  } else {
    auto quote = [&](int64_t i) {
      return lo[static_cast<size_t>(i)] == '"' || lo[static_cast<size_t>(i)] == '\'';
    };
    int64_t open = p + 12;
    while (open < length && !quote(open)) ++open;
    int64_t close = open + 1;
    while (close < length && !quote(close)) ++close;
    if (close < length && close - open - 1 < 250 && urlBytes(open + 1, close - open - 1)) {
      base = value(open + 1, close - open - 1);
    }
  }
  if (base.empty() && !peer.empty()) {
    base = "http://" + peer + "/";
  } else if (!base.empty() && base.find("://") == std::string::npos) {
    base = "http://" + base;
  }
  return base;
}

}  // namespace plain
