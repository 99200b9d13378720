/*
 * These tests run MusicModuleLink against a quaviosim Simulator that listens on a loopback
 * address. Calls that touch the connection are made while holding the guard from LockConnection.
 * The simulator records every line the link sends and answers with queued or scripted Reply bytes,
 * so each test checks both the link's return value and the exact wire traffic. FastTiming shortens
 * the link's waits; LongWaits stretches them so that any wait that should not happen would overrun
 * kGenerousMs. Queued transactions run one per ProcessOne call and are only accepted while a
 * client is set.
 */
#include "player/MusicModuleLink.h"

#include <arpa/inet.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "QuavioSim.h"

namespace {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using Clock = std::chrono::steady_clock;
using quaviosim::Reply;
using quaviosim::Simulator;

// Measured on the steady clock, so changes to the wall clock cannot distort the elapsed
// milliseconds.
int64_t MsSince(Clock::time_point t0) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - t0).count();
}

sockaddr_in Address(const std::string& ip, uint16_t port) {
  sockaddr_in a{};
  a.sin_family = AF_INET;
  // htons stores the port in network byte order, which is also the form pending transactions keep
  // it in.
  a.sin_port = htons(port);
  inet_pton(AF_INET, ip.c_str(), &a.sin_addr);
  return a;
}

MusicModuleLink::Timing FastTiming() {
  MusicModuleLink::Timing t;
  // A one-second read timeout is the unit the handshake tests measure against: at least 900 ms for
  // one timeout and at least 1800 ms for two.
  t.readTimeoutMs = 1000;
  t.exitPauseMs = 5;
  t.afterServerDisconnectMs = 5;
  t.connectRetryPauseMs = 5;
  return t;
}

// A wait long enough that a test that had to sit it out would plainly show it,
// and the generous bound such a test is held to instead of a tight one.
constexpr int32_t kLongMs = 60000;
// A third of kLongMs, so a test that sat out even one long wait would overrun this bound.
constexpr int64_t kGenerousMs = 20000;

// Every wait of the link long: what should happen at once must not wait.
MusicModuleLink::Timing LongWaits() {
  MusicModuleLink::Timing t;
  t.readTimeoutMs = kLongMs;
  t.exitPauseMs = 5;
  t.afterServerDisconnectMs = kLongMs;
  t.connectRetryPauseMs = kLongMs;
  // The exchange limit is set above a single long wait so that it cannot hide one by ending the
  // exchange early.
  t.exchangeLimitMs = 2 * kLongMs;
  return t;
}

// A simulator on an ephemeral loopback port and a link with short waits.
class LinkTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Options o;
    o.address = "127.0.0.1";
    // Port 0 lets the system pick a free port, which Port() then reports for the link to connect
    // to.
    o.port = 0;
    sim_ = std::make_unique<Simulator>(o);
    std::string error;
    ASSERT_TRUE(sim_->Start(&error)) << error;
    link_.SetTiming(FastTiming());
  }
  using Options = quaviosim::Options;

  sockaddr_in SimAddress() const { return Address("127.0.0.1", sim_->Port()); }

  // Connects and forgets the handshake lines.
  void ConnectAndClear() {
    auto lock = link_.LockConnection();
    ASSERT_TRUE(link_.Connect(SimAddress()));
    // Waiting for the two handshake lines before clearing keeps them out of the lines later tests
    // inspect.
    ASSERT_TRUE(sim_->WaitForLines(2, 2000));
    sim_->ClearLines();
  }

  // Lines received after the handshake; waits a moment for the last ones.
  std::vector<std::string> Sent(size_t atLeast) {
    // The wait's result is ignored: whatever has arrived is returned, and the caller's matcher
    // reports any missing lines.
    sim_->WaitForLines(atLeast, 2000);
    return sim_->Lines();
  }

  std::unique_ptr<Simulator> sim_;
  MusicModuleLink link_;
};

