// Adapter auto-detection inside the sniff loop, over a monitor with several
// scripted adapters, a fake test-page fetch and a clock that moves one second
// per capture round.

#include "sniff/AdapterDetection.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "SniffFixture.h"
#include "foundation/Prjconst.h"

namespace {

using frames::Bytes;
using frames::kA;
using frames::kB;
using frames::TcpFrame;
using frames::Text;

// The test page's request as it leaves this computer.
Bytes TestPageRequest(const std::string& extra = "") {
  return TcpFrame(kA, kB, Text("GET /search?q=tunekite" + extra + " HTTP/1.1\r\nHost: x\r\n\r\n"),
                  40000, 80);
}

// A pseudo-device's message holding the look string, without any IPv4.
Bytes PseudoDeviceMessage() {
  return frames::Cat({frames::Eth(0), Text("method=search member=search")});
}

// A scripted capture monitor: each TakeTimeToProcess call is one round that moves the clock one
// second, runs onPass and only then hands the frames queued in the previous round to HandlePacket.
// Frames a fetch queues therefore arrive one round after the fetch starts.
class DetectionMonitor : public TVuxNetMonitor {
 public:
  // Open runs here so that AdapterCount and the long descriptions are ready when Make copies them
  // into the host right after construction.
  explicit DetectionMonitor(std::vector<std::string> adapters) : names_(std::move(adapters)) {
    Open();
  }
  // Names whose bind returns false; such a bind still counts in bindAttempts and leaves bound as
  // it was.
  std::set<std::string> failing;  // cannot be bound
  std::string bound;
  // One entry per successful bind, with the clock at that moment, so tests can check the order of
  // adapters and the time each one had.
  std::vector<std::pair<std::string, int64_t>> opened;  // adapter, clock
  int bindAttempts = 0;
  std::vector<Bytes> nextFrames;  // queued by the next round
  std::function<void(int pass)> onPass;
  SearchState* state = nullptr;
  int pass = 0;
  // Starts at 100 and moves one per round and one per WaitReadTimeout; session and detection both
  // read it through Make's Clock lambdas.
  int64_t clock = 100;

  void Driver_RetrieveAdapterList() override {
    for (const std::string& n : names_) AddAdapter(n, "card " + n);
  }
  bool Driver_Open() override { return true; }
  bool Driver_Close() override { return true; }
  bool Driver_BindAdapter(const std::string& name) override {
    ++bindAttempts;
    if (failing.count(name)) return false;
    bound = name;
    opened.emplace_back(name, clock);
    return true;
  }
  void Driver_UnBindAdapter() override { bound.clear(); }
  bool Driver_SetFilter(const std::string&) override { return true; }
  void TakeTimeToProcess() override {
    ++pass;
    ++clock;
    if (onPass) onPass(pass);
    // std::exchange empties the queue before delivery, so anything queued while these frames are
    // handled waits for the next round.
    for (Bytes& f : std::exchange(nextFrames, {})) {
      TVuxNetPacket p;
      // The length is read before f is moved into the packet.
      const auto length = static_cast<int64_t>(f.size());
      p.Assign(std::move(f), PacketsReceived(), 0, length);
      TVuxPcapNetMonitor::ClassifyPacket(p);
      HandlePacket(std::move(p));
    }
    // A runaway loop ends the test instead of hanging it.
    if (pass > 500 && state) state->WantStopSearching();
  }

 private:
  std::vector<std::string> names_;
};

// Stands in for the detection window and settings by recording every call, so tests can check the
// order and timing of fetches, aborts and what was shown.
class DetectionTestHost : public SniffTestHost, public DetectionHost {
 public:
  DetectionMonitor* net = nullptr;
  AdapterDetection* detection = nullptr;
  std::vector<std::string> engines{"WinPcap"};
  std::vector<std::string> adapters;
  int engineIndex = 0, adapterIndex = 0;
  bool autoDetermine = true;
  bool windowVisible = false;
  // What each adapter sends while its test page loads.
  std::function<std::vector<Bytes>(const std::string& adapter)> trafficOf;
  bool fetchAnswers = true;  // the fetch ends at the next round

