// The capture file read on a thread of its own: what the caller's thread is
// handed must be what a dispatch on that thread used to hand it, call by call.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "FrameBuilder.h"
#include "capture/PcapFileReader.h"

using namespace frames;
using ::testing::HasSubstr;
using ::testing::Not;

namespace {

constexpr size_t kRing = PcapFileReader::kBatches * PcapFileReader::kBatchPackets;

// 0 TCP, 1 ARP, 2 UDP, 3 IPv6; a pattern that does not repeat with the ring,
// so a packet of the ring holds frames of every kind in turn.
size_t Kind(size_t i) { return i % 7 % 4; }

// IPv4 frames between changing hosts, with frames that are not IPv4 between
// them: a reused packet must not keep the addresses of the one before.
std::vector<Bytes> NumberedFrames(size_t n) {
  std::vector<Bytes> out;
  for (size_t i = 0; i < n; ++i) {
    const IPv4 host = {10, static_cast<uint8_t>(i >> 8), static_cast<uint8_t>(i), 1};
    switch (Kind(i)) {
      case 0: out.push_back(TcpFrame(host, kB, Text("GET /" + std::to_string(i)))); break;
      case 1: out.push_back(Cat({Eth(0x0806), Bytes(28, static_cast<uint8_t>(i))})); break;
      case 2: out.push_back(UdpFrame(kB, host, Text("u" + std::to_string(i)))); break;
      default: out.push_back(Cat({Eth(0x86DD), Text("v6 " + std::to_string(i))})); break;
    }
  }
  return out;
}

void ExpectFrame(const TVuxNetPacket& p, const std::vector<Bytes>& frames, size_t i) {
  SCOPED_TRACE("frame " + std::to_string(i));
  ASSERT_LT(i, frames.size());
  EXPECT_TRUE(p.Data == frames[i]);
  EXPECT_EQ(p.Sequence, static_cast<int64_t>(i));
  const IPv4 host = {10, static_cast<uint8_t>(i >> 8), static_cast<uint8_t>(i), 1};
  const IPv4 none = {};
  switch (Kind(i)) {
    case 0:
      EXPECT_EQ(p.PacketType, PacketTCPData);
      EXPECT_EQ(PayloadText(p), "GET /" + std::to_string(i));
      EXPECT_EQ(p.SourceAddress, host);
      EXPECT_EQ(p.DestAddress, kB);
      break;
    case 2:
      EXPECT_EQ(p.PacketType, PacketUDPData);
      EXPECT_EQ(PayloadText(p), "u" + std::to_string(i));
      EXPECT_EQ(p.SourceAddress, kB);
      EXPECT_EQ(p.DestAddress, host);
      break;
    default:
      EXPECT_EQ(p.PacketType, Kind(i) == 1 ? PacketARP : PacketNotIPNorARP);
      EXPECT_EQ(p.SourceAddress, none);
      EXPECT_EQ(p.DestAddress, none);
      EXPECT_EQ(p.PayloadOffset, 0);
      EXPECT_EQ(p.PayloadLength, p.Length());
      break;
  }
}

struct Status {
  std::string text;
  void Attach(TVuxNetMonitor& m) {
    m.OnStatusMessage = [this](TVuxNetMonitor&, const std::string& s) { text += s + "\n"; };
  }
  size_t Count(const std::string& what) const {
    size_t n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
  }
};

}  // namespace

TEST(PcapFileReader, EachCallHandsOverWhatOneDispatchDidAcrossBatchesAndTheEnd) {
  // Ends part-way through a batch, with calls smaller and larger than a batch,
  // than the ring, and dividing the count exactly.
  const std::vector<Bytes> frames = NumberedFrames(2 * kRing + 37);
  const CaptureFile file(DLT_EN10MB, CaptureFile::Of(frames));
  for (const int32_t most : {1, 7, 50, 128, 129, 1000, static_cast<int32_t>(frames.size())}) {
    SCOPED_TRACE("MaxPacketsPerCall " + std::to_string(most));
    TVuxPcapFileNetMonitor m(file.path());
    m.MaxPacketsPerCall = most;
    ASSERT_TRUE(m.Open() && m.SelectAdapter(0) && m.StartCapture());
    size_t next = 0;
    for (;;) {
      const int64_t before = m.PacketsReceived();
      m.TakeTimeToProcess();
      const auto handed = static_cast<size_t>(m.PacketsReceived() - before);
      ASSERT_EQ(handed, std::min<size_t>(static_cast<size_t>(most), frames.size() - next));
      TVuxNetPacket p;
      for (size_t k = 0; k < handed; ++k) {
        ASSERT_TRUE(m.GetNextPacket(p));
        ExpectFrame(p, frames, next++);
      }
      ASSERT_FALSE(m.GetNextPacket(p));
      if (handed == 0) break;
    }
    EXPECT_EQ(next, frames.size());
    m.TakeTimeToProcess();  // and nothing after the end
    EXPECT_EQ(m.PacketsReceived(), static_cast<int64_t>(frames.size()));
  }
}

