#include "urlfind/UrlVuxFileFinder.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstring>
#include <memory>
#include <optional>
#include <span>
#include <string_view>

#include "foundation/Prjconst.h"
#include "urlfind/PatternScan.h"
#include "urlfind/UrlText.h"

namespace {

constexpr std::string_view kContentBase = "content-base";
constexpr std::string_view kHostLine = "\r\nhost: ";
constexpr int64_t kMaxBaseValue = 250;
// A longer request target teaches its connection no page.
constexpr size_t kMaxPage = 2048;

// A byte that may stand inside a found URL.
bool IsUrlByte(uint8_t c) {
  return c >= 9 && c <= 126 && c != '"' && c != '\'' && c != '\r' && c != '\n';
}

bool AllUrlBytes(const uint8_t* p, int64_t n) {
  for (int64_t i = 0; i < n; ++i) {
    if (!IsUrlByte(p[i])) return false;
  }
  return true;
}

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

std::string AsciiLower(std::string s) {
  for (char& c : s) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
  }
  return s;
}

// "%2.0f" without the C locale.
std::string Percent(double pct) {
  char buf[64];
  const auto r = std::to_chars(buf, buf + sizeof buf, pct, std::chars_format::fixed, 0);
  std::string s(buf, r.ec == std::errc() ? r.ptr : buf);
  if (s.size() < 2) s.insert(0, 2 - s.size(), ' ');
  return s;
}

bool IsRequestTargetEnd(uint8_t c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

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

}  // namespace

UrlVuxFileFinder::UrlVuxFileFinder(FinderHost& host) : host_(host) {}

UrlVuxFileFinder::~UrlVuxFileFinder() = default;

void UrlVuxFileFinder::ProcessFile(const std::string& path, const DirectoryEntry& entry) {
  host_.SetStatusText(LoadMessage(Msg::SSearching) + " " + path);
  AddFileToStatistics(entry);
  ScanFileContents(path);
}

void UrlVuxFileFinder::EnterDirectory(const std::string& folder, const DirectoryEntry& entry) {
  host_.SetStatusText(LoadMessage(Msg::SScanning) + " " + folder + "/" + entry.name);
}

void UrlVuxFileFinder::ApplySearchFilters() {
  const double now = TDateTime::Now().value;
  const std::string time = host_.TimeFilterText();
  constexpr double kMinute = 1.0 / 1440.0;
  if (time == LoadMessage(Msg::SSinceLastSearch)) {
    MinFileDate = LastSearchTime;
  } else if (time == LoadMessage(Msg::SInLastSeconds)) {
    MinFileDate = TDateTime(now - 1 * kMinute);
  } else if (time == LoadMessage(Msg::SInLastMinutes)) {
    MinFileDate = TDateTime(now - 5 * kMinute);
  } else if (time == LoadMessage(Msg::SInLastHour)) {
    MinFileDate = TDateTime(now - 60 * kMinute);
  } else if (time == LoadMessage(Msg::SInLastDay)) {
    MinFileDate = TDateTime(now - 1440 * kMinute);
  } else if (time == LoadMessage(Msg::SInLastWeek)) {
    MinFileDate = TDateTime(now - 10080 * kMinute);
  } else if (time == LoadMessage(Msg::SInLastMonth)) {
    MinFileDate = TDateTime(now - 44640 * kMinute);
  } else {
    MinFileDate = TDateTime(-1);
  }

  const std::string size = host_.SizeFilterText();
  if (size == "1 k") {
    MaxFileSize = 1024;
  } else if (size == "10 k") {
    MaxFileSize = 10240;
  } else if (size == "100 k") {
    MaxFileSize = 102400;
  } else if (size == "1 megabyte") {
    MaxFileSize = 1048576;
  } else if (size == "10 megabytes") {
    MaxFileSize = 10485760;
  } else {
    MaxFileSize = -1;
  }
}

void UrlVuxFileFinder::Reset() {
  BaseUrl.clear();
  VuxFileFinder::Reset();
}

