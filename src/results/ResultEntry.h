#pragma once
// One reported hit: a URL, a keyword line or a "[see above]" line.

#include <cstdint>
#include <string>

#include "foundation/DateTime.h"

class TResultEntry {
 public:
  TResultEntry(std::string url, std::string filePath, std::string fileName, std::string protocol,
               int64_t offset, int64_t end, TDateTime timestamp, int32_t index, bool isUrl,
               std::string sourceIP, bool alsoFindHit);

  std::string Url;
  // The URL used for duplicates, launching and playing; set by every filtering.
  std::string DisplayUrl;
  std::string FileName;
  // Folder part of the label, with its trailing "/".
  std::string FilePath;
  int64_t Offset = 0;
  // -1 when the hit has no length.
  int64_t End = -1;
  std::string Protocol;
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
  std::string SourceIP;
  bool AlsoFindHit = false;
  // Table row last filled for the entry; -1 when it has none.
  int64_t CachedRow = -1;
  int32_t TestResultCode = -1;
  std::string StatusText;
};
