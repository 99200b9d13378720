#include "results/ResultList.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstring>
#include <utility>

#include "foundation/Prjconst.h"
#include "foundation/Text.h"
#include "urlfind/MediaTable.h"
#include "urlfind/UrlText.h"

namespace {

bool Contains(std::string_view text, std::string_view part) {
  return text.find(part) != std::string_view::npos;
}

std::string Lower(std::string_view s) {
  std::string out(s);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

// Blanks and control characters.
void AppendNumber(std::string& out, int64_t v, int width = 0) {
  std::array<char, 24> buf{};
  auto [end, ec] = std::to_chars(buf.data(), buf.data() + buf.size(), v < 0 ? -v : v);
  (void)ec;
  const auto digits = static_cast<int>(end - buf.data());
  if (v < 0) out.push_back('-');
  for (int i = digits; i < width; ++i) out.push_back('0');
  out.append(buf.data(), end);
}

// Puts slot into an open-addressing table of a power-of-two size, at the
// first free place from its hash on (Used tells a taken slot).
template <typename Slot, typename Used>
void PlaceSlot(SlotTable<Slot>& slots, const Slot& slot, Used used) {
  const size_t mask = slots.size() - 1;
  size_t i = slot.hash & mask;
  while (used(slots[i])) i = (i + 1) & mask;
  slots[i] = slot;
}

// Doubles the table (makes its first room when empty) and places its slots again.
template <typename Slot, typename Used>
void GrowTable(SlotTable<Slot>& slots, Used used) {
  SlotTable<Slot> old = std::move(slots);
  // Reset makes the moved-from table whole again before any use.
  slots.Reset(old.size() * 2);  // NOLINT(bugprone-use-after-move)
  for (size_t i = 0; i < old.size(); ++i)
    if (used(old[i])) PlaceSlot(slots, old[i], used);
}

}  // namespace

std::string AddHttpPrefix(const std::string& text) {
  if (!NeedsHttpPrefix(text)) return text;
  return "http://" + text;
}

namespace {

// Whether text holds extension with a dot before it.
bool ContainsDotted(std::string_view text, std::string_view extension) {
  for (size_t i = text.find(extension, 1); i != std::string_view::npos;
       i = text.find(extension, i + 1))
    if (text[i - 1] == '.') return true;
  return false;
}

// Whether the protocol text holds a protocol word of the media table, the
// table the finder names media by.
bool HoldsMediaWord(std::string_view protocol) {
  static constexpr auto kWords =
      MediaWordsWith<media_use::kProtocolWord | media_use::kProtocolExtension>();
  for (const MediaWord& w : kWords) {
    if ((w.uses & media_use::kProtocolWord) != 0 && Contains(protocol, w.text)) return true;
    if ((w.uses & media_use::kProtocolExtension) != 0 && ContainsDotted(protocol, w.text))
      return true;
  }
  return false;
}

}  // namespace

ProtocolKind ClassifyProtocol(const std::string& protocol) {
  ProtocolKind kind;
  kind.media = HoldsMediaWord(protocol);
  kind.flash =
      Contains(protocol, ".swf") || Contains(protocol, MediaFamilyName(MediaFamily::kFlash));
  return kind;
}

bool IsMultimediaQuery(std::string_view url) {
  const size_t q = url.find('?');
  if (q == std::string_view::npos) return false;
  const std::string_view query = url.substr(q + 1);
  static constexpr std::array<std::string_view, 6> kQueryWords = {"ASX", "WMA", "MP3",
                                                                  "asx", "wma", "mp3"};
  for (const auto w : kQueryWords)
    if (Contains(query, w)) return true;
  return false;
}

bool IsMultimediaUrl(std::string_view url, const std::string& protocol) {
  return ClassifyProtocol(protocol).media || IsMultimediaQuery(url);
}

bool QuavioCandidate(bool isMultimedia, const ProtocolKind& kind) {
  // Flash media never plays on a Quavio.
  return isMultimedia && !kind.flash;
}

bool IsQuavioCandidate(std::string_view url, const std::string& protocol) {
  const ProtocolKind kind = ClassifyProtocol(protocol);
  return QuavioCandidate(kind.media || IsMultimediaQuery(url), kind);
}

bool IsSeeAboveEntry(const TResultEntry& entry) { return Contains(entry.Url, "[see above]"); }

std::vector<std::string> CutKeywordList(std::string_view list) {
  std::vector<std::string> items;
  std::string_view rest = list;
  while (!rest.empty()) {
    size_t p = rest.find('|');
    if (p == std::string_view::npos || p == 0) p = rest.find(';');
    if (p != std::string_view::npos && p > 0) {
      items.emplace_back(Trim(rest.substr(0, p)));
      rest.remove_prefix(p + 1);
    } else {
      items.emplace_back(rest);
      break;
    }
  }
  return items;
}

namespace {

// FormatResultTimestamp into out (emptied first).
void FormatTimestampInto(std::string& out, TDateTime t) {
  out.clear();
  int y, mo, d, h, mi, s, ms;
  if (!t.ToParts(y, mo, d, h, mi, s, ms)) return;
  out.assign(kShortMonthNames[static_cast<size_t>(mo - 1)]);
  out.push_back(' ');
  AppendNumber(out, d);
  out.append(", ");
  AppendNumber(out, h, 2);
  out.push_back(':');
  AppendNumber(out, mi, 2);
  out.push_back(':');
  AppendNumber(out, s, 2);
}

// As FormatTimestampInto; the entries of one scan share their time, so the
// last text made (on this thread) is reused while the time is the same.
void AssignTimestamp(std::string& out, TDateTime t) {
  thread_local bool known = false;
  thread_local double knownValue = 0;
  thread_local std::string knownText;
  if (!known || t.value != knownValue) {
    FormatTimestampInto(knownText, t);
    knownValue = t.value;
    known = true;
  }
  out.assign(knownText);
}

}  // namespace

std::string FormatResultTimestamp(TDateTime t) {
  std::string out;
  FormatTimestampInto(out, t);
  return out;
}

ResultStore::ResultStore(ResultRows& rows, ResultsHost& host) : rows_(rows), host_(host) {
  SetOptions(FilterOptions{});
}

void ResultStore::SetOptions(const FilterOptions& options) {
  std::lock_guard guard(lock_);
  options_ = options;
  // The lists are cut once per change rather than once per entry: same items.
  keywords_ = Keywords{};
  const std::string exclusion = Lower(options.ExclusionText);
  if (!exclusion.empty()) {
    for (auto& item : CutKeywordList(exclusion)) {
      if (item.size() > 1 && item[0] == '-') {
        keywords_.reject.push_back(item.substr(1));
      } else if (!Trim(item).empty()) {
        // An item without text sets no condition.
        keywords_.plain.push_back(std::move(item));
      }
    }
  }
  const std::string must = Lower(options.MustContainText);
  if (!must.empty()) {
    keywords_.hasMust = true;
    keywords_.must = CutKeywordList(must);
  }
}

int32_t ResultStore::SimplifyLevel() const {
  switch (options_.Filter) {
    case ProtocolFilter::QuavioCompatible:
    case ProtocolFilter::MultimediaSimplifySome: return 1;
    case ProtocolFilter::MultimediaSimplifyAll: return 2;
    default: return 0;
  }
}

std::string_view ResultStore::ShapeUrl(std::string_view url, bool isUrl, std::string& display) {
  const int level = SimplifyLevel();
  const bool simplified = isUrl && level > 0;
  if (simplified) SimplifyUrlInto(url, level, simplified_);
  const std::string_view text = simplified ? std::string_view(simplified_) : std::string_view(url);
  if (NeedsHttpPrefix(text)) {
    display.assign("http://").append(text);
  } else {
    display.assign(text);
  }
  return text;
}

bool ResultStore::IsEarlierUrl(const std::string& display) {
  if (earlierStale_) RememberAllEntries();
  hashed_ = UrlSet::Hash(display);
  return earlier_.Contains(display, hashed_, list_);
}

bool ResultStore::PassesFilters(bool isUrl, bool alsoFindHit, bool multimedia, bool quavio,
                                std::string_view text) const {
  const ProtocolFilter f = options_.Filter;
  const bool passes =
      !isUrl || f == ProtocolFilter::ShowAll || f == ProtocolFilter::None ||
      (alsoFindHit && options_.AlsoFindAll) || (f == ProtocolFilter::QuavioCompatible && quavio) ||
      ((f == ProtocolFilter::Multimedia || f == ProtocolFilter::MultimediaSimplifySome ||
        f == ProtocolFilter::MultimediaSimplifyAll) &&
       multimedia);
  if (!passes) return false;

  if (!keywords_.reject.empty() || !keywords_.plain.empty() || keywords_.hasMust) {
    const std::string match = Lower(text);
    for (const auto& item : keywords_.reject)
      if (Contains(match, item)) return false;
    if (!keywords_.plain.empty()) {
      bool any = false;
      for (const auto& item : keywords_.plain) {
        if (Contains(match, item)) {
          any = true;
          break;
        }
      }
      if (!any) return false;
    }
    for (const auto& item : keywords_.must) {
      // An item without text is found in no text.
      if (Trim(item).empty() || !Contains(match, item)) return false;
    }
  }
  return true;
}

bool ResultStore::FilterAndShowEntry(TResultEntry& entry) {
  entry.CachedRow = -1;
  hashedEntry_ = nullptr;
  const std::string_view text = ShapeUrl(entry.Url, entry.IsUrl, probe_);
  entry.SetDisplayUrl(probe_);
  const bool simplified = entry.IsUrl && SimplifyLevel() > 0;  // text is simplified_

  if (entry.IsUrl && options_.RemoveDuplicates) {
    const bool earlier = IsEarlierUrl(probe_);
    hashedEntry_ = &entry;
    if (earlier) return false;
  }
  if (!PassesFilters(entry.IsUrl, entry.AlsoFindHit, entry.IsMultimedia, entry.IsQuavioCandidate,
                     text))
    return false;
  ShowEntry(entry, simplified);
  return true;
}

void ResultStore::ShowCheckedEntry(TResultEntry& entry, uint64_t hash) {
  entry.CachedRow = -1;
  entry.SetDisplayUrl(probe_);
  hashedEntry_ = &entry;
  hashed_ = hash;
  ShowEntry(entry, SimplifyLevel() > 0);
}

void ResultStore::ShowEntry(TResultEntry& entry, bool simplified) {
  const int64_t row = rows_.AppendRow(entry);
  // The URL cell is the text simplified above, when it was simplified.
  if (simplified) {
    FillCells(entry, simplified_, cells_);
    rows_.FillRow(row, cells_);
    entry.CachedRow = row;
  } else {
    FillResultRow(row, entry);
  }
  TesterWorkPending = true;
}

ResultCells ResultStore::MakeCells(const TResultEntry& entry, int simplifyLevel) {
  ResultCells c;
  MakeCells(entry, simplifyLevel, c);
  return c;
}

void ResultStore::MakeCells(const TResultEntry& entry, int simplifyLevel, ResultCells& cells) {
  thread_local std::string url;
  SimplifyUrlInto(entry.Url, simplifyLevel, url);
  FillCells(entry, url, cells);
}

void ResultStore::FillCells(const TResultEntry& entry, std::string_view url, ResultCells& c) {
  c.Index.clear();
  AppendNumber(c.Index, int64_t{entry.Index} + 1, 6);
  AssignTimestamp(c.Timestamp, entry.Timestamp);
  c.Url.assign(url);
  c.Protocol.assign(entry.Protocol.str());
  c.Support.assign(entry.StatusText.str());
  c.SupportGreen = entry.SupportResult == 1;
  c.Entry = &entry;
  c.SourceIP.assign(entry.SourceIP.str());
}

void ResultStore::FillResultRow(int64_t row, TResultEntry& entry) {
  SimplifyUrlInto(entry.Url, SimplifyLevel(), simplified_);
  FillCells(entry, simplified_, cells_);
  rows_.FillRow(row, cells_);
  entry.CachedRow = row;
}

void ResultStore::UrlSet::Clear(size_t expected) {
  if (expected == 0) {
    slots_.Release();
  } else {
    slots_.Reset(expected * 4 / 3 + 1);
  }
  count_ = 0;
}

uint64_t ResultStore::UrlSet::Hash(std::string_view url) {
  return std::hash<std::string_view>{}(url);
}

bool ResultStore::UrlSet::Contains(std::string_view url, uint64_t h,
                                   const EntryBlocks& list) const {
  if (slots_.empty()) return false;
  const auto h32 = static_cast<uint32_t>(h);
  const size_t mask = slots_.size() - 1;
  for (size_t i = h32 & mask;; i = (i + 1) & mask) {
    const Slot& s = slots_[i];
    if (s.entry == 0) return false;
    if (s.hash == h32 && list[s.entry - 1].DisplayUrlIs(url)) return true;
  }
}

void ResultStore::UrlSet::Insert(size_t entry, uint64_t h) {
  const auto used = [](const Slot& s) { return s.entry != 0; };
  // Up to three quarters full: a smaller table misses the cache less, and a
  // probe mostly stays in its cache line.
  if ((count_ + 1) * 4 > slots_.size() * 3) GrowTable(slots_, used);
  PlaceSlot(slots_, Slot{static_cast<uint32_t>(h), static_cast<uint32_t>(entry + 1)}, used);
  ++count_;
}

void ResultStore::Remember(size_t entry) {
  // Without the duplicate test nobody asks: the set is made again when it is.
  if (!options_.RemoveDuplicates || earlierStale_) {
    earlierStale_ = true;
    hashedEntry_ = nullptr;
    return;
  }
  const TResultEntry& e = list_[entry];
  if (&e != hashedEntry_) {
    e.DisplayUrlInto(key_);
    hashed_ = UrlSet::Hash(key_);
  }
  earlier_.Insert(entry, hashed_);
  hashedEntry_ = nullptr;
}

bool ResultStore::AddResultEntry(const std::string& url, const std::string& label, int64_t start,
                                 int64_t end, const std::string& description, bool isUrl,
                                 TDateTime timestamp, const std::string& peer, bool alsoFindHit) {
  int32_t count;
  bool discarding;
  // The report was found new and passing before its entry was made.
  bool checked = false;
  uint64_t checkedHash = 0;
  {
    std::lock_guard guard(lock_);
    count = ResultCount();
    discarding = options_.DiscardFiltered;
    // When a report that the filters turn down is discarded, it needs no
    // entry: duplicates, reports turned down before and new ones the filters
    // reject are known from the report alone.
    if (isUrl && discarding && count < kCapEntry) {
      const std::string_view text = ShapeUrl(url, true, probe_);
      if (options_.RemoveDuplicates && IsEarlierUrl(probe_)) return false;
      // The same tests as an entry's (TResultEntry), on the report.
      const ProtocolKind kind = shared_.Description(description).kind;
      const bool multimedia = kind.media || IsMultimediaQuery(url);
      if (!PassesFilters(true, alsoFindHit, multimedia, QuavioCandidate(multimedia, kind), text))
        return false;
      checked = true;
      // Without the duplicate test the hash is not wanted: nothing is remembered.
      checkedHash = options_.RemoveDuplicates ? hashed_ : 0;
    }
  }
  std::string message;
  std::string_view text = url;
  if (count == kCapEntry) {
    message = LoadMessage(Msg::STooManyURLsFound);
    text = message;
    host_.StopSearchingOnError();
    host_.ShowMessage(LoadMessage(Msg::SErrorTooManyURLs));
  } else if (count >= kMaxEntries) {
    // Ticking an already ticked box changes nothing.
    if (!discarding) host_.TickDiscardFiltered();
    return false;
  }

  bool shown;
  bool kept;
  int64_t rows;
  {
    std::lock_guard guard(lock_);
    // Made in place behind the list; it counts once it is kept.
    const SharedTexts::Described& protocol = shared_.Description(description);
    TResultEntry& entry =
        list_.emplace_back(texts_.Keep(text), shared_.Folder(label), shared_.File(label),
                           protocol.text, protocol.kind, start, end == start ? -1 : end, timestamp,
                           ResultCount(), isUrl, shared_.Peer(peer), alsoFindHit);
    if (checked) {
      ShowCheckedEntry(entry, checkedHash);
      shown = true;
    } else {
      shown = FilterAndShowEntry(entry);
    }
    kept = shown || !options_.DiscardFiltered;
    if (kept) {
      Remember(count_++);
    } else {
      // A URL below the cap was judged above without an entry: what is turned
      // down here is a keyword or "[see above]" line, or the cap's message.
      texts_.GiveBack(entry.Url);
      list_.pop_back();
      hashedEntry_ = nullptr;
    }
    rows = rows_.RowCount();
  }
  if (kept) {
    if (rows > 0) host_.SetTitleRowCount(rows);
    host_.UpdateClearButton(true);
  }
  return shown;
}

void ResultStore::SharedTexts::SetLabel(const std::string& label) {
  if (label == label_ && !file_.str().empty()) return;
  label_ = label;
  const size_t cut = label.find_last_of("/\\");
  const std::string folder = cut == std::string::npos ? std::string() : label.substr(0, cut + 1);
  if (folder != folder_.str()) folder_ = SharedText(folder);
  file_ = SharedText(cut == std::string::npos ? label : label.substr(cut + 1));
}

const ResultStore::SharedTexts::Described& ResultStore::SharedTexts::Description(
    const std::string& text) {
  auto it = descriptions_.find(text);
  if (it != descriptions_.end()) return it->second;
  // Descriptions come from a small set; a bound keeps odd ones from piling up.
  if (descriptions_.size() >= 4096) descriptions_.clear();
  return descriptions_.emplace(text, Described{SharedText(text), ClassifyProtocol(text)})
      .first->second;
}

const SharedText& ResultStore::SharedTexts::Peer(const std::string& text) {
  if (text != peer_.str() || !peerSet_) {
    peer_ = SharedText(text);
    peerSet_ = true;
  }
  return peer_;
}

EntryText ResultStore::TextRoom::Keep(std::string_view text) {
  // A huge text would leave most of a room unused.
  if (text.size() > LargeRoom::kStep / 16) return EntryText::Copy(text);
  if (rooms_.empty() || used_ + text.size() > LargeRoom::kStep) {
    rooms_.emplace_back(LargeRoom::kStep);
    used_ = 0;
  }
  char* at = static_cast<char*>(rooms_.back().data()) + used_;
  text.copy(at, text.size());
  used_ += text.size();
  return EntryText::Kept({at, text.size()});
}

void ResultStore::TextRoom::GiveBack(const EntryText& text) {
  if (rooms_.empty()) return;
  const char* end = static_cast<const char*>(rooms_.back().data()) + used_;
  if (text.size() <= used_ && text.data() + text.size() == end) used_ -= text.size();
}

void ResultStore::TextRoom::Clear() {
  rooms_.clear();
  used_ = 0;
}

void ResultStore::RememberAllEntries() {
  earlier_.Clear(count_);
  earlierStale_ = false;
  hashedEntry_ = nullptr;
  for (size_t i = 0; i < count_; ++i) Remember(i);
}

void ResultStore::FilterAllEntries() {
  earlier_.Clear(count_);
  earlierStale_ = false;
  bool previous = false;
  for (size_t i = 0; i < count_; ++i) {
    TResultEntry& entry = list_[i];
    if (previous || !IsSeeAboveEntry(entry)) {
      previous = FilterAndShowEntry(entry);
    } else {
      entry.CachedRow = -1;
    }
    Remember(i);
  }
}

void ResultStore::RefilterAllEntries() {
  host_.PauseUrlTester();
  int64_t rows;
  {
    std::lock_guard guard(lock_);
    rows_.BeginUpdate();
    rows_.RemoveAllRows();
    FilterAllEntries();
    rows_.EndUpdate();
    rows = rows_.RowCount();
  }
  if (rows > 0) host_.SetTitleRowCount(rows);
  host_.ResumeUrlTester();
}

void ResultStore::ClearAllResults() {
  TesterWorkPending = false;
  host_.PauseUrlTester();
  {
    std::lock_guard guard(lock_);
    rows_.BeginUpdate();
    rows_.RemoveAllRows();
    rows_.EndUpdate();
    earlier_.Clear(0);
    earlierStale_ = false;
    hashedEntry_ = nullptr;
    list_.clear();
    texts_.Clear();
    count_ = 0;
  }
  host_.UpdateClearButton(false);
  host_.ResumeUrlTester();
}
