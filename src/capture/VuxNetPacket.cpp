/*
 * Fills and copies packets and formats their addresses into fixed buffers. Set and Assign both end
 * in SetWindow, which keeps the payload window inside the bytes; formatting reads a compile-time
 * table of byte texts, and PacketTimeNow caches one local-time conversion per second per thread.
 */
#include "capture/VuxNetPacket.h"

#include <charconv>
#include <chrono>
#include <cstring>
#include <ctime>
#include <new>

TVuxNetPacket::TVuxNetPacket(const uint8_t* data, int64_t length, int64_t sequence,
                             int64_t payloadOffset, int64_t payloadLength) {
  Set(data, length, sequence, payloadOffset, payloadLength);
}

void TVuxNetPacket::ReleaseData() {
  Data.clear();
  Data.shrink_to_fit();
}

// A null pointer, a length of zero or less, or a failed allocation leaves the frame empty, and the
// window then falls back to 0 and 0.
void TVuxNetPacket::Set(const uint8_t* data, int64_t length, int64_t sequence,
                        int64_t payloadOffset, int64_t payloadLength) {
  std::vector<uint8_t> copy;
  if (data && length > 0) {
    try {
      copy.assign(data, data + length);
    } catch (const std::bad_alloc&) {
      copy.clear();
    }
  }
  Assign(std::move(copy), sequence, payloadOffset, payloadLength);
}

void TVuxNetPacket::Assign(std::vector<uint8_t> data, int64_t sequence, int64_t payloadOffset,
                           int64_t payloadLength) {
  Data = std::move(data);
  Sequence = sequence;
  CaptureTime = PacketTimeNow();
  SetWindow(payloadOffset, payloadLength);
}

// Example: length 60, offset 54, length 10: 10 > 60 - 54, so the window becomes 0 and 60; the
// subtraction never overflows, as the offset was checked first.
void TVuxNetPacket::SetWindow(int64_t payloadOffset, int64_t payloadLength) {
  // A window outside the bytes (or a failed copy) falls back to the whole frame,
  // so whoever scans the payload never reads past the data.
  if (payloadOffset < 0 || payloadLength < 0 || payloadOffset > Length() ||
      payloadLength > Length() - payloadOffset) {
    payloadOffset = 0;
    payloadLength = Length();
  }
  PayloadOffset = payloadOffset;
  PayloadLength = payloadLength;
}

void TVuxNetPacket::CopyFrom(const TVuxNetPacket& source) {
  // Set would replace Data while reading from it; the capture time Set stamps is then overwritten
  // with the source's.
  if (&source == this) return;
  Set(source.Data.data(), source.Length(), source.Sequence, source.PayloadOffset,
      source.PayloadLength);
  CaptureTime = source.CaptureTime;
  PacketType = source.PacketType;
  SourceAddress = source.SourceAddress;
  DestAddress = source.DestAddress;
  SourcePort = source.SourcePort;
  DestPort = source.DestPort;
  TcpSequence = source.TcpSequence;
  TcpAcknowledgement = source.TcpAcknowledgement;
  TcpFlags = source.TcpFlags;
  TcpDataLength = source.TcpDataLength;
}

bool TVuxNetPacket::HasPayload() const {
  return PacketType == PacketUnclassified || PacketType == PacketTCPData ||
         PacketType == PacketUDPData;
}

namespace {

// The decimal text of every byte value, its length in the last place: three
// addresses are written per packet.
struct ByteTexts {
  std::array<std::array<char, 4>, 256> text{};
  // Example: 7 gives '7',0,0,1; 42 gives '4','2',0,2; 255 gives '2','5','5',3.
  constexpr ByteTexts() {
    for (unsigned v = 0; v < 256; ++v) {
      auto& t = text[v];
      if (v >= 100) {
        t = {static_cast<char>('0' + v / 100), static_cast<char>('0' + v / 10 % 10),
             static_cast<char>('0' + v % 10), 3};
      } else if (v >= 10) {
        t = {static_cast<char>('0' + v / 10), static_cast<char>('0' + v % 10), 0, 2};
      } else {
        t = {static_cast<char>('0' + v), 0, 0, 1};
      }
    }
  }
};
constexpr ByteTexts kByteTexts;

// Writes "a.b.c.d" at out (room for 16 characters); returns its end.
char* PutDotted(char* out, const std::array<uint8_t, 4>& address) {
  for (size_t i = 0; i < 4; ++i) {
    const auto& t = kByteTexts.text[address[i]];
    // At most 16 characters with the trailing dot; returning out - 1 drops that dot, and callers
    // write over it.
    std::memcpy(out, t.data(), 3);  // whole, then cut to the length
    out += t[3];
    *out++ = '.';
  }
  return out - 1;
}

}  // namespace

std::string DottedIPText(const std::array<uint8_t, 4>& address) {
  char text[16];
  return std::string(text, PutDotted(text, address));
}

std::string TVuxNetPacket::SourceIPText() const { return DottedIPText(SourceAddress); }

std::string TVuxNetPacket::RemoteIPText() const {
  std::string out;
  RemoteIPTextInto(out);
  return out;
}

std::string TVuxNetPacket::RouteText() const {
  std::string out;
  RouteTextInto(out);
  return out;
}

void TVuxNetPacket::RemoteIPTextInto(std::string& out) const {
  char text[16];
  const bool dest = SourceAddress[0] == 192 && DestAddress[0] != 192;
  out.assign(text, PutDotted(text, dest ? DestAddress : SourceAddress));
}

void TVuxNetPacket::RouteTextInto(std::string& out) const {
  char text[35];
  char* end = PutDotted(text, SourceAddress);
  *end++ = '-';
  *end++ = '>';
  end = PutDotted(end, DestAddress);
  out.assign(text, end);
}

void TVuxNetPacket::RouteWithPortsInto(std::string& out) const {
  if (SourcePort == 0 && DestPort == 0) {
    RouteTextInto(out);
    return;
  }
  // 48 characters hold two addresses of 15, two ports of at most 5 digits, two colons and "->".
  char text[48];
  char* end = PutDotted(text, SourceAddress);
  *end++ = ':';
  end = std::to_chars(end, text + sizeof text, SourcePort).ptr;
  *end++ = '-';
  *end++ = '>';
  end = PutDotted(end, DestAddress);
  *end++ = ':';
  end = std::to_chars(end, text + sizeof text, DestPort).ptr;
  out.assign(text, end);
}

TDateTime PacketTimeNow() {
  const auto now = std::chrono::system_clock::now().time_since_epoch();
  const int64_t micros = std::chrono::duration_cast<std::chrono::microseconds>(now).count();
  // As TDateTime::FromUnixMicros: the second's local time plus the fraction.
  const auto secs = static_cast<std::time_t>(micros / 1000000);
  const int64_t rest = micros % 1000000;
  // Per thread, so no lock is needed.
  thread_local bool known = false;
  thread_local std::time_t knownSecs = 0;
  thread_local TDateTime knownBase;
  if (!known || secs != knownSecs) {
    knownBase = TDateTime::FromTimeT(secs);
    knownSecs = secs;
    known = true;
  }
  TDateTime t = knownBase;
  // The fraction in days, at 86400000000 microseconds a day: 500000 adds about 5.79e-6.
  t.value += static_cast<double>(rest) / 86400000000.0;
  return t;
}
