#pragma once
// Building blocks of the synthetic captures: a seeded generator, whole
// Ethernet/IPv4/TCP and UDP frames with correct lengths and checksums, and a TCP
// conversation that cuts its bytes into segments of a chosen size.

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <deque>
#include <string>
#include <vector>

namespace gen {

using Bytes = std::vector<uint8_t>;

class Rng {
 public:
  explicit Rng(uint64_t seed) : s_(seed ? seed : 0x9E3779B97F4A7C15ull) {}
  uint64_t Next() {
    s_ ^= s_ << 13;
    s_ ^= s_ >> 7;
    s_ ^= s_ << 17;
    return s_;
  }
  uint32_t Below(uint32_t n) { return static_cast<uint32_t>(Next() % n); }

 private:
  uint64_t s_;
};

inline std::string Num(uint64_t v) {
  char buf[24];
  auto [end, ec] = std::to_chars(buf, buf + sizeof buf, v);
  (void)ec;
  return std::string(buf, end);
}

inline void Put16(Bytes& b, size_t at, uint32_t v) {
  b[at] = static_cast<uint8_t>(v >> 8);
  b[at + 1] = static_cast<uint8_t>(v);
}
inline void Put32(Bytes& b, size_t at, uint32_t v) {
  Put16(b, at, v >> 16);
  Put16(b, at + 2, v & 0xFFFF);
}

inline uint32_t SumWords(const uint8_t* p, size_t n, uint32_t sum) {
  for (size_t i = 0; i + 1 < n; i += 2) sum += static_cast<uint32_t>(p[i] << 8 | p[i + 1]);
  if (n & 1) sum += static_cast<uint32_t>(p[n - 1] << 8);
  return sum;
}
inline uint16_t Fold(uint32_t sum) {
  while (sum >> 16) sum = (sum & 0xFFFF) + (sum >> 16);
  return static_cast<uint16_t>(~sum);
}

constexpr uint8_t kSyn = 0x02, kAck = 0x10, kPsh = 0x08, kFin = 0x01;

struct Endpoint {
  uint32_t ip;
  uint16_t port;
};

// The Ethernet and IPv4 headers of frame f, whose IPv4 packet is ipLength
// bytes long, checksum included.
inline void PutIpHeaders(Bytes& f, Endpoint src, Endpoint dst, uint8_t protocol, size_t ipLength,
                         uint16_t ipId, bool dontFragment) {
  const uint8_t macs[12] = {0x02, 0, 0, 0, 0, 0x01, 0x02, 0, 0, 0, 0, 0x02};
  std::copy(macs, macs + 12, f.begin());
  Put16(f, 12, 0x0800);
  uint8_t* ip = f.data() + 14;
  ip[0] = 0x45;
  Put16(f, 16, static_cast<uint32_t>(ipLength));
  Put16(f, 18, ipId);
  if (dontFragment) Put16(f, 20, 0x4000);
  ip[8] = 64;
  ip[9] = protocol;
  Put32(f, 26, src.ip);
  Put32(f, 30, dst.ip);
  Put16(f, 24, Fold(SumWords(ip, 20, 0)));
}

// One Ethernet/IPv4/UDP frame; the UDP checksum is left out (0), as IPv4 allows.
inline Bytes Datagram(Endpoint src, Endpoint dst, const std::string& payload, uint16_t ipId) {
  const size_t n = payload.size();
  Bytes f(14 + 20 + 8 + n, 0);
  PutIpHeaders(f, src, dst, 17, 28 + n, ipId, false);
  Put16(f, 34, src.port);
  Put16(f, 36, dst.port);
  Put16(f, 38, static_cast<uint32_t>(8 + n));
  std::copy(payload.begin(), payload.end(), f.begin() + 42);
  return f;
}

// One Ethernet/IPv4/TCP frame.
inline Bytes Frame(Endpoint src, Endpoint dst, uint32_t seq, uint32_t ack, uint8_t flags,
                   const uint8_t* payload, size_t n, uint16_t ipId) {
  Bytes f(14 + 20 + 20 + n, 0);
  PutIpHeaders(f, src, dst, 6, 40 + n, ipId, true);
  Put16(f, 34, src.port);
  Put16(f, 36, dst.port);
  Put32(f, 38, seq);
  Put32(f, 42, ack);
  f[46] = 0x50;
  f[47] = flags;
  Put16(f, 48, 64240);
  if (n) std::copy(payload, payload + n, f.begin() + 54);
  uint32_t sum = 0;
  sum += src.ip >> 16;
  sum += src.ip & 0xFFFF;
  sum += dst.ip >> 16;
  sum += dst.ip & 0xFFFF;
  sum += 6;
  sum += static_cast<uint32_t>(20 + n);
  Put16(f, 50, Fold(SumWords(f.data() + 34, 20 + n, sum)));
  return f;
}

// The frames of one TCP connection from client c to server s, in order.
class TcpConversation {
 public:
  TcpConversation(Endpoint c, Endpoint s, uint32_t cseq, uint32_t sseq, uint16_t& ipId,
                  std::deque<Bytes>& out)
      : c_(c), s_(s), cseq_(cseq), sseq_(sseq), id_(ipId), out_(out) {}

