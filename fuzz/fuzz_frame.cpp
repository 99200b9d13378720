// Any bytes, any length, any link type: the frame is presented as Ethernet and
// classified, and the payload window must lie inside the frame.

#include <pcap/pcap.h>

#include <cstdint>
#include <cstdlib>
#include <span>

#include "capture/EthernetFrame.h"
#include "capture/Nosk.h"
#include "capture/VuxPcapNetMonitor.h"

namespace {

constexpr int kLinkTypes[] = {DLT_EN10MB, DLT_LINUX_SLL, DLT_LINUX_SLL2, DLT_RAW,       DLT_IPV4,
                              DLT_IPV6,   DLT_NULL,      DLT_LOOP,       DLT_IEEE802_11};

void Check(bool ok) {
  if (!ok) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const int linkType = kLinkTypes[data[0] % std::size(kLinkTypes)];
  const std::span<const uint8_t> raw(data + 1, size - 1);

  TVuxNetPacket packet;
  packet.Assign(MakeEthernetFrame(linkType, raw), 0, 0, 0);
  const int32_t type = TVuxPcapNetMonitor::ClassifyPacket(packet);
  Check(type >= 1 && type <= 8 && type == packet.PacketType);
  Check(packet.PayloadOffset >= 0 && packet.PayloadLength >= 0);
  Check(packet.PayloadOffset + packet.PayloadLength <= packet.Length());
  // Touch the payload the way a scan would, so the sanitizer sees every byte read.
  volatile uint8_t sum = 0;
  for (int64_t i = 0; i < packet.PayloadLength; ++i)
    sum = static_cast<uint8_t>(sum + packet.Data[static_cast<size_t>(packet.PayloadOffset + i)]);
  (void)packet.RemoteIPText();
  (void)packet.RouteText();

  // The header tests also take header positions from outside: any position is safe.
  const Nosk::Frame frame(raw);
  const size_t ip = size > 1 ? data[1] : 0;
  size_t next = 0, payload = 0;
  int64_t length = 0;
  if (Nosk::noskIsTCP(frame, ip, &next)) {
    if (Nosk::noskIsTCPData(frame, ip, next, &payload, &length)) Check(length > 0);
  }
  if (Nosk::noskIsUDP(frame, ip, &next)) {
    if (Nosk::noskIsUDPData(frame, ip, next, &payload, &length)) Check(length > 0);
  }
  (void)Nosk::noskIsICMP(frame, ip);
  (void)Nosk::noskIsTCPData(frame, ip, ip + 20 + (size > 2 ? data[2] : 0), &payload, &length);
  return 0;
}
