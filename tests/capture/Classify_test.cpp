/*
 * Tests how raw Ethernet frames are classified. Classified wraps a byte buffer in a TVuxNetPacket
 * that spans the whole buffer, runs the static ClassifyPacket on it and returns the result, which
 * the tests check for type, payload window, addresses and ports. Cases() builds one table of
 * well-formed and malformed frames from the FrameBuilder helpers. The exact-value test and the
 * truncation test share that table; the truncation test replays every prefix of each frame. The
 * Nosk tests call the lower-level header predicates and readers directly, using offset 14 (after
 * Ethernet) and 34 (after a 20-byte IPv4 header).
 */
#include <gtest/gtest.h>

#include "FrameBuilder.h"
#include "capture/Nosk.h"
#include "capture/VuxPcapNetMonitor.h"

using namespace frames;

namespace {

// payloadOffset -1 means no separate payload: the test then expects offset 0 and a length equal to
// the whole frame.
struct ClassifyCase {
  const char* name;
  Bytes frame;
  int32_t type;
  int64_t payloadOffset;  // -1: the whole frame
  int64_t payloadLength;
};

// The packet is built over the whole frame and classified in place, so each case starts from a
// freshly built packet.
TVuxNetPacket Classified(const Bytes& frame) {
  TVuxNetPacket p(frame.data(), static_cast<int64_t>(frame.size()), 0, 0,
                  static_cast<int64_t>(frame.size()));
  TVuxPcapNetMonitor::ClassifyPacket(p);
  return p;
}

std::vector<ClassifyCase> Cases() {
  const Bytes data100(100, 'x');
  const Bytes ten = Text("0123456789");
  std::vector<ClassifyCase> c;
  // The offset 54 is 14 bytes of Ethernet, 20 of IPv4 and 20 of TCP; the 100 data bytes follow.
  c.push_back({"tcp with 100 bytes of data", TcpFrame(kA, kB, data100), 4, 54, 100});
  c.push_back({"tcp without data", TcpFrame(kA, kB, {}), 3, -1, 0});
  // The six zero bytes bring 54 bytes to 60. This trailing padding beyond the IP packet must not
  // count as TCP data.
  c.push_back(
      {"tcp without data, padded to 60 bytes", Cat({TcpFrame(kA, kB, {}), Bytes(6, 0)}), 3, -1, 0});
  c.push_back({"udp with length 8", UdpFrame(kA, kB, {}), 5, -1, 0});
  // The offset 42 is 14 + 20 + 8, the UDP header being 8 bytes.
  c.push_back({"udp with data", UdpFrame(kA, kB, ten), 6, 42, 10});
  c.push_back({"ipv6", Cat({Eth(0x86DD), Bytes(40, 0x60)}), 1, -1, 0});
  c.push_back({"arp", Cat({Eth(0x0806), Bytes(28, 1)}), 8, -1, 0});
  c.push_back({"icmp echo", Cat({Eth(0x0800), Ip(1, 28, kA, kB), Bytes{8, 0, 0, 0, 0, 1, 0, 1}}), 7,
               -1, 0});
  c.push_back({"igmp", Cat({Eth(0x0800), Ip(2, 28, kA, kB), Bytes(8, 0)}), 2, -1, 0});
  // A data offset of 4 words is 16 bytes, below the 20-byte minimum, so the frame gets the same
  // type as TCP without data.
  c.push_back({"tcp data offset below 5", Cat({Eth(0x0800), Ip(6, 50, kA, kB), Tcp(1, 2, 4), ten}),
               3, -1, 0});
  // A data offset of 15 claims a 60-byte header, but a total length of 50 leaves only 30 bytes for
  // TCP.
  c.push_back({"tcp header longer than the segment",
               Cat({Eth(0x0800), Ip(6, 50, kA, kB), Tcp(1, 2, 15)}), 3, -1, 0});
  {
    // 64 bytes are captured. The 60-byte TCP header would put data at 14 + 20 + 60 = 94, so the
    // expected offset is clamped to 64 with length 0.
    Bytes f = Cat({Eth(0x0800), Ip(6, 130, kA, kB), Tcp(1, 2, 5), ten});
    f[14 + 20 + 12] = 15 << 4;  // a 60-byte header that the capture does not hold
    // Cut short by the capture: no payload byte was captured, and the headers
    // are no payload.
    c.push_back({"tcp data position past the capture", f, 4, 64, 0});
  }
  // A total length of 1500 does not stretch the payload: only the 10 captured bytes count.
  c.push_back({"ip total length larger than the capture",
               Cat({Eth(0x0800), Ip(6, 1500, kA, kB), Tcp(1, 2), ten}), 4, 54, 10});
  // A UDP length of 3 is below the 8-byte header, so it is treated like UDP without data.
  c.push_back(
      {"udp length below 8", Cat({Eth(0x0800), Ip(17, 28, kA, kB), Udp(1, 2, 3)}), 5, -1, 0});
  // A UDP length of 1008 claims 1000 data bytes; the payload is cut to the 10 that were captured.
  c.push_back({"udp length past the capture",
               Cat({Eth(0x0800), Ip(17, 1028, kA, kB), Udp(1, 2, 1008), ten}), 6, 42, 10});
  // A header length of 6 words is 24 bytes, so the data starts at 14 + 24 + 20 = 58.
  c.push_back({"ip options before tcp data",
               Cat({Eth(0x0800), Ip(6, 54, kA, kB, 6), Tcp(1, 2), ten}), 4, 58, 10});
  // A header length of 4 words (16 bytes) is below the minimum. The frame falls back to the type
  // the igmp case gets, with no payload.
  c.push_back({"ip header length below 20",
               Cat({Eth(0x0800), Ip(6, 50, kA, kB, 4), Tcp(1, 2), ten}), 2, -1, 0});
  // IPv4 says TCP, but only 8 bytes follow the IP header, fewer than a 20-byte TCP header.
  c.push_back(
      {"tcp header cut short", Cat({Eth(0x0800), Ip(6, 100, kA, kB), Bytes(8, 0)}), 3, -1, 0});
  {
    Bytes f = Cat({Eth(0x0800), Ip(17, 38, kA, kB), Udp(1, 2, 18), ten});
    f[14] = 0x4F;  // 60-byte header claimed, 38 bytes captured after Ethernet
    c.push_back({"ip header length past the capture", f, 2, -1, 0});
  }
  // A non-zero fragment offset means no UDP header is present, so this fragment is not read as
  // UDP.
  c.push_back({"later fragment of a udp datagram",
               Cat({Eth(0x0800), Ip(17, 38, kA, kB, 5, 185), Udp(1, 2, 18), ten}), 2, -1, 0});
  // The more-fragments flag with offset 0 marks the first fragment; it carries the UDP header and
  // is parsed normally.
  c.push_back({"first fragment of a udp datagram",
               Cat({Eth(0x0800), Ip(17, 38, kA, kB, 5, 0x2000), Udp(1, 2, 18), ten}), 6, 42, 10});
  // Six bytes are too few for an IPv4 header, so the frame gets the same type as the ipv6 case.
  c.push_back(
      {"ipv4 ethertype with 6 bytes after it", Cat({Eth(0x0800), Bytes(6, 0x45)}), 1, -1, 0});
  // Both of these are shorter than the 14-byte Ethernet header.
  c.push_back({"empty frame", {}, 1, -1, 0});
  c.push_back({"13-byte frame", Bytes(13, 0x08), 1, -1, 0});
  return c;
}

}  // namespace

