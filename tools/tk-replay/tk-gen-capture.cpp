// Writes a synthetic web-traffic capture for the replay benchmark: many
// interleaved HTTP connections (handshake, keep-alive requests, responses cut
// into Ethernet-sized segments, bare acknowledgements, close) carrying HTML
// pages dense with absolute and relative links, playlists and binary bodies.
// Every header is complete (lengths, sequence numbers, checksums), so packet
// analysers reassemble the streams. The same seed gives the same file.

#include <pcap/pcap.h>

#include <charconv>
#include <cstdint>
#include <cstdio>
#include <deque>
#include <string>
#include <vector>

namespace {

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

std::string Num(uint64_t v) {
  char buf[24];
  auto [end, ec] = std::to_chars(buf, buf + sizeof buf, v);
  (void)ec;
  return std::string(buf, end);
}

void Put16(Bytes& b, size_t at, uint32_t v) {
  b[at] = static_cast<uint8_t>(v >> 8);
  b[at + 1] = static_cast<uint8_t>(v);
}
void Put32(Bytes& b, size_t at, uint32_t v) {
  Put16(b, at, v >> 16);
  Put16(b, at + 2, v & 0xFFFF);
}

uint32_t SumWords(const uint8_t* p, size_t n, uint32_t sum) {
  for (size_t i = 0; i + 1 < n; i += 2) sum += static_cast<uint32_t>(p[i] << 8 | p[i + 1]);
  if (n & 1) sum += static_cast<uint32_t>(p[n - 1] << 8);
  return sum;
}
uint16_t Fold(uint32_t sum) {
  while (sum >> 16) sum = (sum & 0xFFFF) + (sum >> 16);
  return static_cast<uint16_t>(~sum);
}

constexpr uint8_t kSyn = 0x02, kAck = 0x10, kPsh = 0x08, kFin = 0x01;

struct Endpoint {
  uint32_t ip;
  uint16_t port;
};

// One Ethernet/IPv4/TCP frame.
Bytes Frame(Endpoint src, Endpoint dst, uint32_t seq, uint32_t ack, uint8_t flags,
            const uint8_t* payload, size_t n, uint16_t ipId) {
  Bytes f(14 + 20 + 20 + n, 0);
  const uint8_t macs[12] = {0x02, 0, 0, 0, 0, 0x01, 0x02, 0, 0, 0, 0, 0x02};
  std::copy(macs, macs + 12, f.begin());
  Put16(f, 12, 0x0800);
  uint8_t* ip = f.data() + 14;
  ip[0] = 0x45;
  Put16(f, 16, static_cast<uint32_t>(40 + n));
  Put16(f, 18, ipId);
  Put16(f, 20, 0x4000);  // don't fragment
  ip[8] = 64;
  ip[9] = 6;
  Put32(f, 26, src.ip);
  Put32(f, 30, dst.ip);
  Put16(f, 24, Fold(SumWords(ip, 20, 0)));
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

struct Site {
  std::string host;
  uint32_t ip;
};

class Generator {
 public:
  explicit Generator(uint64_t seed) : rng_(seed) {
    for (uint32_t i = 0; i < 400; ++i) {
      sites_.push_back({"site" + Num(i) + ".example", (93u << 24) | (184u << 16) | ((i / 200) << 8) |
                                                          (i % 200 + 1)});
    }
  }

  std::string Path(uint32_t& kind) {
    kind = rng_.Below(100);
    if (kind < 55) return "/page" + Num(rng_.Below(50000)) + ".html";
    if (kind < 60) return "/news/article" + Num(rng_.Below(9000)) + ".html?id=" + Num(rng_.Below(99)) + "&lang=en";
    if (kind < 66) return "/radio/station" + Num(rng_.Below(3000)) + ".pls";
    if (kind < 72) return "/lists/mix" + Num(rng_.Below(3000)) + ".m3u";
    if (kind < 88) return "/img/pic" + Num(rng_.Below(40000)) + ".jpg";
    return "/audio/clip" + Num(rng_.Below(15000)) + ".mp3?sid=" + Num(rng_.Below(100000));
  }

  std::string Html() {
    std::string s = "<!DOCTYPE html>\n<html><head><title>Station guide</title>\n";
    const uint32_t blocks = 20 + rng_.Below(120);
    for (uint32_t i = 0; i < blocks; ++i) {
      const Site& other = sites_[rng_.Below(static_cast<uint32_t>(sites_.size()))];
      switch (rng_.Below(9)) {
        case 0:
          s += "<a href=\"http://cdn" + Num(rng_.Below(20)) + ".example/media/track" +
               Num(rng_.Below(15000)) + ".mp3\">Listen now</a>\n";
          break;
        case 1:
          s += "<a href=\"/radio/station" + Num(rng_.Below(3000)) + ".pls\">Tune in</a>\n";
          break;
        case 2:
          s += "<a href=\"page" + Num(rng_.Below(50000)) + ".html\">More stories</a>\n";
          break;
        case 3:
          s += "<img src=\"/img/pic" + Num(rng_.Below(40000)) + ".jpg\" alt=\"photo\">\n";
          break;
        case 4:
          s += "<link rel=\"stylesheet\" href=\"http://" + other.host + "/style.css\">\n";
          break;
        case 5:
          s += "<p>Visit www." + other.host + " for the full programme of the week.</p>\n";
          break;
        case 6:
          s += "<embed src=\"rtsp://media" + Num(rng_.Below(50)) + ".example/live/ch" +
               Num(rng_.Below(500)) + ".rm\">\n";
          break;
        case 7:
          s += "<a href=\"mms://stream" + Num(rng_.Below(50)) + ".example/radio" +
               Num(rng_.Below(500)) + "\">Windows stream</a>\n";
          break;
        default:
          s += "<p>Lorem ipsum dolor sit amet, consectetur adipiscing elit, sed do eiusmod tempor "
               "incididunt ut labore et dolore magna aliqua. Ut enim ad minim veniam.</p>\n";
      }
    }
    s += "</body></html>\n";
    return s;
  }

  std::string Playlist(bool pls) {
    std::string s = pls ? "[playlist]\n" : "#EXTM3U\n";
    const uint32_t n = 3 + rng_.Below(15);
    for (uint32_t i = 1; i <= n; ++i) {
      const std::string url = "http://stream" + Num(rng_.Below(200)) + ".example:8000/live" +
                              Num(rng_.Below(300)) + ".mp3";
      if (pls) {
        s += "File" + Num(i) + "=" + url + "\nTitle" + Num(i) + "=Station " + Num(i) + "\n";
      } else {
        s += "#EXTINF:-1,Station " + Num(i) + "\n" + url + "\n";
      }
    }
    if (pls) s += "NumberOfEntries=" + Num(n) + "\nVersion=2\n";
    return s;
  }

  std::string Binary() {
    std::string s(20000 + rng_.Below(180000), '\0');
    for (size_t i = 0; i + 8 <= s.size(); i += 8) {
      uint64_t v = rng_.Next();
      for (int k = 0; k < 8; ++k) s[i + static_cast<size_t>(k)] = static_cast<char>(v >> (8 * k));
    }
    return s;
  }

  // The packets of one whole connection, in order.
  std::deque<Bytes> Connection() {
    std::deque<Bytes> out;
    const Site& site = sites_[rng_.Below(static_cast<uint32_t>(sites_.size()))];
    const Endpoint c{(10u << 24) | (rng_.Below(4) << 8) | (rng_.Below(200) + 1),
                     static_cast<uint16_t>(20000 + rng_.Below(40000))};
    const Endpoint s{site.ip, 80};
    uint32_t cseq = static_cast<uint32_t>(rng_.Next());
    uint32_t sseq = static_cast<uint32_t>(rng_.Next());
    out.push_back(Frame(c, s, cseq, 0, kSyn, nullptr, 0, id_++));
    out.push_back(Frame(s, c, sseq, cseq + 1, kSyn | kAck, nullptr, 0, id_++));
    ++cseq;
    ++sseq;
    out.push_back(Frame(c, s, cseq, sseq, kAck, nullptr, 0, id_++));
    const uint32_t exchanges = 1 + rng_.Below(4);
    for (uint32_t x = 0; x < exchanges; ++x) {
      uint32_t kind;
      const std::string path = Path(kind);
      const std::string req = "GET " + path + " HTTP/1.1\r\nHost: " + site.host +
                              "\r\nUser-Agent: Mozilla/5.0 (X11; Linux x86_64)\r\nAccept: */*\r\n"
                              "Connection: keep-alive\r\n\r\n";
      out.push_back(Frame(c, s, cseq, sseq, kPsh | kAck, reinterpret_cast<const uint8_t*>(req.data()),
                          req.size(), id_++));
      cseq += static_cast<uint32_t>(req.size());
      std::string body;
      std::string type;
      if (kind < 60) {
        body = Html();
        type = "text/html";
      } else if (kind < 66) {
        body = Playlist(true);
        type = "audio/x-scpls";
      } else if (kind < 72) {
        body = Playlist(false);
        type = "audio/x-mpegurl";
      } else {
        body = Binary();
        type = kind < 88 ? "image/jpeg" : "audio/mpeg";
      }
      const std::string resp = "HTTP/1.1 200 OK\r\nContent-Type: " + type + "\r\nContent-Length: " +
                               Num(body.size()) + "\r\nServer: gen\r\n\r\n" + body;
      size_t segs = 0;
      for (size_t off = 0; off < resp.size(); off += 1460) {
        const size_t n = std::min<size_t>(1460, resp.size() - off);
        out.push_back(Frame(s, c, sseq, cseq, kAck | (off + n == resp.size() ? kPsh : 0),
                            reinterpret_cast<const uint8_t*>(resp.data()) + off, n, id_++));
        sseq += static_cast<uint32_t>(n);
        if (++segs % 2 == 0 || off + n == resp.size())
          out.push_back(Frame(c, s, cseq, sseq, kAck, nullptr, 0, id_++));
      }
    }
    out.push_back(Frame(c, s, cseq, sseq, kFin | kAck, nullptr, 0, id_++));
    out.push_back(Frame(s, c, sseq, cseq + 1, kFin | kAck, nullptr, 0, id_++));
    out.push_back(Frame(c, s, cseq + 1, sseq + 1, kAck, nullptr, 0, id_++));
    return out;
  }

  uint32_t Below(uint32_t n) { return rng_.Below(n); }

 private:
  Rng rng_;
  std::vector<Site> sites_;
  uint16_t id_ = 1;
};

}  // namespace

int main(int argc, char** argv) {
  std::string path;
  uint64_t megabytes = 110;
  uint64_t seed = 20261214;
  uint32_t concurrent = 48;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    auto number = [&](uint64_t& v) {
      if (i + 1 < argc) {
        const std::string t = argv[++i];
        std::from_chars(t.data(), t.data() + t.size(), v);
      }
    };
    if (a == "--size-mb") {
      number(megabytes);
    } else if (a == "--seed") {
      number(seed);
    } else if (a == "--connections") {
      uint64_t v = concurrent;
      number(v);
      concurrent = static_cast<uint32_t>(v ? v : 1);
    } else {
      path = a;
    }
  }
  if (path.empty()) {
    std::fputs("usage: tk-gen-capture [--size-mb N] [--seed S] [--connections K] out.pcap\n", stderr);
    return 2;
  }
  pcap_t* dead = pcap_open_dead(DLT_EN10MB, 65535);
  pcap_dumper_t* dumper = pcap_dump_open(dead, path.c_str());
  if (!dumper) {
    std::fprintf(stderr, "tk-gen-capture: %s\n", pcap_geterr(dead));
    pcap_close(dead);
    return 1;
  }
  Generator gen(seed);
  std::vector<std::deque<Bytes>> active(concurrent);
  for (auto& c : active) c = gen.Connection();
  const uint64_t target = megabytes * 1000000;
  uint64_t written = 24;
  uint64_t packets = 0;
  uint64_t micros = 0;
  while (written < target) {
    auto& c = active[gen.Below(concurrent)];
    if (c.empty()) c = gen.Connection();
    const Bytes& f = c.front();
    pcap_pkthdr h{};
    h.ts.tv_sec = static_cast<time_t>(1700000000 + micros / 1000000);
    h.ts.tv_usec = static_cast<suseconds_t>(micros % 1000000);
    h.caplen = h.len = static_cast<bpf_u_int32>(f.size());
    pcap_dump(reinterpret_cast<u_char*>(dumper), &h, f.data());
    written += 16 + f.size();
    micros += 40;
    ++packets;
    c.pop_front();
  }
  // Finish the open connections, so every request is whole.
  for (auto& c : active) {
    for (const Bytes& f : c) {
      pcap_pkthdr h{};
      h.ts.tv_sec = static_cast<time_t>(1700000000 + micros / 1000000);
      h.ts.tv_usec = static_cast<suseconds_t>(micros % 1000000);
      h.caplen = h.len = static_cast<bpf_u_int32>(f.size());
      pcap_dump(reinterpret_cast<u_char*>(dumper), &h, f.data());
      written += 16 + f.size();
      micros += 40;
      ++packets;
    }
  }
  const bool ok = pcap_dump_flush(dumper) == 0;
  pcap_dump_close(dumper);
  pcap_close(dead);
  if (!ok) {
    std::fprintf(stderr, "tk-gen-capture: writing %s failed\n", path.c_str());
    return 1;
  }
  std::fprintf(stderr, "%llu packets, %llu bytes\n", static_cast<unsigned long long>(packets),
               static_cast<unsigned long long>(written));
  return 0;
}
