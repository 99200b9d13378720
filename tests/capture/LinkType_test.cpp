/*
 * Checks that captures of several link types come out of the file-fed monitor as Ethernet frames.
 * Each case writes frames into a capture file with libpcap's writer and replays them through the
 * monitor. The monitor hands those frames back as packets, which the test then inspects. IPv4
 * framings must be rebuilt behind a 14-byte header with EtherType 0x0800, while IPv6, unrecognised
 * bytes and unknown link types keep their body but are not parsed as IPv4. MakeEthernetFrame is
 * also called directly on buffers holding stale bytes, and the monitor is stepped one packet per
 * call, so frames made in reused storage must equal fresh ones.
 */
#include <gtest/gtest.h>

#include "FrameBuilder.h"
#include "capture/EthernetFrame.h"

using namespace frames;

namespace {

const IPv4 kSrc = {10, 1, 2, 3};
const IPv4 kDst = {10, 4, 5, 6};

// A bare datagram of 20 IP + 8 UDP + 5 payload bytes, 33 in all; each case wraps it differently,
// so payload and route are expected to be the same every time.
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
    // One file per case, so Replay sees exactly one frame.
    const CaptureFile file(c.linkType, CaptureFile::Of({c.frame}));
    const auto packets = Replay(file.path());
    ASSERT_EQ(packets.size(), 1u);
    const TVuxNetPacket& p = packets[0];
    EXPECT_EQ(p.PacketType, PacketUDPData);
    EXPECT_EQ(PayloadText(p), "hello");
    EXPECT_EQ(p.RouteText(), "10.1.2.3->10.4.5.6");
    // Tags, cooked and loopback headers are all replaced, never kept: every case yields 14 + 33 =
    // 47 bytes.
    EXPECT_EQ(p.Length(), static_cast<int64_t>(14 + Datagram().size()));
    EXPECT_EQ(p.Data[12], 0x08);
    EXPECT_EQ(p.Data[13], 0x00);
    // Only Ethernet input has link addresses to carry over into the first 12 bytes.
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
    // 0x86DD where IPv6 is recognised, 0 where the framing could not be read.
    EXPECT_EQ(p.Data[12] << 8 | p.Data[13], c.etherType);
    // The body after the 14-byte header is the input from bodyStart on: the whole frame for raw or
    // unreadable input, past the 4-byte family word for BSD loopback.
    EXPECT_EQ(Bytes(p.Data.begin() + 14, p.Data.end()),
              Bytes(c.frame.begin() + static_cast<std::ptrdiff_t>(c.bodyStart), c.frame.end()));
    EXPECT_EQ(p.PayloadLength, p.Length());
  }
}

TEST(LinkTypes, EthernetRuntsAndTagsCutShortStayInsideTheFrame) {
  // Both frames are shorter than the headers they start: 5 bytes against 14, and a 0x8100 tag with
  // one of its four bytes.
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

// The monitor hands the frame bytes of a packet already taken back for the next
// frame: what they held before must not show through.
TEST(LinkTypes, FramesMadeIntoReusedBytesMatchFreshOnes) {
  const Bytes sllAddress = {0xAA, 0xBB, 0xCC, 0xDD, 0xEE, 0xFF, 0, 0};
  const Bytes small = Datagram();
  const Bytes large = UdpPacket(kSrc, kDst, Bytes(1400, 'x'));
  struct Case {
    const char* name;
    int linkType;
    Bytes frame;
  } cases[] = {
      {"ethernet", DLT_EN10MB, Cat({Eth(0x0800), small})},
      {"ethernet with a tag", DLT_EN10MB, Cat({Eth(0x8100), Bytes{0, 5, 8, 0}, small})},
      {"linux cooked", DLT_LINUX_SLL,
       Cat({Bytes{0, 0, 0, 1, 0, 6}, sllAddress, Bytes{8, 0}, small})},
      {"raw ip", DLT_RAW, small},
      {"raw ip, large", DLT_RAW, large},
      {"unknown link type", DLT_IEEE802_11, Cat({Bytes(24, 0x08), small})},
      {"ethernet runt", DLT_EN10MB, Bytes{1, 2, 3}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::vector<uint8_t> fresh = MakeEthernetFrame(c.linkType, c.frame);
    // An empty buffer, one shorter than most frames, and one longer than any, all filled with
    // 0xEE, so the call must both grow and shrink it and overwrite every old byte.
    for (size_t stale : {size_t{0}, size_t{20}, size_t{3000}}) {
      std::vector<uint8_t> reused(stale, 0xEE);
      MakeEthernetFrame(c.linkType, c.frame, reused);
      EXPECT_EQ(reused, fresh) << stale << " stale bytes";
    }
  }
}

TEST(LinkTypes, PacketsTakenOneByOneKeepTheirOwnBytes) {
  // Large and small frames in turn, each taken before the next is read, so
  // every frame after the second is made in the bytes of an earlier one.
  std::vector<Bytes> frames;
  for (int i = 0; i < 12; ++i)
    frames.push_back(UdpPacket(kSrc, kDst, Bytes(i % 2 ? 1200 : 7, static_cast<uint8_t>('a' + i))));
  const CaptureFile file(DLT_RAW, CaptureFile::Of(frames));
  TVuxPcapFileNetMonitor m(file.path());
  // One packet per call, taken before the next call reads.
  m.MaxPacketsPerCall = 1;
  ASSERT_TRUE(m.Open() && m.SelectAdapter(0) && m.StartCapture());
  TVuxNetPacket p;
  for (size_t i = 0; i < frames.size(); ++i) {
    SCOPED_TRACE(i);
    m.TakeTimeToProcess();
    ASSERT_TRUE(m.GetNextPacket(p));
    EXPECT_EQ(p.Sequence, static_cast<int64_t>(i));
    EXPECT_EQ(p.Data, MakeEthernetFrame(DLT_RAW, frames[i]));
    // Raw IP has no link addresses, so these bytes must be zero, never left from the frame before.
    EXPECT_EQ(Bytes(p.Data.begin(), p.Data.begin() + 12), Bytes(12, 0));
    EXPECT_EQ(PayloadText(p), std::string(i % 2 ? 1200 : 7, static_cast<char>('a' + i)));
  }
  EXPECT_FALSE(m.GetNextPacket(p));
}
