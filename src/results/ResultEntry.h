#pragma once
// One reported hit: a URL, a keyword line or a "[see above]" line.

#include <atomic>
#include <cstdint>
#include <memory>
#include <ostream>
#include <string>
#include <string_view>
#include <utility>

#include "foundation/DateTime.h"

// An immutable text that entries carrying the same one share (the folder,
// excerpt file, description and peer of one scan), so a full list does not
// hold a copy of each per entry.
class SharedText {
 public:
  SharedText() = default;
  SharedText(std::string text) : rep_(new Rep{{1}, std::move(text)}) {}
  SharedText(const char* text) : SharedText(std::string(text)) {}
  SharedText(const SharedText& other) noexcept : rep_(other.rep_) {
    if (rep_) rep_->refs.fetch_add(1, std::memory_order_relaxed);
  }
  SharedText(SharedText&& other) noexcept : rep_(std::exchange(other.rep_, nullptr)) {}
  SharedText& operator=(SharedText other) noexcept {
    std::swap(rep_, other.rep_);
    return *this;
  }
  ~SharedText() {
    if (rep_ && rep_->refs.fetch_sub(1, std::memory_order_acq_rel) == 1) delete rep_;
  }
  const std::string& str() const { return rep_ ? rep_->text : Empty(); }
  operator const std::string&() const { return str(); }
  friend bool operator==(const SharedText& a, std::string_view b) { return a.str() == b; }
  friend std::ostream& operator<<(std::ostream& out, const SharedText& t) { return out << t.str(); }

 private:
  static const std::string& Empty();
  // One pointer per holder rather than a shared_ptr's two: entries hold four.
  struct Rep {
    std::atomic<uint32_t> refs;
    const std::string text;
  };
  Rep* rep_ = nullptr;
};

// An entry's URL: text kept in the result list's room, which outlives the
// entry, or the entry's own copy when the entry was made alone.
class EntryText {
 public:
  EntryText() = default;
  static EntryText Kept(std::string_view text);
  static EntryText Copy(std::string_view text);
  EntryText(const EntryText&) = delete;
  EntryText& operator=(const EntryText&) = delete;
  EntryText(EntryText&& other) noexcept;
  EntryText& operator=(EntryText&& other) noexcept;
  ~EntryText();

  std::string_view view() const { return {data_, size_}; }
  operator std::string_view() const { return view(); }
  std::string str() const { return std::string(view()); }
  const char* data() const { return data_; }
  size_t size() const { return size_; }
  friend bool operator==(const EntryText& a, std::string_view b) { return a.view() == b; }
  friend std::ostream& operator<<(std::ostream& out, const EntryText& t) { return out << t.view(); }

 private:
  void Release();
  const char* data_ = "";
  uint32_t size_ = 0;
  bool owned_ = false;
};

// What the multimedia and Quavio tests find in a protocol text alone.
struct ProtocolKind {
  bool media = false;  // the protocol alone makes a URL multimedia
  bool flash = false;  // never a Quavio candidate
};
ProtocolKind ClassifyProtocol(const std::string& protocol);
// The multimedia test of a URL's query, the part after its first "?".
bool IsMultimediaQuery(std::string_view url);

class TResultEntry {
 public:
  TResultEntry(const std::string& url, SharedText filePath, SharedText fileName,
               const SharedText& protocol, int64_t offset, int64_t end, TDateTime timestamp,
               int32_t index, bool isUrl, SharedText sourceIP, bool alsoFindHit);
  // The same, with the protocol already classified (ClassifyProtocol of protocol).
  TResultEntry(EntryText url, SharedText filePath, SharedText fileName, SharedText protocol,
               ProtocolKind kind, int64_t offset, int64_t end, TDateTime timestamp, int32_t index,
               bool isUrl, SharedText sourceIP, bool alsoFindHit);

  EntryText Url;
  // The URL used for duplicates, launching and playing; set by every filtering.
  std::string DisplayUrl() const;
  void DisplayUrlInto(std::string& out) const;
  // DisplayUrl() == text, without making it.
  bool DisplayUrlIs(std::string_view text) const;
  void SetDisplayUrl(std::string_view text);

 private:
  // What the duplicate test reads comes first, in one cache line with the URL.
  std::unique_ptr<std::string> ownDisplay_;

 public:
  int32_t Index = 0;
  bool IsUrl = false;
  bool IsMultimedia = false;
  bool IsQuavioCandidate = false;

 private:
  // Most display URLs are the URL or "http://" and the URL: only others are kept.
  enum class Display : uint8_t { Url, HttpAndUrl, Own };
  bool IsHttpAndUrl(std::string_view text) const;
  Display display_ = Display::Url;

 public:
  SharedText FileName;
  // Folder part of the label, with its trailing "/".
  SharedText FilePath;
  int64_t Offset = 0;
  // -1 when the hit has no length.
  int64_t End = -1;
  SharedText Protocol;
  TDateTime Timestamp;
  bool AlsoFindHit = false;
  // Fields from here on are guarded by the result lock (the URL tester reads and writes them).
  bool Changed = false;
  // 1 not tested, 2 requested or being tested, 0 done.
  int32_t TestState = 1;
  // 0 not known, 1 supported, -1 not supported.
  int32_t SupportResult = 0;
  int32_t TestResultCode = -1;
  SharedText SourceIP;
  // Table row last filled for the entry; -1 when it has none.
  int64_t CachedRow = -1;
  // Empty until a test starts (one pointer while empty).
  SharedText StatusText;
};
