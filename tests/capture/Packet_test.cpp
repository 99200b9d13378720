/*
 * Tests TVuxNetPacket: its address and route texts, which packet types count as payload, ownership
 * of its bytes, CopyFrom, the checks on the payload window, and the capture time stamp.
 */
#include <gtest/gtest.h>

#include "capture/VuxNetPacket.h"

namespace {

// A packet with only its two addresses set, for the text methods.
TVuxNetPacket WithAddresses(std::array<uint8_t, 4> src, std::array<uint8_t, 4> dst) {
  TVuxNetPacket p;
  p.SourceAddress = src;
  p.DestAddress = dst;
  return p;
}

}  // namespace

// The destination is taken as remote only when the source starts with 192 and the destination does
// not. In every other case shown, even with both or neither starting with 192, the source is
// remote.
TEST(TVuxNetPacket, RemoteAddressIsTheSideOutside192) {
  struct Case {
    std::array<uint8_t, 4> src, dst;
    const char* remote;
  } cases[] = {
      {{192, 168, 1, 5}, {10, 0, 0, 1}, "10.0.0.1"},
      {{10, 0, 0, 1}, {192, 168, 1, 5}, "10.0.0.1"},
      {{192, 168, 1, 5}, {192, 168, 1, 9}, "192.168.1.5"},
      {{255, 0, 7, 200}, {0, 0, 0, 0}, "255.0.7.200"},
  };
  for (const auto& c : cases) {
    const TVuxNetPacket p = WithAddresses(c.src, c.dst);
    EXPECT_EQ(p.RemoteIPText(), c.remote);
  }
  EXPECT_EQ(WithAddresses({192, 168, 1, 5}, {10, 0, 0, 1}).RouteText(), "192.168.1.5->10.0.0.1");
  EXPECT_EQ(WithAddresses({192, 168, 1, 5}, {10, 0, 0, 1}).SourceIPText(), "192.168.1.5");
}

TEST(TVuxNetPacket, NewPacketIsUnclassifiedAndItsPayloadIsTheWholeFrame) {
  const uint8_t bytes[] = {1, 2, 3, 4, 5};
  // Arguments are bytes, length, sequence, payload offset and payload length. Here the payload is
  // all five bytes.
  const TVuxNetPacket p(bytes, 5, 7, 0, 5);
  EXPECT_EQ(p.PacketType, PacketUnclassified);
  EXPECT_TRUE(p.HasPayload());
  EXPECT_EQ(p.Sequence, 7);
  EXPECT_EQ(p.PayloadOffset, 0);
  EXPECT_EQ(p.PayloadLength, 5);
  EXPECT_EQ(p.Length(), 5);
  EXPECT_EQ(p.RouteText(), "0.0.0.0->0.0.0.0");
  EXPECT_GT(p.CaptureTime.value, 40000.0);  // stamped now, not zero
}

TEST(TVuxNetPacket, OnlyTypesWithDataCountAsPayload) {
  TVuxNetPacket p;
  // Among types 0 to 8, only 0, 4 and 6 report a payload.
  const bool expected[] = {true, false, false, false, true, false, true, false, false};
  for (int32_t type = 0; type <= 8; ++type) {
    p.PacketType = type;
    EXPECT_EQ(p.HasPayload(), expected[type]) << type;
  }
}

TEST(TVuxNetPacket, PacketKeepsItsOwnCopyOfTheBytes) {
  std::vector<uint8_t> caller = {9, 8, 7};
  TVuxNetPacket p(caller.data(), 3, 0, 0, 3);
  caller[0] = 0;
  EXPECT_EQ(p.Data[0], 9);
  // Releasing drops only the packet's own bytes. The caller's buffer is untouched.
  p.ReleaseData();
  EXPECT_EQ(p.Length(), 0);
  EXPECT_EQ(caller[1], 8);
}

TEST(TVuxNetPacket, CopyFromKeepsTheSourceTimeTypeAndAddresses) {
  const uint8_t bytes[] = {1, 2, 3, 4, 5, 6};
  TVuxNetPacket src(bytes, 6, 42, 2, 3);
  src.CaptureTime = TDateTime(45000.25);
  src.PacketType = PacketTCPData;
  src.SourceAddress = {10, 1, 2, 3};
  src.DestAddress = {10, 4, 5, 6};
  src.SourcePort = 80;
  src.DestPort = 51000;

  const uint8_t old[] = {0xEE, 0xEE};
  TVuxNetPacket dst(old, 2, 1, 0, 2);
  // CopyFrom replaces dst's two old bytes and all its fields with src's, including time, type,
  // addresses and ports.
  dst.CopyFrom(src);
  EXPECT_EQ(dst.CaptureTime, TDateTime(45000.25));
  EXPECT_EQ(dst.PacketType, PacketTCPData);
  EXPECT_EQ(dst.Sequence, 42);
  EXPECT_EQ(dst.PayloadOffset, 2);
  EXPECT_EQ(dst.PayloadLength, 3);
  EXPECT_EQ(dst.Data, src.Data);
  EXPECT_EQ(dst.RouteText(), "10.1.2.3->10.4.5.6");
  std::string route;
  dst.RouteWithPortsInto(route);
  EXPECT_EQ(route, "10.1.2.3:80->10.4.5.6:51000");
}

TEST(TVuxNetPacket, PayloadWindowOutsideTheBytesFallsBackToTheWholeFrame) {
  const uint8_t bytes[] = {1, 2, 3, 4};
  struct Window {
    int64_t offset, length;
  } bad[] = {{-1, 2}, {0, 5}, {3, 2}, {5, 0}, {1, -1}, {INT64_MAX, 2}, {2, INT64_MAX}};
  for (const auto& w : bad) {
    const TVuxNetPacket p(bytes, 4, 0, w.offset, w.length);
    EXPECT_EQ(p.PayloadOffset, 0);
    EXPECT_EQ(p.PayloadLength, 4);
  }
  // An offset equal to the length with zero length is accepted as an empty payload at the end.
  const TVuxNetPacket ok(bytes, 4, 0, 4, 0);
  EXPECT_EQ(ok.PayloadOffset, 4);
  EXPECT_EQ(ok.PayloadLength, 0);
}

TEST(TVuxNetPacket, PacketTimeIsTheLocalTimeOfNow) {
  // Many calls inside one second use the conversion made for it; each value
  // still lies between the clock readings around it.
  for (int i = 0; i < 2000; ++i) {
    const TDateTime before = TDateTime::Now();
    const TDateTime t = PacketTimeNow();
    const TDateTime after = TDateTime::Now();
    ASSERT_LE(before.value, t.value) << i;
    ASSERT_LE(t.value, after.value) << i;
  }
  TVuxNetPacket p;
  const TDateTime before = TDateTime::Now();
  // Set with null bytes and zero length still stamps the packet with the present time.
  p.Set(nullptr, 0, 1, 0, 0);
  EXPECT_LE(before.value, p.CaptureTime.value);
  EXPECT_LE(p.CaptureTime.value, TDateTime::Now().value);
}
