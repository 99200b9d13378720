/*
 * Wires a scripted monitor, a host that records every callback and a recording finder into one
 * SniffSession for tests. Each pass of the session asks the monitor to process, and the monitor
 * queues that round's frames, which reach the finder and come back to the host as hits, status
 * lines, messages or shown packets. The session's clock reads the monitor's clock, so each round
 * sets the time the session sees. Pointers between the parts are set only after all members are
 * built.
 */
#pragma once
// A scripted network monitor, a window that records what the sniff loop shows,
// and a finder that records every buffer it is given.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "capture/FrameBuilder.h"
#include "capture/VuxPcapNetMonitor.h"
#include "foundation/Notifier.h"
#include "results/ResultList.h"
#include "sniff/Excerpt.h"
#include "sniff/SniffSession.h"
#include "urlfind/FinderHost.h"
#include "urlfind/UrlVuxFileFinder.h"

// Each TakeTimeToProcess is one pass: it queues the frames of the next round.
// Once the rounds are used up it asks the search to stop.
class ScriptedMonitor : public TVuxNetMonitor {
 public:
  // The frames queued together in one pass, and the clock value for that pass.
  struct Round {
    std::vector<frames::Bytes> frames;
    int64_t clock = 0;  // the session's clock during this pass
  };
  std::vector<Round> rounds;
  std::function<void(int pass)> onPass;  // before the pass's frames are queued
  SearchState* state = nullptr;
  // Returned by Driver_BindAdapter, so a test can make binding the adapter fail.
  bool bindOk = true;
  bool stopWhenDone = true;
  int pass = 0;
  int pauses = 0;
  // Keeps the clock of the last round that ran; once the rounds are used up it stays at that
  // value.
  int64_t clock = 0;

  ScriptedMonitor() { Open(); }
  void Driver_RetrieveAdapterList() override { AddAdapter("fake0", "Scripted adapter"); }
  bool Driver_Open() override { return true; }
  bool Driver_Close() override { return true; }
  bool Driver_BindAdapter(const std::string&) override { return bindOk; }
  void Driver_UnBindAdapter() override {}
  bool Driver_SetFilter(const std::string&) override { return true; }
  // Passes count from 1, so pass 1 plays rounds[0]; with two rounds, passes 1 and 2 queue frames
  // and pass 3 asks the search to stop. If stopWhenDone is false or no state is set, later passes
  // queue nothing and the search goes on. onPass runs before the frames, so it can change rounds
  // or settings for the pass that is starting.
  void TakeTimeToProcess() override {
    ++pass;
    if (onPass) onPass(pass);
    const auto i = static_cast<size_t>(pass - 1);
    if (i < rounds.size()) {
      clock = rounds[i].clock;
      for (const auto& f : rounds[i].frames) {
        TVuxNetPacket p;
        // Each frame is classified before it is handled, as a captured packet would be.
        p.Assign(f, PacketsReceived(), 0, static_cast<int64_t>(f.size()));
        TVuxPcapNetMonitor::ClassifyPacket(p);
        HandlePacket(std::move(p));
      }
    } else if (stopWhenDone && state) {
      state->WantStopSearching();
    }
  }
  void Pause() { ++pauses; }
  // SniffTest copies this into the host, so the host reports the monitor's own adapter 0
  // description.
  std::string AdapterText() { return get_adapterdescription_long(0); }
};

struct Hit {
  std::string url;
  std::string label;
  int64_t start = 0, end = 0;
  std::string peer;
  // The monitor's pass when the hit was recorded, or 0 when the host has no monitor.
  int pass = 0;
};

class SniffTestHost : public SniffHost, public FinderHost {
 public:
  ScriptedMonitor* monitor = nullptr;
  SearchState* state = nullptr;
  std::string workDir;
  std::string adapter;
  int adapterItems = 1;
  bool simple = false;
  bool filterIP = false;
  bool ignoreDevice = false;
  std::string deviceAddress;
  bool autoShow = false;
  std::string alsoFind;
  bool clearSearch = false;

  std::vector<Hit> hits;
  std::vector<std::string> status, messages, attention;
  std::vector<std::pair<int, frames::Bytes>> shownPackets;  // pass, frame
  int optionsTabShown = 0, closes = 0, clears = 0, confirmed = 0;
  std::vector<std::string> captions;
  std::function<void()> onMessage;  // after a message was recorded
  ResultStore* results = nullptr;   // when set, the reports go on to the result list
  // Must match the call's name exactly; it is cleared before the throw, so only the first matching
  // call throws.
  std::string throwIn;              // the next call of this name throws (once)

  void MaybeThrow(const char* call) {
    if (throwIn != call) return;
    throwIn.clear();
    throw std::runtime_error(call);
  }

