#pragma once
// What the URL finder needs of its host (the main window; fakes in tests).

#include <cstdint>
#include <string>

#include "foundation/DateTime.h"

class FinderHost {
 public:
  virtual ~FinderHost() = default;

  // One hit: a URL, a keyword's context line or "[see above]". start and end
  // (exclusive) are byte offsets in the source file or excerpt file. Returns
  // true when the entry passed the filters and was shown.
  virtual bool AddResultEntry(const std::string& url, const std::string& label, int64_t start,
                              int64_t end, const std::string& description, bool isUrl,
                              TDateTime timestamp, const std::string& peer, bool alsoFindHit) = 0;
  // Buffer index at which the excerpt file of the current packet buffer begins.
  virtual int64_t ExcerptStartOffset(int64_t firstHitStart) = 0;
  virtual bool StopRequested() = 0;
  virtual bool SimpleMode() = 0;
  // Never reported as a result.
  virtual std::string AdapterTestUrl() = 0;
  virtual void SetStatusText(const std::string& text) = 0;
  virtual std::string TimeFilterText() = 0;
  virtual std::string SizeFilterText() = 0;
};
