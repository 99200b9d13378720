/*
 * Tests ZarvoZcpManager against a Quavio simulator listening on loopback. Open only queues Connect
 * and Disconnect transactions on the manager's link. Those transactions run when RunQueue calls
 * ProcessOne on the test thread, when a ZarvoZcpWorker thread picks them up, or when a play or
 * store runs them first. PlayUrl and StorePreset do a radio step and then send their command
 * lines, and most tests compare the lines the simulator recorded against an exact list. SetUp
 * shortens every pause with FastTiming so retries take milliseconds, and some tests lengthen the
 * timing again to show that a call does not wait.
 */
#include "player/ZarvoZcpManager.h"

#include <arpa/inet.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include "QuavioSim.h"
#include "foundation/EventPump.h"
#include "foundation/Prjconst.h"

namespace {

using ::testing::ElementsAre;
using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;
using quaviosim::Reply;
using quaviosim::Simulator;

// Whole milliseconds elapsed on the steady clock, used to bound how long a call took.
int64_t MsSince(Clock::time_point t0) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - t0).count();
}

// Keeps every message the manager shows, in order, so tests can compare exact texts and counts.
class RecordingNotifier final : public Notifier {
 public:
  void ShowMessage(const std::string& text) override { messages.push_back(text); }
  std::vector<std::string> messages;
};

// The pauses shrink to 5 ms so exits and retries barely slow the tests, while the one-second read
// timeout still leaves a reply time to arrive.
MusicModuleLink::Timing FastTiming() {
  MusicModuleLink::Timing t;
  t.readTimeoutMs = 1000;
  t.exitPauseMs = 5;
  t.afterServerDisconnectMs = 5;
  t.connectRetryPauseMs = 5;
  return t;
}

// Returns nullptr when the simulator cannot start at that address and port, which lets
// SecondDevice try the next address.
std::unique_ptr<Simulator> StartSim(const std::string& address, uint16_t port) {
  quaviosim::Options o;
  o.address = address;
  o.port = port;
  auto sim = std::make_unique<Simulator>(o);
  if (!sim->Start()) return nullptr;
  return sim;
}

class ManagerTest : public ::testing::Test {
 protected:
  // Passes port 0 to the simulator and reads the real port back from Port(). The manager must be
  // given that port before any Open.
  void SetUp() override {
    sim_ = StartSim("127.0.0.1", 0);
    ASSERT_TRUE(sim_);
    // Open takes only an address, so the port of every connection comes from here, as the first
    // test checks on the queued Connect.
    manager_.SetControlPort(sim_->Port());
    manager_.SetRadioRetryPauseMs(5);
    manager_.Link().SetTiming(FastTiming());
  }

  // The worker's part, run here.
  void RunQueue() {
    while (manager_.PendingCount() > 0) manager_.ProcessOne();
  }

  // Connected to the simulator with the handshake lines forgotten.
  void OpenAndClear() {
    ASSERT_TRUE(manager_.Open("127.0.0.1"));
    RunQueue();
    ASSERT_TRUE(manager_.Link().HasStream());
    sim_->ClearLines();
  }

  // The result of the wait is ignored, so lines that never arrive show up as a mismatch in the
  // ElementsAre that follows, not as a separate failure.
  std::vector<std::string> Sent(size_t atLeast) {
    sim_->WaitForLines(atLeast, 2000);
    return sim_->Lines();
  }

  // The members are destroyed in reverse order, so manager_ goes before the notifier_ it was built
  // with.
  std::unique_ptr<Simulator> sim_;
  RecordingNotifier notifier_;
  ZarvoZcpManager manager_{notifier_};
};

using Kind = MusicModuleLink::TransactionType;

// The kinds of the queued transactions, oldest first.
std::vector<Kind> Kinds(ZarvoZcpManager& m) {
  std::vector<Kind> kinds;
  for (const auto& t : m.Link().PendingTransactions()) kinds.push_back(t.kind);
  return kinds;
}

