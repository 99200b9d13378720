#pragma once
// One reported hit: a URL, a keyword line or a "[see above]" line.

#include <cstdint>
#include <memory>
#include <ostream>
#include <string>
#include <string_view>

#include "foundation/DateTime.h"

// An immutable text that entries carrying the same one share (the folder,
// excerpt file, description and peer of one scan), so a full list does not
// hold a copy of each per entry.
class SharedText {
 public:
  SharedText() = default;
  SharedText(std::string text) : text_(std::make_shared<const std::string>(std::move(text))) {}
  SharedText(const char* text) : SharedText(std::string(text)) {}
  const std::string& str() const { return text_ ? *text_ : Empty(); }
  operator const std::string&() const { return str(); }
  friend bool operator==(const SharedText& a, std::string_view b) { return a.str() == b; }
  friend std::ostream& operator<<(std::ostream& out, const SharedText& t) { return out << t.str(); }

 private:
  static const std::string& Empty();
  std::shared_ptr<const std::string> text_;
};

// What the multimedia and Quavio tests find in a protocol text alone.
struct ProtocolKind {
  bool media = false;  // the protocol alone makes a URL multimedia
  bool flash = false;  // never a Quavio candidate
};
ProtocolKind ClassifyProtocol(const std::string& protocol);
// The multimedia test of a URL's query, the part after its first "?".
bool IsMultimediaQuery(const std::string& url);

class TResultEntry {
 public:
  TResultEntry(std::string url, SharedText filePath, SharedText fileName, SharedText protocol,
               int64_t offset, int64_t end, TDateTime timestamp, int32_t index, bool isUrl,
               SharedText sourceIP, bool alsoFindHit);
  // The same, with the protocol already classified (ClassifyProtocol of protocol).
  TResultEntry(std::string url, SharedText filePath, SharedText fileName, SharedText protocol,
               ProtocolKind kind, int64_t offset, int64_t end, TDateTime timestamp, int32_t index,
               bool isUrl, SharedText sourceIP, bool alsoFindHit);

  std::string Url;
  // The URL used for duplicates, launching and playing; set by every filtering.
  std::string DisplayUrl;
  SharedText FileName;
  // Folder part of the label, with its trailing "/".
  SharedText FilePath;
  int64_t Offset = 0;
  // -1 when the hit has no length.
  int64_t End = -1;
  SharedText Protocol;
  TDateTime Timestamp;
  int32_t Index = 0;
  bool IsUrl = false;
  bool IsMultimedia = false;
  bool IsQuavioCandidate = false;
  // Fields from here on are guarded by the result lock (the URL tester reads and writes them).
  bool Changed = false;
  // 1 not tested, 2 requested or being tested, 0 done.
  int32_t TestState = 1;
  // 0 not known, 1 supported, -1 not supported.
  int32_t SupportResult = 0;
  SharedText SourceIP;
  bool AlsoFindHit = false;
  // Table row last filled for the entry; -1 when it has none.
  int64_t CachedRow = -1;
  int32_t TestResultCode = -1;
  std::string StatusText;
};