TEST(MusicModuleLinkSplitTest, ReplyLinesSplitAtTheFirstColonBlank) {
  // A line needs a non-empty key followed by ": " and must be at least four characters long, so
  // "a: " fails while "Key: " succeeds with an empty value; the split happens at the first ": ".
  const struct {
    std::string line;
    bool ok;
    std::string key, value;
  } cases[] = {
      {"ServerConnect: Connected", true, "ServerConnect", "Connected"},
      {"title: a: b", true, "title", "a: b"},
      {"Key: ", true, "Key", ""},
      {"Key:value", false, "", ""},
      {": value", false, "", ""},
      {"a: ", false, "", ""},  // shorter than 4
      {"ab:", false, "", ""},
      {"ab: c", true, "ab", "c"},
  };
  for (const auto& c : cases) {
    std::string key = "?", value = "?";
    EXPECT_EQ(c.ok, MusicModuleLink::SplitKeyValue(c.line, key, value)) << c.line;
    if (c.ok) {
      EXPECT_EQ(c.key, key) << c.line;
      EXPECT_EQ(c.value, value) << c.line;
    }
  }
}

TEST_F(LinkTest, HandshakeWithPromptSendsNewlineThenMmc) {
  link_.SetTiming(LongWaits());
  auto lock = link_.LockConnection();
  const auto t0 = Clock::now();
  EXPECT_TRUE(link_.Connect(SimAddress()));
  // Waits are long here, so finishing quickly shows the prompt was recognised without waiting for
  // the line to go quiet.
  EXPECT_LT(MsSince(t0), kGenerousMs);  // no wait for silence
  EXPECT_TRUE(link_.HasStream());
  EXPECT_THAT(Sent(2), ElementsAre("", "mmc"));
}

TEST_F(LinkTest, HandshakeWithoutPromptWaitsOnceThenGoesOn) {
  sim_->SetPrompt(false);
  auto lock = link_.LockConnection();
  const auto t0 = Clock::now();
  EXPECT_TRUE(link_.Connect(SimAddress()));
  // With no prompt the handshake waits out one 1000 ms read timeout, then still sends the blank
  // line and mmc.
  EXPECT_GE(MsSince(t0), 900);
  EXPECT_THAT(Sent(2), ElementsAre("", "mmc"));
}

TEST_F(LinkTest, SilentDeviceFailsHandshakeButKeepsTheStream) {
  sim_->SetSilent(true);
  auto lock = link_.LockConnection();
  const auto t0 = Clock::now();
  EXPECT_FALSE(link_.Connect(SimAddress()));
  const int64_t ms = MsSince(t0);
  // Two read timeouts of 1000 ms each pass before the handshake gives up; the stream is still kept
  // open afterwards.
  EXPECT_GE(ms, 1800);  // two waits
  EXPECT_LT(ms, 5000);
  EXPECT_TRUE(link_.HasStream());
  // Later exchanges are tried on it and fail by silence.
  EXPECT_FALSE(link_.ClearWorkingSong());
}

TEST_F(LinkTest, FailedConnectionLeavesNoStream) {
  const uint16_t port = sim_->Port();
  sim_->Stop();
  link_.SetTiming(LongWaits());
  auto lock = link_.LockConnection();
  // The simulator has been stopped, so connecting to its old port is refused and no stream is
  // kept.
  EXPECT_FALSE(link_.Connect(Address("127.0.0.1", port)));
  EXPECT_FALSE(link_.HasStream());
  const auto t0 = Clock::now();
  EXPECT_FALSE(link_.Disconnect());
  EXPECT_FALSE(link_.ClearWorkingSong());
  std::vector<std::string> list;
  EXPECT_FALSE(link_.ListServers("radio", list));
  EXPECT_FALSE(link_.ServerConnect(0, true));
  // Every command fails at once for lack of a stream, without waiting out any of the long waits.
  EXPECT_LT(MsSince(t0), kGenerousMs);  // all at once
}

TEST_F(LinkTest, HandshakeReadIsBoundedInBytes) {
  // A device that chatters without ever saying the awaited text.
  sim_->QueueReply("", Reply{std::string(MusicModuleLink::kMaxWaitBytes + 10, 'x')});
  sim_->QueueReply("mmc",
                   Reply{std::string(MusicModuleLink::kMaxWaitBytes + 10, 'y') + "zarvo: ready\n"});
  auto lock = link_.LockConnection();
  EXPECT_FALSE(link_.Connect(SimAddress()));
}