// Open only queues work: the link counts as open at once, but the radio is not ready and one
// Connect, numbered 1, waits to run.
TEST_F(ManagerTest, OpenQueuesConnectToThePortOfTheAddress) {
  EXPECT_FALSE(manager_.LinkOpen());
  EXPECT_TRUE(manager_.Open("127.0.0.1"));
  EXPECT_TRUE(manager_.LinkOpen());
  EXPECT_FALSE(manager_.RadioReady());
  EXPECT_EQ(1, manager_.PendingCount());
  const auto pending = manager_.Link().PendingTransactions();
  ASSERT_EQ(1u, pending.size());
  EXPECT_EQ(1, pending[0].number);
  EXPECT_EQ(Kind::Connect, pending[0].kind);
  EXPECT_EQ(htonl(INADDR_LOOPBACK), pending[0].address.sin_addr.s_addr);
  EXPECT_EQ(htons(sim_->Port()), pending[0].address.sin_port);
  EXPECT_EQ(AF_INET, pending[0].address.sin_family);

  // Reopening while a link is open first queues a Disconnect of the old link, and then the new
  // Connect.
  EXPECT_TRUE(manager_.Open("127.0.0.1"));
  EXPECT_THAT(Kinds(manager_), ElementsAre(Kind::Connect, Kind::Disconnect, Kind::Connect));
}

TEST_F(ManagerTest, UnusableAddressIsRefusedAndPlayAndStoreSayWhy) {
  // Each text is refused: the all-zero address, an empty text, a name, short and hex forms, an
  // out-of-range part, surrounding whitespace, five parts, and a trailing NUL byte kept by the
  // explicit length.
  const std::string texts[] = {"0.0.0.0",
                               "",
                               "localhost",
                               "127.1",
                               "0x7f.0.0.1",
                               "256.1.1.1",
                               " 127.0.0.1",
                               "127.0.0.1 ",
                               "127.0.0.1\n",
                               "1.2.3.4.5",
                               std::string("127.0.0.1\0", 10)};
  for (const std::string& text : texts) {
    SCOPED_TRACE(text);
    RecordingNotifier notifier;
    ZarvoZcpManager m(notifier);
    EXPECT_TRUE(m.Open("127.0.0.1"));
    // Even a refused Open drops the earlier link, so a Disconnect is queued after the Connect but
    // no new Connect follows.
    EXPECT_FALSE(m.Open(text));
    EXPECT_FALSE(m.LinkOpen());
    EXPECT_THAT(Kinds(m), ElementsAre(Kind::Connect, Kind::Disconnect));
    // Not the radio message: the address is what is wrong.
    const std::string why = LoadMessage(Msg::SERRORYourQuavioC) + " '" + text + "'";
    EXPECT_FALSE(m.PlayUrl("http://h/x"));
    EXPECT_FALSE(m.StorePreset("A1", "n", "http://h/x"));
    EXPECT_THAT(notifier.messages, ElementsAre(why, why));
    // The earlier Connect and Disconnect are still queued: the refused play and store ran nothing.
    EXPECT_EQ(2, m.PendingCount());  // nothing was run for the refused address
  }
  // A usable address takes the refusal back.
  ASSERT_FALSE(manager_.Open("127.0.0.1 "));
  OpenAndClear();
  EXPECT_TRUE(manager_.PlayUrl("http://h/x"));
  EXPECT_TRUE(notifier_.messages.empty());
}

// A second Close after the Disconnect is queued adds nothing, so a Close with no link queues
// nothing.
TEST_F(ManagerTest, CloseWithoutLinkQueuesNothing) {
  EXPECT_TRUE(manager_.Close());
  EXPECT_EQ(0, manager_.PendingCount());
  manager_.Open("127.0.0.1");
  EXPECT_TRUE(manager_.Close());
  EXPECT_TRUE(manager_.Close());
  EXPECT_THAT(Kinds(manager_), ElementsAre(Kind::Connect, Kind::Disconnect));
}

// The first play adds the three radio lines, ending with ServerConnect 1, to its four play lines.
// Later plays skip them because RadioReady stays true. The query characters of the URL go out
// unchanged.
TEST_F(ManagerTest, PlayConnectsRadioOnceThenSendsFourLines) {
  OpenAndClear();
  ASSERT_TRUE(manager_.PlayUrl("http://radio.example/stream?a=1&b=2"));
  EXPECT_TRUE(manager_.RadioReady());
  EXPECT_THAT(
      Sent(7),
      ElementsAre("SetServerFilter radio", "ListServers", "ServerConnect 1", "ClearWorkingSong",
                  "SetWorkingSongInfo playlistURL http://radio.example/stream?a=1&b=2",
                  "SetWorkingSongInfo remoteStream 1", "QueueAndPlayOne working"));
  sim_->ClearLines();
  ASSERT_TRUE(manager_.PlayUrl("http://h/x"));
  EXPECT_THAT(Sent(4), ElementsAre("ClearWorkingSong", "SetWorkingSongInfo playlistURL http://h/x",
                                   "SetWorkingSongInfo remoteStream 1", "QueueAndPlayOne working"));
  EXPECT_THAT(sim_->PlayedUrls(), ElementsAre("http://radio.example/stream?a=1&b=2", "http://h/x"));
  EXPECT_TRUE(notifier_.messages.empty());
}

