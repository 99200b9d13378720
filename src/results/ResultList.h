#pragma once
// The result list and its filter pipeline: which entries get a table row, and
// what the row shows. The table and the option controls are reached through
// ResultRows, FilterOptions and ResultsHost, so the whole pipeline runs without
// a window.

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <new>
#include <stdexcept>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "results/LargeRoom.h"
#include "results/ResultColumns.h"
#include "results/ResultEntry.h"

// The protocol filter's entries, in the order of the filter box.
enum class ProtocolFilter : int32_t {
  None = -1,
  ShowAll = 0,
  Multimedia = 1,
  MultimediaSimplifySome = 2,
  MultimediaSimplifyAll = 3,
  QuavioCompatible = 4,
};

// The filter controls as plain data.
struct FilterOptions {
  ProtocolFilter Filter = ProtocolFilter::ShowAll;
  bool RemoveDuplicates = false;
  bool AlsoFindAll = false;      // "Also Find" text not restricted to url filter
  std::string ExclusionText;     // Exclusion Filter box
  std::string MustContainText;   // Must Contain box
  bool DiscardFiltered = false;  // Discard Filtered URLs
};

// The results table as the pipeline sees it. Called with the result lock held:
// implementations must not take it again.
class ResultRows {
 public:
  virtual ~ResultRows() = default;
  virtual void BeginUpdate() = 0;
  virtual void EndUpdate() = 0;
  virtual void RemoveAllRows() = 0;
  // Appends an empty row for entry; returns its row number.
  virtual int64_t AppendRow(const TResultEntry& entry) = 0;
  virtual int64_t RowCount() const = 0;
  virtual void FillRow(int64_t row, const ResultCells& cells) = 0;
};

// What the pipeline asks of the window. Never called with the result lock held.
class ResultsHost {
 public:
  virtual ~ResultsHost() = default;
  // Asks the running search to stop.
  virtual void WantStopSearching() = 0;
  // The result cap stops the running search: it reports nothing more (a
  // traffic search does not scan what it had queued either).
  virtual void StopSearchingOnError() { WantStopSearching(); }
  virtual void ShowMessage(const std::string& text) = 0;
  // Ticks "Discard Filtered URLs" with the effects of ticking it by hand (which
  // ends in SetOptions and RefilterAllEntries).
  virtual void TickDiscardFiltered() = 0;
  // The application title becomes the product name + " (" + rows + ")".
  virtual void SetTitleRowCount(int64_t rows) = 0;
  // Enables "&Clear Results" exactly when the list holds entries.
  virtual void UpdateClearButton(bool hasEntries) = 0;
  // Cooperative pause of the URL tester around a rebuild or a clear.
  virtual void PauseUrlTester() {}
  virtual void ResumeUrlTester() {}
};

class ResultStore {
 public:
  static constexpr int32_t kCapEntry = 89999;
  static constexpr int32_t kMaxEntries = 90000;

  ResultStore(ResultRows& rows, ResultsHost& host);
  ResultStore(const ResultStore&) = delete;
  ResultStore& operator=(const ResultStore&) = delete;

  // The one lock over the list, the count and the entries' shared fields.
  std::mutex& ResultLock() { return lock_; }
  // Set whenever an entry gets a row; the URL tester clears it.
  std::atomic<bool> TesterWorkPending{false};

  // Takes a copy of the filter controls; callers refilter when they change.
  void SetOptions(const FilterOptions& options);
  const FilterOptions& Options() const { return options_; }

  // The finder's report (GUI thread). True when the entry was given a row.
  bool AddResultEntry(const std::string& url, const std::string& label, int64_t start, int64_t end,
                      const std::string& description, bool isUrl, TDateTime timestamp,
                      const std::string& peer, bool alsoFindHit);
  // Rebuilds every row from the list (one table update).
  void RefilterAllEntries();
  // Frees every entry and removes every row.
  void ClearAllResults();

  int32_t SimplifyLevel() const;
  // Entries in the list; read without the lock only on the GUI thread.
  int32_t ResultCount() const { return static_cast<int32_t>(count_); }
  // Entry i of the list; the pointer stays valid until the list is cleared.
  TResultEntry* Entry(int32_t i) {
    if (i < 0 || static_cast<size_t>(i) >= count_) throw std::out_of_range("ResultStore::Entry");
    return &list_[static_cast<size_t>(i)];
  }

  // The texts of an entry's row at the given simplify level.
  static ResultCells MakeCells(const TResultEntry& entry, int simplifyLevel);
  // The same into cells, their capacity reused.
  static void MakeCells(const TResultEntry& entry, int simplifyLevel, ResultCells& cells);
  // Writes an entry into a row; the caller holds the result lock.
  void FillResultRow(int64_t row, TResultEntry& entry);

 private:
  struct Keywords {
    std::vector<std::string> reject;
    std::vector<std::string> plain;
    std::vector<std::string> must;
    bool hasMust = false;
  };
  // The row texts of entry with url as its URL cell, into cells (their capacity reused).
  static void FillCells(const TResultEntry& entry, std::string_view url, ResultCells& cells);
  // The rest of these: caller holds the lock.
  // Into display the DisplayUrl of a report's url at the filter's simplify
  // level; returns that url as simplified, without the "http://" added.
  std::string_view ShapeUrl(std::string_view url, bool isUrl, std::string& display);
  // An earlier entry has this DisplayUrl (its hash is left in hashed_).
  bool IsEarlierUrl(const std::string& display);
  // The protocol, Also Find and keyword filters; text is the URL as shaped.
  bool PassesFilters(bool isUrl, bool alsoFindHit, bool multimedia, bool quavio,
                     std::string_view text) const;
  bool FilterAndShowEntry(TResultEntry& entry);
  // Gives a row to an entry whose report was found new and passing
  // (its DisplayUrl in probe_, with that text's hash).
  void ShowCheckedEntry(TResultEntry& entry, uint64_t hash);
  // Appends and fills the entry's row; simplified: the URL cell is simplified_.
  void ShowEntry(TResultEntry& entry, bool simplified);
  void FilterAllEntries();
  // Puts the entry at this place of the list into the duplicate test's set.
  void Remember(size_t entry);
  // The set of every entry's DisplayUrl, made again after a time without the duplicate test.
  void RememberAllEntries();