TEST(ClassifyPacket, TypesAndPayloadWindowOfWellFormedAndMalformedFrames) {
  for (const auto& c : Cases()) {
    SCOPED_TRACE(c.name);
    const TVuxNetPacket p = Classified(c.frame);
    EXPECT_EQ(p.PacketType, c.type);
    if (c.payloadOffset < 0) {
      EXPECT_EQ(p.PayloadOffset, 0);
      EXPECT_EQ(p.PayloadLength, p.Length());
    } else {
      EXPECT_EQ(p.PayloadOffset, c.payloadOffset);
      EXPECT_EQ(p.PayloadLength, c.payloadLength);
    }
    // Classification never changes the packet's length.
    EXPECT_EQ(p.Length(), static_cast<int64_t>(c.frame.size()));
  }
}

TEST(ClassifyPacket, IPv4AddressesAreTakenFromTheHeaderOnlyForIPv4) {
  const TVuxNetPacket tcp = Classified(TcpFrame(kA, kB, Text("abc")));
  EXPECT_EQ(tcp.SourceIPText(), "10.0.0.1");
  EXPECT_EQ(tcp.RouteText(), "10.0.0.1->192.168.1.5");
  const TVuxNetPacket arp = Classified(Cat({Eth(0x0806), Bytes(28, 0xC0)}));
  // The 0xC0 bytes would look like addresses if read at IPv4 offsets; the zeros show that they are
  // not read for ARP.
  EXPECT_EQ(arp.RouteText(), "0.0.0.0->0.0.0.0");
}