  std::vector<std::pair<std::string, int64_t>> fetches;  // adapter text, clock
  std::vector<int64_t> aborts;
  std::vector<std::string> testing, success;
  int failures = 0;
  std::vector<bool> menu;
  int waits = 0;

  // DetectionHost
  int EngineItemCount() override { return static_cast<int>(engines.size()); }
  int EngineIndex() override { return engineIndex; }
  void SetEngineIndex(int i) override { engineIndex = i; }
  int AdapterItemCount() override { return static_cast<int>(adapters.size()); }
  int AdapterIndex() override { return adapterIndex; }
  void SetAdapterIndex(int i) override { adapterIndex = i; }
  // An index outside the list, such as one into an empty list, yields an empty string instead of
  // indexing out of range.
  std::string AdapterText() override {
    return adapterIndex >= 0 && adapterIndex < AdapterItemCount()
               ? adapters[static_cast<size_t>(adapterIndex)]
               : std::string();
  }
  std::string SniffingEngineName() override { return engines[static_cast<size_t>(engineIndex)]; }
  bool AutoDetermineAdapterTicked() override { return autoDetermine; }
  std::string AdapterTestUrl() override { return "http://probe.test/search?q=tunekite"; }
  std::string AdapterTestLookString() override { return "search"; }
  // Records the adapter text and clock, and queues the traffic of the adapter that is bound right
  // now (not the one selected in the box). These frames reach the loop on the next round.
  void StartTestFetch(const std::string& url) override {
    EXPECT_EQ(url, AdapterTestUrl());
    fetches.emplace_back(AdapterText(), net->clock);
    if (trafficOf)
      for (Bytes& f : trafficOf(net->bound)) net->nextFrames.push_back(std::move(f));
  }
  void AbortTestFetch() override { aborts.push_back(net->clock); }
  void ShowTesting(const std::string& text) override { testing.push_back(text); }
  void ShowSuccess(const std::string& description) override { success.push_back(description); }
  void ShowFailure() override { ++failures; }
  bool DetectionWindowVisible() override { return windowVisible; }
  void ShowNetworkAdapterMenu(bool visible) override { menu.push_back(visible); }
  void SetStatusText(const std::string& text) override { SniffTestHost::SetStatusText(text); }
};

class AdapterDetectionTest : public ::testing::Test {
 protected:
  // Builds a fresh monitor and session for one run. It wires the host, session and detection to
  // the same state, and gives both clocks net->clock so their seconds agree. A failed open's read
  // time-out counts a wait and moves the clock one second.
  void Make(std::vector<std::string> names, int startAdapter = 0) {
    net = std::make_unique<DetectionMonitor>(names);
    host.net = net.get();
    host.monitor = nullptr;
    host.state = &state;
    host.workDir = dir.path();
    for (int i = 0; i < net->AdapterCount(); ++i)
      host.adapters.push_back(net->get_adapterdescription_long(i));
    host.adapterIndex = startAdapter;
    net->state = &state;
    session = std::make_unique<SniffSession>(host, state, *net, finder);
    session->Clock = [this] { return net->clock; };
    session->WaitReadTimeout = [this] {
      ++host.waits;
      ++net->clock;
    };
    detection.Clock = [this] { return net->clock; };
    session->Detection = &detection;
    host.detection = &detection;
    // A pending fetch ends at the start of the next round when fetchAnswers is set, before the
    // test's own onPass sees that round.
    net->onPass = [this](int pass) {
      if (host.fetchAnswers && detection.DetectionDownloadPending) detection.FetchEnded();
      if (onPass) onPass(pass);
    };
  }
  std::vector<std::string> Opened() const {
    std::vector<std::string> out;
    for (const auto& o : net->opened) out.push_back(o.first);
    return out;
  }

