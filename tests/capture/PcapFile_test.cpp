#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "FrameBuilder.h"

using namespace frames;
using ::testing::HasSubstr;
using ::testing::StartsWith;

namespace {

struct Recorder {
  std::string text;
  void Attach(TVuxNetMonitor& m) {
    m.OnStatusMessage = [this](TVuxNetMonitor&, const std::string& s) { text += s + "\n"; };
  }
};

std::vector<Bytes> MixedFrames(int n) {
  std::vector<Bytes> out;
  for (int i = 0; i < n; ++i) {
    switch (i % 3) {
      case 0: out.push_back(TcpFrame(kA, kB, Text("GET /" + std::to_string(i)))); break;
      case 1: out.push_back(UdpFrame(kB, kA, Text("u"))); break;
      default: out.push_back(Cat({Eth(0x0806), Bytes(28, 0)})); break;
    }
  }
  return out;
}

}  // namespace

TEST(TVuxPcapNetMonitor, HostFilterTextFromTheAddressList) {
  struct Case {
    const char* list;
    bool ok;
    const char* text;
  } cases[] = {
      {"10.0.0.5,192.168.1.2", true, "host 10.0.0.5 or host 192.168.1.2"},
      {"127.0.0.1", true, "host 127.0.0.1"},
      {"", true, ""},
      {"10.0.0.5 or port 80", false, ""},
      {"10.0.0.5,", false, ""},
      {",10.0.0.5", false, ""},
      {"10.0.0.5;reboot", false, ""},
      {"::1", false, ""},
  };
  for (const auto& c : cases) {
    std::string text = "stale";
    EXPECT_EQ(TVuxPcapNetMonitor::BuildHostFilter(c.list, text), c.ok) << c.list;
    EXPECT_EQ(text, c.text) << c.list;
  }
}

TEST(TVuxPcapNetMonitor, DeviceDescriptions) {
  EXPECT_EQ(TVuxPcapNetMonitor::DeviceDescription("eth0", nullptr), "no description avail.");
  EXPECT_EQ(TVuxPcapNetMonitor::DeviceDescription("eth0", ""), "no description avail.");
  EXPECT_EQ(TVuxPcapNetMonitor::DeviceDescription("eth0", "Wired"), "Wired");
  const std::string fits(1017, 'd');  // 1017 + 4 + 2 = 1023
  EXPECT_EQ(TVuxPcapNetMonitor::DeviceDescription("eth0", fits.c_str()), fits);
  const std::string longer(1018, 'd');
  EXPECT_EQ(TVuxPcapNetMonitor::DeviceDescription("eth0", longer.c_str()),
            std::string(255, 'd') + "...");
}

TEST(TVuxPcapNetMonitor, OneCallDispatchesAtMostMaxPacketsPerCallInFileOrder) {
  const CaptureFile file(DLT_EN10MB, CaptureFile::Of(MixedFrames(120)));
  TVuxPcapFileNetMonitor m(file.path());
  ASSERT_TRUE(m.Open());
  EXPECT_EQ(m.AdapterNames(0), file.path());
  ASSERT_TRUE(m.SelectAdapter(0));
  ASSERT_TRUE(m.StartCapture());
  m.TakeTimeToProcess();
  EXPECT_EQ(m.PacketsBuffered(), 50);
  m.TakeTimeToProcess();
  m.TakeTimeToProcess();
  m.TakeTimeToProcess();  // at the end of the file: nothing more
  EXPECT_EQ(m.PacketsReceived(), 120);
  TVuxNetPacket p;
  const int32_t types[] = {PacketTCPData, PacketUDPData, PacketARP};
  for (int64_t i = 0; i < 120; ++i) {
    ASSERT_TRUE(m.GetNextPacket(p));
    EXPECT_EQ(p.Sequence, i);
    EXPECT_EQ(p.PacketType, types[i % 3]);
    if (i % 3 == 0) {
      EXPECT_EQ(PayloadText(p), "GET /" + std::to_string(i));
    }
  }
  EXPECT_FALSE(m.GetNextPacket(p));
}

TEST(TVuxPcapNetMonitor, FramesKeepOnlyTheirCapturedBytes) {
  const Bytes frame = TcpFrame(kA, kB, Bytes(200, 'p'));
  const Bytes head(frame.begin(), frame.begin() + 60);
  const CaptureFile file(DLT_EN10MB, {{head, 1500}, {frame, 0}});
  TVuxPcapFileNetMonitor m(file.path());
  m.MaxPacketSize = 100;
  ASSERT_TRUE(m.Open() && m.SelectAdapter(0) && m.StartCapture());
  m.TakeTimeToProcess();
  TVuxNetPacket p;
  ASSERT_TRUE(m.GetNextPacket(p));
  EXPECT_EQ(p.Length(), 60);
  EXPECT_EQ(p.PacketType, PacketTCPData);  // its data lies past the capture
  EXPECT_EQ(p.PayloadOffset, 0);
  EXPECT_EQ(p.PayloadLength, 60);
  ASSERT_TRUE(m.GetNextPacket(p));
  EXPECT_EQ(p.Length(), 100);  // cut to the snap length
}

