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
  IsQuavioCandidate = IsMultimedia && Protocol.str().find(".swf") == std::string::npos &&
                      Protocol.str().find("FlashMedia") == std::string::npos;
}
