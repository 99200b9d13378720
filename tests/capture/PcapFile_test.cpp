/*
 * Tests the libpcap-backed monitors, mostly TVuxPcapFileNetMonitor reading capture files built by
 * the frame helpers. Static helpers for host filter text and device descriptions are checked
 * first. Then dispatch limits per call, snap length, filters, open failures and unbinding from the
 * packet event are covered. The last tests check the monitor's reading thread, which reads ahead
 * of the caller. They compare its frames and error texts with what libpcap reads from the same
 * file on its own, and watch the process's thread count to see that the reader stops.
 */
#include <fcntl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <thread>

#include "FrameBuilder.h"
#include "TempDir.h"
#include "capture/PcapFileReader.h"

using namespace frames;
using ::testing::HasSubstr;
using ::testing::Not;
using ::testing::StartsWith;

namespace {

// Gathers each status message on its own line, so tests can search the whole text with HasSubstr.
struct Recorder {
  std::string text;
  void Attach(TVuxNetMonitor& m) {
    m.OnStatusMessage = [this](TVuxNetMonitor&, const std::string& s) { text += s + "\n"; };
  }
};

// Frame i is TCP carrying "GET /i" when i % 3 is 0, then UDP, then an Ethernet frame of type
// 0x0806 with 28 zero bytes. This gives the TCP, UDP, ARP order the tests check.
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

// Addresses are joined as "host A or host B", and an empty list gives empty text with success. Any
// entry that is not one IPv4 address fails and leaves the text empty, replacing "stale". This
// covers extra words, a leading or trailing comma, other characters and IPv6.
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

// A null or empty description gives the placeholder text. One character past the fitting length,
// the description is cut to its first 255 characters followed by "...".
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

// Each TakeTimeToProcess dispatches at most 50 frames, so 120 frames take three calls (50, 50, 20)
// and the fourth finds the end. The only adapter's name is the file's path.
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
  // The first record holds 60 bytes of a 1500-byte frame. The second holds the whole 254-byte
  // frame.
  const CaptureFile file(DLT_EN10MB, {{head, 1500}, {frame, 0}});
  TVuxPcapFileNetMonitor m(file.path());
  m.MaxPacketSize = 100;
  ASSERT_TRUE(m.Open() && m.SelectAdapter(0) && m.StartCapture());
  m.TakeTimeToProcess();
  TVuxNetPacket p;
  ASSERT_TRUE(m.GetNextPacket(p));
  EXPECT_EQ(p.Length(), 60);
  EXPECT_EQ(p.PacketType, PacketTCPData);
  // Only the captured start of its data is payload, never the headers.
  EXPECT_EQ(p.PayloadOffset, 54);
  EXPECT_EQ(PayloadText(p), "pppppp");
  ASSERT_TRUE(m.GetNextPacket(p));
  EXPECT_EQ(p.Length(), 100);  // cut to the snap length
  // 100 bytes less 54 of headers leaves 46 payload bytes.
  EXPECT_EQ(PayloadText(p), std::string(46, 'p'));
}

TEST(TVuxPcapNetMonitor, ALoopbackSizedSegmentIsKeptWhole) {
  // Linux hands over TCP segments of up to 64 KB (loopback, GRO).
  std::string payload(60000, '.');
  const std::string url = "http://ex.com/at/the/end.mp3";
  // The URL is placed 100 bytes before the end, so the comparison covers the tail of the segment.
  payload.replace(payload.size() - 100, url.size(), url);
  const CaptureFile file(DLT_EN10MB, CaptureFile::Of({TcpFrame(kA, kB, Text(payload))}));
  TVuxPcapFileNetMonitor m(file.path());
  EXPECT_GE(m.MaxPacketSize, 262144);
  ASSERT_TRUE(m.Open() && m.SelectAdapter(0) && m.StartCapture());
  m.TakeTimeToProcess();
  TVuxNetPacket p;
  ASSERT_TRUE(m.GetNextPacket(p));
  // 60000 payload bytes plus 54 header bytes.
  EXPECT_EQ(p.Length(), 60054);
  EXPECT_TRUE(PayloadText(p) == payload);
}

