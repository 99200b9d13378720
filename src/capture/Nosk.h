#pragma once
// Frame-header records of Ethernet, IPv4, ARP, ICMP, TCP and UDP and the small
// tests that recognise a header and locate the next one. Positions are byte
// offsets into the captured frame; every field is read only after the captured
// length has been checked, so a short or malformed frame simply does not match.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

namespace Nosk {

using Frame = std::span<const uint8_t>;

constexpr uint16_t kEtherTypeIPv4 = 0x0800;
constexpr uint16_t kEtherTypeARP = 0x0806;
constexpr uint16_t kEtherTypeIPv6 = 0x86DD;
constexpr uint8_t kProtocolICMP = 1;
constexpr uint8_t kProtocolTCP = 6;
constexpr uint8_t kProtocolUDP = 17;

// Big-endian field readers; the caller has checked at + width <= frame.size().
inline uint16_t Read16(Frame f, size_t at) {
  return static_cast<uint16_t>((f[at] << 8) | f[at + 1]);
}
inline uint32_t Read32(Frame f, size_t at) {
  return (uint32_t{f[at]} << 24) | (uint32_t{f[at + 1]} << 16) | (uint32_t{f[at + 2]} << 8) |
         uint32_t{f[at + 3]};
}

struct ETHERNET_HDR {
  static constexpr size_t Size = 14;
  std::array<uint8_t, 6> Destination{};
  std::array<uint8_t, 6> Source{};
  uint16_t EtherType = 0;
  static std::optional<ETHERNET_HDR> Read(Frame frame, size_t at);
};

struct IP_HDR {
  static constexpr size_t Size = 20;  // without options
  uint8_t VersionAndHeaderLength = 0;
  uint16_t TotalLength = 0;
  uint16_t FlagsAndFragmentOffset = 0;
  uint8_t Protocol = 0;
  std::array<uint8_t, 4> Source{};
  std::array<uint8_t, 4> Destination{};
  size_t HeaderLength() const { return size_t{VersionAndHeaderLength & 0x0Fu} * 4; }
  // A fragment other than the first carries no transport header.
  bool IsLaterFragment() const { return (FlagsAndFragmentOffset & 0x1FFF) != 0; }
  static std::optional<IP_HDR> Read(Frame frame, size_t at);
};

struct TCP_HDR {
  static constexpr size_t Size = 20;  // without options
  uint16_t SourcePort = 0;
  uint16_t DestPort = 0;
  uint32_t SequenceNumber = 0;
  uint32_t AcknowledgementNumber = 0;
  uint8_t DataOffset = 0;  // in 32-bit words
  uint8_t Flags = 0;
  static std::optional<TCP_HDR> Read(Frame frame, size_t at);
};

struct UDP_HDR {
  static constexpr size_t Size = 8;
  uint16_t SourcePort = 0;
  uint16_t DestPort = 0;
  uint16_t Length = 0;  // header included
  static std::optional<UDP_HDR> Read(Frame frame, size_t at);
};

// Only their positions are used.
struct ARP_HDR {
  static constexpr size_t Size = 28;
};
struct ICMP_HDR {
  static constexpr size_t Size = 4;
};

// EtherType 0x0800 and a whole 20-byte IPv4 header captured; ip = 14.
bool noskIsIP(Frame frame, size_t* ip = nullptr);
// EtherType 0x0806; arp = 14.
bool noskIsARP(Frame frame, size_t* arp = nullptr);
// Protocol 1, 6 or 17 of the IPv4 header at ip; the next header follows the
// IPv4 header and its options. A header length below 20 bytes, options running
// past the capture, or a fragment other than the first never match.
bool noskIsICMP(Frame frame, size_t ip, size_t* icmp = nullptr);
bool noskIsTCP(Frame frame, size_t ip, size_t* tcp = nullptr);
bool noskIsUDP(Frame frame, size_t ip, size_t* udp = nullptr);
// data = tcp + data offset * 4; dataLength = IPv4 total length - TCP header - IPv4
// header; true when dataLength > 0. A data offset below 5 never matches. The data
// position may lie past the capture: the caller checks it against the frame.
bool noskIsTCPData(Frame frame, size_t ip, size_t tcp, size_t* data = nullptr,
                   int64_t* dataLength = nullptr);
// data = udp + 8; dataLength = UDP length - 8; true when dataLength > 0.
bool noskIsUDPData(Frame frame, size_t ip, size_t udp, size_t* data = nullptr,
                   int64_t* dataLength = nullptr);

}  // namespace Nosk
