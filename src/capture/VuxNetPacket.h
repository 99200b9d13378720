#pragma once
// One captured link-layer frame as the network monitor queues it. The packet
// owns its bytes; the payload window always lies inside them.

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "foundation/DateTime.h"

enum TVuxPacketType : int32_t {
  PacketUnclassified = 0,
  PacketNotIPNorARP = 1,
  PacketOtherIP = 2,
  PacketTCP = 3,
  PacketTCPData = 4,
  PacketUDP = 5,
  PacketUDPData = 6,
  PacketICMP = 7,
  PacketARP = 8,
};

class TVuxNetPacket {
 public:
  TDateTime CaptureTime;
  std::vector<uint8_t> Data;
  int64_t Sequence = 0;
  int64_t PayloadOffset = 0;
  int64_t PayloadLength = 0;
  int32_t PacketType = PacketUnclassified;
  std::array<uint8_t, 4> SourceAddress{};  // network order, zero unless IPv4
  std::array<uint8_t, 4> DestAddress{};
  // TCP or UDP ports as numbers; zero for other frames.
  uint16_t SourcePort = 0;
  uint16_t DestPort = 0;
  // TCP only: the header's sequence and acknowledgement numbers and flags,
  // for putting a connection's segments back in order.
  uint32_t TcpSequence = 0;
  uint32_t TcpAcknowledgement = 0;
  uint8_t TcpFlags = 0;
  // Its data bytes on the wire; a frame captured short holds fewer.
  int64_t TcpDataLength = 0;

  TVuxNetPacket() = default;
  // Copies length bytes of data; addresses zero, type 0, capture time now.
  TVuxNetPacket(const uint8_t* data, int64_t length, int64_t sequence, int64_t payloadOffset,
                int64_t payloadLength);

  int64_t Length() const { return static_cast<int64_t>(Data.size()); }

  void ReleaseData();
  // Replaces the bytes by a copy of data (empty when the copy cannot be made),
  // sets the sequence and payload window and stamps the capture time. The type
  // and the addresses are left as they are.
  void Set(const uint8_t* data, int64_t length, int64_t sequence, int64_t payloadOffset,
           int64_t payloadLength);
  // As Set, taking over bytes already made.
  void Assign(std::vector<uint8_t> data, int64_t sequence, int64_t payloadOffset,
              int64_t payloadLength);
  // Everything of source, its capture time included.
  void CopyFrom(const TVuxNetPacket& source);

  // Types 0, 4 and 6: the payload window is what a scan reads.
  bool HasPayload() const;
  std::string SourceIPText() const;
  // The far side: the source, unless only the source lies in 192.x.x.x.
  std::string RemoteIPText() const;
  std::string RouteText() const;
  // As RemoteIPText and RouteText, into out (its capacity reused).
  void RemoteIPTextInto(std::string& out) const;
  void RouteTextInto(std::string& out) const;
  // As RouteText with each port after its address ("a.b.c.d:p->e.f.g.h:q") for
  // TCP and UDP: one connection's route in one direction.
  void RouteWithPortsInto(std::string& out) const;

 private:
  void SetWindow(int64_t payloadOffset, int64_t payloadLength);
};

// "a.b.c.d" of four address bytes in order.
std::string DottedIPText(const std::array<uint8_t, 4>& address);

// TDateTime::Now() with the local-time conversion made once per second of the
// clock (per thread): the same value, without a time zone lookup per packet.
TDateTime PacketTimeNow();