// While the device is waited for, the window's events are let through (the
// exchange runs on a thread of its own), and a play or a store asked for
// among them is refused instead of starting a second exchange.
TEST_F(ManagerTest, TheWaitForTheDeviceLetsEventsThroughAndRefusesASecondExchange) {
  OpenAndClear();
  // Claims to be on the GUI thread, so the manager pumps events while it waits, and each pump runs
  // onPump.
  struct Pump final : EventPump {
    std::function<void()> onPump;
    bool IsGuiThread() const override { return true; }
    void ProcessPendingEvents() override {
      if (onPump) onPump();
    }
  } pump;
  SetEventPump(&pump);
  // The destructor puts back the null pump even when an assertion ends the test early.
  struct Uninstall {
    ~Uninstall() { SetEventPump(nullptr); }
  } uninstall;
  // The device falls silent after the first play command.
  sim_->QueueReply("QueueAndPlayOne", Reply{""});
  int eventsWhileSilent = 0;
  bool nestedPlay = true;
  bool nestedStore = true;
  pump.onPump = [&] {
    const auto lines = sim_->Lines();
    // The nested calls happen only while the single play command is waiting for its reply.
    if (std::count(lines.begin(), lines.end(), "QueueAndPlayOne working") != 1) return;
    if (++eventsWhileSilent == 1) {
      nestedPlay = manager_.PlayUrl("http://h/second");
      nestedStore = manager_.StorePreset("A1", "n", "http://h/third");
    }
  };
  // The outer play still returns true and is the only URL played, and no preset is stored.
  EXPECT_TRUE(manager_.PlayUrl("http://h/first"));
  EXPECT_GT(eventsWhileSilent, 0);
  EXPECT_FALSE(nestedPlay);
  EXPECT_FALSE(nestedStore);
  EXPECT_FALSE(manager_.Busy());
  EXPECT_THAT(sim_->PlayedUrls(), ElementsAre("http://h/first"));
  EXPECT_TRUE(sim_->Presets().empty());
  EXPECT_TRUE(notifier_.messages.empty());
}

TEST_F(ManagerTest, ConnectRadioChoosesInternetRadioOrTheLastServer) {
  // The third case shows the first of two matching names is used. The fourth case has only one
  // server, so the expected index is the same whichever rule picks it.
  const struct {
    std::vector<std::string> servers;
    bool ok;
    std::string connectLine;
  } cases[] = {
      {{"Internet Radio", "Other"}, true, "ServerConnect 0"},
      {{"A", "Internet Radio", "Internet Radio"}, true, "ServerConnect 1"},
      {{"A", "B"}, true, "ServerConnect 1"},
      {{"internet radio"}, true, "ServerConnect 0"},
      {{}, false, ""},
  };
  OpenAndClear();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.connectLine);
    sim_->SetServers(c.servers);
    sim_->ClearLines();
    // The test holds the link's connection lock while it calls ConnectRadio directly, without
    // going through a play.
    auto lock = manager_.Link().LockConnection();
    EXPECT_EQ(c.ok, manager_.ConnectRadio(false));
    EXPECT_EQ(c.ok, manager_.RadioReady());
    // With an empty server list the radio step stops after ListServers and no ServerConnect is
    // sent.
    const auto lines = Sent(c.ok ? 3 : 2);
    if (c.ok)
      EXPECT_THAT(lines, ElementsAre("SetServerFilter radio", "ListServers", c.connectLine));
    else
      EXPECT_THAT(lines, ElementsAre("SetServerFilter radio", "ListServers"));
  }
}

TEST_F(ManagerTest, FailedServerConnectIsTriedOnceMoreWithTheSamePosition) {
  OpenAndClear();
  // Two Busy replies: the first ServerConnect is followed by GetConnectedServer, ServerDisconnect
  // and a second try at index 1. That try is also busy, so a third ServerConnect 1 succeeds.
  sim_->QueueReply("ServerConnect", Reply{"ServerConnect: Busy\n"});
  sim_->QueueReply("ServerConnect", Reply{"ServerConnect: Busy\n"});
  manager_.SetRadioRetryPauseMs(300);
  auto lock = manager_.Link().LockConnection();
  const auto t0 = Clock::now();
  EXPECT_TRUE(manager_.ConnectRadio(false));
  // The 300 ms retry pause set above is spent before ConnectRadio returns.
  EXPECT_GE(MsSince(t0), 300);
  EXPECT_THAT(Sent(7), ElementsAre("SetServerFilter radio", "ListServers", "ServerConnect 1",
                                   "GetConnectedServer", "ServerDisconnect", "ServerConnect 1",
                                   "ServerConnect 1"));
}

