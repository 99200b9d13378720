// The URL extractor's reports: each hit of a scan in order, made into a URL
// entry (found, joined to its base, described) or a keyword's context line.

#include <algorithm>
#include <charconv>
#include <span>
#include <string>
#include <string_view>

#include "urlfind/UrlText.h"
#include "urlfind/UrlVuxFileFinder.h"

struct UrlVuxFileFinder::UrlHit {
  int64_t at;    // where the pattern matched
  size_t index;  // the pattern's table index
  // The URL's text in the buffer: the entry's offsets point at its bytes.
  int64_t start = 0;
  int64_t size = 0;
  bool simple = false;
  // A request line, joined to the host its own Host line or the base names.
  bool joinRequest = false;
  std::string_view ownHost{};
  bool alsoFind = false;
};

namespace {

constexpr std::string_view kMailto = "mailto";
constexpr std::string_view kRequest = "get /";

bool IsEdgeJunk(char c) { return static_cast<unsigned char>(c) <= ' ' || c == 127; }

// Ends trimmed of blanks and control characters, runs of spaces made single.
void TidyDescription(std::string& text) {
  size_t b = 0;
  size_t e = text.size();
  while (b < e && IsEdgeJunk(text[b])) ++b;
  while (e > b && IsEdgeJunk(text[e - 1])) --e;
  text.resize(e);
  text.erase(0, b);
  // Through a plain pointer: stores through the string would make the compiler
  // reload its size and data on every byte.
  char* d = text.data();
  const size_t n = text.size();
  size_t i = 1;
  while (i < n && !(d[i] == ' ' && d[i - 1] == ' ')) ++i;
  if (i >= n) return;
  size_t w = i;
  for (; i < n; ++i) {
    if (d[i] == ' ' && d[w - 1] == ' ') continue;
    d[w++] = d[i];
  }
  text.resize(w);
}

// The length of the reference to "&" that begins at url[a] ("&amp;", "&#38;",
// "&#038;", "&#x26;"), or 0 when none does.
size_t AmpersandReference(std::string_view url, size_t a) {
  const std::string_view rest = url.substr(a + 1);
  if (rest.starts_with("amp;")) return 5;
  if (!rest.starts_with('#')) return 0;
  const bool hex = rest.size() > 1 && (rest[1] == 'x' || rest[1] == 'X');
  const char* digits = rest.data() + (hex ? 2 : 1);
  const char* end = rest.data() + rest.size();
  unsigned value = 0;
  const auto [stop, error] = std::from_chars(digits, end, value, hex ? 16 : 10);
  // Leading zeros are allowed; a long run is no reference to "&".
  if (error != std::errc() || stop == end || *stop != ';' || stop - digits > 8 || value != '&')
    return 0;
  return static_cast<size_t>(stop - rest.data()) + 2;
}

// Pages and feeds write the "&" of a link as a character reference ("&amp;",
// or by number, "&#038;"); the URL a client fetches holds the "&". One level:
// "&amp;amp;" is "&amp;".
void DecodeAmpersands(std::string& url) {
  for (size_t a = url.find('&'); a != std::string::npos; a = url.find('&', a + 1)) {
    if (const size_t n = AmpersandReference(url, a); n > 0) url.erase(a + 1, n - 1);
  }
}

// A link written without scheme that names another host ("www.radio.example/x",
// "radio.net:8000/live") or carries a scheme ("mailto:x"). Only the text before
// the first "/", "?" or "#" can do so.
bool NamesHostOrScheme(std::string_view link) {
  const std::string_view head = link.substr(0, link.find_first_of("/?#"));
  return head.find(".com") != std::string_view::npos ||
         head.find(".org") != std::string_view::npos ||
         head.find(".net") != std::string_view::npos ||
         head.find("www") != std::string_view::npos || head.find(':') != std::string_view::npos;
}

// Where "get /" stands in the found request URL, letter case aside.
size_t RequestAt(const uint8_t* lowered, int64_t start, size_t size) {
  return std::string_view(reinterpret_cast<const char*>(lowered + start), size).find(kRequest);
}

// How far a URL found at a hit may run.
struct UrlBounds {
  int64_t limit;
  // A reply's body that ends after the hit ends the URL there, whole.
  bool bodyEnds;
  // A possible size line before limit: the URL may have been cut there.
  bool mayBeCut;
};

UrlBounds BoundsAt(const ScanRequest& request, int64_t at) {
  const auto bodyEnd = std::upper_bound(request.bodyEnds.begin(), request.bodyEnds.end(), at);
  const bool bodyEnds = bodyEnd != request.bodyEnds.end();
  int64_t limit = bodyEnds ? std::min(*bodyEnd, request.length) : request.length;
  const auto possibleCut =
      std::upper_bound(request.possibleCuts.begin(), request.possibleCuts.end(), at);
  const bool mayBeCut = possibleCut != request.possibleCuts.end() && *possibleCut < limit;
  if (mayBeCut) limit = *possibleCut;
  return {limit, bodyEnds, mayBeCut};
}

// Only what a chunk's size line and its line ends hold stands in buffer[from, to).
bool FramingOnly(const uint8_t* buffer, int64_t from, int64_t to) {
  constexpr int64_t kMaxFraming = 16;
  if (to - from > kMaxFraming) return false;
  for (int64_t i = from; i < to; ++i) {
    const uint8_t c = buffer[i];
    const bool hex = (c >= '0' && c <= '9') || ((c | 0x20) >= 'a' && (c | 0x20) <= 'f');
    if (!hex && c != '\r' && c != '\n' && c != ' ' && c != '\t') return false;
  }
  return true;
}

// A possible cut lies inside the URL found at r, before the hit, or right
// before it: the URL's beginning may be lost, or made of text before it.
enum class HeadCut : uint8_t { None, Inside, Before };
HeadCut HeadCutAt(const ScanRequest& request, int64_t r, int64_t hit) {
  const auto after =
      std::upper_bound(request.possibleCuts.begin(), request.possibleCuts.end(), hit);
  if (after == request.possibleCuts.begin()) return HeadCut::None;
  const int64_t cut = *(after - 1);
  if (cut > r) return HeadCut::Inside;
  return FramingOnly(request.buffer, cut, r) ? HeadCut::Before : HeadCut::None;
}

}  // namespace

