#pragma once
// Network adapter auto-detection: while a traffic search runs, the adapters are
// tried one after the other and a known web page is fetched on each, until its
// look string shows up in the captured frames. The sniff loop calls the steps
// below; what they show and fetch goes through DetectionHost. GUI-free.

#include <cstdint>
#include <functional>
#include <string>

class TVuxNetPacket;

// What the detection reads of and does to the window.
class DetectionHost {
 public:
  virtual ~DetectionHost() = default;
  // The sniffing engine box and the adapter box: selection only.
  virtual int EngineItemCount() = 0;
  virtual int EngineIndex() = 0;
  virtual void SetEngineIndex(int index) = 0;
  virtual int AdapterItemCount() = 0;
  virtual int AdapterIndex() = 0;
  virtual void SetAdapterIndex(int index) = 0;
  virtual std::string AdapterText() = 0;
  virtual std::string SniffingEngineName() = 0;
  // "Auto determine Network Adapter on Startup".
  virtual bool AutoDetermineAdapterTicked() = 0;
  virtual std::string AdapterTestUrl() = 0;
  virtual std::string AdapterTestLookString() = 0;
  // The test page's fetch runs in the background; its end comes back through
  // AdapterDetection::FetchEnded. An abort needs no report.
  virtual void StartTestFetch(const std::string& url) = 0;
  virtual void AbortTestFetch() = 0;
  // The detection window.
  virtual void ShowTesting(const std::string& adapter) = 0;
  virtual void ShowSuccess(const std::string& description) = 0;
  virtual void ShowFailure() = 0;
  virtual bool DetectionWindowVisible() = 0;
  // The "Network Adapter" menu.
  virtual void ShowNetworkAdapterMenu(bool visible) = 0;
  virtual void SetStatusText(const std::string& text) = 0;
};

class AdapterDetection {
 public:
  // An adapter's turn lasts more than this many whole seconds ...
  static constexpr int64_t kTurnSeconds = 2;
  // ... and a test page still loading after this many is given up.
  static constexpr int64_t kFetchAbortSeconds = 6;
  // Rounds through every adapter before the detection fails.
  static constexpr int kRounds = 2;

  explicit AdapterDetection(DetectionHost& host);
  AdapterDetection(const AdapterDetection&) = delete;
  AdapterDetection& operator=(const AdapterDetection&) = delete;

  // Clock in whole seconds; replaceable for tests. Never 0 (0 means "switch now").
  std::function<int64_t()> Clock;

  bool DetectionActive = false;
  // An adapter was proved since start-up or the last detection command.
  bool DetectionDone = false;
  // Traffic was seen on the adapter, or a detection proved it; stays set.
  bool AdapterConfirmed = false;
  bool DetectionDownloadPending = false;
  std::string PendingTestUrl;
  int64_t LastAdapterSwitchTime = 0;
  int DetectionStartEngineIndex = 0;
  int DetectionStartAdapterIndex = 0;

  // The detection command while a traffic search runs: the running loop
  // detects from here on.
  void StartInSearch();

  // Start of a traffic search, before its adapter is checked: decides whether
  // the search detects, selects the first adapter when it detects without one,
  // and notes the start pair.
  void BeginSearch(bool detectionRun);
  // The search could not start after all.
  void SearchRefused() { DetectionActive = false; }
  // The search started; its first adapter's turn begins now.
  void SearchStarted();

  enum class Switch { None, Switched, Failed };
  // Each pass: moves on to the next adapter once the turn is over. Switched:
  // the loop reopens the adapter; Failed: every adapter had its turns.
  // Nothing moves while the search is stopping.
  Switch SwitchAdapter(bool stopping);
  // The loop opened the adapter: its turn starts now.
  void AdapterOpened() { LastAdapterSwitchTime = Clock(); }
  // The adapter could not be opened: the next pass switches at once.
  void ReopenFailed() { LastAdapterSwitchTime = 0; }

  // Each pass, after the reopen: the test page for the adapter now tried.
  bool WantsFetch() const { return DetectionActive && !PendingTestUrl.empty(); }
  // adapter: the description the loop shows for the opened adapter.
  void StartFetch(const std::string& adapter);
  // The fetch ended, in whatever way: the flag clears and the rotation goes on.
  void FetchEnded() { DetectionDownloadPending = false; }

  // Packets arrive outside a detection.
  void TrafficSeen() { AdapterConfirmed = true; }

  enum class Probe { NoHit, EndSearch, DropPacket };
  // A taken packet during a detection. Only frames that carry IPv4 count: a
  // pseudo-device's messages (D-Bus, netfilter logs) may well hold the text.
  Probe TestPacket(const TVuxNetPacket& packet);

  // The search ended with the detection still active. closing: the window is
  // going, so no failure window is shown.
  void SearchEnded(bool closing);

 private:
  void Proved();

  DetectionHost& host_;
  bool detectionRun_ = false;
  int cycles_ = 0;
  std::string lookString_;
};
