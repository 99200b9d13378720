/*
 * Rewrites a captured frame of any supported link type as an Ethernet II frame. Layout reads the
 * link header into a LinkLayout: the MAC bytes when the link has them, the EtherType it stands
 * for, and where the body starts. MakeEthernetFrame then steps over any VLAN tags. An untagged
 * Ethernet frame is copied as is; every other frame gets a new 14-byte header of copied or zeroed
 * addresses and the resolved EtherType, followed by the body.
 */
#include "capture/EthernetFrame.h"

#include <pcap/pcap.h>

#include <algorithm>
#include <cstring>

#include "capture/Nosk.h"

namespace {

constexpr uint16_t kEtherTypeVlan = 0x8100;
constexpr uint16_t kEtherTypeQinQ = 0x88A8;
constexpr uint16_t kEtherTypeQinQOld = 0x9100;
constexpr size_t kSllHeader = 16;
constexpr size_t kSll2Header = 20;
constexpr size_t kNullHeader = 4;

struct LinkLayout {
  const uint8_t* macs = nullptr;  // 12 bytes of addresses, or none (zeros)
  uint16_t etherType = 0;
  size_t bodyStart = 0;  // first byte after the link header
};

// Raw IP has no protocol field, so the high nibble of the first byte, the IP version, picks the
// EtherType: e.g. 0x45 gives 4 and IPv4. An empty frame or any other version gives 0.
uint16_t EtherTypeOfIPVersion(std::span<const uint8_t> frame, size_t at) {
  if (at >= frame.size()) return 0;
  switch (frame[at] >> 4) {
    case 4: return Nosk::kEtherTypeIPv4;
    case 6: return Nosk::kEtherTypeIPv6;
    default: return 0;
  }
}

// BSD address families: AF_INET is 2 everywhere, AF_INET6 differs by system.
uint16_t EtherTypeOfFamily(uint32_t family) {
  switch (family) {
    case 2: return Nosk::kEtherTypeIPv4;
    case 10:
    case 24:
    case 28:
    case 30: return Nosk::kEtherTypeIPv6;
    default: return 0;
  }
}

// Little-endian counterpart of Nosk::Read32; the caller has checked that four bytes are present.
uint32_t ReadLE32(std::span<const uint8_t> f, size_t at) {
  return uint32_t{f[at]} | (uint32_t{f[at + 1]} << 8) | (uint32_t{f[at + 2]} << 16) |
         (uint32_t{f[at + 3]} << 24);
}

// Fills out for linkType and returns false when the link type is unknown or the frame is shorter
// than its link header. SLL keeps its protocol at byte 14 and SLL2 at byte 0; neither gives
// addresses here, so macs stays null.
bool Layout(int linkType, std::span<const uint8_t> frame, LinkLayout& out) {
  switch (linkType) {
    case DLT_EN10MB:
      if (frame.size() < Nosk::ETHERNET_HDR::Size) return false;
      out = {frame.data(), Nosk::Read16(frame, 12), Nosk::ETHERNET_HDR::Size};
      return true;
    case DLT_LINUX_SLL:
      if (frame.size() < kSllHeader) return false;
      out = {nullptr, Nosk::Read16(frame, 14), kSllHeader};
      return true;
    case DLT_LINUX_SLL2:
      if (frame.size() < kSll2Header) return false;
      out = {nullptr, Nosk::Read16(frame, 0), kSll2Header};
      return true;
    // These three have no link header, so the body starts at byte 0; a raw frame that is empty
    // gets EtherType 0.
    case DLT_RAW: out = {nullptr, EtherTypeOfIPVersion(frame, 0), 0}; return true;
    case DLT_IPV4: out = {nullptr, Nosk::kEtherTypeIPv4, 0}; return true;
    case DLT_IPV6: out = {nullptr, Nosk::kEtherTypeIPv6, 0}; return true;
    case DLT_NULL: {
      // Host byte order of the machine that captured: take whichever order gives
      // a small number.
      if (frame.size() < kNullHeader) return false;
      uint32_t family = ReadLE32(frame, 0);
      // Any high bits set in the little-endian read mean the capturing host was big-endian: bytes
      // 00 00 00 02 read as 0x02000000, and the big-endian read then gives 2.
      if (family & 0xFFFF0000u) family = Nosk::Read32(frame, 0);
      out = {nullptr, EtherTypeOfFamily(family), kNullHeader};
      return true;
    }
    // DLT_LOOP stores the family in network byte order, so only the big-endian read is used.
    case DLT_LOOP:
      if (frame.size() < kNullHeader) return false;
      out = {nullptr, EtherTypeOfFamily(Nosk::Read32(frame, 0)), kNullHeader};
      return true;
    default: return false;
  }
}

bool IsVlanTag(uint16_t etherType) {
  return etherType == kEtherTypeVlan || etherType == kEtherTypeQinQ ||
         etherType == kEtherTypeQinQOld;
}

}  // namespace

// When Layout fails, an Ethernet runt passes through unchanged. Any other link type falls back to
// no addresses, EtherType 0 and the whole frame as body, so the output is a zeroed 14-byte header
// followed by every input byte.
void MakeEthernetFrame(int linkType, std::span<const uint8_t> frame, std::vector<uint8_t>& out) {
  LinkLayout layout;
  if (!Layout(linkType, frame, layout)) {
    if (linkType == DLT_EN10MB) {  // runt: kept as is
      out.assign(frame.begin(), frame.end());
      return;
    }
    layout = {nullptr, 0, 0};
  }
  // Each tag is 2 bytes of tag control followed by the next EtherType.
  while (IsVlanTag(layout.etherType) && frame.size() - layout.bodyStart >= 4) {
    // The size test keeps bodyStart + 4 within the frame. Each tag moves the body on by 4 bytes:
    // one 802.1Q tag on Ethernet makes bodyStart 18.
    layout.etherType = Nosk::Read16(frame, layout.bodyStart + 2);
    layout.bodyStart += 4;
  }
  // Only an Ethernet frame with no tags keeps its own header byte for byte; a tagged one is
  // rebuilt below without its tags.
  if (linkType == DLT_EN10MB && layout.bodyStart == Nosk::ETHERNET_HDR::Size) {
    out.assign(frame.begin(), frame.end());
    return;
  }

  // 14 header bytes plus everything after the link header and tags: a 60-byte SLL frame with its
  // 16-byte header becomes 14 + 44 = 58 bytes.
  out.resize(Nosk::ETHERNET_HDR::Size + (frame.size() - layout.bodyStart));
  if (layout.macs)
    std::memcpy(out.data(), layout.macs, 12);
  else
    std::memset(out.data(), 0, 12);
  // Written big-endian, the order in which Read16 reads it back.
  out[12] = static_cast<uint8_t>(layout.etherType >> 8);
  out[13] = static_cast<uint8_t>(layout.etherType & 0xFF);
  std::copy(frame.begin() + static_cast<std::ptrdiff_t>(layout.bodyStart), frame.end(),
            out.begin() + Nosk::ETHERNET_HDR::Size);
}

// Convenience form that allocates a new vector on each call.
std::vector<uint8_t> MakeEthernetFrame(int linkType, std::span<const uint8_t> frame) {
  std::vector<uint8_t> out;
  MakeEthernetFrame(linkType, frame, out);
  return out;
}
