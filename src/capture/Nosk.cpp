/*
 * Parses Ethernet, IPv4, TCP and UDP headers out of a captured frame and chains them. noskIsIP
 * finds the IPv4 header after the Ethernet header, noskIsICMP, noskIsTCP and noskIsUDP find the
 * transport header after that, and the Data tests give the payload's position and length. Each
 * Read checks with Holds that the whole fixed-size header is captured before it touches a byte,
 * and returns nullopt otherwise.
 */
#include "capture/Nosk.h"

namespace Nosk {

namespace {

// Tests at <= size first, so frame.size() - at cannot wrap: at 30 in a 20-byte frame gives false
// rather than a huge remainder.
bool Holds(Frame frame, size_t at, size_t size) {
  return at <= frame.size() && frame.size() - at >= size;
}

// The position of the transport header after the IPv4 header at ip, when the
// header carries protocol and the frame holds the whole IPv4 header.
bool TransportAfter(Frame frame, size_t ip, uint8_t protocol, size_t* next) {
  const auto hdr = IP_HDR::Read(frame, ip);
  if (!hdr || hdr->Protocol != protocol) return false;
  const size_t headerLength = hdr->HeaderLength();
  // The header length field counts 32-bit words: 5 gives 20 bytes and 15 gives 60. Anything below
  // 5 cannot hold the fixed header, and options that run past the capture are refused.
  if (headerLength < IP_HDR::Size || !Holds(frame, ip, headerLength)) return false;
  if (hdr->IsLaterFragment()) return false;
  if (next) *next = ip + headerLength;
  return true;
}

}  // namespace

std::optional<ETHERNET_HDR> ETHERNET_HDR::Read(Frame frame, size_t at) {
  if (!Holds(frame, at, Size)) return std::nullopt;
  ETHERNET_HDR h;
  // Destination is bytes 0 to 5 and Source bytes 6 to 11; the EtherType follows at byte 12.
  for (size_t i = 0; i < 6; ++i) {
    h.Destination[i] = frame[at + i];
    h.Source[i] = frame[at + 6 + i];
  }
  h.EtherType = Read16(frame, at + 12);
  return h;
}

// Reads only the fields the tests use: byte 0, total length at 2, flags and fragment offset at 6,
// protocol at 9, and the addresses at 12 and 16.
std::optional<IP_HDR> IP_HDR::Read(Frame frame, size_t at) {
  if (!Holds(frame, at, Size)) return std::nullopt;
  IP_HDR h;
  h.VersionAndHeaderLength = frame[at];
  h.TotalLength = Read16(frame, at + 2);
  h.FlagsAndFragmentOffset = Read16(frame, at + 6);
  h.Protocol = frame[at + 9];
  for (size_t i = 0; i < 4; ++i) {
    h.Source[i] = frame[at + 12 + i];
    h.Destination[i] = frame[at + 16 + i];
  }
  return h;
}

std::optional<TCP_HDR> TCP_HDR::Read(Frame frame, size_t at) {
  if (!Holds(frame, at, Size)) return std::nullopt;
  TCP_HDR h;
  h.SourcePort = Read16(frame, at);
  h.DestPort = Read16(frame, at + 2);
  h.SequenceNumber = Read32(frame, at + 4);
  h.AcknowledgementNumber = Read32(frame, at + 8);
  // The data offset is the high nibble of byte 12, and byte 13 holds the flags.
  h.DataOffset = static_cast<uint8_t>(frame[at + 12] >> 4);
  h.Flags = frame[at + 13];
  return h;
}

std::optional<UDP_HDR> UDP_HDR::Read(Frame frame, size_t at) {
  if (!Holds(frame, at, Size)) return std::nullopt;
  UDP_HDR h;
  h.SourcePort = Read16(frame, at);
  h.DestPort = Read16(frame, at + 2);
  h.Length = Read16(frame, at + 4);
  return h;
}

// Checks only the EtherType and that the fixed 20 bytes are captured; the header length is checked
// later by TransportAfter.
bool noskIsIP(Frame frame, size_t* ip) {
  const auto eth = ETHERNET_HDR::Read(frame, 0);
  if (!eth || eth->EtherType != kEtherTypeIPv4) return false;
  if (!Holds(frame, ETHERNET_HDR::Size, IP_HDR::Size)) return false;
  if (ip) *ip = ETHERNET_HDR::Size;
  return true;
}

// Requires no ARP body, so arp may point at the very end of a 14-byte frame.
bool noskIsARP(Frame frame, size_t* arp) {
  const auto eth = ETHERNET_HDR::Read(frame, 0);
  if (!eth || eth->EtherType != kEtherTypeARP) return false;
  if (arp) *arp = ETHERNET_HDR::Size;
  return true;
}

bool noskIsICMP(Frame frame, size_t ip, size_t* icmp) {
  return TransportAfter(frame, ip, kProtocolICMP, icmp);
}

bool noskIsTCP(Frame frame, size_t ip, size_t* tcp) {
  return TransportAfter(frame, ip, kProtocolTCP, tcp);
}

bool noskIsUDP(Frame frame, size_t ip, size_t* udp) {
  return TransportAfter(frame, ip, kProtocolUDP, udp);
}

bool noskIsTCPData(Frame frame, size_t ip, size_t tcp, size_t* data, int64_t* dataLength) {
  if (dataLength) *dataLength = 0;
  const auto iph = IP_HDR::Read(frame, ip);
  const auto tcph = TCP_HDR::Read(frame, tcp);
  // tcp must lie at least 20 bytes past ip, because tcp - ip stands for the IPv4 header length in
  // the subtraction below.
  if (!iph || !tcph || tcp < ip + IP_HDR::Size) return false;
  if (tcph->DataOffset < 5) return false;
  const int64_t headerLength = int64_t{tcph->DataOffset} * 4;
  // Worked through: total length 60, data offset 8 (32 bytes) and a 20-byte IPv4 header give 60 -
  // 32 - 20 = 8 bytes of data. int64_t keeps a total smaller than the headers negative, so the
  // test returns false instead of wrapping.
  const int64_t length = int64_t{iph->TotalLength} - headerLength - static_cast<int64_t>(tcp - ip);
  // Set even when the result is false.
  if (data) *data = tcp + static_cast<size_t>(headerLength);
  if (dataLength) *dataLength = length;
  return length > 0;
}

bool noskIsUDPData(Frame frame, size_t ip, size_t udp, size_t* data, int64_t* dataLength) {
  if (dataLength) *dataLength = 0;
  const auto udph = UDP_HDR::Read(frame, udp);
  if (!udph || udp < ip + IP_HDR::Size) return false;
  // The UDP length includes the 8-byte header: 8 gives 0 and no data, and anything below 8 gives a
  // negative length. The IPv4 header is not read here; ip is used only in the position test.
  const int64_t length = int64_t{udph->Length} - static_cast<int64_t>(UDP_HDR::Size);
  if (data) *data = udp + UDP_HDR::Size;
  if (dataLength) *dataLength = length;
  return length > 0;
}

}  // namespace Nosk