// Without an Open there is no stream, so nothing reaches the simulator and none of the minute-long
// waits is entered.
TEST_F(ManagerTest, PlayWithoutStreamFailsAtOnceWithOneRadioMessage) {
  // Every wait long enough to show: "at once" is then far below the bound.
  MusicModuleLink::Timing t;
  t.readTimeoutMs = 60000;
  t.afterServerDisconnectMs = 60000;
  t.connectRetryPauseMs = 60000;
  t.actionLimitMs = 120000;
  manager_.Link().SetTiming(t);
  manager_.SetRadioRetryPauseMs(60000);
  const auto t0 = Clock::now();
  EXPECT_FALSE(manager_.PlayUrl("http://h/x"));
  EXPECT_FALSE(manager_.StorePreset("A1", "n", "http://h/x"));
  EXPECT_LT(MsSince(t0), 20000);
  EXPECT_FALSE(manager_.RadioReady());
  // One message for the play and one for the store. The first is the failed-connection text, with
  // no placeholder left unfilled.
  ASSERT_EQ(2u, notifier_.messages.size());
  EXPECT_EQ(LoadMessage(Msg::SERRORFailedToCon), notifier_.messages[0]);
  EXPECT_EQ(std::string::npos, notifier_.messages[0].find("%"));
  EXPECT_TRUE(sim_->Lines().empty());
}

TEST_F(ManagerTest, DeviceThatLosesItsRadioGetsTheThoroughSecondAttempt) {
  OpenAndClear();
  ASSERT_TRUE(manager_.PlayUrl("http://h/1"));  // radio ready now
  sim_->ClearLines();
  // ErrorNoServer on the first play line sends the manager through the radio step again, now with
  // GetConnectedServer and ServerDisconnect before ServerConnect 1. The play lines are then
  // repeated from the start.
  sim_->QueueReply("ClearWorkingSong", Reply{"ClearWorkingSong: ErrorNoServer\n"});
  ASSERT_TRUE(manager_.PlayUrl("http://h/2"));
  EXPECT_THAT(Sent(9), ElementsAre("ClearWorkingSong", "SetServerFilter radio", "ListServers",
                                   "GetConnectedServer", "ServerDisconnect", "ServerConnect 1",
                                   "ClearWorkingSong", "SetWorkingSongInfo playlistURL http://h/2",
                                   "SetWorkingSongInfo remoteStream 1", "QueueAndPlayOne working"));
  EXPECT_TRUE(notifier_.messages.empty());

  // Both attempts failing after the radio step: false, but no radio message.
  sim_->QueueReply("QueueAndPlayOne", Reply{"QueueAndPlayOne: Error\n"});
  sim_->QueueReply("QueueAndPlayOne", Reply{"QueueAndPlayOne: Error\n"});
  EXPECT_FALSE(manager_.PlayUrl("http://h/3"));
  EXPECT_TRUE(notifier_.messages.empty());
}

TEST_F(ManagerTest, StorePresetSetsTitleOnlyWithAName) {
  OpenAndClear();
  // With an empty name no title line is sent. A store sends neither remoteStream nor
  // QueueAndPlayOne, only SetPreset after the URL.
  ASSERT_TRUE(manager_.StorePreset("B3", "", "http://h/a"));
  EXPECT_THAT(Sent(6), ElementsAre("SetServerFilter radio", "ListServers", "ServerConnect 1",
                                   "ClearWorkingSong", "SetWorkingSongInfo playlistURL http://h/a",
                                   "SetPreset B3 working"));
  sim_->ClearLines();
  ASSERT_TRUE(manager_.StorePreset("C6", "radio.example:8000", "http://radio.example:8000/s&t"));
  EXPECT_THAT(Sent(4),
              ElementsAre("ClearWorkingSong",
                          "SetWorkingSongInfo playlistURL http://radio.example:8000/s&t",
                          "SetWorkingSongInfo title radio.example:8000", "SetPreset C6 working"));
  const auto presets = sim_->Presets();
  ASSERT_EQ(2u, presets.size());
  // The simulator keeps presets by slot, with the name and URL exactly as sent, including an empty
  // name.
  EXPECT_EQ("radio.example:8000", presets.at("C6").name);
  EXPECT_EQ("http://radio.example:8000/s&t", presets.at("C6").url);
  EXPECT_EQ("", presets.at("B3").name);
}

