// Frames per second through classification and the monitor's queue: from
// memory, and replayed from a generated capture file through the file-fed
// back end (read and classified on its own thread; the CPU column is the
// caller's share).

#include <benchmark/benchmark.h>
#include <pcap/pcap.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "capture/VuxPcapNetMonitor.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Writes the low 16 bits of v in network byte order, high byte first: 0x0800 becomes 0x08 then
// 0x00.
void Put16(Bytes& b, size_t at, size_t v) {
  b[at] = static_cast<uint8_t>(v >> 8);
  b[at + 1] = static_cast<uint8_t>(v);
}

// Ethernet + IPv4 + TCP or UDP with payloadSize bytes of data.
Bytes MakeFrame(bool tcp, size_t payloadSize, uint8_t host) {
  // The TCP header is 20 bytes with no options and the UDP header is 8, so a TCP frame with 1448
  // data bytes totals 14 + 20 + 20 + 1448 = 1502 bytes.
  const size_t transport = tcp ? 20 : 8;
  // Every byte starts as 'a', so the payload is printable and any header field not set below keeps
  // that value.
  Bytes f(14 + 20 + transport + payloadSize, 'a');
  // Destination and source MAC addresses are simply bytes 0 to 11.
  for (size_t i = 0; i < 12; ++i) f[i] = static_cast<uint8_t>(i);
  Put16(f, 12, 0x0800);
  // Version 4 with a header length of 5 words, so the IP header is 20 bytes and the transport
  // header starts at offset 34.
  f[14] = 0x45;
  // The IPv4 total length leaves out the 14-byte Ethernet header: 20 + 20 + 1448 = 1488 for a full
  // TCP segment.
  Put16(f, 16, 20 + transport + payloadSize);
  f[22] = 64;
  f[23] = tcp ? 6 : 17;
  const uint8_t src[4] = {192, 168, 1, host};
  const uint8_t dst[4] = {93, 184, 216, 34};
  for (size_t i = 0; i < 4; ++i) {
    f[26 + i] = src[i];
    f[30 + i] = dst[i];
  }
  if (tcp) {
    Put16(f, 34, 40000);
    Put16(f, 36, 80);
    // A data offset of 5 words in the upper nibble gives a 20-byte TCP header.
    f[46] = 5 << 4;
    // Sets the PSH and ACK flags.
    f[47] = 0x18;
  } else {
    Put16(f, 34, 5000);
    Put16(f, 36, 53);
    // The UDP length counts its 8-byte header plus data: 68 for the 60-byte queries.
    Put16(f, 38, 8 + payloadSize);
  }
  return f;
}

// A browsing-like mix: full-size data segments, acknowledgements, small requests, DNS.
std::vector<Bytes> TrafficMix(size_t count) {
  std::vector<Bytes> frames;
  frames.reserve(count);
  for (size_t i = 0; i < count; ++i) {
    const auto host = static_cast<uint8_t>(i % 200);
    // Each quarter of the frames is one kind: full-size segments, bare acknowledgements (no data),
    // 400-byte requests, and 60-byte UDP queries to port 53.
    switch (i % 4) {
      case 0: frames.push_back(MakeFrame(true, 1448, host)); break;
      case 1: frames.push_back(MakeFrame(true, 0, host)); break;
      case 2: frames.push_back(MakeFrame(true, 400, host)); break;
      default: frames.push_back(MakeFrame(false, 60, host)); break;
    }
  }
  return frames;
}

