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

// The buffer lower-cased into lowered, with the zero padding the search needs.
const uint8_t* LowerPadded(const ScanRequest& request, std::vector<uint8_t>& lowered) {
  const int64_t length = request.length;
  const auto padded = static_cast<size_t>(length + urlfind_detail::PatternSet::kPadding);
  if (lowered.size() < padded) lowered.resize(padded);
  uint8_t* out = lowered.data();
  urlfind_detail::LowerCopy(request.buffer, out, length);
  std::memset(out + length, 0, static_cast<size_t>(urlfind_detail::PatternSet::kPadding));
  return out;
}

// A buffer that matches at nearly every byte needs a long hit list; it is
// not kept for the next call.
struct TrimHits {
  std::vector<urlfind_detail::PatternSet::Hit>& hits;
  std::vector<int64_t>& keywordAt;
  ~TrimHits() {
    constexpr size_t kKeptHits = size_t{1} << 16;
    if (hits.capacity() > kKeptHits) std::vector<urlfind_detail::PatternSet::Hit>().swap(hits);
    if (keywordAt.capacity() > kKeptHits) std::vector<int64_t>().swap(keywordAt);
  }
};

// A nested scan leaves the flag set for the one it runs in.
struct LeaveScan {
  bool& flag;
  bool outer;
  ~LeaveScan() {
    if (outer) flag = false;
  }
};

struct KeepConnection {
  ConnectionBase*& connection;
  ConnectionBase* saved;
  ~KeepConnection() { connection = saved; }
};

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

void UrlVuxFileFinder::FindAllHits(
    const PreparedPatterns& prepared, const uint8_t* lowered, int64_t length, Scratch& scratch,
    std::array<int64_t, urlfind_detail::PatternSet::kMaxPatterns>& firstAt) {
  // By position and then table order; the base URL texts only as firstAt.
  prepared.set.FindAll(lowered, length, scratch.hits, firstAt);
  scratch.keywordAt.clear();
  for (const auto& hit : scratch.hits) {
    if (hit.id >= prepared.builtin) scratch.keywordAt.push_back(hit.pos);
  }
}

// Each reply that begins in the buffer answers the next request its
// connection sent: from there its links are joined to that page.
bool UrlVuxFileFinder::RepliesBegin(Pass& pass, int64_t upTo) {
  const size_t before = pass.nextReply;
  while (pass.nextReply < pass.replyStarts.size() && pass.replyStarts[pass.nextReply] <= upTo) {
    Connection->ReplyBegins();
    ++pass.nextReply;
  }
  return pass.nextReply != before;
}

void UrlVuxFileFinder::FollowReplies(Pass& pass, int64_t upTo) {
  if (!RepliesBegin(pass, upTo)) return;
  FindBaseUrl(pass.lowered, pass.request.length, 0, pass.request.peer, -1, -1);
  pass.baseRoot = urlfind_detail::UrlRoot(BaseUrl).size();
}

ScanResult UrlVuxFileFinder::ScanBuffer(const ScanRequest& request) {
  ScanResult result;
  if (!scanning_) CutUrlStart = -1;
  const int64_t length = request.length;
  // An empty buffer has nothing to find, and no byte a "[see above]" line could point at.
  if (request.buffer == nullptr || length <= 0) return result;
  result.firstHitStart = length;
  if (host_.StopRequested()) return result;

  // The lower-cased copy and the search's working memory; a nested call (from
  // an event handler) gets its own.
  const bool outer = !scanning_;
  std::unique_ptr<Scratch> nestedScratch;
  if (!outer) nestedScratch = std::make_unique<Scratch>();
  Scratch& scratch = outer ? scratch_ : *nestedScratch;
  const TrimHits trimHits{scratch.hits, scratch.keywordAt};
  const uint8_t* lowered = LowerPadded(request, scratch.lowered);
  scanning_ = true;
  const LeaveScan leave{scanning_, outer};
  // A scan started from an event handler is no part of the packet buffer's connection.
  const KeepConnection keepConnection{Connection, Connection};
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
  std::array<int64_t, urlfind_detail::PatternSet::kMaxPatterns> firstAt;
  FindAllHits(prepared, lowered, length, scratch, firstAt);

  Pass pass{.request = request,
            .result = result,
            .lowered = lowered,
            .prepared = prepared,
            .outer = outer,
            .hits = scratch.hits,
            .keywordAt = scratch.keywordAt,
            .replyStarts = Connection != nullptr ? request.replyStarts : std::span<const int64_t>{},
            .keywordWord = patternCount > builtinCount ? LoadMessage(Msg::SKeyword) : "",
            .context = urlfind_detail::ExtractContext(lowered, length)};
  RepliesBegin(pass, pass.hits.empty() ? length : pass.hits.front().pos);
  FindBaseUrl(lowered, length, request.doneBefore, request.peer,
              firstAt[static_cast<size_t>(prepared.contentBaseSlot)],
              firstAt[static_cast<size_t>(prepared.hostLineSlot)]);
  // Only a hit joins to the base: most buffers of a stream have none.
  pass.baseRoot = pass.hits.empty() ? 0 : urlfind_detail::UrlRoot(BaseUrl).size();

  if (!ReportHits(pass)) return result;
  // The connection's next buffer goes on with the reply that began last.
  RepliesBegin(pass, length);
  if (SubsequentPackets > 0) FollowSubsequent(pass);
  return result;
}