// A newline, a carriage return or a NUL in any argument fails the action with no message and
// nothing sent.
TEST_F(ManagerTest, ControlCharactersInArgumentsFailTheActionBeforeAnythingIsSent) {
  OpenAndClear();
  EXPECT_FALSE(manager_.PlayUrl("http://h/x\nQueueAndPlayOne working"));
  EXPECT_FALSE(manager_.StorePreset("A1", "name\r", "http://h/x"));
  EXPECT_FALSE(manager_.StorePreset("A1\n", "name", "http://h/x"));
  EXPECT_FALSE(manager_.StorePreset("A1", "name", std::string("http://h/\0x", 11)));
  EXPECT_TRUE(notifier_.messages.empty());
  // What the device gets next is only the play that follows.
  ASSERT_TRUE(manager_.PlayUrl("http://h/ok"));
  // The radio step still comes first, showing that none of the refused calls got as far as it.
  EXPECT_THAT(Sent(7), ElementsAre("SetServerFilter radio", "ListServers", "ServerConnect 1",
                                   "ClearWorkingSong", "SetWorkingSongInfo playlistURL http://h/ok",
                                   "SetWorkingSongInfo remoteStream 1", "QueueAndPlayOne working"));
}

// A second simulated device on another loopback address and the same port.
struct Device {
  std::unique_ptr<Simulator> sim;
  std::string address;
};

// Tries three loopback addresses on the fixture's port and returns an empty Device, with a null
// sim, when none can start.
Device SecondDevice(uint16_t port) {
  for (const char* address : {"127.0.0.2", "127.0.0.3", "127.0.0.4"})
    if (auto sim = StartSim(address, port)) return {std::move(sim), address};
  return {};
}

TEST_F(ManagerTest, PlayRightAfterSwitchingReachesTheNewDevice) {
  auto [second, secondAddress] = SecondDevice(sim_->Port());
  ASSERT_TRUE(second) << "no second loopback address free for the port";
  OpenAndClear();
  ASSERT_TRUE(manager_.PlayUrl("http://h/first"));

  // No worker has run the switch yet: the play runs it first.
  ASSERT_TRUE(manager_.Open(secondAddress));
  ASSERT_TRUE(manager_.PlayUrl("http://h/second"));
  // The play ran the queued Disconnect and Connect itself, so the queue is empty.
  EXPECT_EQ(0, manager_.PendingCount());
  EXPECT_THAT(sim_->PlayedUrls(), ElementsAre("http://h/first"));
  EXPECT_THAT(second->PlayedUrls(), ElementsAre("http://h/second"));
  const auto lines = sim_->Lines();
  ASSERT_GE(lines.size(), 2u);
  // The first device's last line is exit, from the Disconnect that the switch ran.
  EXPECT_EQ("exit", lines[lines.size() - 1]);
}

TEST_F(ManagerTest, WorkerAndPlayRaceForTheSwitch) {
  auto [second, secondText] = SecondDevice(sim_->Port());
  ASSERT_TRUE(second) << "no second loopback address free for the port";

  // A 1 ms idle period lets the worker and the play both reach the queued switch first. Either way
  // each play must land on the second device and never on the first.
  ZarvoZcpWorker worker(&manager_, 1);
  for (int round = 0; round < 5; ++round) {
    SCOPED_TRACE(round);
    ASSERT_TRUE(manager_.Open("127.0.0.1"));
    ASSERT_TRUE(manager_.Open(secondText));
    const std::string url = "http://h/" + std::to_string(round);
    ASSERT_TRUE(manager_.PlayUrl(url));
    EXPECT_EQ(url, second->PlayedUrls().back());
  }
  EXPECT_TRUE(sim_->PlayedUrls().empty());
  worker.Stop();
}