  ResultRows& rows_;
  ResultsHost& host_;
  std::mutex lock_;
  FilterOptions options_;
  Keywords keywords_;
  // The entries in discovery order, in blocks of room made once, so an entry
  // costs no allocation of its own and stays where it is while others come.
  class EntryBlocks {
   public:
    EntryBlocks() = default;
    EntryBlocks(const EntryBlocks&) = delete;
    EntryBlocks& operator=(const EntryBlocks&) = delete;
    ~EntryBlocks() { clear(); }
    template <typename... Args>
    TResultEntry& emplace_back(Args&&... args) {
      if (size_ == blocks_.size() * kBlock) blocks_.emplace_back(kBlock * sizeof(TResultEntry));
      TResultEntry* e = new (Slot(size_)) TResultEntry(std::forward<Args>(args)...);
      ++size_;
      return *e;
    }
    void pop_back() { std::destroy_at(&(*this)[--size_]); }
    TResultEntry& operator[](size_t i) { return *std::launder(Slot(i)); }
    const TResultEntry& operator[](size_t i) const {
      return *std::launder(const_cast<EntryBlocks*>(this)->Slot(i));
    }
    void clear() {
      while (size_ > 0) pop_back();
      blocks_.clear();
    }

   private:
    // One block fills one large step of room.
    static constexpr size_t kBlock = LargeRoom::kStep / sizeof(TResultEntry);
    TResultEntry* Slot(size_t i) {
      return static_cast<TResultEntry*>(blocks_[i / kBlock].data()) + i % kBlock;
    }
    std::vector<LargeRoom> blocks_;
    size_t size_ = 0;
  };
  // The entries' URLs back to back in large steps of room, so a URL costs no
  // allocation of its own. Freed with the entries.
  class TextRoom {
   public:
    EntryText Keep(std::string_view text);
    // Gives back the room of the text kept last.
    void GiveBack(const EntryText& text);
    void Clear();

   private:
    std::vector<LargeRoom> rooms_;
    size_t used_ = 0;  // bytes in use of the last room
  };
  TextRoom texts_;
  // How many of them count: the last may be a new entry still being filtered.
  EntryBlocks list_;
  size_t count_ = 0;
  // DisplayUrl of every entry before the one being filtered. Open addressing
  // over (hash, entry) pairs of 8 bytes: the strings are the entries' own,
  // compared only when the hashes agree.
  class UrlSet {
   public:
    void Clear(size_t expected);
    static uint64_t Hash(std::string_view url);
    bool Contains(std::string_view url, uint64_t hash, const EntryBlocks& list) const;
    void Insert(size_t entry, uint64_t hash);

   private:
    struct Slot {
      uint32_t hash = 0;   // the hash's low half, which also places the slot
      uint32_t entry = 0;  // the entry's place in the list + 1; 0 for an empty slot
    };
    SlotTable<Slot> slots_;
    size_t count_ = 0;
  };
  UrlSet earlier_;
  // Entries were kept without being remembered.
  bool earlierStale_ = false;
  // The hash of hashedEntry_'s DisplayUrl, taken by the duplicate test and
  // reused when the entry is remembered; null when none was taken.
  const TResultEntry* hashedEntry_ = nullptr;
  uint64_t hashed_ = 0;
  // The texts that many entries carry alike, each made once.
  class SharedTexts {
   public:
    // The folder and file-name parts of a finder's label.
    const SharedText& Folder(const std::string& label) {
      SetLabel(label);
      return folder_;
    }
    const SharedText& File(const std::string& label) {
      SetLabel(label);
      return file_;
    }
    // A description and what the protocol tests find in it.
    struct Described {
      SharedText text;
      ProtocolKind kind;
    };
    const Described& Description(const std::string& text);
    const SharedText& Peer(const std::string& text);

   private:
    void SetLabel(const std::string& label);
    std::string label_;
    SharedText folder_;
    SharedText file_;
    std::unordered_map<std::string, Described> descriptions_;
    SharedText peer_;
    bool peerSet_ = false;
  };
  SharedTexts shared_;
  // Texts reused from row to row (guarded by the lock).
  std::string simplified_;
  std::string probe_;
  std::string key_;
  ResultCells cells_;
};

// A text without "://" is shown, launched and played as an http address.
inline bool NeedsHttpPrefix(std::string_view text) {
  return text.find("://") == std::string_view::npos;
}
// "http://" + text when text holds no "://".
std::string AddHttpPrefix(const std::string& text);
bool IsMultimediaUrl(std::string_view url, const std::string& protocol);
bool IsQuavioCandidate(std::string_view url, const std::string& protocol);
// IsQuavioCandidate given IsMultimediaUrl's answer for the same URL and the
// protocol's kind: the one rule, used by the entries too.
bool QuavioCandidate(bool isMultimedia, const ProtocolKind& kind);
bool IsSeeAboveEntry(const TResultEntry& entry);
// Cuts a keyword list into its items ("|" first, else ";").
std::vector<std::string> CutKeywordList(std::string_view list);
// "mmm d, hh:nn:ss".
std::string FormatResultTimestamp(TDateTime t);
