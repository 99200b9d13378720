#include <gtest/gtest.h>

#include "FrameBuilder.h"

using namespace frames;

namespace {

const IPv4 kSrc = {10, 1, 2, 3};
const IPv4 kDst = {10, 4, 5, 6};

Bytes Datagram() { return UdpPacket(kSrc, kDst, Text("hello")); }

}  // namespace

TEST(LinkTypes, IPv4FramingsArePresentedAsEthernet) {
  const Bytes sllAddress = {0xAA, 0xBB, 0xCC, 0xDD, 0xEE, 0xFF, 0, 0};
  struct Case {
    const char* name;
    int linkType;
    Bytes frame;
  } cases[] = {
      {"ethernet", DLT_EN10MB, Cat({Eth(0x0800), Datagram()})},
      {"ethernet with an 802.1Q tag", DLT_EN10MB,
       Cat({Eth(0x8100), Bytes{0x00, 0x05, 0x08, 0x00}, Datagram()})},
      {"ethernet with two tags", DLT_EN10MB,
       Cat({Eth(0x88A8), Bytes{0x00, 0x01, 0x81, 0x00}, Bytes{0x00, 0x05, 0x08, 0x00},
            Datagram()})},
      {"linux cooked", DLT_LINUX_SLL,
       Cat({Bytes{0, 0, 0, 1, 0, 6}, sllAddress, Bytes{0x08, 0x00}, Datagram()})},
      {"linux cooked v2", DLT_LINUX_SLL2,
       Cat({Bytes{0x08, 0x00, 0, 0, 0, 0, 0, 1, 0, 1, 0, 6}, sllAddress, Datagram()})},
      {"raw ip", DLT_RAW, Datagram()},
      {"raw ipv4", DLT_IPV4, Datagram()},
      {"bsd loopback, little-endian family", DLT_NULL, Cat({Bytes{2, 0, 0, 0}, Datagram()})},
      {"bsd loopback, big-endian family", DLT_NULL, Cat({Bytes{0, 0, 0, 2}, Datagram()})},
      {"openbsd loopback", DLT_LOOP, Cat({Bytes{0, 0, 0, 2}, Datagram()})},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const CaptureFile file(c.linkType, CaptureFile::Of({c.frame}));
    const auto packets = Replay(file.path());
    ASSERT_EQ(packets.size(), 1u);
    const TVuxNetPacket& p = packets[0];
    EXPECT_EQ(p.PacketType, PacketUDPData);
    EXPECT_EQ(PayloadText(p), "hello");
    EXPECT_EQ(p.RouteText(), "10.1.2.3->10.4.5.6");
    EXPECT_EQ(p.Length(), static_cast<int64_t>(14 + Datagram().size()));
    EXPECT_EQ(p.Data[12], 0x08);
    EXPECT_EQ(p.Data[13], 0x00);
    if (c.linkType == DLT_EN10MB) {
      EXPECT_EQ(Bytes(p.Data.begin(), p.Data.begin() + 12),
                Bytes(c.frame.begin(), c.frame.begin() + 12));
    }
  }
}

TEST(LinkTypes, OtherProtocolsAndUnknownFramingsAreKeptButNotTakenForIPv4) {
  const Bytes ipv6 = Cat({Bytes{0x60}, Bytes(39, 0)});
  struct Case {
    const char* name;
    int linkType;
    Bytes frame;
    uint16_t etherType;
    size_t bodyStart;  // where the original bytes kept begin
  } cases[] = {
      {"raw ipv6", DLT_RAW, ipv6, 0x86DD, 0},
      {"bsd loopback ipv6", DLT_NULL, Cat({Bytes{24, 0, 0, 0}, ipv6}), 0x86DD, 4},
      {"raw, no ip version", DLT_RAW, Bytes{0x10, 1, 2, 3}, 0, 0},
      {"cooked header cut short", DLT_LINUX_SLL, Bytes{0, 0, 0, 1, 0, 6, 1, 2, 3, 4}, 0, 0},
      {"unknown link type", DLT_IEEE802_11, Cat({Bytes(24, 0x08), Datagram()}), 0, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const CaptureFile file(c.linkType, CaptureFile::Of({c.frame}));
    const auto packets = Replay(file.path());
    ASSERT_EQ(packets.size(), 1u);
    const TVuxNetPacket& p = packets[0];
    EXPECT_EQ(p.PacketType, PacketNotIPNorARP);
    EXPECT_EQ(p.Data[12] << 8 | p.Data[13], c.etherType);
    EXPECT_EQ(Bytes(p.Data.begin() + 14, p.Data.end()),
              Bytes(c.frame.begin() + static_cast<std::ptrdiff_t>(c.bodyStart), c.frame.end()));
    EXPECT_EQ(p.PayloadLength, p.Length());
  }
}

TEST(LinkTypes, EthernetRuntsAndTagsCutShortStayInsideTheFrame) {
  const Bytes runt = {1, 2, 3, 4, 5};
  const Bytes cutTag = Cat({Eth(0x8100), Bytes{0x00}});
  const CaptureFile file(DLT_EN10MB, CaptureFile::Of({runt, cutTag}));
  const auto packets = Replay(file.path());
  ASSERT_EQ(packets.size(), 2u);
  EXPECT_EQ(packets[0].Data, runt);
  EXPECT_EQ(packets[0].PacketType, PacketNotIPNorARP);
  EXPECT_EQ(packets[1].Data, cutTag);
  EXPECT_EQ(packets[1].PacketType, PacketNotIPNorARP);
}