class GeneratedCapture {
 public:
  explicit GeneratedCapture(size_t frames) {
    // The process id in the name keeps concurrent runs from writing the same file.
    path_ = (std::filesystem::temp_directory_path() /
             ("tk-bench-capture-" + std::to_string(getpid()) + ".pcap"))
                .string();
    // The dead handle only supplies the Ethernet link type and snapshot length that the dumper
    // needs.
    pcap_t* dead = pcap_open_dead(DLT_EN10MB, 65535);
    pcap_dumper_t* dumper = pcap_dump_open(dead, path_.c_str());
    for (const Bytes& f : TrafficMix(frames)) {
      pcap_pkthdr h{};
      // Each frame is stored whole, with caplen equal to len, and a zero timestamp from
      // value-initialization.
      h.caplen = h.len = static_cast<bpf_u_int32>(f.size());
      pcap_dump(reinterpret_cast<u_char*>(dumper), &h, f.data());
    }
    // The dumper is closed before the file is replayed, so every frame is written out.
    pcap_dump_close(dumper);
    pcap_close(dead);
  }
  ~GeneratedCapture() {
    std::error_code ec;
    // The error_code overload keeps the destructor from throwing if the file is already gone.
    std::filesystem::remove(path_, ec);
  }
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

void BM_ClassifyFrames(benchmark::State& state) {
  const std::vector<Bytes> frames = TrafficMix(1024);
  size_t i = 0;
  int64_t bytes = 0;
  for (auto _ : state) {
    // Masking with 1023 cycles through the 1024 frames; this relies on the count being a power of
    // two.
    const Bytes& f = frames[i++ & 1023];
    TVuxNetPacket p(f.data(), static_cast<int64_t>(f.size()), 0, 0, static_cast<int64_t>(f.size()));
    benchmark::DoNotOptimize(TVuxPcapNetMonitor::ClassifyPacket(p));
    bytes += p.Length();
  }
  state.SetItemsProcessed(state.iterations());
  state.SetBytesProcessed(bytes);
}
BENCHMARK(BM_ClassifyFrames);

// The address texts the sniff loop makes of every packet.
void BM_AddressTexts(benchmark::State& state) {
  const std::vector<Bytes> frames = TrafficMix(1024);
  // Packets are built and classified before the timed loop, so only the text formatting is
  // measured.
  std::vector<TVuxNetPacket> packets(frames.size());
  for (size_t i = 0; i < frames.size(); ++i) {
    packets[i].Set(frames[i].data(), static_cast<int64_t>(frames[i].size()), 0, 0, 0);
    TVuxPcapNetMonitor::ClassifyPacket(packets[i]);
  }
  // The strings are reused on every pass, so the loop times filling existing strings rather than
  // building new ones.
  std::string route, remote;
  size_t i = 0;
  for (auto _ : state) {
    const TVuxNetPacket& p = packets[i++ & 1023];
    p.RouteTextInto(route);
    p.RemoteIPTextInto(remote);
    benchmark::DoNotOptimize(route.data());
    benchmark::DoNotOptimize(remote.data());
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_AddressTexts);

// Each pass: one call handing at most 50 frames to the queue, then the queue
// drained as the sniff loop drains it.
void BM_ReplayClassifyAndQueue(benchmark::State& state) {
  const auto count = static_cast<size_t>(state.range(0));
  // The capture file is written once per run, outside the timed loop.
  const GeneratedCapture capture(count);
  int64_t frames = 0;
  for (auto _ : state) {
    // A new monitor on each pass replays the file from its start; opening and starting are part of
    // the timed work.
    TVuxPcapFileNetMonitor m(capture.path());
    if (!m.Open() || !m.SelectAdapter(0) || !m.StartCapture()) {
      state.SkipWithError("cannot replay the generated capture");
      return;
    }
    TVuxNetPacket p;
    int64_t before = -1;
    // A round that leaves PacketsReceived unchanged ends the pass. The value -1 makes the first
    // round always run.
    while (m.PacketsReceived() != before) {
      before = m.PacketsReceived();
      m.TakeTimeToProcess();
      while (m.GetNextPacket(p)) benchmark::DoNotOptimize(p.PayloadLength);
    }
    frames += m.PacketsReceived();
  }
  state.SetItemsProcessed(frames);
  // kIsRate divides the total frame count by the elapsed time, giving frames per second.
  state.counters["frames/s"] =
      benchmark::Counter(static_cast<double>(frames), benchmark::Counter::kIsRate);
}
// Real time is used because reading and classifying happen on the monitor's own thread.
BENCHMARK(BM_ReplayClassifyAndQueue)->Arg(20000)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