  // SearchHost
  void SetSearchButtons(bool) override {}
  void SetInterruptEnabled(bool) override {}
  void SetPacketViewerButtons(bool, bool) override {}
  void SetPauseCaption(const std::string& c) override { captions.push_back(c); }
  bool ClearSearchTicked() override { return clearSearch; }
  void ClearAllResults() override { ++clears; }
  void CloseMainWindow() override { ++closes; }
  // SniffHost
  int AdapterItemCount() override { return adapterItems; }
  std::string AdapterText() override { return adapter; }
  bool SniffFilterIP() override { return filterIP; }
  bool SimpleMode() override { return simple; }
  bool IgnoreUrlsFromDevice() override { return ignoreDevice; }
  std::string CurrentDeviceAddress() override { return deviceAddress; }
  bool AutoShowPackets() override { return autoShow; }
  std::string AlsoFindKeywords() override { return alsoFind; }
  int32_t SaveSubsequentCount() override { return 0; }
  std::string SniffingEngineName() override { return "Pcap"; }
  const std::string& WorkingDirectory() override { return workDir; }
  std::string SupportForumAddress() override { return "forum.example"; }
  std::string TakeUrlToOpenOnCapture() override { return {}; }
  void OpenUrlInBrowser(const std::string&) override {}
  void SetStatusText(const std::string& text) override { status.push_back(text); }
  void ShowMessage(const std::string& text) override {
    messages.push_back(text);
    if (onMessage) onMessage();
  }
  void ShowAttention(const std::string& text) override { attention.push_back(text); }
  void ShowOptionsTab() override { ++optionsTabShown; }
  void AdapterConfirmed() override {
    MaybeThrow("AdapterConfirmed");
    ++confirmed;
  }
  void ShowRawPacket(std::vector<uint8_t> frame) override {
    MaybeThrow("ShowRawPacket");
    shownPackets.emplace_back(monitor ? monitor->pass : 0, std::move(frame));
  }
  // FinderHost
  bool AddResultEntry(const std::string& url, const std::string& label, int64_t start, int64_t end,
                      const std::string& description, bool isUrl, TDateTime timestamp,
                      const std::string& peer, bool alsoFindHit) override {
    MaybeThrow("AddResultEntry");
    // The hit is recorded before the result list sees it, so it is kept even when the list rejects
    // it; without a list every entry counts as accepted.
    hits.push_back({url, label, start, end, peer, monitor ? monitor->pass : 0});
    if (!results) return true;
    return results->AddResultEntry(url, label, start, end, description, isUrl, timestamp, peer,
                                   alsoFindHit);
  }
  int64_t ExcerptStartOffset(int64_t first) override { return ::ExcerptStartOffset(first); }
  bool StopRequested() override { return state && state->FinderStopRequested(); }
  std::string AdapterTestUrl() override { return "http://adapter.test/probe.htm"; }
  std::string TimeFilterText() override { return {}; }
  std::string SizeFilterText() override { return {}; }
};

// Records the bytes of every scan.
class RecordingFinder : public UrlVuxFileFinder {
 public:
  struct Scan {
    std::string bytes;
    bool isFile;
    std::string peer;
    int32_t found;
  };
  using UrlVuxFileFinder::UrlVuxFileFinder;
  std::vector<Scan> scans;
  // The base class scans first, so the found count is recorded with the bytes, and the base result
  // is passed back unchanged.
  ScanResult ScanBuffer(const ScanRequest& r) override {
    const ScanResult result = UrlVuxFileFinder::ScanBuffer(r);
    scans.push_back(
        {std::string(reinterpret_cast<const char*>(r.buffer), static_cast<size_t>(r.length)),
         r.isFile, r.peer, result.count});
    return result;
  }
};

// Returns an empty string when the file cannot be opened, so a missing file reads the same as an
// empty one.
inline std::string ReadFile(const std::string& path) {
  std::string out;
  if (FILE* f = std::fopen(path.c_str(), "rb")) {
    char buf[4096];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) out.append(buf, n);
    std::fclose(f);
  }
  return out;
}

// A private working folder per test.
class TempFolder {
 public:
  TempFolder() {
    // mkdtemp fills in the XXXXXX of the template in place; if it fails, path_ is left empty.
    std::string tmpl = (std::filesystem::temp_directory_path() / "tk-results-XXXXXX").string();
    path_ = mkdtemp(tmpl.data()) ? tmpl : std::string();
  }
  ~TempFolder() {
    // The error_code form keeps removal failures from throwing out of the destructor.
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
  }
  // Copying is removed so that only one object ever deletes the folder.
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

class SniffTest : public ::testing::Test {
 protected:
  // Members are built in declaration order: dir, monitor, host, state, finder, then session, so
  // the folder and monitor exist before the body points the host and monitor at them.
  SniffTest() : state(host), finder(host), session(host, state, monitor, finder) {
    host.monitor = &monitor;
    host.state = &state;
    host.workDir = dir.path();
    host.adapter = monitor.AdapterText();
    monitor.state = &state;
    // The session takes its time from the monitor, so each round's clock value is what the session
    // sees during that pass.
    session.Clock = [this] { return monitor.clock; };
  }

  // ASSERT_TRUE in a void helper returns from Run only, so the calling test goes on unless it
  // checks for a fatal failure.
  void Run() { ASSERT_TRUE(session.RealDoSniffSearch(false)); }
  std::vector<std::string> Urls() const {
    std::vector<std::string> out;
    for (const auto& h : host.hits) out.push_back(h.url);
    return out;
  }

  TempFolder dir;
  ScriptedMonitor monitor;
  SniffTestHost host;
  SearchState state;
  RecordingFinder finder;
  SniffSession session;
};