TEST_F(LinkTest, DisconnectSaysExitTwiceAndDropsTheStream) {
  ConnectAndClear();
  auto lock = link_.LockConnection();
  EXPECT_TRUE(link_.Disconnect());
  EXPECT_FALSE(link_.HasStream());
  // Disconnect sends exit twice and drops the stream, so later commands fail.
  EXPECT_THAT(Sent(2), ElementsAre("exit", "exit"));
  EXPECT_FALSE(link_.ClearWorkingSong());
}

TEST_F(LinkTest, DestroyingTheLinkClosesWithoutSending) {
  {
    MusicModuleLink link;
    link.SetTiming(FastTiming());
    auto lock = link.LockConnection();
    ASSERT_TRUE(link.Connect(SimAddress()));
  }
  const auto t0 = Clock::now();
  // The simulator closes its side asynchronously, so the count is polled for up to ten seconds
  // rather than read once.
  while (sim_->OpenConnections() > 0 && MsSince(t0) < 10000)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  EXPECT_EQ(0, sim_->OpenConnections());
  // The handshake lines are the only ones recorded: the destructor closes the connection without
  // sending exit.
  EXPECT_THAT(sim_->Lines(), ElementsAre("", "mmc"));
}

TEST_F(LinkTest, LinePrimitivesReadTheWire) {
  {
    auto lock = link_.LockConnection();
    // With no stream, SendString fails and nothing is sent.
    EXPECT_FALSE(link_.SendString("x\n"));
  }
  ConnectAndClear();
  sim_->QueueReply("probe", Reply{"noise Quavio> re\rst\r\nKey:v\nServerConnect: Connected\r\n"});
  auto lock = link_.LockConnection();
  EXPECT_TRUE(link_.SendString("probe\n"));
  // WaitFor consumes input up to and including the awaited text, so the next line read starts at
  // "re\rst".
  EXPECT_TRUE(link_.WaitFor("Quavio> "));
  std::string line, key, value;
  EXPECT_TRUE(link_.ReadLine(line));
  // The carriage return inside "re\rst" is dropped, so the line reads "rest".
  EXPECT_EQ("rest", line);
  // "Key:v" has no ": " and is passed over; the next line that splits is returned.
  EXPECT_TRUE(link_.ReadKeyValue(key, value));
  EXPECT_EQ("ServerConnect", key);
  EXPECT_EQ("Connected", value);
  EXPECT_THAT(sim_->Lines(), ElementsAre("probe"));
}

TEST_F(LinkTest, SimpleCommandsPutTheirLinesOnTheWire) {
  ConnectAndClear();
  auto lock = link_.LockConnection();
  EXPECT_TRUE(link_.ClearWorkingSong());
  EXPECT_TRUE(link_.SetWorkingSongInfo("playlistURL", "http://h/a b?x=1&y=2"));
  EXPECT_TRUE(link_.QueueAndPlayNamed("working"));
  EXPECT_TRUE(link_.SetPreset("C6", "working"));
  // The SetPreset D1 line still goes out; only the device's reply makes the call return false.
  EXPECT_FALSE(link_.SetPreset("D1", "working"));  // the device says no
  EXPECT_THAT(
      Sent(5),
      ElementsAre("ClearWorkingSong", "SetWorkingSongInfo playlistURL http://h/a b?x=1&y=2",
                  "QueueAndPlayOne working", "SetPreset C6 working", "SetPreset D1 working"));
  // The URL with its blank and query is sent and played exactly as given.
  EXPECT_THAT(sim_->PlayedUrls(), ElementsAre("http://h/a b?x=1&y=2"));
}

TEST_F(LinkTest, RepliesWithCrLineEndsAndForeignLinesAreRead) {
  ConnectAndClear();
  sim_->SetCrLineEnds(true);
  auto lock = link_.LockConnection();
  EXPECT_TRUE(link_.ClearWorkingSong());
  sim_->SetCrLineEnds(false);
  sim_->QueueReply("ClearWorkingSong",
                   Reply{"x\nab:\n: OK\nGetConnectedServer: OK\nClear\rWorkingSong: O\rK\r\n"});
  EXPECT_TRUE(link_.ClearWorkingSong());
}