TEST(ClassifyPacket, PortsOfTcpAndUdpGoIntoTheRouteWithPorts) {
  std::string route;
  const TVuxNetPacket tcp = Classified(TcpFrame(kA, kB, Text("abc"), 40000, 80));
  EXPECT_EQ(tcp.SourcePort, 40000);
  EXPECT_EQ(tcp.DestPort, 80);
  tcp.RouteWithPortsInto(route);
  EXPECT_EQ(route, "10.0.0.1:40000->192.168.1.5:80");
  Classified(UdpFrame(kB, kA, Text("x"))).RouteWithPortsInto(route);
  EXPECT_EQ(route, "192.168.1.5:5000->10.0.0.1:5001");
  // A packet reused for an ARP frame loses the ports of the one before.
  TVuxNetPacket reused = tcp;
  const Bytes arp = Cat({Eth(0x0806), Bytes(28, 0xC0)});
  reused.Assign(arp, 0, 0, static_cast<int64_t>(arp.size()));
  TVuxPcapNetMonitor::ClassifyPacket(reused);
  reused.RouteWithPortsInto(route);
  EXPECT_EQ(route, reused.RouteText());
}

TEST(ClassifyPacket, PayloadBytesAreTheTransportData) {
  const TVuxNetPacket p = Classified(TcpFrame(kA, kB, Text("GET / HTTP/1.1\r\n")));
  ASSERT_EQ(p.PacketType, PacketTCPData);
  EXPECT_TRUE(p.HasPayload());
  const std::string payload(p.Data.begin() + p.PayloadOffset,
                            p.Data.begin() + p.PayloadOffset + p.PayloadLength);
  EXPECT_EQ(payload, "GET / HTTP/1.1\r\n");
}

// Every prefix of every case, in a buffer of exactly its size: the sanitizer
// build catches any read past it, and the payload window stays inside.
TEST(ClassifyPacket, EveryTruncationStaysInsideTheFrame) {
  for (const auto& c : Cases()) {
    SCOPED_TRACE(c.name);
    // n goes up to and including the size, so the empty prefix is covered. Each prefix lives in a
    // buffer of exactly its own length.
    for (size_t n = 0; n <= c.frame.size(); ++n) {
      const Bytes prefix(c.frame.begin(), c.frame.begin() + static_cast<std::ptrdiff_t>(n));
      const TVuxNetPacket p = Classified(prefix);
      ASSERT_GE(p.PacketType, 1);
      ASSERT_LE(p.PacketType, 8);
      ASSERT_GE(p.PayloadOffset, 0);
      ASSERT_GE(p.PayloadLength, 0);
      ASSERT_LE(p.PayloadOffset + p.PayloadLength, p.Length());
    }
  }
}

TEST(Nosk, DataTestsOnSegmentsWithoutData) {
  using namespace Nosk;
  const Bytes tcp = TcpFrame(kA, kB, {});  // a 40-byte IPv4 packet, 20-byte TCP header
  size_t ip = 0, t = 0, data = 0;
  int64_t length = -1;
  ASSERT_TRUE(noskIsIP(tcp, &ip));
  EXPECT_EQ(ip, 14u);
  ASSERT_TRUE(noskIsTCP(tcp, ip, &t));
  EXPECT_EQ(t, 34u);
  EXPECT_FALSE(noskIsTCPData(tcp, ip, t, &data, &length));
  EXPECT_EQ(length, 0);
  EXPECT_FALSE(noskIsUDP(tcp, ip));
  EXPECT_FALSE(noskIsICMP(tcp, ip));

  const Bytes udp = UdpFrame(kA, kB, {});
  size_t u = 0;
  ASSERT_TRUE(noskIsUDP(udp, 14, &u));
  EXPECT_FALSE(noskIsUDPData(udp, 14, u, &data, &length));
  EXPECT_EQ(length, 0);
}

TEST(Nosk, HeaderReadersRefuseShortInput) {
  using namespace Nosk;
  const Bytes frame = TcpFrame(kA, kB, {});
  // At 34, the 20 remaining bytes of the 54-byte frame hold a TCP header; at 35 only 19 remain.
  EXPECT_TRUE(TCP_HDR::Read(frame, 34).has_value());
  EXPECT_FALSE(TCP_HDR::Read(frame, 35).has_value());
  EXPECT_FALSE(IP_HDR::Read(frame, frame.size()).has_value());
  // An offset of SIZE_MAX must be refused rather than wrap around when the header size is added.
  EXPECT_FALSE(IP_HDR::Read(frame, SIZE_MAX).has_value());
  EXPECT_FALSE(UDP_HDR::Read(Bytes(7, 0), 0).has_value());
  EXPECT_EQ(TCP_HDR::Read(frame, 34)->SourcePort, 40000);
}
