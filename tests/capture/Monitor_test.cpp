/*
 * Tests TVuxNetMonitor through a fake back end that lists fixed adapters and records each bind,
 * unbind and filter request. This checks the monitor's status texts, call order and packet queue
 * without a capture driver. Packets enter through HandlePacket, as a back end would deliver them,
 * and leave through GetNextPacket. Status messages are gathered from the OnStatusMessage callback.
 * A recording notifier and status bar stand in for the message box and status bar the monitor can
 * write to.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "capture/VuxNetMonitor.h"
#include "foundation/Notifier.h"

using ::testing::ElementsAre;

namespace {

// A back end that lists fixed adapters and records what the monitor asks of it.
class FakeMonitor : public TVuxNetMonitor {
 public:
  // Adapters the fake reports, in this order, each time the monitor retrieves its list. Tests
  // clear or replace them before Open.
  std::vector<std::pair<std::string, std::string>> adapters = {{"eth0", "Wired"},
                                                               {"wlan0", "Wireless"}};
  // What the fake's bind returns. Tests set it to false to drive the bind failure path.
  bool bindResult = true;
  // What the fake's filter install returns. False drives the filter failure paths.
  bool filterResult = true;
  // Each back-end request in order, with its argument, such as "bind eth0", or "filter " for an
  // empty address list.
  std::vector<std::string> calls;
  std::vector<std::string> status;

  FakeMonitor() {
    // Status texts are kept in order, so tests can compare whole sequences with ElementsAre.
    OnStatusMessage = [this](TVuxNetMonitor&, const std::string& m) { status.push_back(m); };
  }
  // The callback writes into status, a member destroyed before the base destructor runs. So it is
  // dropped before the close, and any message sent while closing goes nowhere.
  ~FakeMonitor() override {
    OnStatusMessage = nullptr;
    if (Opened()) Close();
  }

  bool Driver_Open() override { return true; }
  bool Driver_Close() override { return true; }
  void Driver_RetrieveAdapterList() override {
    for (const auto& [name, desc] : adapters) AddAdapter(name, desc);
  }
  bool Driver_BindAdapter(const std::string& name) override {
    calls.push_back("bind " + name);
    return bindResult;
  }
  void Driver_UnBindAdapter() override { calls.push_back("unbind"); }
  bool Driver_SetFilter(const std::string& list) override {
    calls.push_back("filter " + list);
    return filterResult;
  }

  using TVuxNetMonitor::TakeSpareFrame;
  // Delivers one frame of the given size filled with 0x41, with the whole frame as payload. Its
  // sequence number is the received count before it arrives, so numbers run 0, 1, 2… across calls.
  void PushFrame(size_t bytes) {
    const std::vector<uint8_t> frame(bytes, 0x41);
    HandlePacket(TVuxNetPacket(frame.data(), static_cast<int64_t>(bytes), PacketsReceived(), 0,
                               static_cast<int64_t>(bytes)));
  }
  // Delivers n one-byte packets whose byte is the low eight bits of i. Each packet keeps its own
  // copy, so the local byte may go out of scope.
  void Push(int n) {
    for (int i = 0; i < n; ++i) {
      const uint8_t b = static_cast<uint8_t>(i);
      HandlePacket(TVuxNetPacket(&b, 1, PacketsReceived(), 0, 1));
    }
  }
  // An empty text when no message has arrived yet.
  std::string LastStatus() const { return status.empty() ? "" : status.back(); }
  bool SawStatus(const std::string& s) const {
    return std::find(status.begin(), status.end(), s) != status.end();
  }
};

class RecordingNotifier : public Notifier {
 public:
  std::vector<std::string> shown;
  void ShowMessage(const std::string& text) override { shown.push_back(text); }
};

class RecordingStatusBar : public TVuxStatusBar {
 public:
  std::string text;
  void SetSimpleText(const std::string& t) override { text = t; }
};

}  // namespace

// A plain TVuxNetMonitor has no back end, so Open fails with the driver error and capture cannot
// start. About still answers.
TEST(TVuxNetMonitor, MonitorWithoutBackEndCannotOpen) {
  TVuxNetMonitor m;
  std::string last;
  m.OnStatusMessage = [&](TVuxNetMonitor&, const std::string& s) { last = s; };
  EXPECT_FALSE(m.Open());
  EXPECT_EQ(last, "TVuxNetMonitor Error: Could not open Network Monitor Driver.");
  EXPECT_FALSE(m.Opened());
  EXPECT_FALSE(m.StartCapture());
  EXPECT_EQ(m.About(), "TVuxNetMonitor v1.2");
  m.OnStatusMessage = nullptr;
}

// Open reports each adapter as found before the opened message, and leaves no adapter selected
// (-1). With no adapters, Open fails. Filling the box then removes stale items and reports that
// none were found.
TEST(TVuxNetMonitor, OpenListsAdaptersOrReportsThatThereAreNone) {
  FakeMonitor m;
  ASSERT_TRUE(m.Open());
  EXPECT_THAT(m.status, ElementsAre("Found network adapter eth0 (Wired).",
                                    "Found network adapter wlan0 (Wireless).",
                                    "Opened the Network Monitoring System."));
  EXPECT_EQ(m.AdapterCount(), 2);
  EXPECT_EQ(m.SelectedAdapter(), -1);

  FakeMonitor empty;
  empty.adapters.clear();
  EXPECT_FALSE(empty.Open());
  EXPECT_EQ(empty.LastStatus(), "TVuxNetMonitor Error: No network adapters found.");
  EXPECT_FALSE(empty.Opened());
  std::vector<std::string> items = {"stale"};
  empty.FillAdapterComboBox(items, false);
  EXPECT_TRUE(items.empty());
  EXPECT_EQ(empty.LastStatus(), "No network adapters found.");
}

// Box items read "description - name", led by an empty item when the second argument is true.
// Lookup matches a name, a description or a whole item text exactly. Case matters, and an empty
// text matches nothing.
TEST(TVuxNetMonitor, AdapterBoxItemsAndLookUpByAnyOfTheirTexts) {
  FakeMonitor m;
  ASSERT_TRUE(m.Open());
  std::vector<std::string> items;
  m.FillAdapterComboBox(items, true);
  EXPECT_THAT(items, ElementsAre("", "Wired - eth0", "Wireless - wlan0"));
  EXPECT_EQ(m.LastStatus(), "2 Network adapter(s) found.");
  EXPECT_EQ(m.get_adapternum("wlan0"), 1);
  EXPECT_EQ(m.get_adapternum("Wireless"), 1);
  EXPECT_EQ(m.get_adapternum("Wireless - wlan0"), 1);
  EXPECT_EQ(m.get_adapternum("wireless - wlan0"), -1);
  EXPECT_EQ(m.get_adapternum(""), -1);
}

// Of 25 listed adapters only the first 20 are kept, the last of them at index 19.
TEST(TVuxNetMonitor, AdapterTablesHoldTwenty) {
  FakeMonitor m;
  m.adapters.clear();
  for (int i = 0; i < 25; ++i) m.adapters.push_back({"if" + std::to_string(i), "d"});
  ASSERT_TRUE(m.Open());
  EXPECT_EQ(m.AdapterCount(), 20);
  EXPECT_EQ(m.AdapterNames(19), "if19");
}

// StopCapture and Close each report a stop, hence the two "stopped" messages. Only one unbind
// reaches the back end: the pause unbinds, and neither the stop nor the close unbinds again. The
// empty filter request comes from the bind. Close also empties the adapter table.
TEST(TVuxNetMonitor, CaptureLifecycleStatusTexts) {
  FakeMonitor m;
  ASSERT_TRUE(m.Open());
  m.status.clear();
  ASSERT_TRUE(m.SelectAdapter(std::string("Wired - eth0")));
  ASSERT_TRUE(m.StartCapture());
  EXPECT_TRUE(m.Bound());
  m.Push(3);
  m.PauseCapture();
  EXPECT_FALSE(m.Bound());
  EXPECT_EQ(m.PacketsBuffered(), 3);  // a pause keeps the queue for draining
  m.StopCapture();
  EXPECT_EQ(m.PacketsBuffered(), 0);
  EXPECT_TRUE(m.Close());
  EXPECT_EQ(m.AdapterCount(), 0);
  EXPECT_THAT(m.status,
              ElementsAre("Network adapter eth0 selected.", "Network adapter eth0 has been bound.",
                          "Monitoring of adapter started.", "Network adapter has been unbound.",
                          "Monitoring of adapter has been paused.",
                          "Monitoring of adapter has been stopped.",
                          "Monitoring of adapter has been stopped.",
                          "Network Monitoring System has been closed."));
  EXPECT_THAT(m.calls, ElementsAre("bind eth0", "filter ", "unbind"));
}

// Selecting another adapter while bound unbinds, empties the queue, binds the new adapter and
// installs the filter again, in that order.
TEST(TVuxNetMonitor, SelectingAnotherAdapterWhileBoundEmptiesTheQueueAndRebinds) {
  FakeMonitor m;
  ASSERT_TRUE(m.Open());
  ASSERT_TRUE(m.SelectAdapter(0));
  ASSERT_TRUE(m.StartCapture());
  m.Push(5);
  m.calls.clear();
  EXPECT_TRUE(m.SelectAdapter(std::string("wlan0")));
  EXPECT_TRUE(m.Bound());
  EXPECT_EQ(m.PacketsBuffered(), 0);
  EXPECT_THAT(m.calls, ElementsAre("unbind", "bind wlan0", "filter "));

  // A text naming no adapter stops the running capture.
  m.Push(2);
  EXPECT_FALSE(m.SelectAdapter(std::string("Invalid")));
  EXPECT_TRUE(m.SawStatus("Invalid Network adapter specified."));
  EXPECT_FALSE(m.Bound());
  EXPECT_EQ(m.PacketsBuffered(), 0);
}

// The index is checked against the adapter count before the back end is asked. Both -1 before Open
// and 1 with a single adapter are refused with the same text.
TEST(TVuxNetMonitor, BindFailuresAreReported) {
  FakeMonitor m;
  EXPECT_FALSE(m.BindAdapter(-1));
  EXPECT_EQ(m.LastStatus(), "TVuxNetMonitor Error: Invalid network adapter specified.");
  m.adapters = {{"eth0", "Wired"}};
  ASSERT_TRUE(m.Open());
  EXPECT_FALSE(m.BindAdapter(1));
  EXPECT_EQ(m.LastStatus(), "TVuxNetMonitor Error: Invalid network adapter specified.");
  m.bindResult = false;
  EXPECT_FALSE(m.BindAdapter(0));
  EXPECT_EQ(m.LastStatus(), "TVuxNetMonitor Error: Failed to bind adapter eth0.");
  EXPECT_FALSE(m.Bound());
  EXPECT_EQ(m.ErrorCount(), 0);  // reported and cleared at once
  EXPECT_EQ(m.ErrorText(), "");
}

// Installing the filter is part of binding. When it fails, the bind is undone, as the trailing
// unbind in the calls shows.
TEST(TVuxNetMonitor, FilterThatFailsWhileBindingLeavesTheAdapterUnbound) {
  FakeMonitor m;
  ASSERT_TRUE(m.Open());
  ASSERT_TRUE(m.SelectAdapter(0));
  EXPECT_TRUE(m.set_FilterIP("10.0.0.5"));  // unbound: installed at the next bind
  m.filterResult = false;
  EXPECT_FALSE(m.StartCapture());
  EXPECT_FALSE(m.Bound());
  EXPECT_TRUE(m.SawStatus("TVuxNetMonitor Error: Failed to install ip filter 10.0.0.5."));
  EXPECT_THAT(m.calls, ElementsAre("bind eth0", "filter 10.0.0.5", "unbind"));

  // With the fake still failing every filter, the all-traffic choice fails too, and its own error
  // text is reported.
  m.FilterAllIP();
  EXPECT_FALSE(m.StartCapture());
  EXPECT_TRUE(m.SawStatus("TVuxNetMonitor Error: Failed to install standard ip filter."));
  EXPECT_FALSE(m.Bound());
}

TEST(TVuxNetMonitor, LocalFilterUsesCheckedAddressesAndFailsClosedWithoutAny) {
  FakeMonitor m;
  m.SetAddressSource([] {
    return std::vector<std::string>{"10.0.0.5",           "bogus", "192.168.1.2", "10.0.0.5",
                                    "1.2.3.4 or port 80", "",      "256.1.1.1"};
  });
  EXPECT_EQ(m.get_LocalIPs(), "10.0.0.5,192.168.1.2");
  ASSERT_TRUE(m.Open());
  ASSERT_TRUE(m.SelectAdapter(0));
  EXPECT_TRUE(m.FilterLocalIP());
  EXPECT_EQ(m.FilterIP(), "10.0.0.5,192.168.1.2");
  ASSERT_TRUE(m.StartCapture());
  EXPECT_EQ(m.calls.back(), "filter 10.0.0.5,192.168.1.2");

  // No address at all: an error, the running capture stops, and no bind succeeds
  // until another filter is chosen; it never falls back to all traffic.
  m.SetAddressSource([] { return std::vector<std::string>{}; });
  // The empty list reports its error first and then unbinds, so the unbind message comes last.
  EXPECT_FALSE(m.FilterLocalIP());
  EXPECT_EQ(m.LastStatus(), "Network adapter has been unbound.");
  EXPECT_TRUE(m.SawStatus(
      "TVuxNetMonitor Error: No IPv4 address of this computer found for the ip filter."));
  EXPECT_FALSE(m.Bound());
  m.calls.clear();
  EXPECT_FALSE(m.StartCapture());
  // The bind is attempted but no filter request is made before it is undone.
  EXPECT_THAT(m.calls, ElementsAre("bind eth0", "unbind"));
  EXPECT_TRUE(m.FilterAllIP());
  EXPECT_TRUE(m.StartCapture());
}

// Received counts every delivered packet, kept or not. At the 10000-packet limit the newest is
// dropped, since the oldest, sequence 0, is still taken first. Taking three makes room for three:
// of the next four pushed, three fit and one is dropped, so buffered is 10000, dropped 2 and
// received 10005.
TEST(TVuxNetMonitor, QueueIsFirstInFirstOutAndBoundedWithADropCount) {
  FakeMonitor m;
  TVuxNetPacket taken;
  taken.Sequence = -5;
  // Taking from an empty queue fails and leaves the out argument as it was.
  EXPECT_FALSE(m.GetNextPacket(taken));
  EXPECT_EQ(taken.Sequence, -5);  // untouched

  m.Push(10001);
  EXPECT_EQ(m.PacketsReceived(), 10001);
  EXPECT_EQ(m.PacketsBuffered(), 10000);
  EXPECT_EQ(m.PacketsDropped(), 1);
  for (int64_t i = 0; i < 3; ++i) {
    ASSERT_TRUE(m.GetNextPacket(taken));
    EXPECT_EQ(taken.Sequence, i);
  }
  EXPECT_EQ(m.PacketsBuffered(), 9997);
  m.Push(4);
  EXPECT_EQ(m.PacketsBuffered(), 10000);
  EXPECT_EQ(m.PacketsDropped(), 2);
  EXPECT_EQ(m.PacketsReceived(), 10005);
}

TEST(TVuxNetMonitor, QueueOfLargeFramesIsBoundedByBytesAndDropsAreCounted) {
  // 64 KB loopback frames while the owner does not take any: the packet
  // limit alone would let them fill hundreds of megabytes.
  constexpr size_t kFrame = 65536;
  // The frames are never taken, so only the byte limit, TVuxNetMonitor::kMaxBufferedBytes, stops
  // the queue from growing.
  FakeMonitor m;
  for (int i = 0; i < 2000; ++i) m.PushFrame(kFrame);
  const int64_t kept = m.PacketsBuffered();
  EXPECT_LT(kept, 2000);
  EXPECT_GT(kept, 0);
  EXPECT_LE(kept * static_cast<int64_t>(kFrame), TVuxNetMonitor::kMaxBufferedBytes);
  EXPECT_LE(m.BytesBuffered(), TVuxNetMonitor::kMaxBufferedBytes);
  EXPECT_EQ(m.PacketsReceived(), 2000);
  EXPECT_EQ(m.PacketsDropped(), 2000 - kept);

  // Drained, the queue takes ordinary frames again, in their order, and
  // gives its room back.
  TVuxNetPacket taken;
  for (int64_t i = 0; i < kept; ++i) {
    ASSERT_TRUE(m.GetNextPacket(taken));
    ASSERT_EQ(taken.Sequence, i);
  }
  EXPECT_EQ(m.BytesBuffered(), 0);
  m.Push(3);
  for (int64_t i = 0; i < 3; ++i) {
    ASSERT_TRUE(m.GetNextPacket(taken));
    // Sequence numbers come from the received count, so the three new packets follow the 2000
    // earlier ones whether those were kept or dropped.
    EXPECT_EQ(taken.Sequence, 2000 + i);
  }
  EXPECT_EQ(m.PacketsDropped(), 2000 - kept);
  // A stopped capture forgets the queue's bytes with its packets.
  m.PushFrame(kFrame);
  ASSERT_TRUE(m.Open() && m.SelectAdapter(0) && m.StartCapture());
  m.StopCapture();
  EXPECT_EQ(m.BytesBuffered(), 0);
}

TEST(TVuxNetMonitor, QueueKeepsItsOrderWhenItGrowsWhileWrappedAround) {
  // Taken and given in uneven steps, so the queue grows while its oldest
  // packet is not at the start of its storage.
  FakeMonitor m;
  TVuxNetPacket taken;
  int64_t next = 0;
  // Pairs of packets given, then taken. Both columns sum to 3820, so the queue ends empty.
  const int steps[][2] = {{50, 30}, {70, 60}, {200, 150}, {500, 400}, {3000, 1000}, {0, 2180}};
  for (const auto& [give, take] : steps) {
    m.Push(give);
    for (int i = 0; i < take; ++i) {
      ASSERT_TRUE(m.GetNextPacket(taken));
      ASSERT_EQ(taken.Sequence, next++);
    }
  }
  EXPECT_EQ(m.PacketsBuffered(), 0);
  EXPECT_FALSE(m.GetNextPacket(taken));
  m.Push(5);
  ASSERT_TRUE(m.Open() && m.SelectAdapter(0) && m.StartCapture());
  m.StopCapture();  // empties the queue
  EXPECT_EQ(m.PacketsBuffered(), 0);
  EXPECT_FALSE(m.GetNextPacket(taken));
  m.Push(3);
  ASSERT_TRUE(m.GetNextPacket(taken));
  // Stopping empties the queue but does not reset the received count. The five forgotten packets
  // still took their numbers, so the next one is next + 5.
  EXPECT_EQ(taken.Sequence, next + 5);
}

TEST(TVuxNetMonitor, ErrorsAreTrimmedAndOptionallyShownInAMessageBox) {
  FakeMonitor m;
  RecordingNotifier boxes;
  m.MessageBoxes = &boxes;
  // Surrounding spaces and line breaks are trimmed before the prefix and the closing period are
  // added. No box is shown until ShowErrMsgBox is set.
  m.DNetError("  odd text \r\n");
  EXPECT_EQ(m.LastStatus(), "TVuxNetMonitor Error: odd text.");
  EXPECT_TRUE(boxes.shown.empty());
  m.ShowErrMsgBox = true;
  m.DNetError("again");
  EXPECT_THAT(boxes.shown, ElementsAre("TVuxNetMonitor Error: again."));
}

// The bar text is rewritten on each delivery and each take. OnNewPacket fires once per delivered
// packet, not when a packet is taken.
TEST(TVuxNetMonitor, LinkedStatusBarShowsTheCounters) {
  FakeMonitor m;
  RecordingStatusBar bar;
  m.StatusBar = &bar;
  int events = 0;
  m.OnNewPacket = [&](TVuxNetMonitor&) { ++events; };
  m.Push(2);
  EXPECT_EQ(bar.text, "2 packets received (2 still buffered locally).");
  TVuxNetPacket p;
  m.GetNextPacket(p);
  EXPECT_EQ(bar.text, "2 packets received (1 still buffered locally).");
  EXPECT_EQ(events, 2);
  // The bar is declared after the monitor and so destroyed before it, and is unlinked first.
  m.StatusBar = nullptr;
}

// The room of a taken frame goes round to the next one, but the 64 KB of a
// loopback segment is given back: kept, every frame of the pool would grow to
// the largest one it ever held (tens of megabytes on loopback).
TEST(MonitorFrames, OrdinaryRoomIsReusedAndLargeRoomIsGivenBack) {
  // Each frame size and whether its room is expected back from the pool after the next take.
  struct Case {
    size_t bytes;
    bool pooled;
  };
  for (const Case c : {Case{60, true}, Case{1514, true}, Case{9014, true}, Case{65536, false}}) {
    FakeMonitor m;
    m.PushFrame(c.bytes);
    m.PushFrame(10);
    TVuxNetPacket p;
    ASSERT_TRUE(m.GetNextPacket(p));
    ASSERT_EQ(p.Data.size(), c.bytes);
    ASSERT_TRUE(m.GetNextPacket(p));  // the first frame's room is handed back here
    const std::vector<uint8_t> spare = m.TakeSpareFrame();
    // The spare has at least the first frame's capacity exactly when that room was pooled. Sizes
    // up to 9014 were pooled in these cases, and 65536 was not.
    EXPECT_EQ(spare.capacity() >= c.bytes, c.pooled) << c.bytes;
  }
}