bool UrlVuxFileFinder::ReportHits(Pass& pass) {
  const std::span<const urlfind_detail::PatternSet::Hit> hits = pass.hits;
  const std::span<const int64_t> keywordAt = pass.keywordAt;
  const int64_t length = pass.request.length;
  const int32_t patternCount = pass.prepared.count;
  const int32_t builtinCount = pass.prepared.builtin;
  // The hits come from one pass over the buffer: they are the answers of
  // searching every pattern from searchPos on each pass, as searchPos only grows.
  int64_t searchPos = 0;
  size_t nextHit = 0;
  size_t nextKeyword = 0;
  while (searchPos < length) {
    for (int32_t j = 0; j < patternCount; ++j) {
      ProcessPendingMessagesSometimes();
      if (host_.StopRequested()) return false;
    }
    while (nextHit < hits.size() && hits[nextHit].pos < searchPos) ++nextHit;
    if (nextHit == hits.size()) break;
    const int64_t best = hits[nextHit].pos;
    const int32_t bestIndex = hits[nextHit].id;
    while (nextKeyword < keywordAt.size() && keywordAt[nextKeyword] < searchPos) ++nextKeyword;
    const int64_t firstKeyword = nextKeyword < keywordAt.size() ? keywordAt[nextKeyword] : -1;
    if (pass.nextReply < pass.replyStarts.size()) FollowReplies(pass, best);

    if (bestIndex < builtinCount) {
      searchPos = ReportUrl(pass, best, bestIndex, firstKeyword);
    } else {
      searchPos = ReportKeyword(pass, best, bestIndex);
    }
  }
  return true;
}

int64_t UrlVuxFileFinder::ReportUrl(Pass& pass, int64_t best, int32_t bestIndex,
                                    int64_t firstKeyword) {
  UrlHit hit{.at = best, .index = static_cast<size_t>(bestIndex)};
  if (Connection != nullptr && !pass.request.serverBytes) LearnRequest(pass, best, hit.index);
  if (!FindWholeUrl(pass, hit)) return best + 1;

  hit.simple = host_.SimpleMode();
  hit.joinRequest = !BaseUrl.empty() && pass.prepared.isRequest[hit.index];
  // A request's path is joined to the host its own Host line names, or to
  // the base's host, whatever folder the base names.
  if (hit.joinRequest) hit.ownHost = OwnHostLine(pass, hit.start + hit.size);
  // The join moves the URL's start, not its end.
  hit.alsoFind = firstKeyword != -1 && hit.start + hit.size > firstKeyword;
  JoinAndDescribe(pass, hit);
  AddUrlEntry(pass, hit);
  const int64_t after = hit.size == 0 ? best + 1 : hit.start + hit.size;
  return std::max(after, best + 1);
}