TEST(TVuxPcapNetMonitor, HostFilterSelectsTheListedAddresses) {
  const IPv4 other = {10, 9, 9, 9};
  const CaptureFile file(DLT_EN10MB, CaptureFile::Of({TcpFrame(kA, kB, Text("one")),
                                                      TcpFrame(other, kB, Text("two")),
                                                      TcpFrame(kB, other, Text("three"))}));
  TVuxPcapFileNetMonitor m(file.path());
  ASSERT_TRUE(m.Open() && m.SelectAdapter(0));
  ASSERT_TRUE(m.set_FilterIP("10.9.9.9"));
  ASSERT_TRUE(m.StartCapture());
  m.TakeTimeToProcess();
  TVuxNetPacket p;
  ASSERT_TRUE(m.GetNextPacket(p));
  EXPECT_EQ(PayloadText(p), "two");
  ASSERT_TRUE(m.GetNextPacket(p));
  EXPECT_EQ(PayloadText(p), "three");
  EXPECT_FALSE(m.GetNextPacket(p));
}

TEST(TVuxPcapNetMonitor, FiltersThatDoNotCompileOrAreNotAddressesAreReported) {
  const CaptureFile file(DLT_EN10MB, CaptureFile::Of(MixedFrames(3)));
  Recorder r;  // outlives the monitor, which reports while it closes
  TVuxPcapFileNetMonitor m(file.path());
  r.Attach(m);
  ASSERT_TRUE(m.Open() && m.SelectAdapter(0) && m.StartCapture());

  EXPECT_FALSE(m.SetLocalIPFilter("host ((("));
  EXPECT_THAT(r.text, HasSubstr("TVuxNetMonitor Error: Failed to compile bpf filter on " +
                                file.path() + ": "));
  EXPECT_TRUE(m.Bound());

  // A list entry that is not one address never reaches the filter text.
  EXPECT_FALSE(m.set_FilterIP("10.0.0.1 or port 80"));
  EXPECT_THAT(r.text, HasSubstr("TVuxNetMonitor Error: Failed to install ip filter 10.0.0.1 or "
                                "port 80.\n"));
  EXPECT_TRUE(m.Bound());  // the old filter stays in place
  m.StopCapture();
  EXPECT_FALSE(m.StartCapture());
  EXPECT_FALSE(m.Bound());
  m.OnStatusMessage = nullptr;
}

TEST(TVuxPcapNetMonitor, MissingCaptureCannotBeBound) {
  Recorder r;  // outlives the monitor, which reports while it closes
  TVuxPcapFileNetMonitor m("/nonexistent/tk-capture.pcap");
  r.Attach(m);
  ASSERT_TRUE(m.Open());
  ASSERT_TRUE(m.SelectAdapter(0));
  EXPECT_FALSE(m.StartCapture());
  EXPECT_THAT(r.text, HasSubstr("TVuxNetMonitor Error: WinPcap driver failed to open adapter "
                                "/nonexistent/tk-capture.pcap: "));
  EXPECT_THAT(r.text, HasSubstr(
                          "TVuxNetMonitor Error: Failed to bind adapter /nonexistent/tk-capture.pcap.\n"));
  m.TakeTimeToProcess();  // unbound: nothing happens
  EXPECT_EQ(m.PacketsReceived(), 0);
  m.OnStatusMessage = nullptr;
}

TEST(TVuxPcapNetMonitor, ReadErrorIsReportedAndTheCaptureStaysBound) {
  const CaptureFile file(DLT_EN10MB, CaptureFile::Of(MixedFrames(5)));
  std::filesystem::resize_file(file.path(), std::filesystem::file_size(file.path()) - 5);
  std::string status;
  const auto packets = Replay(file.path(), &status);
  EXPECT_EQ(packets.size(), 4u);
  EXPECT_THAT(status, HasSubstr("TVuxNetMonitor Error: WinPcap driver complained: "));
  EXPECT_THAT(status, HasSubstr("truncated"));
}

TEST(TVuxPcapNetMonitor, UnbindingFromThePacketEventEndsTheDispatchSafely) {
  const CaptureFile file(DLT_EN10MB, CaptureFile::Of(MixedFrames(20)));
  TVuxPcapFileNetMonitor m(file.path());
  ASSERT_TRUE(m.Open() && m.SelectAdapter(0) && m.StartCapture());
  m.OnNewPacket = [](TVuxNetMonitor& sender) { sender.PauseCapture(); };
  m.TakeTimeToProcess();
  EXPECT_FALSE(m.Bound());
  EXPECT_EQ(m.PacketsReceived(), 1);
  EXPECT_EQ(m.PacketsBuffered(), 1);
  m.TakeTimeToProcess();
  EXPECT_EQ(m.PacketsReceived(), 1);
  // Bound again, the capture starts over from the file's first frame.
  m.OnNewPacket = nullptr;
  ASSERT_TRUE(m.StartCapture());
  m.TakeTimeToProcess();
  EXPECT_EQ(m.PacketsReceived(), 21);
}

TEST(TVuxPcapNetMonitor, TakingTimeFromThePacketEventDoesNotReadAgain) {
  const CaptureFile file(DLT_EN10MB, CaptureFile::Of(MixedFrames(120)));
  TVuxPcapFileNetMonitor m(file.path());
  ASSERT_TRUE(m.Open() && m.SelectAdapter(0) && m.StartCapture());
  m.OnNewPacket = [](TVuxNetMonitor& sender) { sender.TakeTimeToProcess(); };
  m.TakeTimeToProcess();
  EXPECT_EQ(m.PacketsReceived(), 50);
  m.OnNewPacket = nullptr;
}