TEST(TVuxPcapNetMonitor, HostFilterSelectsTheListedAddresses) {
  const IPv4 other = {10, 9, 9, 9};
  const CaptureFile file(
      DLT_EN10MB, CaptureFile::Of({TcpFrame(kA, kB, Text("one")), TcpFrame(other, kB, Text("two")),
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

  // A filter that libpcap cannot compile is reported with the device's name. The capture stays
  // bound.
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
  // After the stop, the next bind fails and the monitor stays unbound.
  EXPECT_FALSE(m.StartCapture());
  EXPECT_FALSE(m.Bound());
  m.OnStatusMessage = nullptr;
}

TEST(TVuxPcapNetMonitor, MissingCaptureCannotBeBound) {
  Recorder r;  // outlives the monitor, which reports while it closes
  // Open and select succeed because the adapter is just the path. Only the bind meets the missing
  // file, and it reports both the open failure and the bind failure.
  TVuxPcapFileNetMonitor m("/nonexistent/tk-capture.pcap");
  r.Attach(m);
  ASSERT_TRUE(m.Open());
  ASSERT_TRUE(m.SelectAdapter(0));
  EXPECT_FALSE(m.StartCapture());
  EXPECT_THAT(r.text, HasSubstr("TVuxNetMonitor Error: WinPcap driver failed to open adapter "
                                "/nonexistent/tk-capture.pcap: "));
  EXPECT_THAT(
      r.text,
      HasSubstr("TVuxNetMonitor Error: Failed to bind adapter /nonexistent/tk-capture.pcap.\n"));
  m.TakeTimeToProcess();  // unbound: nothing happens
  EXPECT_EQ(m.PacketsReceived(), 0);
  m.OnStatusMessage = nullptr;
}

TEST(TVuxPcapNetMonitor, ReadErrorIsReportedAndTheCaptureStaysBound) {
  const CaptureFile file(DLT_EN10MB, CaptureFile::Of(MixedFrames(5)));
  // Cutting five bytes from the end damages the last record. Four frames arrive, and libpcap's
  // "truncated" text is reported.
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
  // The pause runs inside the dispatch after the first packet is queued, and the dispatch reads no
  // further.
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
  // One packet from the first binding plus all 20 from the fresh one gives 21.
  EXPECT_EQ(m.PacketsReceived(), 21);
}

TEST(TVuxPcapNetMonitor, TakingTimeFromThePacketEventDoesNotReadAgain) {
  const CaptureFile file(DLT_EN10MB, CaptureFile::Of(MixedFrames(120)));
  TVuxPcapFileNetMonitor m(file.path());
  ASSERT_TRUE(m.Open() && m.SelectAdapter(0) && m.StartCapture());
  // A call from inside the event does not start another read, so one outer call still yields
  // exactly 50 packets.
  m.OnNewPacket = [](TVuxNetMonitor& sender) { sender.TakeTimeToProcess(); };
  m.TakeTimeToProcess();
  EXPECT_EQ(m.PacketsReceived(), 50);
  m.OnNewPacket = nullptr;
}

namespace {

// The most the reading thread holds ahead of the caller: its ring of batches
// (each may pass its byte limit by one frame) and the stdio buffer.
constexpr size_t kMostReadAhead = PcapFileReader::kBatches * (PcapFileReader::kBatchBytes + 20000) +
                                  TVuxPcapFileNetMonitor::kFileBufferBytes;

// Frames of many sizes, each payload its own, over several rings of batches.
std::vector<Bytes> LargeCapture() {
  // Frames are added until their bytes, with 16 bytes of record header each, reach three times the
  // read-ahead bound. Payloads start "GET /i " and are padded by i * 7919 % 9000 bytes of the byte
  // i, so sizes and contents vary.
  std::vector<Bytes> out;
  size_t total = 0;
  for (int i = 0; total < 3 * kMostReadAhead; ++i) {
    Bytes payload = Text("GET /" + std::to_string(i) + " ");
    payload.resize(payload.size() + static_cast<size_t>(i * 7919 % 9000), static_cast<uint8_t>(i));
    out.push_back(TcpFrame(kA, kB, payload));
    total += out.back().size() + 16;
  }
  return out;
}

// What libpcap reads of a file on its own: the frames, and its error text.
struct PlainRead {
  std::vector<Bytes> frames;
  std::string error;
};

// pcap_dispatch with -1 reads every record up to the end or an error. The error text is kept only
// when dispatch returns PCAP_ERROR. A failed open gives the open's error and no frames.
PlainRead ReadPlainly(const std::string& path) {
  PlainRead out;
  char errbuf[PCAP_ERRBUF_SIZE] = {};
  pcap_t* p = pcap_open_offline(path.c_str(), errbuf);
  if (!p) {
    out.error = errbuf;
    return out;
  }
  const int n = pcap_dispatch(
      p, -1,
      [](u_char* user, const pcap_pkthdr* h, const u_char* bytes) {
        // caplen is the captured byte count, which is what the monitor keeps too.
        reinterpret_cast<std::vector<Bytes>*>(user)->emplace_back(bytes, bytes + h->caplen);
      },
      reinterpret_cast<u_char*>(&out.frames));
  if (n == PCAP_ERROR) out.error = pcap_geterr(p);
  pcap_close(p);
  return out;
}

// Counts the entries of /proc/self/task, one per thread of this process. If the directory cannot
// be read, it counts nothing.
size_t ThreadCount() {
  std::error_code ec;
  size_t n = 0;
  for (auto it = std::filesystem::directory_iterator("/proc/self/task", ec);
       !ec && it != std::filesystem::directory_iterator(); it.increment(ec))
    ++n;
  return n;
}

// The count before a test's threads: a sanitizer starts its own helper thread
// with the process's first other thread.
size_t BaselineThreadCount() {
  // Starting and joining one thread brings up that helper before the count is taken.
  std::thread([] {}).join();
  return ThreadCount();
}

// A joined thread can stay listed for a moment.
size_t SettledThreadCount(size_t expected) {
  // Polls each millisecond for up to two seconds. It returns the last count even if it never
  // matched, so the failing assertion shows it.
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(2);
  size_t n = ThreadCount();
  while (n != expected && std::chrono::steady_clock::now() < until) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
    n = ThreadCount();
  }
  return n;
}

// Sizes must match, each packet's sequence must be its index, and its bytes must equal the wanted
// frame's.
void ExpectSameFrames(const std::vector<TVuxNetPacket>& got, const std::vector<Bytes>& want) {
  ASSERT_EQ(got.size(), want.size());
  for (size_t i = 0; i < want.size(); ++i) {
    EXPECT_EQ(got[i].Sequence, static_cast<int64_t>(i));
    ASSERT_TRUE(got[i].Data == want[i]) << "frame " << i;
  }
}

}  // namespace

TEST(TVuxPcapFileNetMonitor, ACaptureLargerThanTheReadingThreadsRingArrivesWholeAndInOrder) {
  const std::vector<Bytes> frames = LargeCapture();
  const CaptureFile file(DLT_EN10MB, CaptureFile::Of(frames));
  std::string status;
  ExpectSameFrames(Replay(file.path(), &status), frames);
  EXPECT_THAT(status, Not(HasSubstr("Error")));
}

// The cut ends in the last record's data, 11 bytes into its 16-byte header, exactly after the
// record before it, or one byte short of the end. In each case libpcap reads all but the last
// frame. The monitor must deliver the same frames and report libpcap's own error text, with its
// prefix and a period, or no error after the clean cut.
TEST(TVuxPcapFileNetMonitor, CutCapturesEndAsLibpcapReadingThemItselfSays) {
  const std::vector<Bytes> frames = LargeCapture();
  const CaptureFile whole(DLT_EN10MB, CaptureFile::Of(frames));
  const auto size = static_cast<int64_t>(std::filesystem::file_size(whole.path()));
  const int64_t last = static_cast<int64_t>(frames.back().size());
  struct Case {
    const char* what;
    int64_t cut;  // bytes cut from the end
    bool error;
  } cases[] = {
      {"inside the last record's data", last / 2, true},
      {"inside the last record's header", last + 5, true},
      {"after a whole record", last + 16, false},
      {"one byte short", 1, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const CaptureFile file(DLT_EN10MB, CaptureFile::Of(frames));
    std::filesystem::resize_file(file.path(), static_cast<uintmax_t>(size - c.cut));
    const PlainRead plain = ReadPlainly(file.path());
    EXPECT_EQ(plain.frames.size(), frames.size() - 1);
    EXPECT_EQ(!plain.error.empty(), c.error);
    std::string status;
    ExpectSameFrames(Replay(file.path(), &status), plain.frames);
    if (c.error) {
      EXPECT_THAT(
          status,
          HasSubstr("TVuxNetMonitor Error: WinPcap driver complained: " + plain.error + ".\n"));
    } else {
      EXPECT_THAT(status, Not(HasSubstr("Error")));
    }
  }
}

TEST(TVuxPcapFileNetMonitor, ACaptureThatShrinksWhileReadEndsWhereItWasCut) {
  const std::vector<Bytes> frames = LargeCapture();
  const CaptureFile file(DLT_EN10MB, CaptureFile::Of(frames));
  // Well past what the reader holds before the first dispatch, inside a record.
  const auto cut = static_cast<uintmax_t>(2 * kMostReadAhead + 5);
  ASSERT_LT(cut, std::filesystem::file_size(file.path()));

  TVuxPcapFileNetMonitor m(file.path());
  std::string status;
  m.OnStatusMessage = [&status](TVuxNetMonitor&, const std::string& s) { status += s + "\n"; };
  ASSERT_TRUE(m.Open() && m.SelectAdapter(0) && m.StartCapture());
  m.TakeTimeToProcess();
  std::filesystem::resize_file(file.path(), cut);
  std::vector<TVuxNetPacket> got;
  int64_t before = -1;
  // Drains the queue and dispatches again until a dispatch brings nothing new.
  while (m.PacketsReceived() != before) {
    before = m.PacketsReceived();
    TVuxNetPacket p;
    while (m.GetNextPacket(p)) got.push_back(std::move(p));
    m.TakeTimeToProcess();
  }
  m.OnStatusMessage = nullptr;

  const PlainRead plain = ReadPlainly(file.path());
  ASSERT_FALSE(plain.error.empty());
  ExpectSameFrames(got, plain.frames);
  EXPECT_THAT(status,
              HasSubstr("TVuxNetMonitor Error: WinPcap driver complained: " + plain.error + ".\n"));
}

TEST(TVuxPcapFileNetMonitor, UnbindingPartWayAgainAndAgainStopsTheReaderEachTime) {
  const std::vector<Bytes> frames = LargeCapture();
  ASSERT_GT(frames.size(), 500u);
  const CaptureFile file(DLT_EN10MB, CaptureFile::Of(frames));
  const size_t threads = BaselineThreadCount();
  {
    TVuxPcapFileNetMonitor m(file.path());
    ASSERT_TRUE(m.Open() && m.SelectAdapter(0));
    // Rounds cycle through three kinds. Some unbind at once, some after 20 ms so the reader has
    // filled its blocks and waits, and some after ten calls, which bring 10 × 50 = 500 frames.
    for (int round = 0; round < 9; ++round) {
      SCOPED_TRACE("round " + std::to_string(round));
      ASSERT_TRUE(m.StartCapture());
      // Unbound with no read at all, once the reader has filled its blocks and
      // waits, or part-way.
      if (round % 3 == 1) std::this_thread::sleep_for(std::chrono::milliseconds(20));
      const int64_t start = m.PacketsReceived();
      if (round % 3 == 2) {
        for (int i = 0; i < 10; ++i) m.TakeTimeToProcess();
      }
      const int64_t taken = m.PacketsReceived() - start;
      EXPECT_EQ(taken, round % 3 == 2 ? 500 : 0);
      TVuxNetPacket p;
      for (int64_t i = 0; i < taken; ++i) {  // each binding starts from the first frame
        ASSERT_TRUE(m.GetNextPacket(p));
        ASSERT_TRUE(p.Data == frames[static_cast<size_t>(i)]) << "frame " << i;
      }
      m.StopCapture();
      // Each stop must end the reading thread, bringing the count back to the baseline.
      EXPECT_EQ(SettledThreadCount(threads), threads);
    }
    // And destroyed while bound, part-way.
    ASSERT_TRUE(m.StartCapture());
    m.TakeTimeToProcess();
    // While bound, the reading thread is the one thread beyond the baseline.
    EXPECT_EQ(ThreadCount(), threads + 1);
  }
  EXPECT_EQ(SettledThreadCount(threads), threads);
}

TEST(TVuxPcapFileNetMonitor, ACaptureFromANamedPipeIsStillRead) {
  // Not read ahead (a stalled writer would hold up the close), but read all the same.
  const std::vector<Bytes> frames = MixedFrames(300);
  const CaptureFile file(DLT_EN10MB, CaptureFile::Of(frames));
  const std::string fifo = file.path() + ".fifo";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0) << std::strerror(errno);
  // Opening the fifo for writing blocks until Replay opens it for reading. The writer then copies
  // the whole file through it.
  std::thread writer([&] {
    std::ifstream in(file.path(), std::ios::binary);
    std::ofstream out(fifo, std::ios::binary);
    out << in.rdbuf();
  });
  std::string status;
  const auto packets = Replay(fifo, &status);
  writer.join();
  std::filesystem::remove(fifo);
  ExpectSameFrames(packets, frames);
  EXPECT_THAT(status, Not(HasSubstr("Error")));
}

TEST(TVuxPcapFileNetMonitor, ANamedPipeWithoutAWriterOrAFolderFailsToBindPlainly) {
  TempDir dir;
  const std::string fifo = dir.path() + "/no-writer.fifo";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0) << std::strerror(errno);
  // Should the open wait for a writer, this one comes after a while, so the
  // test fails instead of hanging.
  std::mutex m;
  std::condition_variable cv;
  bool done = false;
  std::thread rescue([&] {
    std::unique_lock<std::mutex> lock(m);
    // Returns as soon as done is set. Only after five seconds without it does the thread give the
    // fifo a writer.
    if (cv.wait_for(lock, std::chrono::seconds(5), [&] { return done; })) return;
    // A non-blocking write-only open succeeds only while a reader has the fifo open, and the
    // descriptor is closed at once.
    const int fd = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd >= 0) ::close(fd);
  });
  struct Case {
    std::string path;
    std::string error;
  } cases[] = {
      {fifo, ": no writer on the named pipe within 200 ms."},
      {dir.path(), ": not a capture file (neither a regular file nor a named pipe)."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    TVuxPcapFileNetMonitor mon(c.path);
    // Matches the 200 ms in the expected error text.
    mon.PipeWriterWaitMs = 200;
    Recorder status;
    status.Attach(mon);
    ASSERT_TRUE(mon.Open() && mon.SelectAdapter(0));
    EXPECT_FALSE(mon.StartCapture());
    EXPECT_FALSE(mon.Bound());
    // The text names the device, then repeats the path with the reason.
    EXPECT_THAT(status.text,
                HasSubstr("TVuxNetMonitor Error: WinPcap driver failed to open adapter " + c.path +
                          ": " + c.path + c.error));
    mon.OnStatusMessage = nullptr;
  }
  {
    // done is set under the lock so the rescue's wait predicate sees it. The notify then wakes it
    // before its five seconds run out.
    std::lock_guard<std::mutex> lock(m);
    done = true;
  }
  cv.notify_one();
  rescue.join();
}
