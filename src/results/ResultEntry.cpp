#include "results/ResultEntry.h"

#include <utility>

#include "results/ResultList.h"

const std::string& SharedText::Empty() {
  static const std::string empty;
  return empty;
}

TResultEntry::TResultEntry(std::string url, SharedText filePath, SharedText fileName,
                           SharedText protocol, int64_t offset, int64_t end, TDateTime timestamp,
                           int32_t index, bool isUrl, SharedText sourceIP, bool alsoFindHit)
    : TResultEntry(std::move(url), std::move(filePath), std::move(fileName), protocol,
                   ClassifyProtocol(protocol), offset, end, timestamp, index, isUrl,
                   std::move(sourceIP), alsoFindHit) {}

TResultEntry::TResultEntry(std::string url, SharedText filePath, SharedText fileName,
                           SharedText protocol, ProtocolKind kind, int64_t offset, int64_t end,
                           TDateTime timestamp, int32_t index, bool isUrl, SharedText sourceIP,
                           bool alsoFindHit)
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
  IsMultimedia = kind.media || IsMultimediaQuery(Url);
  // The one Quavio-candidate rule, as IsQuavioCandidate.
  IsQuavioCandidate = QuavioCandidate(IsMultimedia, kind);
}