TEST(PcapFileReader, AReadErrorIsReportedOnceInTheCallThatReachesIt) {
  // 100 whole frames and a cut one: with 50 a call the error belongs to the
  // third call, which hands over nothing, as a dispatch reported it.
  std::vector<Bytes> frames = NumberedFrames(101);
  const CaptureFile file(DLT_EN10MB, CaptureFile::Of(frames));
  std::filesystem::resize_file(file.path(), std::filesystem::file_size(file.path()) - 3);
  Status s;  // outlives the monitor, which reports while it closes
  TVuxPcapFileNetMonitor m(file.path());
  s.Attach(m);
  ASSERT_TRUE(m.Open() && m.SelectAdapter(0) && m.StartCapture());
  const std::string complaint = "TVuxNetMonitor Error: WinPcap driver complained: ";
  for (int call = 0; call < 2; ++call) {
    m.TakeTimeToProcess();
    EXPECT_EQ(m.PacketsReceived(), 50 * (call + 1));
    EXPECT_EQ(s.Count(complaint), 0u);
  }
  m.TakeTimeToProcess();
  EXPECT_EQ(m.PacketsReceived(), 100);
  EXPECT_EQ(s.Count(complaint), 1u);
  EXPECT_THAT(s.text, HasSubstr("truncated"));
  for (int call = 0; call < 3; ++call) m.TakeTimeToProcess();
  EXPECT_EQ(m.PacketsReceived(), 100);
  EXPECT_EQ(s.Count(complaint), 1u);
  TVuxNetPacket p;
  for (size_t i = 0; i < 100; ++i) {
    ASSERT_TRUE(m.GetNextPacket(p));
    ExpectFrame(p, frames, i);
  }
  m.OnStatusMessage = nullptr;
}

TEST(PcapFileReader, PacketsTheCallerDoesNotTakeAreCountedAndDroppedAsBefore) {
  const size_t total = static_cast<size_t>(TVuxNetMonitor::kMaxBufferedPackets) + 2 * kRing + 5;
  const std::vector<Bytes> frames = NumberedFrames(total);
  const CaptureFile file(DLT_EN10MB, CaptureFile::Of(frames));
  TVuxPcapFileNetMonitor m(file.path());
  m.MaxPacketsPerCall = 1000;
  ASSERT_TRUE(m.Open() && m.SelectAdapter(0) && m.StartCapture());
  int64_t before = -1;
  while (m.PacketsReceived() != before) {
    before = m.PacketsReceived();
    m.TakeTimeToProcess();
  }
  EXPECT_EQ(m.PacketsReceived(), static_cast<int64_t>(total));
  EXPECT_EQ(m.PacketsBuffered(), TVuxNetMonitor::kMaxBufferedPackets);
  EXPECT_EQ(m.PacketsDropped(), static_cast<int64_t>(total) - TVuxNetMonitor::kMaxBufferedPackets);
  TVuxNetPacket p;
  for (size_t i = 0; i < static_cast<size_t>(TVuxNetMonitor::kMaxBufferedPackets); ++i) {
    ASSERT_TRUE(m.GetNextPacket(p));
    ExpectFrame(p, frames, i);
  }
  EXPECT_FALSE(m.GetNextPacket(p));
}