  void Open() {
    out_.push_back(Frame(c_, s_, cseq_, 0, kSyn, nullptr, 0, id_++));
    out_.push_back(Frame(s_, c_, sseq_, cseq_ + 1, kSyn | kAck, nullptr, 0, id_++));
    ++cseq_;
    ++sseq_;
    out_.push_back(Frame(c_, s_, cseq_, sseq_, kAck, nullptr, 0, id_++));
  }

  // A request and its reply, each cut into segments of at most mss bytes; the
  // client acknowledges every second segment of the reply and its last.
  void Exchange(const std::string& request, const std::string& reply, size_t mss) {
    for (size_t off = 0; off < request.size(); off += mss) {
      const size_t n = std::min(mss, request.size() - off);
      out_.push_back(Frame(c_, s_, cseq_, sseq_, kPsh | kAck,
                           reinterpret_cast<const uint8_t*>(request.data()) + off, n, id_++));
      cseq_ += static_cast<uint32_t>(n);
    }
    size_t segs = 0;
    for (size_t off = 0; off < reply.size(); off += mss) {
      const size_t n = std::min(mss, reply.size() - off);
      out_.push_back(Frame(s_, c_, sseq_, cseq_, kAck | (off + n == reply.size() ? kPsh : 0),
                           reinterpret_cast<const uint8_t*>(reply.data()) + off, n, id_++));
      sseq_ += static_cast<uint32_t>(n);
      if (++segs % 2 == 0 || off + n == reply.size())
        out_.push_back(Frame(c_, s_, cseq_, sseq_, kAck, nullptr, 0, id_++));
    }
  }

  void Close() {
    out_.push_back(Frame(c_, s_, cseq_, sseq_, kFin | kAck, nullptr, 0, id_++));
    out_.push_back(Frame(s_, c_, sseq_, cseq_ + 1, kFin | kAck, nullptr, 0, id_++));
    out_.push_back(Frame(c_, s_, cseq_ + 1, sseq_ + 1, kAck, nullptr, 0, id_++));
  }

 private:
  Endpoint c_, s_;
  uint32_t cseq_, sseq_;
  uint16_t& id_;
  std::deque<Bytes>& out_;
};

// Random bytes: the body of an image or an audio file.
inline std::string RandomBody(Rng& rng, size_t size) {
  std::string s(size, '\0');
  for (size_t i = 0; i + 8 <= s.size(); i += 8) {
    uint64_t v = rng.Next();
    for (int k = 0; k < 8; ++k) s[i + static_cast<size_t>(k)] = static_cast<char>(v >> (8 * k));
  }
  return s;
}

// The folder of a path: up to its last "/", query left out.
inline std::string FolderOf(const std::string& path) {
  const std::string p = path.substr(0, path.find('?'));
  return p.substr(0, p.rfind('/') + 1);
}

// A paragraph of a page without links.
inline constexpr const char* kFillerParagraph =
    "<p>Lorem ipsum dolor sit amet, consectetur adipiscing elit, sed do eiusmod tempor "
    "incididunt ut labore et dolore magna aliqua. Ut enim ad minim veniam.</p>\n";

// A .pls or .m3u playlist of stream URLs; urls (when given) gets each URL.
inline std::string PlaylistBody(Rng& rng, bool pls, std::vector<std::string>* urls) {
  std::string s = pls ? "[playlist]\n" : "#EXTM3U\n";
  const uint32_t n = 3 + rng.Below(15);
  for (uint32_t i = 1; i <= n; ++i) {
    const std::string url =
        "http://stream" + Num(rng.Below(200)) + ".example:8000/live" + Num(rng.Below(300)) + ".mp3";
    if (urls) urls->push_back(url);
    if (pls) {
      s += "File" + Num(i) + "=" + url + "\nTitle" + Num(i) + "=Station " + Num(i) + "\n";
    } else {
      s += "#EXTINF:-1,Station " + Num(i) + "\n" + url + "\n";
    }
  }
  if (pls) s += "NumberOfEntries=" + Num(n) + "\nVersion=2\n";
  return s;
}

}  // namespace gen