TEST_F(LinkTest, BrokenRepliesFailTheCommand) {
  // Only silence waits, and only one read timeout; the rest fail at once.
  const struct {
    const char* what;
    Reply reply;
    bool silent;
  } cases[] = {
      {"close mid-line", Reply{"ClearWorkingSo", true}, false},
      {"NUL byte", Reply{std::string("ClearWorkingSong: \0OK\n", 22)}, false},
      {"silence", Reply{""}, true},
      {"over-long line",
       Reply{std::string(MusicModuleLink::kMaxLineLength + 1, 'a') + "\nClearWorkingSong: OK\n"},
       false},
      {"value not OK", Reply{"ClearWorkingSong: Error\n"}, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Silence has to sit out one read timeout, so it gets the short timing; every other case gets
    // the long timing so that any wait would overrun the bound.
    link_.SetTiming(c.silent ? FastTiming() : LongWaits());
    {
      auto lock = link_.LockConnection();
      // Each case starts on a new connection so that bytes left over from the previous reply
      // cannot reach the next one.
      link_.Disconnect();
    }
    ConnectAndClear();
    sim_->QueueReply("ClearWorkingSong", c.reply);
    auto lock = link_.LockConnection();
    const auto t0 = Clock::now();
    EXPECT_FALSE(link_.ClearWorkingSong());
    EXPECT_LT(MsSince(t0), kGenerousMs);
  }
}

TEST_F(LinkTest, ArgumentsWithControlCharactersAreNeverSent) {
  ConnectAndClear();
  auto lock = link_.LockConnection();
  // A newline would inject a second command; CR, NUL, tab and DEL are refused the same way before
  // anything is written.
  const std::string bad[] = {"http://h/\nQueueAndPlayOne working", "a\rb", std::string("a\0b", 3),
                             "a\tb", "a\x7f"};
  for (const auto& v : bad) {
    EXPECT_FALSE(link_.SetWorkingSongInfo("playlistURL", v));
    EXPECT_FALSE(link_.SetWorkingSongInfo(v, "x"));
    EXPECT_FALSE(link_.QueueAndPlayNamed(v));
    EXPECT_FALSE(link_.SetPreset(v, "working"));
    std::vector<std::string> list;
    EXPECT_FALSE(link_.ListServers(v, list));
  }
  // A good command afterwards shows that nothing else reached the device.
  EXPECT_TRUE(link_.ClearWorkingSong());
  EXPECT_THAT(Sent(1), ElementsAre("ClearWorkingSong"));
}

TEST_F(LinkTest, ListServersSkipsTheFirstReplyAndEndsAtListResultEnd) {
  sim_->SetServers({"Internet Radio", "Second One"});
  ConnectAndClear();
  auto lock = link_.LockConnection();
  std::vector<std::string> list;
  ASSERT_TRUE(link_.ListServers("radio", list));
  EXPECT_THAT(list, ElementsAre("Internet Radio", "Second One"));
  // The filter is set before the list is requested, and the first ListServers reply line is not
  // taken as a server name.
  EXPECT_THAT(Sent(2), ElementsAre("SetServerFilter radio", "ListServers"));
}

TEST_F(LinkTest, ListServersEdgeCases) {
  const struct {
    const char* what;
    std::vector<std::pair<std::string, Reply>> script;
    bool ok;
    std::vector<std::string> list;
    bool listSent;
  } cases[] = {
      {"filter refused",
       {{"SetServerFilter", Reply{"SetServerFilter: Error\n"}}},
       false,
       {},
       false},
      {"closed after one entry",
       {{"ListServers", Reply{"ListServers: 2\nListServers: A\n", true}}},
       true,
       {"A"},
       true},
      {"only the first reply", {{"ListServers", Reply{"ListServers: 0\n", true}}}, true, {}, true},
      {"no reply", {{"ListServers", Reply{"Other: x\n", true}}}, false, {}, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    {
      auto lock = link_.LockConnection();
      link_.Disconnect();
    }
    ConnectAndClear();
    for (const auto& [command, reply] : c.script) sim_->QueueReply(command, reply);
    auto lock = link_.LockConnection();
    // The placeholder entry shows that a successful call replaces the list instead of appending to
    // it.
    std::vector<std::string> list{"untouched"};
    EXPECT_EQ(c.ok, link_.ListServers("radio", list));
    if (c.ok) {
      EXPECT_EQ(c.list, list);
    }
    // A refused filter means ListServers is never sent, so only one line should have reached the
    // wire.
    const auto lines = Sent(c.listSent ? 2 : 1);
    EXPECT_EQ(c.listSent ? 2u : 1u, lines.size());
  }
}

TEST_F(LinkTest, OverlongServerListFails) {
  std::vector<std::string> many;
  // The loop runs from 0 to kMaxServers inclusive, giving one name more than the link accepts, so
  // ListServers must fail.
  for (size_t i = 0; i <= MusicModuleLink::kMaxServers; ++i) {
    std::string name = "S";
    name += std::to_string(i);
    many.push_back(name);
  }
  sim_->SetServers(many);
  ConnectAndClear();
  auto lock = link_.LockConnection();
  std::vector<std::string> list;
  EXPECT_FALSE(link_.ListServers("radio", list));
}

// One queued reply: the command it answers, the bytes sent back, and whether the simulator then
// closes the connection.
struct ScriptedReply {
  std::string command;
  std::string bytes;
  bool close = false;
};

struct ServerConnectCase {
  const char* what;
  bool disconnectFirst;
  std::vector<ScriptedReply> replies;
  bool ok;
  std::vector<std::string> sent;
};

TEST_F(LinkTest, ServerConnectFollowsTheDeviceReplies) {
  // The line ServerConnect(1, ...) is expected to put on the wire.
  const std::string sc = "ServerConnect 1";
  // The rows trace the branches. ConnectionFailedUnknown retries ServerConnect once. Any other
  // value starts a second pass that queries, disconnects and connects again. With disconnectFirst
  // the first pass already does that, so no further pass is left. With nothing queued, the
  // simulator's own answer lets the retry succeed.
  const ServerConnectCase cases[] = {
      {"initiated then connected",
       false,
       {{"ServerConnect", "ServerConnect: TransactionInitiated\nServerConnect: Connected\n"}},
       true,
       {sc}},
      {"already connected",
       false,
       {{"ServerConnect", "ServerConnect: ConnectionFailedAlreadyConnected\n"}},
       true,
       {sc}},
      {"unknown, then complete and connected",
       false,
       {{"ServerConnect", "ServerConnect: ConnectionFailedUnknown\n"},
        {"ServerConnect", "ServerConnect: TransactionComplete\nServerConnect: Connected\n"}},
       true,
       {sc, sc}},
      {"unknown, then already connected",
       false,
       {{"ServerConnect", "ServerConnect: ConnectionFailedUnknown\n"},
        {"ServerConnect", "ServerConnect: ConnectionFailedAlreadyConnected\n"}},
       true,
       {sc, sc}},
      {"other value twice: second pass with disconnect, then false",
       false,
       {{"ServerConnect", "ServerConnect: Busy\n"}, {"ServerConnect", "ServerConnect: Busy\n"}},
       false,
       {sc, "GetConnectedServer", "ServerDisconnect", sc}},
      {"other value, then connected in the second pass",
       false,
       {{"ServerConnect", "ServerConnect: Busy\n"}},
       true,
       {sc, "GetConnectedServer", "ServerDisconnect", sc}},
      {"disconnect first",
       true,
       {{"ServerDisconnect",
         "ServerDisconnect: TransactionInitiated\nServerDisconnect: Disconnected\n"}},
       true,
       {"GetConnectedServer", "ServerDisconnect", sc}},
      {"disconnect first, fails once more only once",
       true,
       {{"ServerConnect", "ServerConnect: Busy\n"}},
       false,
       {"GetConnectedServer", "ServerDisconnect", sc}},
      {"disconnect outcome never comes: connect at once",
       true,
       {{"ServerDisconnect", "ServerDisconnect: TransactionInitiated\n"}},
       true,
       {"GetConnectedServer", "ServerDisconnect", sc}},
      {"connection closed during the disconnect phase",
       true,
       {{"GetConnectedServer", "GetConnected", true}},
       false,
       {"GetConnectedServer"}},
      {"unknown twice with no pass left",
       true,
       {{"ServerConnect", "ServerConnect: ConnectionFailedUnknown\n"},
        {"ServerConnect", "ServerConnect: ConnectionFailedUnknown\n"}},
       false,
       {"GetConnectedServer", "ServerDisconnect", sc, sc}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    {
      auto lock = link_.LockConnection();
      link_.Disconnect();
    }
    ConnectAndClear();
    for (const auto& r : c.replies) sim_->QueueReply(r.command, Reply{r.bytes, r.close});
    auto lock = link_.LockConnection();
    EXPECT_EQ(c.ok, link_.ServerConnect(1, c.disconnectFirst));
    EXPECT_THAT(Sent(c.sent.size()), ElementsAreArray(c.sent));
  }
}

TEST_F(LinkTest, ServerConnectPausesOnlyAfterTheServerWasDisconnected) {
  const struct {
    std::string disconnectReply;
    bool pause;
  } cases[] = {
      {"ServerDisconnect: TransactionInitiated\nServerDisconnect: Disconnected\n", true},
      {"ServerDisconnect: ConnectionFailedAlreadyDisconnected\n", true},
      {"ServerDisconnect: ErrorDisconnected\n", true},
      {"ServerDisconnect: Busy\n", false},
  };
  ConnectAndClear();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.disconnectReply);
    sim_->QueueReply("ServerDisconnect", Reply{c.disconnectReply});
    // A pause that should not come is made long enough to show.
    auto timing = FastTiming();
    // A pause that should not happen is made kLongMs long so it would overrun kGenerousMs; an
    // expected one is exactly 1000 ms.
    timing.afterServerDisconnectMs = c.pause ? 1000 : kLongMs;
    link_.SetTiming(timing);
    auto lock = link_.LockConnection();
    const auto t0 = Clock::now();
    EXPECT_TRUE(link_.ServerConnect(1, true));
    // The three "disconnected" answers cause the pause; Busy does not, yet the connect still
    // succeeds.
    if (c.pause)
      EXPECT_GE(MsSince(t0), 1000);
    else
      EXPECT_LT(MsSince(t0), kGenerousMs);
  }
}

TEST_F(LinkTest, ServerConnectIsBoundedInTime) {
  auto timing = FastTiming();
  timing.connectRetryPauseMs = kLongMs;  // cut short by the exchange's limit
  // The 200 ms exchange limit cuts the 60 s retry pause short, so the failing ServerConnect
  // returns well within the bound.
  timing.exchangeLimitMs = 200;
  link_.SetTiming(timing);
  ConnectAndClear();
  sim_->QueueReply("ServerConnect", Reply{"ServerConnect: ConnectionFailedUnknown\n"});
  auto lock = link_.LockConnection();
  const auto t0 = Clock::now();
  EXPECT_FALSE(link_.ServerConnect(1, false));
  EXPECT_LT(MsSince(t0), kGenerousMs);
}

// No member is overridden: any client object is enough for the queue to accept transactions.
class Listener final : public MusicModuleLinkClient {};

TEST_F(LinkTest, QueueNeedsAListenerAndNumbersFromOne) {
  // With no client set, queueing returns 0 and nothing is queued.
  EXPECT_EQ(0, link_.QueueConnect(SimAddress()));
  EXPECT_EQ(0, link_.QueueDisconnect());
  EXPECT_EQ(0, link_.PendingCount());
  Listener listener;
  link_.SetClient(&listener);
  // Transaction numbers start at 1 and rise by one for each accepted transaction.
  EXPECT_EQ(1, link_.QueueConnect(SimAddress()));
  EXPECT_EQ(2, link_.QueueDisconnect());
  const auto pending = link_.PendingTransactions();
  ASSERT_EQ(2u, pending.size());
  EXPECT_EQ(MusicModuleLink::TransactionType::Connect, pending[0].kind);
  EXPECT_EQ(htons(sim_->Port()), pending[0].address.sin_port);
  EXPECT_EQ(MusicModuleLink::TransactionType::Disconnect, pending[1].kind);
  link_.SetClient(nullptr);
}

TEST_F(LinkTest, TransactionsRunInQueueOrder) {
  Options o;
  o.address = "127.0.0.1";
  o.port = 0;
  Simulator other(o);
  ASSERT_TRUE(other.Start());
  Listener listener;
  link_.SetClient(&listener);
  link_.QueueConnect(SimAddress());
  // Each ProcessOne runs only the oldest pending transaction: here the connect, then the
  // disconnect, then the connect to the second simulator.
  link_.ProcessOne();
  EXPECT_TRUE(link_.HasStream());
  link_.QueueDisconnect();
  link_.QueueConnect(Address("127.0.0.1", other.Port()));
  EXPECT_EQ(2, link_.PendingCount());
  link_.ProcessOne();
  EXPECT_FALSE(link_.HasStream());
  link_.ProcessOne();
  EXPECT_EQ(0, link_.PendingCount());
  link_.ProcessOne();  // empty queue: nothing happens
  EXPECT_THAT(Sent(4), ElementsAre("", "mmc", "exit", "exit"));
  other.WaitForLines(2, 2000);
  EXPECT_THAT(other.Lines(), ElementsAre("", "mmc"));
  link_.SetClient(nullptr);
}

// The simulator itself: it must stay on loopback and read its scripts.
TEST(QuavioSimTest, RefusesAddressesOutsideLoopback) {
  for (const char* address :
       {"0.0.0.0", "192.168.1.10", "128.0.0.1", "localhost", "::1", "127.1"}) {
    quaviosim::Options o;
    o.address = address;
    o.port = 0;
    Simulator sim(o);
    std::string error;
    EXPECT_FALSE(sim.Start(&error)) << address;
    EXPECT_NE(std::string::npos, error.find("127.0.0.0/8")) << address;
  }
  EXPECT_TRUE(quaviosim::IsLoopbackAddress("127.255.0.9"));
}

TEST(QuavioSimTest, ScriptsDriveReplies) {
  std::string out;
  // The escapes covered are \r, \n, \0, \x followed by two hex digits, \s for a space, and \\; a
  // lone backslash, an unknown letter or incomplete or invalid hex is refused.
  EXPECT_TRUE(quaviosim::DecodeEscapes("a\\r\\n\\0\\x41\\s\\\\", out));
  EXPECT_EQ(std::string("a\r\n\0A \\", 7), out);
  for (const char* bad : {"\\", "\\q", "\\x4", "\\xZZ"})
    EXPECT_FALSE(quaviosim::DecodeEscapes(bad, out)) << bad;

  // By default it keeps off 127.0.0.1, where the window would take it for the
  // source of every loopback URL and hide them all.
  quaviosim::Options o;
  EXPECT_NE(o.address, "127.0.0.1");
  EXPECT_TRUE(quaviosim::IsLoopbackAddress(o.address));
  o.port = 0;
  Simulator sim(o);
  std::string error;
  EXPECT_FALSE(sim.LoadScript("bogus x\n", &error));
  EXPECT_EQ("line 1: unknown directive 'bogus'", error);
  // drip is refused both with a count of 0 and with no text.
  EXPECT_FALSE(sim.LoadScript("drip QueueAndPlayOne 0 Q\n", &error));
  EXPECT_FALSE(sim.LoadScript("drip QueueAndPlayOne 5\n", &error));
  ASSERT_TRUE(
      sim.LoadScript("# comment\n\nservers A|Internet Radio\noption noprompt\n"
                     "reply ClearWorkingSong ClearWorkingSong: Nope\\n\n"
                     "drip QueueAndPlayOne 5 Quavio\\s\n"
                     "close SetPreset SetPr\n",
                     &error))
      << error;
  ASSERT_TRUE(sim.Start(&error)) << error;
  MusicModuleLink link;
  link.SetTiming(FastTiming());
  auto lock = link.LockConnection();
  ASSERT_TRUE(link.Connect(Address(o.address, sim.Port())));
  std::vector<std::string> list;
  ASSERT_TRUE(link.ListServers("radio", list));
  EXPECT_THAT(list, ElementsAre("A", "Internet Radio"));
  EXPECT_EQ("radio", sim.ServerFilter());
  // The scripted "Nope" answers only the first ClearWorkingSong; the second gets the simulator's
  // normal reply and succeeds.
  EXPECT_FALSE(link.ClearWorkingSong());
  EXPECT_TRUE(link.ClearWorkingSong());
  link.SendString("QueueAndPlayOne working\n");
  // The awaited text runs across several copies of "Quavio ", which shows the dripped text is sent
  // repeatedly.
  EXPECT_TRUE(link.WaitFor("io Quavio Qua"));  // over and over
  // The close directive sends a partial "SetPr" and then closes the connection, so the command
  // fails.
  EXPECT_FALSE(link.SetPreset("A1", "working"));
}

}  // namespace