TEST(PcapFileReader, AFilterChangedPartWayLosesAndRepeatsNothing) {
  // The thread stops for the change and resumes where it stopped; the frames
  // it had read already keep the filter they were read with.
  const std::vector<Bytes> frames = NumberedFrames(3 * kRing + 11);
  const CaptureFile file(DLT_EN10MB, CaptureFile::Of(frames));
  TVuxPcapFileNetMonitor m(file.path());
  m.MaxPacketsPerCall = 97;
  ASSERT_TRUE(m.Open() && m.SelectAdapter(0) && m.StartCapture());
  std::vector<TVuxNetPacket> got;
  int64_t before = -1;
  for (int call = 0; m.PacketsReceived() != before; ++call) {
    before = m.PacketsReceived();
    if (call % 3 == 1) {
      ASSERT_TRUE(m.set_FilterIP(""));
    }
    if (call % 5 == 2) std::this_thread::sleep_for(std::chrono::milliseconds(2));
    m.TakeTimeToProcess();
    TVuxNetPacket p;
    while (m.GetNextPacket(p)) got.push_back(std::move(p));
  }
  ASSERT_EQ(got.size(), frames.size());
  for (size_t i = 0; i < got.size(); ++i) ExpectFrame(got[i], frames, i);
}

TEST(PcapFileReader, UnbindingOrRebindingFromThePacketEventPartWay) {
  const std::vector<Bytes> frames = NumberedFrames(kRing + 300);
  const CaptureFile file(DLT_EN10MB, CaptureFile::Of(frames));
  struct Case {
    const char* what;
    int64_t at;   // the packet whose event acts
    bool rebind;  // bound again from the same event
  } cases[] = {
      {"unbound at the first packet", 1, false},
      {"unbound at a batch's last packet", static_cast<int64_t>(PcapFileReader::kBatchPackets),
       false},
      {"unbound at the next batch's first", static_cast<int64_t>(PcapFileReader::kBatchPackets) + 1,
       false},
      {"bound again at a batch's last packet", static_cast<int64_t>(PcapFileReader::kBatchPackets),
       true},
      {"bound again part-way", 200, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TVuxPcapFileNetMonitor m(file.path());
    m.MaxPacketsPerCall = 1000;
    ASSERT_TRUE(m.Open() && m.SelectAdapter(0) && m.StartCapture());
    m.OnNewPacket = [&c](TVuxNetMonitor& sender) {
      if (sender.PacketsReceived() != c.at) return;
      sender.PauseCapture();
      if (c.rebind) {
        sender.StartCapture();
      }
    };
    m.TakeTimeToProcess();
    // The call ends with the packet whose event unbound.
    EXPECT_EQ(m.PacketsReceived(), c.at);
    EXPECT_EQ(m.Bound(), c.rebind);
    m.TakeTimeToProcess();
    const int64_t expected = c.rebind ? c.at + 1000 : c.at;
    EXPECT_EQ(m.PacketsReceived(), expected);
    TVuxNetPacket p;
    for (int64_t i = 0; i < expected; ++i) {
      ASSERT_TRUE(m.GetNextPacket(p));
      // Bound again, the file starts over from its first frame.
      const auto frame = static_cast<size_t>(i < c.at ? i : i - c.at);
      ASSERT_TRUE(p.Data == frames[frame]) << "packet " << i;
      EXPECT_EQ(p.Sequence, i);
    }
    m.OnNewPacket = nullptr;
  }
}

TEST(PcapFileReader, ClosingOrDestroyingWhileTheThreadReadsOrWaitsDoesNotHang) {
  const std::vector<Bytes> frames = NumberedFrames(8 * kRing);
  const CaptureFile file(DLT_EN10MB, CaptureFile::Of(frames));
  for (int round = 0; round < 30; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    TVuxPcapFileNetMonitor m(file.path());
    m.MaxPacketsPerCall = 1 + round * 37;
    ASSERT_TRUE(m.Open() && m.SelectAdapter(0) && m.StartCapture());
    for (int call = 0; call < round % 4; ++call) m.TakeTimeToProcess();
    // Right away (the thread reading), or once it has filled its ring and waits.
    if (round % 2 == 1) std::this_thread::sleep_for(std::chrono::milliseconds(3));
    switch (round % 3) {
      case 0: m.Close(); break;
      case 1:
        m.StopCapture();
        EXPECT_TRUE(m.StartCapture());
        m.TakeTimeToProcess();
        break;
      default: break;  // destroyed while bound
    }
  }
}