TEST_F(ManagerTest, WorkerRunsTheQueueAndStopsPromptly) {
  {
    ZarvoZcpWorker worker(&manager_, 500);
    manager_.Open("127.0.0.1");
    // Two lines on the simulator show that the worker ran the Connect within its 500 ms idle
    // period.
    ASSERT_TRUE(sim_->WaitForLines(2, 3000));  // noticed within the idle period
  }
  EXPECT_TRUE(manager_.Link().HasStream());
  {
    // A stop wakes an idle worker at once, however long its idle period.
    ZarvoZcpWorker worker(&manager_, 60000);
    const auto t0 = Clock::now();
    worker.Stop();
    EXPECT_LT(MsSince(t0), 20000);
  }

  // Queued work is done before the worker ends.
  manager_.Open("127.0.0.1");
  manager_.Open("127.0.0.1");
  sim_->ClearLines();
  { ZarvoZcpWorker worker(&manager_, 500); }
  EXPECT_EQ(0, manager_.PendingCount());
  EXPECT_TRUE(manager_.Link().HasStream());
  // Two identical groups of four lines, one for each reopen while connected.
  EXPECT_THAT(sim_->Lines(), ElementsAre("exit", "exit", "", "mmc", "exit", "exit", "", "mmc"));

  // No manager: the loop only waits for the stop.
  ZarvoZcpWorker idle(nullptr, 60000);
  const auto t0 = Clock::now();
  idle.Stop();
  EXPECT_LT(MsSince(t0), 20000);
}

// A device that drips or talks without end: each byte comes well within the
// read timeout, and every exchange may last far longer than the test waits, so
// only the limit of the whole action (or of the shutdown's wait) can end it.
MusicModuleLink::Timing EndlessTiming() {
  // The 1.5 s action limit is far below the 40 s exchange limit, so the action limit is what ends
  // the endless exchange.
  MusicModuleLink::Timing t = FastTiming();
  t.exchangeLimitMs = 40000;
  t.actionLimitMs = 1500;
  return t;
}

// A bound far above the 1.5 s action limit, used only to fail a hang instead of blocking the test
// run.
constexpr auto kGenerous = 30s;

TEST_F(ManagerTest, PlayOnADeviceThatTalksWithoutEndFailsAtItsLimit) {
  manager_.Link().SetTiming(EndlessTiming());
  OpenAndClear();
  // The endless reply answers SetServerFilter, so the play is cut off during the radio step.
  sim_->QueueReply("SetServerFilter", Reply{"Noise: more\n", false, 5});
  // Running on another thread lets a play that never returns fail the wait below, instead of
  // stopping the test run.
  auto play = std::async(std::launch::async, [this] { return manager_.PlayUrl("http://h/x"); });
  ASSERT_EQ(std::future_status::ready, play.wait_for(kGenerous)) << "the play outlived its limit";
  EXPECT_FALSE(play.get());
  // Running out of time says nothing about the device's radio.
  EXPECT_TRUE(notifier_.messages.empty());
  EXPECT_TRUE(sim_->PlayedUrls().empty());
}

TEST_F(ManagerTest, StoreOnADeviceThatDripsItsPromptFailsAtItsLimit) {
  manager_.Link().SetTiming(EndlessTiming());
  sim_->QueueReply("", Reply{"Quavio", false, 5});  // never "Quavio> "
  ASSERT_TRUE(manager_.Open("127.0.0.1"));          // the store runs the handshake
  auto store = std::async(std::launch::async,
                          [this] { return manager_.StorePreset("A1", "n", "http://h/x"); });
  ASSERT_EQ(std::future_status::ready, store.wait_for(kGenerous)) << "the store outlived its limit";
  EXPECT_FALSE(store.get());
  EXPECT_TRUE(sim_->Presets().empty());
}

TEST_F(ManagerTest, StoppingTheWorkerCutsOffAHandshakeThatNeverEnds) {
  manager_.Link().SetTiming(EndlessTiming());
  sim_->QueueReply("", Reply{"Quavio", false, 5});
  ZarvoZcpWorker worker(&manager_, 1, 200);
  ASSERT_TRUE(manager_.Open("127.0.0.1"));
  // A line on the simulator shows that the worker has connected and is reading the prompt that
  // never completes.
  ASSERT_TRUE(sim_->WaitForLines(1, 10000));  // the worker is in the handshake
  ASSERT_TRUE(manager_.Open("127.0.0.1"));    // and more waits behind it
  // Stop runs on another thread so a shutdown stuck on the device fails the wait and does not
  // block the test run.
  auto stopped = std::async(std::launch::async, [&worker] { worker.Stop(); });
  ASSERT_EQ(std::future_status::ready, stopped.wait_for(kGenerous))
      << "shutdown waited for the device";
  EXPECT_EQ(0, manager_.PendingCount());  // dropped, not run
  // A single connection shows that the Connect queued second was never started.
  EXPECT_EQ(1, sim_->ConnectionCount());
}

}  // namespace