// contentBaseAt and hostLineAt: the first "content-base" and "\r\nhost: " in
// lowered, -1 when none.
void UrlVuxFileFinder::FindBaseUrl(const uint8_t* lowered, int64_t length, int64_t doneBefore,
                                   const std::string& peer, int64_t contentBaseAt,
                                   int64_t hostLineAt) {
  const int64_t p = contentBaseAt;
  // The page, when the buffer's connection asked for one.
  const std::string* page =
      Connection != nullptr && !Connection->page.empty() ? &Connection->page : nullptr;
  // A value holding line ends, quotes, control or binary bytes is no base URL.
  if (p == -1) {
    if (doneBefore == 0) BaseUrl.clear();
    const int64_t h = hostLineAt;
    bool hostLine = false;
    if (h >= 0) {
      const int64_t from = h + static_cast<int64_t>(kHostLine.size());
      const void* cr = from < length
                           ? std::memchr(lowered + from, '\r', static_cast<size_t>(length - from))
                           : nullptr;
      if (cr != nullptr) {
        const int64_t n = static_cast<const uint8_t*>(cr) - (lowered + from);
        if (n < kMaxBaseValue && AllUrlBytes(lowered + from, n)) {
          BaseUrl.assign(reinterpret_cast<const char*>(lowered + from), static_cast<size_t>(n));
          hostLine = true;
          // Once replies are followed, a reply's host changes where it begins.
          if (Connection != nullptr && !Connection->followsReplies) Connection->host = BaseUrl;
        }
      }
    }
    // A reply names no host: its request, gathered apart, did.
    if (!hostLine && Connection != nullptr && !Connection->host.empty()) {
      BaseUrl = Connection->host;
    }
    if (page != nullptr && (!BaseUrl.empty() || !peer.empty())) {
      if (BaseUrl.empty()) BaseUrl.append("http://").append(peer);
      if (!BaseUrl.empty() && BaseUrl.back() == '/') BaseUrl.pop_back();
      BaseUrl.append(*page);
    } else if (!BaseUrl.empty() && BaseUrl.back() != '/') {
      BaseUrl.push_back('/');
    }
  } else {
    int64_t open = p + static_cast<int64_t>(kContentBase.size());
    while (open < length && lowered[open] != '"' && lowered[open] != '\'') ++open;
    if (open < length) {
      int64_t close = open + 1;
      while (close < length && lowered[close] != '"' && lowered[close] != '\'') ++close;
      const int64_t n = close - open - 1;
      if (close < length && n < kMaxBaseValue && AllUrlBytes(lowered + open + 1, n)) {
        BaseUrl.assign(reinterpret_cast<const char*>(lowered + open + 1), static_cast<size_t>(n));
      }
    }
  }
  // Built in place: most packet buffers come here, and BaseUrl keeps its capacity.
  if (BaseUrl.empty() && Connection == nullptr && !PageUrl.empty()) {
    BaseUrl = PageUrl;
  } else if (BaseUrl.empty() && !peer.empty()) {
    BaseUrl.append("http://").append(peer).append("/");
  } else if (!BaseUrl.empty() && BaseUrl.find("://") == std::string::npos) {
    BaseUrl.insert(0, "http://");
  }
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

void UrlVuxFileFinder::PreparePatterns(PreparedPatterns& prepared, int32_t count,
                                       int32_t builtin) const {
  prepared.count = count;
  prepared.builtin = builtin;
  for (int32_t j = 0; j < kPatternSlots; ++j) {
    const auto i = static_cast<size_t>(j);
    prepared.typed[i] = j < count ? PatternText(j) : std::string();
    // Built-in patterns as they are, keywords lower-cased: keywords match in any letter case.
    prepared.search[i] = j < builtin ? prepared.typed[i] : AsciiLower(prepared.typed[i]);
    prepared.isLink[i] = j < builtin && prepared.search[i] == " href";
    prepared.isRequest[i] = j < builtin && prepared.search[i] == "get /";
    prepared.isScheme[i] = j < builtin && prepared.search[i] == "://";
  }
  // Table order first: at one position the earlier pattern comes first.
  prepared.set.Clear();
  for (int32_t j = 0; j < count; ++j) {
    prepared.set.Add(prepared.search[static_cast<size_t>(j)], j, false);
  }
  prepared.contentBaseSlot = prepared.set.Size();
  prepared.set.Add(kContentBase, kPatternSlots, true);
  prepared.hostLineSlot = prepared.set.Size();
  prepared.set.Add(kHostLine, kPatternSlots + 1, true);
}

// Whether prepared still describes the table: the used entries' texts are
// compared, as Patterns may be written directly.
bool UrlVuxFileFinder::PreparedFor(const PreparedPatterns& prepared, int32_t count,
                                   int32_t builtin) const {
  if (prepared.count != count || prepared.builtin != builtin) return false;
  for (int32_t j = 0; j < count; ++j) {
    const auto& slot = Patterns[static_cast<size_t>(j)];
    const std::string& text = prepared.typed[static_cast<size_t>(j)];
    if (text.size() > slot.size() || std::memcmp(slot.data(), text.data(), text.size()) != 0 ||
        (text.size() < slot.size() && slot[text.size()] != '\0')) {
      return false;
    }
  }
  return true;
}

struct UrlVuxFileFinder::Pass {
  const ScanRequest& request;
  ScanResult& result;
  const uint8_t* lowered;
  const PreparedPatterns& prepared;
  // Not a scan started from an event handler during another.
  bool outer;
  // Where the base's path begins: links and requests are joined to it.
  size_t baseRoot;
  const std::string keywordWord;
  urlfind_detail::ExtractContext context;
  // Asked for only once a URL is to be reported.
  std::optional<std::string> adapterTestUrl{};
  bool anyShown = false;
  std::string url{};
  std::string note{};
  std::string description{};
  std::string kind{};
  std::string joined{};
  std::string text{};
  std::string key{};
};

namespace {

void AppendSized(std::string& key, std::string_view text) {
  const auto size = static_cast<uint32_t>(text.size());
  key.append(reinterpret_cast<const char*>(&size), sizeof size).append(text);
}

}  // namespace

const std::string& UrlVuxFileFinder::ReportKey(Pass& pass, size_t index, bool simple,
                                               bool alsoFind, std::string_view ownHost) const {
  // Whatever decides the URL and description made of the found text.
  const bool isRequest = pass.prepared.isRequest[index];
  const bool isLink = pass.prepared.isLink[index];
  std::string& key = pass.key;
  key.assign(1, static_cast<char>((isRequest ? 1 : 0) | (isLink ? 2 : 0) |
                                  (BaseUrl.empty() ? 4 : 0) | (simple ? 8 : 0) |
                                  (alsoFind ? 16 : 0) | (ownHost.empty() ? 0 : 32)));
  std::string_view base;
  if (!BaseUrl.empty() && isRequest) {
    base = ownHost.empty() ? std::string_view(BaseUrl).substr(0, pass.baseRoot) : ownHost;
  } else if (!BaseUrl.empty() && isLink) {
    base = BaseUrl;
  }
  AppendSized(key, base);
  AppendSized(key, pass.note);
  key.append(pass.url);
  return key;
}

void UrlVuxFileFinder::ShowProgress(const ScanRequest& request) {
  const int64_t total = request.total;
  const int64_t doneBefore = request.doneBefore;
  const double pct = total > 0 ? static_cast<double>(doneBefore + request.length) /
                                     static_cast<double>(total) * 100.0
                               : 100.0;
  if (pct < 100 || doneBefore > 0) {
    host_.SetStatusText(LoadMessage(Msg::SSearching) + " " + request.label + " (" + Percent(pct) +
                        "%)");
  } else {
    host_.SetStatusText(LoadMessage(Msg::SSearching) + " " + request.label);
  }
}

int64_t UrlVuxFileFinder::MarkHit(Pass& pass, int64_t at, int64_t end) {
  ScanResult& result = pass.result;
  result.lastHitEnd = end;
  if (result.firstHitStart == pass.request.length) result.firstHitStart = at;
  int64_t start = pass.request.doneBefore + at;
  if (pass.request.adjustOffsets) start -= host_.ExcerptStartOffset(result.firstHitStart);
  return start;
}

void UrlVuxFileFinder::LearnRequest(const Pass& pass, int64_t pos, size_t index) {
  constexpr std::string_view kGet = "get ";
  constexpr std::string_view kHttp = "http";
  const uint8_t* lowered = pass.lowered;
  const int64_t length = pass.request.length;
  int64_t line;
  if (pass.prepared.isRequest[index]) {
    line = pos;
  } else if (pass.prepared.isScheme[index]) {
    line = pos - static_cast<int64_t>(kGet.size() + kHttp.size());
    if (line < 0 || std::memcmp(lowered + line + kGet.size(), kHttp.data(), kHttp.size()) != 0) {
      return;
    }
  } else {
    return;
  }
  // Only a request line counts, not "GET /" in the text of a page.
  if ((line > 0 && lowered[line - 1] != '\n') ||
      std::memcmp(lowered + line, kGet.data(), kGet.size()) != 0) {
    return;
  }
  // The target as written, up to the blank before the protocol: the URL cut
  // for the listing has lost a last "/", and "GET /" alone is no URL.
  const auto* raw = reinterpret_cast<const char*>(pass.request.buffer);
  const int64_t from = line + static_cast<int64_t>(kGet.size());
  int64_t end = from;
  while (end < length && !IsRequestTargetEnd(pass.request.buffer[end])) ++end;
  // Cut by the buffer's end: the line is read whole with the next packet.
  if (end >= length) return;
  std::string_view target(raw + from, static_cast<size_t>(end - from));
  target = target.substr(0, target.find('#'));
  // A target no browser would send leaves the page unknown: links go to the host.
  if (target.size() > kMaxPage ||
      !AllUrlBytes(lowered + from, static_cast<int64_t>(target.size()))) {
    Connection->Ask(Connection->host, "");
    return;
  }
  if (pass.prepared.isScheme[index]) {
    // A proxy is asked for "http://host/path": the host is the target's.
    const std::string_view rest = target.substr(kHttp.size() + 3);
    const size_t path = rest.find_first_of("/?");
    const std::string_view hostPart = rest.substr(0, path);
    if (hostPart.empty() || static_cast<int64_t>(hostPart.size()) >= kMaxBaseValue) {
      Connection->Ask(Connection->host, "");
      return;
    }
    std::string page(path == std::string_view::npos || rest[path] == '?' ? "/" : "");
    if (path != std::string_view::npos) page.append(rest.substr(path));
    Connection->Ask(AsciiLower(std::string(hostPart)), page);
  } else {
    Connection->Ask(RequestHost(pass, end), target);
  }
}

std::string_view UrlVuxFileFinder::RequestHost(const Pass& pass, int64_t from) const {
  const std::string_view own = OwnHostLine(pass, from);
  return own.empty() ? std::string_view(Connection->host) : own;
}

std::string_view UrlVuxFileFinder::OwnHostLine(const Pass& pass, int64_t from) {
  // Bounded: a request's header is short, and the buffer may hold a page.
  constexpr size_t kMaxHeader = 8192;
  const int64_t n = std::min<int64_t>(pass.request.length - from, kMaxHeader);
  const std::string_view text(reinterpret_cast<const char*>(pass.lowered + from),
                              static_cast<size_t>(n));
  // Up to the blank line, with the line end of the last line before it.
  const size_t blank = text.find("\r\n\r\n");
  const std::string_view header =
      text.substr(0, blank == std::string_view::npos ? blank : blank + 2);
  const size_t at = header.find(kHostLine);
  if (at != std::string_view::npos) {
    const size_t value = at + kHostLine.size();
    const size_t cr = header.find('\r', value);
    if (cr != std::string_view::npos && static_cast<int64_t>(cr - value) < kMaxBaseValue &&
        AllUrlBytes(pass.lowered + from + static_cast<int64_t>(value),
                    static_cast<int64_t>(cr - value)))
      return header.substr(value, cr - value);
  }
  return {};
}

int64_t UrlVuxFileFinder::ReportUrl(Pass& pass, int64_t best, int32_t bestIndex,
                                    int64_t firstKeyword) {
  const ScanRequest& request = pass.request;
  const int64_t length = request.length;
  const uint8_t* lowered = pass.lowered;
  const auto index = static_cast<size_t>(bestIndex);
  std::string& url = pass.url;
  std::string& note = pass.note;
  std::string& description = pass.description;
  std::string& kind = pass.kind;
  std::string& joined = pass.joined;

  if (Connection != nullptr && !request.serverBytes) LearnRequest(pass, best, index);
  const std::string& pattern = pass.prepared.search[index];
  // A reply's body that ends after the hit ends the URL there, whole.
  const auto bodyEnd =
      std::upper_bound(request.bodyEnds.begin(), request.bodyEnds.end(), best);
  const bool bodyEnds = bodyEnd != request.bodyEnds.end();
  int64_t limit = bodyEnds ? std::min(*bodyEnd, length) : length;
  const auto possibleCut =
      std::upper_bound(request.possibleCuts.begin(), request.possibleCuts.end(), best);
  const bool mayBeCut = possibleCut != request.possibleCuts.end() && *possibleCut < limit;
  if (mayBeCut) limit = *possibleCut;
  const urlfind_detail::Extracted found = urlfind_detail::ExtractUrl(
      pattern, lowered, limit, best, request.buffer, url, note, pass.context, 16);
  if (found.start == -1 && !found.droppedLead) return best + 1;
  int64_t r = found.start;
  int64_t n = static_cast<int64_t>(url.size());
  // A URL running to the end of a packet buffer may go on in the next
  // packet (trailing "/" or "." stripped or not).
  const bool atEnd = !request.isFile && !bodyEnds && !mayBeCut && !found.droppedLead &&
                     (found.reachesEnd || r + n >= length);
  // Or it may have been cut by a size line, with its rest after it.
  const bool cutAfter = mayBeCut && (found.reachesEnd || r + n >= limit);
  if (atEnd && pass.outer && CutUrlStart < 0) CutUrlStart = std::min(r, best);
  // A request line begins its line, so it is whole even there.
  const bool cutBefore = request.afterGap && r == 0 && !pass.prepared.isRequest[index];
  if (found.droppedLead || atEnd || cutBefore || cutAfter || n <= 4 || best - r > 16) {
    url.clear();
    n = 0;
  }
  if (!url.empty()) {
    const bool simple = host_.SimpleMode();
    const bool isRequest = pass.prepared.isRequest[index];
    const bool joinRequest = !BaseUrl.empty() && isRequest;
    // A request's path is joined to the host its own Host line names, or to
    // the base's host, whatever folder the base names.
    const std::string_view own = joinRequest ? OwnHostLine(pass, r + n) : std::string_view();
    // The join moves the URL's start, not its end.
    const bool alsoFind = firstKeyword != -1 && r + n > firstKeyword;
    const uint64_t stamp = host_.TurnedDownStamp();
    uint64_t keyHash = 0;
    if (stamp != 0) {
      if (!pass.adapterTestUrl) pass.adapterTestUrl = host_.AdapterTestUrl();
      turnedDown_.Validate(stamp, *pass.adapterTestUrl, MakerWebHost);
      keyHash = TurnedDownReports::Hash(ReportKey(pass, index, simple, alsoFind, own));
      if (turnedDown_.Holds(pass.key, keyHash)) {
        // Turned down before: only the marks and the count the report makes.
        if (joinRequest) {
          const std::string_view lowUrl(reinterpret_cast<const char*>(lowered + r), url.size());
          if (const size_t g = lowUrl.find("get /"); g != std::string::npos) {
            r += static_cast<int64_t>(g) + 5;
            n -= static_cast<int64_t>(g) + 5;
          }
        }
        MarkHit(pass, r, r + n);
        AlsoFindHit = alsoFind;
        ++pass.result.count;
        return std::max(r + n, best + 1);
      }
    }
    // A request line is what was fetched: it stays as it is. The offsets keep
    // pointing at the bytes as written.
    if (!isRequest) DecodeAmpersands(url);
    description.clear();
    constexpr std::string_view kMailto = "mailto";
    // The kind of the text as written names a relative URL's protocol, which
    // simple mode does not show: only then is it worked out.
    if (joinRequest) {
      if (!simple) urlfind_detail::ClassifyUrlInto(url, note, simple, kind);
      // Where "get /" stands in the URL, letter case aside.
      const std::string_view lowUrl(reinterpret_cast<const char*>(lowered + r), url.size());
      const size_t g = lowUrl.find("get /");
      if (g != std::string::npos) {
        // The offsets keep pointing at the bytes of the path that was joined.
        const int64_t cut = static_cast<int64_t>(g) + 5;
        if (own.empty()) {
          joined.assign(BaseUrl, 0, pass.baseRoot).append("/");
        } else {
          // Written as the base is: a value naming its scheme keeps it.
          joined.assign(own.find("://") == std::string_view::npos ? "http://" : "")
              .append(own)
              .append("/");
        }
        joined.append(url, g + 5, std::string::npos);
        url.swap(joined);
        r += cut;
        n -= cut;
        description = "GET ";
      }
      if (!simple && kind != kMailto) description.append(kind).append(" (relative)");
    } else if (!BaseUrl.empty() && pass.prepared.isLink[index]) {
      if (!simple) urlfind_detail::ClassifyUrlInto(url, note, simple, kind);
      // A path, a query or a place in the page is joined; a link that names a
      // host or scheme stays as written.
      if (!NamesHostOrScheme(url)) {
        urlfind_detail::JoinRelativeUrlInto(BaseUrl, pass.baseRoot, url, joined);
        url.swap(joined);
      }
      if (!simple && kind != kMailto) description.append(kind).append(" (relative)");
    }
    if (description.empty()) urlfind_detail::ClassifyUrlInto(url, note, simple, description);
    TidyDescription(description);
    if (description.empty()) description = "domain/unknown";

    const int64_t start = MarkHit(pass, r, r + n);
    if (!pass.adapterTestUrl) pass.adapterTestUrl = host_.AdapterTestUrl();
    if (!Excluded(url, *pass.adapterTestUrl)) {
      AlsoFindHit = alsoFind;
      const bool shown = host_.AddResultEntry(url, request.label, start, start + n, description,
                                              true, request.timestamp, request.peer, AlsoFindHit);
      if (stamp != 0 && !shown && host_.TurnedDownStamp() == stamp)
        turnedDown_.Add(pass.key, keyHash);
      pass.anyShown = pass.anyShown || shown;
      ++pass.result.count;
    }
  }
  const int64_t after = n == 0 ? best + 1 : r + n;
  return std::max(after, best + 1);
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
    for (char& c : text) {
      const auto u = static_cast<unsigned char>(c);
      if (u < 32 || u > 127) c = '.';
    }
  }
  const int64_t start = MarkHit(pass, best, best + kLen);
  AlsoFindHit = true;
  pass.description.assign(pass.keywordWord).append(" ").append(keyword);
  const bool shown = host_.AddResultEntry(text, request.label, start, start + kLen,
                                          pass.description, false, request.timestamp,
                                          request.peer, true);
  pass.anyShown = pass.anyShown || shown;
  ++pass.result.count;
  return best + kLen;
}

