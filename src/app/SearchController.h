#pragma once
// The search side of the window: the URL finder, the search gate, the
// monitors and the traffic search's session, and the start-sniff timer. It is
// the host the core calls back (finder, sniff session, result store); what it
// needs of the rest of the window goes through SearchControllerHost and small
// questions to the areas.

#include <QTimer>

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/WindowArea.h"
#include "results/ResultList.h"
#include "search/SearchState.h"
#include "sniff/SniffSession.h"
#include "urlfind/FinderHost.h"
#include "urlfind/UrlVuxFileFinder.h"

class AdapterDetection;
class MainMenus;
class OptionsPage;
class RawPacketView;
class SearchPanel;
class TVuxNetMonitor;
class TVuxPcapNetMonitor;

// What the search side asks of the window.
class SearchControllerHost : public WindowAreaHost {
 public:
  virtual void Message(const std::string& text, const std::string& caption) = 0;
  virtual void SetStatusText(const std::string& text) = 0;
  virtual bool IsSimpleMode() const = 0;
  virtual const std::string& WorkingDirectoryPath() const = 0;
  virtual std::string SupportForumAddress() = 0;
  virtual void OpenUrlInBrowser(const std::string& url) = 0;
  virtual void ShowOptionsTab() = 0;
  virtual void ClearAllResults() = 0;
  virtual void CloseMainWindow() = 0;
  virtual void SetTitleRowCount(int64_t rows) = 0;
  virtual ResultStore* Results() = 0;
  virtual void PauseUrlTester() = 0;
  virtual void ResumeUrlTester() = 0;
  virtual bool IsWindowVisible() const = 0;
  // The file search's date and size filter choices.
  virtual std::string TimeFilterText() = 0;
  virtual std::string SizeFilterText() = 0;
};

class SearchController : public FinderHost, public SniffHost, public ResultsHost {
 public:
  static constexpr int kStartSniffMs = 200;

  explicit SearchController(SearchControllerHost& host);
  ~SearchController() override;

  // The areas it asks; built after the controller.
  void SetAreas(OptionsPage& options, SearchPanel& search, MainMenus& menus, RawPacketView& raw);

  void DoSniffSearch() { RealDoSniffSearch(false); }
  // False when no search ran (one runs already, no adapter, ...).
  bool RealDoSniffSearch(bool detectionRun);
  // The adapter detection each traffic search runs with (not owned).
  void SetDetection(AdapterDetection* detection) { detection_ = detection; }
  void StartSniffFromTimer();
  void OpenSniffingEngine();
  void SnifferOptionsChanged();
  void SniffingEngineChosen(const std::string& engine);
  void FlushExcerpts();
  // The result filters as the controls show them, handed to the store.
  void SyncFilterOptions();
  // Stops a search still on the stack; its finder gives up at once.
  void AbortSearch();
  // Shutdown: a running search stops, the monitor closes and no excerpt is
  // written after that.
  void StopForShutdown();
  // The one-search gate for work that arrives while a search may run (a
  // finished download, a drop, a file search): runs job now when no search
  // runs, else once the running search has ended, in arrival order.
  void RunWhenIdle(std::function<void()> job);
  size_t WaitingJobs() const { return idleJobs_.size(); }

  SearchState& Search() { return state_; }
  QTimer& StartSniffTimer() { return timerStartSniff_; }
  TVuxNetMonitor* Monitor() const { return monitor_; }
  UrlVuxFileFinder& Finder() { return finder_; }
  void SetUrlToOpenOnCapture(const std::string& url) { urlToOpenOnCapture_ = url; }
  void SetSniffingEngineName(const std::string& engine) { sniffingEngineName_ = engine; }
  void SetCurrentDeviceAddress(const std::string& address) { currentDeviceAddress_ = address; }
  void SetIgnoreUrlsFromDevice(bool ignore) { ignoreUrlsFromDevice_ = ignore; }

