#pragma once
// Small frame and capture-file fixtures for the capture tests: each test builds
// exactly the bytes it is about.

#include <pcap/pcap.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <filesystem>
#include <initializer_list>
#include <map>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

namespace frames {

using Bytes = std::vector<uint8_t>;
using IPv4 = std::array<uint8_t, 4>;

inline Bytes Cat(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

inline Bytes Text(std::string_view s) { return Bytes(s.begin(), s.end()); }

inline void Put16(Bytes& b, size_t at, uint16_t v) {
  b[at] = static_cast<uint8_t>(v >> 8);
  b[at + 1] = static_cast<uint8_t>(v);
}
inline void Put32(Bytes& b, size_t at, uint32_t v) {
  Put16(b, at, static_cast<uint16_t>(v >> 16));
  Put16(b, at + 2, static_cast<uint16_t>(v));
}

inline Bytes Eth(uint16_t etherType) {
  Bytes b = {0x02, 0, 0, 0, 0, 0x01, 0x04, 0, 0, 0, 0, 0x02, 0, 0};
  Put16(b, 12, etherType);
  return b;
}

// An IPv4 header of ihl words (options zero).
inline Bytes Ip(uint8_t protocol, uint16_t totalLength, IPv4 src, IPv4 dst, uint8_t ihl = 5,
                uint16_t fragment = 0) {
  Bytes b(ihl >= 5 ? size_t{ihl} * 4 : 20, 0);
  b[0] = static_cast<uint8_t>(0x40 | (ihl & 0x0F));
  Put16(b, 2, totalLength);
  Put16(b, 6, fragment);
  b[8] = 64;
  b[9] = protocol;
  for (size_t i = 0; i < 4; ++i) {
    b[12 + i] = src[i];
    b[16 + i] = dst[i];
  }
  return b;
}

// A TCP header of dataOffset words (at least the 20 fixed bytes).
inline Bytes Tcp(uint16_t sport, uint16_t dport, uint8_t dataOffset = 5, uint32_t seq = 1000) {
  Bytes b(dataOffset >= 5 ? size_t{dataOffset} * 4 : 20, 0);
  Put16(b, 0, sport);
  Put16(b, 2, dport);
  Put32(b, 4, seq);
  b[12] = static_cast<uint8_t>(dataOffset << 4);
  b[13] = 0x18;  // PSH ACK
  return b;
}

inline Bytes Udp(uint16_t sport, uint16_t dport, uint16_t length) {
  Bytes b(8, 0);
  Put16(b, 0, sport);
  Put16(b, 2, dport);
  Put16(b, 4, length);
  return b;
}

inline const IPv4 kA = {10, 0, 0, 1};
inline const IPv4 kB = {192, 168, 1, 5};

// The sequence number of a flow's next segment: frames built in the order they
// are sent carry the numbers a sender gives them.
inline uint32_t NextSequence(IPv4 src, IPv4 dst, uint16_t sport, uint16_t dport, size_t length) {
  static std::map<std::tuple<IPv4, IPv4, uint16_t, uint16_t>, uint32_t> next;
  uint32_t& seq = next.try_emplace({src, dst, sport, dport}, 1000).first->second;
  const uint32_t at = seq;
  seq += static_cast<uint32_t>(length);
  return at;
}

// A TCP segment with the given numbers and flags.
inline Bytes TcpSegment(IPv4 src, IPv4 dst, const Bytes& payload, uint16_t sport, uint16_t dport,
                        uint32_t seq, uint8_t flags = 0x18, uint32_t ack = 0) {
  Bytes tcp = Tcp(sport, dport, 5, seq);
  Put32(tcp, 8, ack);
  tcp[13] = flags;
  return Cat(
      {Eth(0x0800), Ip(6, static_cast<uint16_t>(40 + payload.size()), src, dst), tcp, payload});
}

// The flow's next segment.
inline Bytes TcpFrame(IPv4 src, IPv4 dst, const Bytes& payload, uint16_t sport = 40000,
                      uint16_t dport = 80) {
  return TcpSegment(src, dst, payload, sport, dport,
                    NextSequence(src, dst, sport, dport, payload.size()));
}

// An IPv4 packet carrying a UDP datagram, without link header.
inline Bytes UdpPacket(IPv4 src, IPv4 dst, const Bytes& payload, uint16_t sport = 5000,
                       uint16_t dport = 5001) {
  const auto udpLength = static_cast<uint16_t>(8 + payload.size());
  return Cat({Ip(17, static_cast<uint16_t>(20 + udpLength), src, dst), Udp(sport, dport, udpLength),
              payload});
}

inline Bytes UdpFrame(IPv4 src, IPv4 dst, const Bytes& payload) {
  return Cat({Eth(0x0800), UdpPacket(src, dst, payload)});
}

// A capture file written with libpcap's own writer, removed with the fixture.
class CaptureFile {
 public:
  struct Record {
    Bytes bytes;
    uint32_t wireLength = 0;  // 0: the captured length
  };

  CaptureFile(int linkType, const std::vector<Record>& records) {
    static std::atomic<int> counter{0};
    path_ = (std::filesystem::temp_directory_path() /
             ("tk-capture-" + std::to_string(getpid()) + "-" + std::to_string(counter++) + ".pcap"))
                .string();
    pcap_t* dead = pcap_open_dead(linkType, 65535);
    pcap_dumper_t* dumper = pcap_dump_open(dead, path_.c_str());
    uint32_t second = 1700000000;
    for (const auto& r : records) {
      pcap_pkthdr h{};
      h.ts.tv_sec = second++;
      h.caplen = static_cast<bpf_u_int32>(r.bytes.size());
      h.len = r.wireLength ? r.wireLength : h.caplen;
      pcap_dump(reinterpret_cast<u_char*>(dumper), &h, r.bytes.data());
    }
    pcap_dump_close(dumper);
    pcap_close(dead);
  }
  static std::vector<Record> Of(const std::vector<Bytes>& frames) {
    std::vector<Record> out;
    for (const auto& f : frames) out.push_back({f, 0});
    return out;
  }
  ~CaptureFile() {
    std::error_code ec;
    std::filesystem::remove(path_, ec);
  }
  CaptureFile(const CaptureFile&) = delete;
  CaptureFile& operator=(const CaptureFile&) = delete;

  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

}  // namespace frames

#include "capture/VuxPcapNetMonitor.h"

namespace frames {

// Every frame of a capture file, through the file-fed back end's dispatch path.
inline std::vector<TVuxNetPacket> Replay(const std::string& path, std::string* status = nullptr) {
  TVuxPcapFileNetMonitor m(path);
  if (status)
    m.OnStatusMessage = [status](TVuxNetMonitor&, const std::string& s) { *status += s + "\n"; };
  std::vector<TVuxNetPacket> out;
  if (!m.Open() || !m.SelectAdapter(0) || !m.StartCapture()) return out;
  int64_t before = -1;
  while (m.PacketsReceived() != before) {
    before = m.PacketsReceived();
    m.TakeTimeToProcess();
    TVuxNetPacket p;
    while (m.GetNextPacket(p)) out.push_back(std::move(p));
  }
  m.OnStatusMessage = nullptr;
  return out;
}

inline std::string PayloadText(const TVuxNetPacket& p) {
  return std::string(p.Data.begin() + p.PayloadOffset,
                     p.Data.begin() + p.PayloadOffset + p.PayloadLength);
}

}  // namespace frames