void UrlVuxFileFinder::FollowSubsequent(Pass& pass) {
  const ScanRequest& request = pass.request;
  ScanResult& result = pass.result;
  if (result.count == 0 && SubsequentRemaining > 0 && request.peer == LastPeer) {
    --SubsequentRemaining;
    result.lastHitEnd = 1;
    // The line points at the start of the buffer, whatever unreported hits
    // moved the first-hit mark to: the excerpt then starts at the buffer start.
    result.firstHitStart = 0;
    int64_t start = request.doneBefore;
    if (request.adjustOffsets) start -= host_.ExcerptStartOffset(result.firstHitStart);
    host_.AddResultEntry("[see above]", request.label, start, start + 1, "see above", false,
                         request.timestamp, request.peer, AlsoFindHit);
    result.count = 1;
  } else if (result.count > 0 && pass.anyShown) {
    SubsequentRemaining = SubsequentPackets;
    LastPeer = request.peer;
  }
}

ScanResult UrlVuxFileFinder::ScanBuffer(const ScanRequest& request) {
  ScanResult result;
  if (!scanning_) CutUrlStart = -1;
  const int64_t length = request.length;
  // An empty buffer has nothing to find, and no byte a "[see above]" line could point at.
  if (request.buffer == nullptr || length <= 0) return result;
  result.firstHitStart = length;
  int64_t searchPos = 0;
  if (host_.StopRequested()) return result;

  // The lower-cased copy and the search's working memory; a nested call (from
  // an event handler) gets its own.
  std::unique_ptr<Scratch> nestedScratch;
  if (scanning_) nestedScratch = std::make_unique<Scratch>();
  Scratch& scratch = scanning_ ? *nestedScratch : scratch_;
  // A buffer that matches at nearly every byte needs a long hit list; it is
  // not kept for the next call.
  struct TrimHits {
    Scratch& scratch;
    ~TrimHits() {
      constexpr size_t kKeptHits = size_t{1} << 16;
      if (scratch.hits.capacity() > kKeptHits) {
        std::vector<urlfind_detail::PatternSet::Hit>().swap(scratch.hits);
      }
      if (scratch.keywordAt.capacity() > kKeptHits) std::vector<int64_t>().swap(scratch.keywordAt);
    }
  } trimHits{scratch};
  const auto padded = static_cast<size_t>(length + urlfind_detail::PatternSet::kPadding);
  if (scratch.lowered.size() < padded) scratch.lowered.resize(padded);
  uint8_t* lowered = scratch.lowered.data();
  urlfind_detail::LowerCopy(request.buffer, lowered, length);
  std::memset(lowered + length, 0, static_cast<size_t>(urlfind_detail::PatternSet::kPadding));
  const bool outer = !scanning_;
  scanning_ = true;
  struct Leave {
    bool& flag;
    bool outer;
    ~Leave() {
      if (outer) flag = false;
    }
  } leave{scanning_, outer};
  // A scan started from an event handler is no part of the packet buffer's connection.
  struct KeepConnection {
    ConnectionBase*& connection;
    ConnectionBase* saved;
    ~KeepConnection() { connection = saved; }
  } keepConnection{Connection, Connection};
  if (!outer) Connection = nullptr;

  if (!request.quiet) ShowProgress(request);

  const int32_t patternCount = std::clamp<int32_t>(PatternCount, 0, kPatternSlots);
  const int32_t builtinCount = std::clamp<int32_t>(BuiltinPatternCount, 0, patternCount);
  // Built only for a nested call: the table is too large to make on every scan.
  std::unique_ptr<PreparedPatterns> nestedPatterns;
  if (!outer) nestedPatterns = std::make_unique<PreparedPatterns>();
  PreparedPatterns& prepared = outer ? prepared_ : *nestedPatterns;
  if (!PreparedFor(prepared, patternCount, builtinCount)) {
    PreparePatterns(prepared, patternCount, builtinCount);
  }

  // Every match of every pattern, by position and then table order, and the
  // first base URL texts, in one pass over the copy. The search passes below
  // then give the same answers as searching every pattern from searchPos on
  // each pass: searchPos only grows, so each pass starts where the last left off.
  std::array<int64_t, urlfind_detail::PatternSet::kMaxPatterns> firstAt;
  auto& hits = scratch.hits;
  prepared.set.FindAll(lowered, length, hits, firstAt);
  auto& keywordAt = scratch.keywordAt;
  keywordAt.clear();
  for (const auto& hit : hits) {
    if (hit.id >= builtinCount) keywordAt.push_back(hit.pos);
  }

  // Each reply that begins in the buffer answers the next request its
  // connection sent: from there its links are joined to that page.
  const std::span<const int64_t> replyStarts =
      Connection != nullptr ? request.replyStarts : std::span<const int64_t>{};
  size_t nextReply = 0;
  const auto repliesBegin = [&](int64_t upTo) {
    const size_t before = nextReply;
    while (nextReply < replyStarts.size() && replyStarts[nextReply] <= upTo) {
      Connection->ReplyBegins();
      ++nextReply;
    }
    return nextReply != before;
  };
  repliesBegin(hits.empty() ? length : hits.front().pos);
  FindBaseUrl(lowered, length, request.doneBefore, request.peer,
              firstAt[static_cast<size_t>(prepared.contentBaseSlot)],
              firstAt[static_cast<size_t>(prepared.hostLineSlot)]);

  Pass pass{.request = request,
            .result = result,
            .lowered = lowered,
            .prepared = prepared,
            .outer = outer,
            // Only a hit joins to the base: most buffers of a stream have none.
            .baseRoot = hits.empty() ? 0 : urlfind_detail::UrlRoot(BaseUrl).size(),
            .keywordWord = patternCount > builtinCount ? LoadMessage(Msg::SKeyword) : "",
            .context = urlfind_detail::ExtractContext(lowered, length)};

  size_t nextHit = 0;
  size_t nextKeyword = 0;
  while (searchPos < length) {
    for (int32_t j = 0; j < patternCount; ++j) {
      ProcessPendingMessagesSometimes();
      if (host_.StopRequested()) return result;
    }
    while (nextHit < hits.size() && hits[nextHit].pos < searchPos) ++nextHit;
    if (nextHit == hits.size()) break;
    const int64_t best = hits[nextHit].pos;
    const int32_t bestIndex = hits[nextHit].id;
    while (nextKeyword < keywordAt.size() && keywordAt[nextKeyword] < searchPos) ++nextKeyword;
    const int64_t firstKeyword = nextKeyword < keywordAt.size() ? keywordAt[nextKeyword] : -1;
    if (nextReply < replyStarts.size() && repliesBegin(best)) {
      FindBaseUrl(lowered, length, 0, request.peer, -1, -1);
      pass.baseRoot = urlfind_detail::UrlRoot(BaseUrl).size();
    }

    if (bestIndex < builtinCount) {
      searchPos = ReportUrl(pass, best, bestIndex, firstKeyword);
    } else {
      searchPos = ReportKeyword(pass, best, bestIndex);
    }
  }

  // The connection's next buffer goes on with the reply that began last.
  repliesBegin(length);
  if (SubsequentPackets > 0) FollowSubsequent(pass);
  return result;
}
