/*
 * Lets tests watch the finder's calls to its host. Each AddResultEntry call is kept in hits and
 * each status text in statusTexts. The other callbacks answer from public fields that a test sets
 * before the run. stopCalls counts the StopRequested calls, so a test can end a search after a
 * chosen number of them.
 */
#pragma once
// A finder host that records what the finder tells it.

#include <cstdint>
#include <string>
#include <vector>

#include "urlfind/FinderHost.h"

// One AddResultEntry call, with its arguments kept in the order the call passes them.
struct RecordedHit {
  std::string url;
  std::string label;
  int64_t start = 0;
  int64_t end = 0;
  std::string description;
  bool isUrl = false;
  TDateTime timestamp;
  std::string peer;
  bool alsoFindHit = false;
};

class RecordingHost : public FinderHost {
 public:
  std::vector<RecordedHit> hits;
  std::vector<std::string> statusTexts;
  bool accept = true;  // what AddResultEntry answers
  bool simple = true;
  std::string adapterTestUrl = "http://adapter.test/probe.htm";
  std::string timeFilter;
  std::string sizeFilter;
  int64_t excerptLead = 512;
  int stopAfter = -1;  // StopRequested answers true from this call on (-1: never)
  int stopCalls = 0;

  bool AddResultEntry(const std::string& url, const std::string& label, int64_t start, int64_t end,
                      const std::string& description, bool isUrl, TDateTime timestamp,
                      const std::string& peer, bool alsoFindHit) override {
    // Every call is kept, even when accept is false, so a test also sees the entries it refused.
    hits.push_back({url, label, start, end, description, isUrl, timestamp, peer, alsoFindHit});
    return accept;
  }
  int64_t ExcerptStartOffset(int64_t firstHitStart) override {
    // Backs up excerptLead bytes from the first hit and stops at 0. With the default 512, a hit at
    // 300 gives 0 and a hit at 2000 gives 1488.
    return firstHitStart < excerptLead ? 0 : firstHitStart - excerptLead;
  }
  bool StopRequested() override {
    ++stopCalls;
    // The counter rises before the check. So stopAfter = 2 answers false twice and true from the
    // third call, and stopAfter = 0 answers true at once.
    return stopAfter >= 0 && stopCalls > stopAfter;
  }
  bool SimpleMode() override { return simple; }
  std::string AdapterTestUrl() override { return adapterTestUrl; }
  void SetStatusText(const std::string& text) override { statusTexts.push_back(text); }
  std::string TimeFilterText() override { return timeFilter; }
  std::string SizeFilterText() override { return sizeFilter; }
};