  TempFolder dir;
  DetectionTestHost host;
  SearchState state{host};
  RecordingFinder finder{host};
  AdapterDetection detection{host};
  std::unique_ptr<DetectionMonitor> net;
  std::unique_ptr<SniffSession> session;
  std::function<void(int)> onPass;
};

TEST_F(AdapterDetectionTest, ARunProvesTheThirdAdapterAndPseudoDevicesCannotProveThemselves) {
  Make({"dbus-system", "nflog", "eth0", "wlan0"});
  host.trafficOf = [](const std::string& adapter) {
    if (adapter == "eth0") return std::vector<Bytes>{TestPageRequest()};
    return std::vector<Bytes>{PseudoDeviceMessage()};
  };
  // Tests that detect from the start pass true; the ordinary searches below pass false.
  ASSERT_TRUE(session->RealDoSniffSearch(true));

  EXPECT_FALSE(state.Searching);
  // wlan0 is never bound: the proof on eth0 ends the rotation.
  EXPECT_EQ(Opened(), (std::vector<std::string>{"dbus-system", "nflog", "eth0"}));
  ASSERT_EQ(host.success.size(), 1u);
  EXPECT_EQ(host.success[0], "WinPcap " + host.adapters[2]);
  EXPECT_EQ(host.adapterIndex, 2);
  // Only the adapters the rotation moved to are shown as being tested; the starting adapter is
  // absent here.
  EXPECT_EQ(host.testing, (std::vector<std::string>{host.adapters[1], host.adapters[2]}));
  EXPECT_EQ(host.fetches.size(), 3u);
  EXPECT_EQ(host.failures, 0);
  EXPECT_EQ(host.menu, std::vector<bool>{false});
  EXPECT_TRUE(detection.DetectionDone);
  EXPECT_TRUE(detection.AdapterConfirmed);
  EXPECT_FALSE(detection.DetectionActive);
  // Each adapter had more than two whole seconds.
  for (size_t i = 1; i < net->opened.size(); ++i)
    EXPECT_GT(net->opened[i].second - net->opened[i - 1].second, AdapterDetection::kTurnSeconds);
  // The proving request ended the search: not counted, not scanned.
  EXPECT_EQ(session->PacketsProcessed(), 2);
}

TEST_F(AdapterDetectionTest, EveryAdapterIsTriedTwiceThenTheStartPairIsRestored) {
  struct Case {
    const char* name;
    std::vector<std::string> engines;
    std::vector<std::string> adapters;
    int start;
    std::vector<std::string> opened;
  };
  // The rotation starts at the start index and wraps: from b in a, b, c it runs b, c, a twice.
  // With two engines, the four bindings of each a, b pair are doubled to eight.
  const std::vector<Case> cases = {
      {"three adapters from the second",
       {"WinPcap"},
       {"a", "b", "c"},
       1,
       {"b", "c", "a", "b", "c", "a"}},
      {"one engine, one adapter", {"WinPcap"}, {"a"}, 0, {"a", "a"}},
      {"two engines",
       {"WinPcap", "Other"},
       {"a", "b"},
       0,
       {"a", "b", "a", "b", "a", "b", "a", "b"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Resetting the host restores the default engine list; Make then wires it again, and this
    // case's engines replace the defaults afterwards.
    host = {};
    Make(c.adapters, c.start);
    host.engines = c.engines;
    ASSERT_TRUE(session->RealDoSniffSearch(true));
    EXPECT_FALSE(state.Searching);
    std::vector<std::string> names;
    for (const std::string& o : Opened()) names.push_back(o);
    EXPECT_EQ(names, c.opened);
    EXPECT_EQ(host.failures, 1);
    EXPECT_EQ(host.engineIndex, 0);
    EXPECT_EQ(host.adapterIndex, c.start);
    // After the failure the adapter menu is shown once, visible.
    EXPECT_EQ(host.menu, std::vector<bool>{true});
    EXPECT_FALSE(detection.DetectionActive);
    EXPECT_FALSE(detection.DetectionDone);
    EXPECT_TRUE(host.success.empty());
  }
}

TEST_F(AdapterDetectionTest, ATestPageThatNeverAnswersIsAbortedAfterSixSeconds) {
  Make({"a", "b"});
  host.fetchAnswers = false;
  onPass = [this](int) {
    // Stops the search as soon as the second adapter is bound.
    if (Opened().size() == 2) state.WantStopSearching();
  };
  ASSERT_TRUE(session->RealDoSniffSearch(true));
  ASSERT_EQ(net->opened.size(), 2u);
  const int64_t openedA = net->opened[0].second;
  ASSERT_FALSE(host.aborts.empty());
  // The abort comes kFetchAbortSeconds plus one round after the first bind. For example, a bind at
  // clock 101 gives an abort at 101 + kFetchAbortSeconds + 1.
  EXPECT_EQ(host.aborts[0], openedA + AdapterDetection::kFetchAbortSeconds + 1);
  // The rotation goes on once the abort cleared the fetch.
  EXPECT_GT(net->opened[1].second, host.aborts[0]);
  // One fetch per adapter; the aborted fetch is not started again.
  EXPECT_EQ(host.fetches.size(), 2u);
  // Stopped by hand: the detection failed.
  EXPECT_EQ(host.failures, 1);
}

TEST_F(AdapterDetectionTest, AdaptersThatCannotBeOpenedAreSkippedWithoutSpinning) {
  Make({"a", "b", "c"});
  net->failing = {"a", "b", "c"};
  ASSERT_TRUE(session->RealDoSniffSearch(true));
  // Each adapter tried twice; each failed open waited out the read time-out.
  EXPECT_EQ(net->bindAttempts, 6);
  EXPECT_EQ(host.waits, 6);
  EXPECT_TRUE(host.messages.empty());
  EXPECT_TRUE(host.fetches.empty());
  const std::string failed =
      LoadMessage(Msg::SFailedToInitialize) + " WinPcap " + host.adapters[1] + ".";
  EXPECT_NE(std::find(host.status.begin(), host.status.end(), failed), host.status.end());
  EXPECT_EQ(host.failures, 1);
  EXPECT_EQ(host.adapterIndex, 0);
}

// In an ordinary search with auto-detection ticked, the first adapter proves itself. The proving
// request hides a URL in its query, and that URL must not be listed.
TEST_F(AdapterDetectionTest, AProofInsideAnOrdinarySearchDropsThePacketAndTheSearchGoesOn) {
  Make({"eth0", "wlan0"});
  host.trafficOf = [](const std::string&) {
    return std::vector<Bytes>{TestPageRequest("&u=http://ex.com/first.mp3")};
  };
  onPass = [this](int pass) {
    // A reply from the server on round 4 carries the one URL the search should list.
    if (pass == 4)
      net->nextFrames.push_back(
          TcpFrame(kB, kA, Text("see http://ex.com/later.mp3 now\r\n"), 80, 40000));
    if (pass == 6) state.WantStopSearching();
  };
  ASSERT_TRUE(session->RealDoSniffSearch(false));
  EXPECT_EQ(Opened(), std::vector<std::string>{"eth0"});
  EXPECT_TRUE(host.success.empty());  // the window was never shown
  EXPECT_TRUE(host.testing.empty());
  EXPECT_EQ(host.failures, 0);
  EXPECT_TRUE(detection.DetectionDone);
  ASSERT_EQ(host.hits.size(), 1u);
  EXPECT_EQ(host.hits[0].url, "http://ex.com/later.mp3");
  // Only the round-4 reply counts as processed; the proving request is dropped.
  EXPECT_EQ(session->PacketsProcessed(), 1);

  // Proved once: the next ordinary search does not detect.
  host.trafficOf = nullptr;
  // Resets the round count so that this search's onPass numbers count from its own first round.
  net->pass = 0;
  onPass = [this](int pass) {
    if (pass == 10) state.WantStopSearching();
  };
  ASSERT_TRUE(session->RealDoSniffSearch(false));
  EXPECT_EQ(Opened(), (std::vector<std::string>{"eth0", "eth0"}));
  // No new fetch starts, since detection stays done from the first search.
  EXPECT_EQ(host.fetches.size(), 1u);
}

TEST_F(AdapterDetectionTest, TheCommandDuringAnOrdinarySearchDetectsFromTheAdapterInUse) {
  Make({"a", "b", "c"});
  // With auto-detection off, detection starts only through StartInSearch.
  host.autoDetermine = false;
  host.trafficOf = [](const std::string& adapter) {
    // Only c sends the proving request, so a and b are passed over.
    return adapter == "c" ? std::vector<Bytes>{TestPageRequest()} : std::vector<Bytes>{};
  };
  onPass = [this](int pass) {
    if (pass == 3) {
      host.windowVisible = true;  // the command shows the window first
      detection.StartInSearch();
    }
    // The search goes on well past the proof, to show it keeps running on c.
    if (detection.DetectionDone && pass > 40) state.WantStopSearching();
  };
  ASSERT_TRUE(session->RealDoSniffSearch(false));
  // a is tried first (its fetch starts at once), then b and c; the search goes on with c.
  EXPECT_EQ(Opened(), (std::vector<std::string>{"a", "b", "c"}));
  EXPECT_EQ(host.fetches.size(), 3u);
  ASSERT_EQ(host.success.size(), 1u);
  EXPECT_EQ(host.success[0], "WinPcap " + host.adapters[2]);
  EXPECT_GT(net->pass, 40);
  EXPECT_EQ(host.failures, 0);
}

TEST_F(AdapterDetectionTest, ClosingDuringADetectionShowsNoFailureButCancelDoes) {
  for (const bool closing : {true, false}) {
    SCOPED_TRACE(closing ? "closing" : "cancel");
    host = {};
    Make({"a", "b"}, 1);
    onPass = [this, closing](int pass) {
      if (pass != 2) return;
      if (closing)
        EXPECT_FALSE(state.RequestClose());
      else
        state.WantStopSearching();
    };
    ASSERT_TRUE(session->RealDoSniffSearch(true));
    EXPECT_EQ(host.failures, closing ? 0 : 1);
    EXPECT_EQ(host.closes, closing ? 1 : 0);
    // In both cases the box keeps or regains the starting adapter b.
    EXPECT_EQ(host.adapterIndex, 1);
    EXPECT_FALSE(detection.DetectionActive);
  }
}

// Cancelled once the rotation has moved past the adapter it started from: the
// box goes back to that adapter, and the next search sniffs it again.
TEST_F(AdapterDetectionTest, ACancelAfterTheRotationMovedOnSetsTheStartAdapterBack) {
  Make({"a", "b", "c"}, 1);
  onPass = [this](int) {
    // The stop comes as c is bound, after the rotation has left b.
    if (Opened().size() == 2) state.WantStopSearching();  // "c" is being tried
  };
  ASSERT_TRUE(session->RealDoSniffSearch(true));
  ASSERT_EQ(Opened(), (std::vector<std::string>{"b", "c"}));
  EXPECT_EQ(host.failures, 1);
  EXPECT_EQ(host.engineIndex, 0);
  EXPECT_EQ(host.adapterIndex, 1);
  EXPECT_FALSE(detection.DetectionActive);

  // A later search without auto-detection binds the restored adapter b again.
  host.autoDetermine = false;
  net->pass = 0;
  onPass = [this](int pass) {
    if (pass == 3) state.WantStopSearching();
  };
  ASSERT_TRUE(session->RealDoSniffSearch(false));
  EXPECT_EQ(Opened(), (std::vector<std::string>{"b", "c", "b"}));
}

}  // namespace