inline bool UrlVuxFileFinder::FindWholeUrl(Pass& pass, UrlHit& hit) {
  const ScanRequest& request = pass.request;
  const int64_t best = hit.at;
  const UrlBounds bounds = BoundsAt(request, best);
  const urlfind_detail::Extracted found =
      urlfind_detail::ExtractUrl(pass.prepared.search[hit.index], pass.lowered, bounds.limit, best,
                                 request.buffer, pass.url, pass.note, pass.context, 16);
  if (found.start == -1 && !found.droppedLead) return false;
  const int64_t r = found.start;
  const auto n = static_cast<int64_t>(pass.url.size());
  // A URL running to the end of a packet buffer may go on in the next
  // packet (trailing "/" or "." stripped or not).
  const bool atEnd = !request.isFile && !bounds.bodyEnds && !bounds.mayBeCut &&
                     !found.droppedLead && (found.reachesEnd || r + n >= request.length);
  // Or it may have been cut by a size line, with its rest after it.
  const bool cutAfter = bounds.mayBeCut && (found.reachesEnd || r + n >= bounds.limit);
  if (atEnd && pass.outer && CutUrlStart < 0) CutUrlStart = std::min(r, best);
  // A request line begins its line, so it is whole even there.
  const bool isRequest = pass.prepared.isRequest[hit.index];
  bool cutBefore = request.afterGap && r == 0 && !isRequest;
  // After a size line that may have cut it, only a URL that begins with its
  // whole scheme is known to have kept its beginning.
  if (!cutBefore && !request.possibleCuts.empty() && !isRequest) {
    const HeadCut head = HeadCutAt(request, r, best);
    cutBefore = head == HeadCut::Inside ||
                (head == HeadCut::Before && !urlfind_detail::BeginsWithWholeScheme(pass.url));
  }
  if (found.droppedLead || atEnd || cutBefore || cutAfter || n <= 4 || best - r > 16) {
    pass.url.clear();
    return false;
  }
  hit.start = r;
  hit.size = n;
  return true;
}

inline void UrlVuxFileFinder::JoinAndDescribe(Pass& pass, UrlHit& hit) const {
  std::string& url = pass.url;
  std::string& description = pass.description;
  // A request line is what was fetched: it stays as it is. The offsets keep
  // pointing at the bytes as written.
  if (!pass.prepared.isRequest[hit.index]) DecodeAmpersands(url);
  description.clear();
  // The kind of the text as written names a relative URL's protocol, which
  // simple mode does not show: only then is it worked out.
  if (hit.joinRequest) {
    JoinRequest(pass, hit);
  } else if (!BaseUrl.empty() && pass.prepared.isLink[hit.index]) {
    JoinLink(pass, hit);
  }
  if (description.empty()) urlfind_detail::ClassifyUrlInto(url, pass.note, hit.simple, description);
  TidyDescription(description);
  if (description.empty()) description = "domain/unknown";
}

inline void UrlVuxFileFinder::JoinRequest(Pass& pass, UrlHit& hit) const {
  std::string& url = pass.url;
  std::string& joined = pass.joined;
  if (!hit.simple) urlfind_detail::ClassifyUrlInto(url, pass.note, hit.simple, pass.kind);
  const size_t g = RequestAt(pass.lowered, hit.start, url.size());
  if (g != std::string::npos) {
    // The offsets keep pointing at the bytes of the path that was joined.
    const auto cut = static_cast<int64_t>(g + kRequest.size());
    const std::string_view own = hit.ownHost;
    if (own.empty()) {
      joined.assign(BaseUrl, 0, pass.baseRoot).append("/");
    } else {
      // Written as the base is: a value naming its scheme keeps it.
      joined.assign(own.find("://") == std::string_view::npos ? "http://" : "")
          .append(own)
          .append("/");
    }
    joined.append(url, g + kRequest.size(), std::string::npos);
    url.swap(joined);
    hit.start += cut;
    hit.size -= cut;
    pass.description = "GET ";
  }
  if (!hit.simple && pass.kind != kMailto) pass.description.append(pass.kind).append(" (relative)");
}

