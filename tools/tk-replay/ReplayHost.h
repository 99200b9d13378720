#pragma once
// The window's side of a search as the replay tools play it: the search state
// and the result store, with a row list in place of the table; everything
// that would show something in the window does nothing. A tool adds what it
// reports and how it is asked.

#include <pcap/pcap.h>

#include <cstdint>
#include <string>
#include <vector>

#include "capture/VuxPcapNetMonitor.h"
#include "results/ResultList.h"
#include "search/SearchState.h"
#include "sniff/Excerpt.h"
#include "sniff/SniffSession.h"
#include "urlfind/FinderHost.h"

class ReplayHost : public SniffHost, public FinderHost, public ResultsHost, public ResultRows {
 public:
  ReplayHost() : state(*this), store(*this, *this) {}

  SearchState state;
  ResultStore store;
  TVuxPcapFileNetMonitor* capture = nullptr;  // the monitor reading the file
  std::string adapter;
  std::string workDir;
  bool beforeFilters = false;  // reports are told to the tool, not the filters
  std::vector<const TResultEntry*> rows;

  // SearchHost
  void SetSearchButtons(bool) override {}
  void SetInterruptEnabled(bool) override {}
  void SetPacketViewerButtons(bool, bool) override {}
  void SetPauseCaption(const std::string&) override {}
  bool ClearSearchTicked() override { return false; }
  void ClearAllResults() override {}
  void CloseMainWindow() override {}
  // SniffHost
  int AdapterItemCount() override { return capture ? capture->AdapterCount() : 0; }
  std::string AdapterText() override { return adapter; }
  bool SniffFilterIP() override { return false; }
  bool IgnoreUrlsFromDevice() override { return false; }
  std::string CurrentDeviceAddress() override { return {}; }
  bool AutoShowPackets() override { return false; }
  int32_t SaveSubsequentCount() override { return 0; }
  std::string SniffingEngineName() override { return "libpcap"; }
  const std::string& WorkingDirectory() override { return workDir; }
  std::string TakeUrlToOpenOnCapture() override { return {}; }
  void OpenUrlInBrowser(const std::string&) override {}
  // Asked for by the sniff loop and the result store alike: one answer.
  void ShowMessage(const std::string& text) override = 0;
  void ShowAttention(const std::string& text) override { ShowMessage(text); }
  void ShowOptionsTab() override {}
  void AdapterConfirmed() override {}
  void ShowRawPacket(std::vector<uint8_t>) override {}
  // FinderHost
  bool AddResultEntry(const std::string& url, const std::string& label, int64_t start, int64_t end,
                      const std::string& description, bool isUrl, TDateTime timestamp,
                      const std::string& peer, bool alsoFindHit) override {
    if (beforeFilters) {
      if (isUrl) Reported(url);
      return true;
    }
    return store.AddResultEntry(url, label, start, end, description, isUrl, timestamp, peer,
                                alsoFindHit);
  }
  int64_t ExcerptStartOffset(int64_t first) override { return ::ExcerptStartOffset(first); }
  bool StopRequested() override { return state.FinderStopRequested(); }
  std::string AdapterTestUrl() override { return {}; }
  std::string TimeFilterText() override { return {}; }
  std::string SizeFilterText() override { return {}; }
  // ResultsHost
  void WantStopSearching() override { state.WantStopSearching(); }
  void StopSearchingOnError() override { state.StopSearchingOnError(); }
  void TickDiscardFiltered() override {
    FilterOptions o = store.Options();
    o.DiscardFiltered = true;
    store.SetOptions(o);
    store.RefilterAllEntries();
  }
  void SetTitleRowCount(int64_t) override {}
  void UpdateClearButton(bool) override {}
  // ResultRows
  void BeginUpdate() override {}
  void EndUpdate() override {}
  void RemoveAllRows() override { rows.clear(); }
  int64_t AppendRow(const TResultEntry& entry) override {
    rows.push_back(&entry);
    return static_cast<int64_t>(rows.size()) - 1;
  }
  int64_t RowCount() const override { return static_cast<int64_t>(rows.size()); }
  void FillRow(int64_t, const ResultCells&) override {}

 protected:
  // A URL the finder reported, before the filters.
  virtual void Reported(const std::string& url) = 0;
};

// Reads a capture file at full speed, never further ahead than the loop
// takes; at its end the search is asked to stop.
class FileFeed : public TVuxPcapFileNetMonitor {
 public:
  using TVuxPcapFileNetMonitor::TVuxPcapFileNetMonitor;
  SearchState* state = nullptr;
  bool ended = false;

  void TakeTimeToProcess() override {
    // The loop takes at most 160 packets a pass; reading ahead further would
    // only fill the queue to its limit. By bytes too: a call may add 160
    // frames of up to 256 KB, and what passes the queue's byte limit is lost.
    if (PacketsBuffered() > 2000 || BytesBuffered() > kMaxBufferedBytes / 4) return;
    Reading();
    const int64_t before = PacketsReceived();
    TVuxPcapFileNetMonitor::TakeTimeToProcess();
    if (PacketsReceived() == before && !ended) {
      ended = true;
      if (state) state->WantStopSearching();
    }
  }

 protected:
  // Packets are about to be read.
  virtual void Reading() {}
};
