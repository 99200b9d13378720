// Writes the hostile captures of the replay benchmark, each followed by one
// ordinary connection whose playlist URL must still be listed:
//   gap N     a page sent as N one-byte segments behind a one-byte gap (the
//             missing byte comes last, as a late resend)
//   order N   the same frames with the first byte in its place
//   asks N    N connections, each sending 32 pipelined requests for long
//             pages that are never answered

#include <pcap/pcap.h>

#include <charconv>
#include <cstdint>
#include <cstdio>
#include <deque>
#include <string>

#include "GenFrames.h"
#include "PcapWriter.h"

namespace {

using namespace gen;

// Writes a conversation's frames as they come.
void Put(Writer& out, std::deque<Bytes>& frames) {
  for (const Bytes& f : frames) out.Put(f);
  frames.clear();
}

constexpr uint32_t kClient = (10u << 24) | 1;
constexpr uint32_t kServer = (10u << 24) | 2;

const uint8_t* Raw(const std::string& s) { return reinterpret_cast<const uint8_t*>(s.data()); }

// A page of n bytes, a link every line.
std::string Page(size_t n) {
  std::string s;
  for (uint64_t i = 0; s.size() < n; ++i)
    s += "<a href=\"http://relay.example/station" + Num(i % 1000) + ".mp3\">listen</a>\n";
  s.resize(n);
  return s;
}

// One byte a segment; with gap, the first byte comes after all the others.
void Tiny(Writer& out, size_t n, bool gap, uint16_t& id) {
  const Endpoint c{kClient, 40000}, s{kServer, 80};
  std::deque<Bytes> frames;
  TcpConversation talk(c, s, 1000, 5000, id, frames);
  talk.Open();
  Put(out, frames);
  const std::string header = "HTTP/1.1 200 OK\r\nContent-Type: text/html\r\n\r\n";
  const std::string request = "GET /tiny.html HTTP/1.1\r\nHost: flood.example\r\n\r\n";
  const uint32_t cseq = 1001 + static_cast<uint32_t>(request.size());
  out.Put(Frame(c, s, 1001, 5001, kPsh | kAck, Raw(request), request.size(), id++));
  out.Put(Frame(s, c, 5001, cseq, kAck, Raw(header), header.size(), id++));
  const std::string body = Page(n + 1);
  const uint32_t at = 5001 + static_cast<uint32_t>(header.size());
  auto byte = [&](size_t i) {
    out.Put(Frame(s, c, at + static_cast<uint32_t>(i), cseq, kAck, Raw(body) + i, 1, id++));
  };
  if (!gap) byte(0);
  for (size_t i = 1; i <= n; ++i) byte(i);
  if (gap) byte(0);
  const uint32_t end = at + static_cast<uint32_t>(body.size());
  out.Put(Frame(s, c, end, cseq, kFin | kAck, nullptr, 0, id++));
  out.Put(Frame(c, s, cseq, end + 1, kFin | kAck, nullptr, 0, id++));
}

void Asks(Writer& out, size_t connections, uint16_t& id) {
  const std::string folder = "/" + std::string(1900, 'f') + "/";
  std::deque<Bytes> frames;
  for (size_t k = 0; k < connections; ++k) {
    const Endpoint c{kClient + static_cast<uint32_t>(k >> 14) + 16,
                     static_cast<uint16_t>(20000 + (k & 0x3FFF))};
    const Endpoint s{kServer, 80};
    TcpConversation talk(c, s, 1000, 5000, id, frames);
    talk.Open();
    uint32_t seq = 1001;
    for (int r = 0; r < 32; ++r) {
      const std::string request = "GET " + folder + "page" + Num(k) + "-" + Num(r) +
                                  ".html?visit=" + std::string(60, 'v') +
                                  " HTTP/1.1\r\nHost: host" + Num(k) + ".flood.example\r\n\r\n";
      frames.push_back(Frame(c, s, seq, 5001, kPsh | kAck, Raw(request), request.size(), id++));
      seq += static_cast<uint32_t>(request.size());
    }
    Put(out, frames);
  }
}

// The ordinary connection after the flood.
void Ordinary(Writer& out, uint16_t& id) {
  const Endpoint c{kClient, 50000}, s{kServer + 1, 80};
  std::deque<Bytes> frames;
  TcpConversation talk(c, s, 7000, 9000, id, frames);
  talk.Open();
  const std::string body = "#EXTM3U\n#EXTINF:-1,After\nhttp://after.example:8000/live.mp3\n";
  talk.Exchange("GET /after.m3u HTTP/1.1\r\nHost: after.example\r\n\r\n",
                "HTTP/1.1 200 OK\r\nContent-Type: audio/x-mpegurl\r\nContent-Length: " +
                    Num(body.size()) + "\r\n\r\n" + body,
                1460);
  talk.Close();
  Put(out, frames);
}

}  // namespace

int main(int argc, char** argv) {
  uint64_t n = 0;
  const std::string kind = argc == 4 ? argv[1] : "";
  if (argc == 4) std::from_chars(argv[2], argv[2] + std::char_traits<char>::length(argv[2]), n);
  if (n == 0 || (kind != "gap" && kind != "order" && kind != "asks")) {
    std::fputs("usage: tk-gen-flood gap|order|asks N out.pcap\n", stderr);
    return 2;
  }
  pcap_t* dead = pcap_open_dead(DLT_EN10MB, 262144);
  pcap_dumper_t* dumper = pcap_dump_open(dead, argv[3]);
  if (!dumper) {
    std::fprintf(stderr, "tk-gen-flood: %s\n", pcap_geterr(dead));
    pcap_close(dead);
    return 1;
  }
  Writer out(dumper, 20);
  uint16_t id = 1;
  if (kind == "gap" || kind == "order") Tiny(out, n, kind == "gap", id);
  if (kind == "asks") Asks(out, n, id);
  Ordinary(out, id);
  const bool ok = pcap_dump_flush(dumper) == 0;
  pcap_dump_close(dumper);
  pcap_close(dead);
  if (!ok) {
    std::fprintf(stderr, "tk-gen-flood: writing %s failed\n", argv[3]);
    return 1;
  }
  return 0;
}
