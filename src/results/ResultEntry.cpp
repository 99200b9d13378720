#include "results/ResultEntry.h"

#include <utility>

#include "results/ResultList.h"

TResultEntry::TResultEntry(std::string url, std::string filePath, std::string fileName,
                           std::string protocol, int64_t offset, int64_t end, TDateTime timestamp,
                           int32_t index, bool isUrl, std::string sourceIP, bool alsoFindHit)
    : Url(std::move(url)),
      FileName(std::move(fileName)),
      FilePath(std::move(filePath)),
      Offset(offset),
      End(end),
      Protocol(std::move(protocol)),
      Timestamp(timestamp),
      Index(index),
      IsUrl(isUrl),
      SourceIP(std::move(sourceIP)),
      AlsoFindHit(alsoFindHit) {
  DisplayUrl = AddHttpPrefix(Url);
  IsMultimedia = IsMultimediaUrl(Url, Protocol);
  // ::IsQuavioCandidate without testing the same URL twice.
  IsQuavioCandidate = QuavioCandidate(IsMultimedia, Protocol);
}
