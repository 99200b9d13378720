#pragma once
// The search state shared by every search of the main window (traffic, files,
// page): one search at a time, stop requests, pause and single-step of packet
// parsing, and a close that waits until the running search has unwound.

#include <string>

class VuxFileFinder;

// The controls the search state switches.
class SearchHost {
 public:
  virtual ~SearchHost() = default;
  // searching: "Sniff &Network" disabled and "&Stop Search" enabled; else the reverse.
  virtual void SetSearchButtons(bool searching) = 0;
  virtual void SetInterruptEnabled(bool enabled) = 0;
  // "Parse 1" and "Pause".
  virtual void SetPacketViewerButtons(bool parseOneEnabled, bool pauseEnabled) = 0;
  // The pause button's caption: the message-table "Resume" or "Pause".
  virtual void SetPauseCaption(const std::string& caption) = 0;
  // "Clear Results Before New Search" is ticked.
  virtual bool ClearSearchTicked() = 0;
  virtual void ClearAllResults() = 0;
  // Closes the main window; its close handler runs again, outside a search.
  virtual void CloseMainWindow() = 0;
  // A search ended and the window stays: work that waited for it may run.
  virtual void SearchEnded() {}
};

class SearchState {
 public:
  explicit SearchState(SearchHost& host) : host_(host) {}
  SearchState(const SearchState&) = delete;
  SearchState& operator=(const SearchState&) = delete;

  bool Searching = false;
  bool ScanBusy = false;
  bool Sniffing = false;
  bool StopRequested = false;
  bool CloseAfterStop = false;
  bool ParsingPaused = false;
  bool ParseOnePacket = false;

  // The finder whose abort flag a stop sets (not owned; null when none).
  void SetFinder(VuxFileFinder* finder) { finder_ = finder; }

  // Starts a search; false (nothing changed) while one already runs.
  bool BeginSearch();
  void EndSearch();
  // The user's stop (and a close): a traffic search scans what it had queued
  // before it ends.
  void WantStopSearching();
  // An error path's stop (an excerpt that cannot be written, the result cap):
  // the search scans nothing more, so the error is not met again.
  void StopSearchingOnError();
  // The window wants to close: true when it may close now; during a search the
  // search is stopped and the window closes once it has ended.
  bool RequestClose();

  void PacketViewer_PauseClick();
  void PacketViewer_ParseOnePacketClick() { ParseOnePacket = true; }
  bool PacketParsingAllowed() const { return !ParsingPaused || ParseOnePacket; }

  // What the finder host answers the finder's StopRequested. A traffic search
  // that the user stops still scans what it had queued before it ends, so its
  // scans are not cut short; file and page scans, and every search stopped by
  // an error, stop at once.
  bool FinderStopRequested() const { return StopRequested && (!Sniffing || stoppedOnError_); }

 private:
  SearchHost& host_;
  bool stoppedOnError_ = false;
  VuxFileFinder* finder_ = nullptr;
};