  // FinderHost.
  bool AddResultEntry(const std::string& url, const std::string& label, int64_t start, int64_t end,
                      const std::string& description, bool isUrl, TDateTime timestamp,
                      const std::string& peer, bool alsoFindHit) override;
  int64_t ExcerptStartOffset(int64_t firstHitStart) override;
  bool StopRequested() override { return state_.FinderStopRequested(); }
  bool SimpleMode() override { return host_.IsSimpleMode(); }
  std::string AdapterTestUrl() override;
  void SetStatusText(const std::string& text) override { host_.SetStatusText(text); }
  std::string TimeFilterText() override { return host_.TimeFilterText(); }
  std::string SizeFilterText() override { return host_.SizeFilterText(); }

  // SearchHost.
  void SetSearchButtons(bool searching) override;
  void SetInterruptEnabled(bool enabled) override;
  void SetPacketViewerButtons(bool parseOneEnabled, bool pauseEnabled) override;
  void SetPauseCaption(const std::string& caption) override;
  bool ClearSearchTicked() override;
  void ClearAllResults() override { host_.ClearAllResults(); }
  void CloseMainWindow() override { host_.CloseMainWindow(); }
  void SearchEnded() override;

  // SniffHost.
  int AdapterItemCount() override;
  std::string AdapterText() override;
  bool SniffFilterIP() override;
  bool IgnoreUrlsFromDevice() override { return ignoreUrlsFromDevice_; }
  std::string CurrentDeviceAddress() override { return currentDeviceAddress_; }
  bool AutoShowPackets() override;
  std::string AlsoFindKeywords() override;
  int32_t SaveSubsequentCount() override;
  std::string SniffingEngineName() override { return sniffingEngineName_; }
  const std::string& WorkingDirectory() override { return host_.WorkingDirectoryPath(); }
  std::string SupportForumAddress() override { return host_.SupportForumAddress(); }
  std::string TakeUrlToOpenOnCapture() override;
  void OpenUrlInBrowser(const std::string& url) override { host_.OpenUrlInBrowser(url); }
  void ShowMessage(const std::string& text) override;
  void ShowAttention(const std::string& text) override;
  void ShowOptionsTab() override { host_.ShowOptionsTab(); }
  void AdapterConfirmed() override;
  void ShowRawPacket(std::vector<uint8_t> frame) override;

  // ResultsHost.
  void WantStopSearching() override;
  void StopSearchingOnError() override { state_.StopSearchingOnError(); }
  void TickDiscardFiltered() override;
  void SetTitleRowCount(int64_t rows) override { host_.SetTitleRowCount(rows); }
  void UpdateClearButton(bool hasEntries) override;
  void PauseUrlTester() override { host_.PauseUrlTester(); }
  void ResumeUrlTester() override { host_.ResumeUrlTester(); }

 private:
  void TimerStartSniffTimer();
  void RunIdleJobs();

  SearchControllerHost& host_;
  OptionsPage* options_ = nullptr;
  SearchPanel* search_ = nullptr;
  MainMenus* menus_ = nullptr;
  RawPacketView* rawView_ = nullptr;

  std::string sniffingEngineName_;
  std::string urlToOpenOnCapture_;
  std::string currentDeviceAddress_;
  bool ignoreUrlsFromDevice_ = true;

  // The monitors outlive every search; the session lives only while a
  // traffic search runs.
  std::unique_ptr<TVuxPcapNetMonitor> pcapMonitor_;
  std::unique_ptr<TVuxNetMonitor> distinctMonitor_;
  TVuxNetMonitor* monitor_ = nullptr;  // one of the two
  UrlVuxFileFinder finder_;
  SearchState state_;
  SniffSession* activeSession_ = nullptr;
  AdapterDetection* detection_ = nullptr;

  QTimer timerStartSniff_;
  std::deque<std::function<void()>> idleJobs_;
  bool shutDown_ = false;
};