inline void UrlVuxFileFinder::JoinLink(Pass& pass, const UrlHit& hit) const {
  if (!hit.simple) urlfind_detail::ClassifyUrlInto(pass.url, pass.note, hit.simple, pass.kind);
  // A path, a query or a place in the page is joined; a link that names a
  // host or scheme stays as written.
  if (!NamesHostOrScheme(pass.url)) {
    urlfind_detail::JoinRelativeUrlInto(BaseUrl, pass.baseRoot, pass.url, pass.joined);
    pass.url.swap(pass.joined);
  }
  if (!hit.simple && pass.kind != kMailto) pass.description.append(pass.kind).append(" (relative)");
}

inline void UrlVuxFileFinder::AddUrlEntry(Pass& pass, const UrlHit& hit) {
  const ScanRequest& request = pass.request;
  const int64_t start = MarkHit(pass, hit.start, hit.start + hit.size);
  if (!pass.adapterTestUrl) pass.adapterTestUrl = host_.AdapterTestUrl();
  if (Excluded(pass.url, *pass.adapterTestUrl)) return;
  AlsoFindHit = hit.alsoFind;
  const bool shown =
      host_.AddResultEntry(pass.url, request.label, start, start + hit.size, pass.description, true,
                           request.timestamp, request.peer, AlsoFindHit);
  pass.anyShown = pass.anyShown || shown;
  ++pass.result.count;
}

bool UrlVuxFileFinder::Excluded(const std::string& url, const std::string& adapterTestUrl) const {
  if (url.size() < 7) return true;
  if (!MakerWebHost.empty()) {
    if (url == MakerWebHost) return true;
    // The maker's forum cookie, with or without the scheme in front.
    constexpr std::string_view kCookie = "; SMFCookie";
    std::string_view rest(url);
    if (rest.substr(0, 7) == "http://") rest.remove_prefix(7);
    if (rest.substr(0, MakerWebHost.size()) == MakerWebHost &&
        rest.substr(MakerWebHost.size(), kCookie.size()) == kCookie) {
      return true;
    }
  }
  return url == adapterTestUrl;
}

int64_t UrlVuxFileFinder::MarkHit(Pass& pass, int64_t at, int64_t end) {
  ScanResult& result = pass.result;
  result.lastHitEnd = end;
  if (result.firstHitStart == pass.request.length) result.firstHitStart = at;
  int64_t start = pass.request.doneBefore + at;
  if (pass.request.adjustOffsets) start -= host_.ExcerptStartOffset(result.firstHitStart);
  return start;
}

int64_t UrlVuxFileFinder::ReportKeyword(Pass& pass, int64_t best, int32_t bestIndex) {
  const ScanRequest& request = pass.request;
  const int64_t length = request.length;
  const auto index = static_cast<size_t>(bestIndex);
  // A 40-byte context line around the keyword.
  const std::string& keyword = pass.prepared.typed[index];
  const int64_t kLen = static_cast<int64_t>(pass.prepared.search[index].size());
  int64_t cs = kLen > 40 ? best - 5 : best - (40 - kLen) / 2;
  if (cs < 0) cs = 0;
  int64_t ce = cs + 40;
  if (ce >= length) ce = length - 1;
  std::string& text = pass.text;
  text.clear();
  if (ce > cs) {
    text.assign(reinterpret_cast<const char*>(request.buffer + cs), static_cast<size_t>(ce - cs));
    // Every byte stored, so the loop runs on whole blocks.
    for (char& c : text) {
      const auto u = static_cast<unsigned char>(c);
      c = u < 32 || u > 127 ? '.' : c;
    }
  }
  const int64_t start = MarkHit(pass, best, best + kLen);
  AlsoFindHit = true;
  pass.description.assign(pass.keywordWord).append(" ").append(keyword);
  const bool shown =
      host_.AddResultEntry(text, request.label, start, start + kLen, pass.description, false,
                           request.timestamp, request.peer, true);
  pass.anyShown = pass.anyShown || shown;
  ++pass.result.count;
  return best + kLen;
}
