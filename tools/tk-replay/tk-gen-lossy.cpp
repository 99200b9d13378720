// Writes the small lossy and crowded captures the golden listings are made
// of. Every kind is fixed: the same kind gives the same file.
//   drop-chunked  an indented page sent in chunks, one segment in its middle lost
//   drop-sized    the same page with a Content-Length, one segment lost
//   drop-closed   the same page in an HTTP/1.0 reply the server closes, one segment lost
//   drop-stations a plain-text station list (URLs ending their lines, numbers and
//                 short words on lines of their own) in a chunked, a sized and a
//                 closed reply, one segment of each lost
//   chunk-per-segment  a station list sent one chunk per segment (a chunk's end
//                 and the next size line inside one segment), one segment lost
//   datagrams N   N one-flow-each UDP datagrams between the two segments of a
//                 reply that a URL runs across
//   strangers N   a reply whose segment holding a URL comes late, and N
//                 strangers in the meantime, each a SYN and one byte behind a gap
//   cut-end       a capture that ends inside a URL of a reply still going on
//   head IN KB    out.pcap is the first whole frames of IN, up to KB kilobytes

#include <pcap/pcap.h>

#include <charconv>
#include <cstdint>
#include <cstdio>
#include <set>
#include <string>
#include <vector>

#include "GenFrames.h"
#include "PcapWriter.h"

namespace {

using namespace gen;

constexpr size_t kMss = 1448;

const uint8_t* Raw(const std::string& s) { return reinterpret_cast<const uint8_t*>(s.data()); }

uint32_t Ip(uint32_t b, uint32_t c, uint32_t d) { return (10u << 24) | (b << 16) | (c << 8) | d; }

// One connection whose frames the caller writes in any order: the client
// asks, the server's reply is cut into segments.
class Talk {
 public:
  Talk(Endpoint client, Endpoint server, uint16_t& id) : c_(client), s_(server), id_(id) {}

  std::vector<Bytes> Open() {
    std::vector<Bytes> f;
    f.push_back(Frame(c_, s_, cseq_, 0, kSyn, nullptr, 0, id_++));
    f.push_back(Frame(s_, c_, sseq_, cseq_ + 1, kSyn | kAck, nullptr, 0, id_++));
    ++cseq_;
    ++sseq_;
    f.push_back(Frame(c_, s_, cseq_, sseq_, kAck, nullptr, 0, id_++));
    return f;
  }

  Bytes Ask(const std::string& request) {
    Bytes f = Frame(c_, s_, cseq_, sseq_, kPsh | kAck, Raw(request), request.size(), id_++);
    cseq_ += static_cast<uint32_t>(request.size());
    return f;
  }

  // The server's next bytes, one segment each.
  std::vector<Bytes> Reply(const std::vector<std::string>& segments) {
    std::vector<Bytes> f;
    for (const std::string& s : segments) {
      f.push_back(Frame(s_, c_, sseq_, cseq_, kAck, Raw(s), s.size(), id_++));
      sseq_ += static_cast<uint32_t>(s.size());
    }
    return f;
  }

  // The client acknowledges all it was sent.
  Bytes Acknowledge() { return Frame(c_, s_, cseq_, sseq_, kAck, nullptr, 0, id_++); }

  // Closed by the server (a reply that ends at its close) or by the client.
  std::vector<Bytes> Close(bool byServer) {
    std::vector<Bytes> f;
    const Endpoint a = byServer ? s_ : c_;
    const Endpoint b = byServer ? c_ : s_;
    uint32_t& aseq = byServer ? sseq_ : cseq_;
    uint32_t& bseq = byServer ? cseq_ : sseq_;
    f.push_back(Frame(a, b, aseq, bseq, kFin | kAck, nullptr, 0, id_++));
    f.push_back(Frame(b, a, bseq, aseq + 1, kFin | kAck, nullptr, 0, id_++));
    f.push_back(Frame(a, b, aseq + 1, bseq + 1, kAck, nullptr, 0, id_++));
    return f;
  }

 private:
  Endpoint c_, s_;
  uint32_t cseq_ = 1000;
  uint32_t sseq_ = 50000;
  uint16_t& id_;
};

// data cut into pieces of at most kMss bytes.
std::vector<std::string> Cut(const std::string& data) {
  std::vector<std::string> out;
  for (size_t at = 0; at < data.size(); at += kMss) out.push_back(data.substr(at, kMss));
  return out;
}

void PutAll(Writer& out, const std::vector<Bytes>& frames) {
  for (const Bytes& f : frames) out.Put(f);
}

// An indented station guide: links in anchors, a playlist URL in running
// text, and blocks where a stream URL ends its line and a short line follows.
std::string Page() {
  std::string s =
      "<!DOCTYPE html>\n<html>\n  <head>\n    <title>Station guide</title>\n  </head>\n"
      "  <body>\n    <ul>\n";
  for (uint32_t i = 0; i < 160; ++i) {
    const std::string n = Num(i);
    switch (i % 4) {
      case 0:
        s += "      <li><a href=\"http://relay" + Num(i % 3) + ".example:8000/station" + n +
             ".mp3\">Station " + n + "</a></li>\n";
        break;
      case 1:
        s += "      <li>Playlist: http://lists.example/mix" + n + ".m3u (" + Num(i * 7 % 97) +
             " tracks)</li>\n";
        break;
      case 2:
        s += "      <li><pre>\r\nhttp://relay.example/live" + n + ".mp3\r\n2abc\r\n</pre></li>\n";
        break;
      default: s += "      <li><a href=\"/radio/station" + n + ".pls\">Tune in</a></li>\n";
    }
  }
  s += "    </ul>\n  </body>\n</html>\n";
  return s;
}

// A status page exported as text: each station a URL ending its line, then
// its bit rate, a short word and a count on lines of their own.
std::string Stations() {
  static const char* const kWords[] = {"listeners", "up", "ok", "idle", "abc"};
  std::string s = "Mount list:\r\n";
  for (uint32_t i = 0; i < 240; ++i) {
    char code[8];
    std::snprintf(code, sizeof code, "%06u", 2400 + i * 3);
    s += "http://relay" + Num(i % 3) + ".example:8000/u" + code + ".mp3\r\n" +
         Num(i % 2 ? 192 : 128) + "\r\n" + kWords[i % 5] + "\r\n" + Num(i * 13 % 500) + "\r\n";
  }
  return s;
}

std::string Hex(size_t v) {
  char buf[24];
  auto [end, ec] = std::to_chars(buf, buf + sizeof buf, v, 16);
  (void)ec;
  return std::string(buf, end);
}

// body in chunks of the given sizes in turn, the last chunk as long as is left.
std::string Chunked(const std::string& body, const std::vector<size_t>& sizes) {
  std::string s;
  size_t at = 0;
  for (size_t k = 0; at < body.size(); ++k) {
    const size_t n = std::min(sizes[k % sizes.size()], body.size() - at);
    s += Hex(n) + "\r\n" + body.substr(at, n) + "\r\n";
    at += n;
  }
  return s + "0\r\n\r\n";
}

enum class Framing { Chunked, Sized, Closed };

std::string Reply(Framing framing, const std::string& type, const std::string& body) {
  switch (framing) {
    case Framing::Chunked:
      return "HTTP/1.1 200 OK\r\nContent-Type: " + type + "\r\nTransfer-Encoding: chunked\r\n\r\n" +
             Chunked(body, {4000, 2500, 3300});
    case Framing::Sized:
      return "HTTP/1.1 200 OK\r\nContent-Type: " + type +
             "\r\nContent-Length: " + Num(body.size()) + "\r\n\r\n" + body;
    case Framing::Closed: break;
  }
  return "HTTP/1.0 200 OK\r\nContent-Type: " + type + "\r\n\r\n" + body;
}

// The reply's segments, every second one acknowledged; segment lost (if
// there is one) is sent but never captured.
void SendReply(Writer& out, Talk& t, const std::vector<std::string>& segments, size_t lost) {
  for (size_t k = 0; k < segments.size(); ++k) {
    const std::vector<Bytes> f = t.Reply({segments[k]});
    if (k != lost) PutAll(out, f);
    if (k % 2 == 1) out.Put(t.Acknowledge());
  }
}

// One connection: a request, the reply in segments, every second one
// acknowledged, then the close. With lost >= 0 the segment that many past the
// reply's middle is lost.
void Exchange(Writer& out, uint16_t& id, uint32_t client, const std::string& path, Framing framing,
              const std::string& type, const std::string& body, int lost) {
  Talk t({client, 40000}, {client + 100, 80}, id);
  PutAll(out, t.Open());
  const bool old = framing == Framing::Closed;
  out.Put(
      t.Ask("GET " + path + (old ? " HTTP/1.0" : " HTTP/1.1") + "\r\nHost: guide.example\r\n\r\n"));
  const std::vector<std::string> segments = Cut(Reply(framing, type, body));
  const size_t missing =
      lost < 0 ? segments.size() : segments.size() / 2 + static_cast<size_t>(lost);
  SendReply(out, t, segments, missing);
  PutAll(out, t.Close(old));
}

void Drop(Writer& out, uint16_t& id, Framing framing) {
  Exchange(out, id, Ip(0, 0, 1), "/guide.html", framing, "text/html", Page(), 0);
}

void DropStations(Writer& out, uint16_t& id) {
  const std::string body = Stations();
  Exchange(out, id, Ip(0, 0, 1), "/status.txt", Framing::Chunked, "text/plain", body, 1);
  Exchange(out, id, Ip(0, 0, 3), "/status.txt", Framing::Sized, "text/plain", body, 1);
  Exchange(out, id, Ip(0, 0, 4), "/status.txt", Framing::Closed, "text/plain", body, 0);
}

// The station list in chunks that each fill a segment with the line end after
// them and the next chunk's size line; the segment lost is the first past the
// middle whose next one begins inside a URL.
void ChunkPerSegment(Writer& out, uint16_t& id) {
  const std::string body = Stations();
  const std::string head =
      "HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\n"
      "Transfer-Encoding: chunked\r\n\r\n";
  constexpr size_t kChunk = kMss - 2 - 5;  // "\r\n" and a three-digit size line
  std::vector<std::string> segments;
  std::vector<size_t> starts;  // where each segment's chunk begins in the body
  std::string first = head + Hex(kChunk) + "\r\n";
  segments.push_back(first);
  starts.push_back(0);
  for (size_t at = 0; at < body.size(); at += kChunk) {
    const size_t n = std::min(kChunk, body.size() - at);
    const size_t next = std::min(kChunk, body.size() - std::min(body.size(), at + n));
    starts.push_back(at);
    segments.push_back(body.substr(at, n) + "\r\n" + Hex(next) + "\r\n" + (next ? "" : "\r\n"));
  }
  size_t lost = segments.size() / 2;
  auto insideUrl = [&](size_t at) {
    const size_t line = body.rfind('\n', at);
    return body.compare(line + 1, 7, "http://") == 0 && at > line + 1 && at < line + 7;
  };
  while (lost + 2 < segments.size() && !insideUrl(starts[lost + 1])) ++lost;
  Talk t({Ip(0, 0, 1), 40000}, {Ip(0, 0, 2), 80}, id);
  PutAll(out, t.Open());
  out.Put(t.Ask("GET /status.txt HTTP/1.1\r\nHost: guide.example\r\n\r\n"));
  SendReply(out, t, segments, lost);
  PutAll(out, t.Close(false));
}

// A playlist whose URL the segment end cuts after "http://relay.example/li";
// n datagrams of as many flows come between its two halves.
void Datagrams(Writer& out, uint16_t& id, uint32_t n) {
  Talk t({Ip(0, 0, 1), 40000}, {Ip(0, 0, 2), 80}, id);
  PutAll(out, t.Open());
  out.Put(t.Ask("GET /list.m3u HTTP/1.1\r\nHost: guide.example\r\n\r\n"));
  const std::string first =
      "#EXTM3U\n#EXTINF:-1,First\nhttp://first.example:8000/one.mp3\n"
      "#EXTINF:-1,Live\nhttp://relay.example/li";
  const std::string second = "ve.mp3\n#EXTINF:-1,Last\nhttp://last.example:8000/two.mp3\n";
  const std::string head = "HTTP/1.1 200 OK\r\nContent-Type: audio/x-mpegurl\r\nContent-Length: " +
                           Num(first.size() + second.size()) + "\r\n\r\n";
  const std::vector<Bytes> reply = t.Reply({head + first, second});
  out.Put(reply[0]);
  for (uint32_t i = 0; i < n; ++i) {
    const Endpoint from{Ip(20 + (i >> 14), (i >> 7) & 0x7F, (i & 0x7F) + 1),
                        static_cast<uint16_t>(5000 + i % 50000)};
    out.Put(Datagram(from, {Ip(0, 0, 1), 3478}, "\x80\x60rtp", id++));
  }
  out.Put(reply[1]);
  out.Put(t.Acknowledge());
  PutAll(out, t.Close(false));
}

// A reply in three segments, the middle one (holding live.mp3) late: n
// strangers each open a connection and send one byte behind a one-byte gap
// before it comes.
void Strangers(Writer& out, uint16_t& id, uint32_t n) {
  Talk t({Ip(0, 0, 1), 40000}, {Ip(0, 0, 2), 80}, id);
  PutAll(out, t.Open());
  out.Put(t.Ask("GET /now.html HTTP/1.1\r\nHost: guide.example\r\n\r\n"));
  const std::string a = "<html><body>\n<p>On air now:</p>\n";
  const std::string b = "<a href=\"http://relay.example/live.mp3\">Listen live</a>\n";
  const std::string c = "<a href=\"http://relay.example/later.mp3\">Later</a>\n</body></html>\n";
  const std::string head = "HTTP/1.1 200 OK\r\nContent-Type: text/html\r\nContent-Length: " +
                           Num(a.size() + b.size() + c.size()) + "\r\n\r\n";
  const std::vector<Bytes> reply = t.Reply({head + a, b, c});
  out.Put(reply[0]);
  out.Put(reply[2]);
  const std::string one = "x";
  for (uint32_t i = 0; i < n; ++i) {
    const Endpoint from{Ip(30 + (i >> 14), (i >> 7) & 0x7F, (i & 0x7F) + 1),
                        static_cast<uint16_t>(20000 + i % 40000)};
    const Endpoint to{Ip(0, 0, 9), 80};
    out.Put(Frame(from, to, 7000, 0, kSyn, nullptr, 0, id++));
    out.Put(Frame(from, to, 7002, 0, kPsh | kAck, Raw(one), 1, id++));
  }
  out.Put(reply[1]);
  out.Put(t.Acknowledge());
  PutAll(out, t.Close(false));
}

// A reply that the server's close ends right after a URL, then one whose
// last segment stops inside a URL.
void CutEnd(Writer& out, uint16_t& id) {
  const std::string text = "Now playing: http://relay.example/whole.mp3";
  Exchange(out, id, Ip(0, 0, 3), "/now.txt", Framing::Closed, "text/plain", text, -1);
  Talk t({Ip(0, 0, 1), 40000}, {Ip(0, 0, 2), 80}, id);
  PutAll(out, t.Open());
  out.Put(t.Ask("GET /live.m3u HTTP/1.1\r\nHost: guide.example\r\n\r\n"));
  const std::string body =
      "#EXTM3U\n#EXTINF:-1,Before\nhttp://relay.example/before.mp3\n"
      "#EXTINF:-1,Live\nhttp://relay.example/live.mp3\n";
  const std::string reply =
      "HTTP/1.1 200 OK\r\nContent-Type: audio/x-mpegurl\r\n"
      "Content-Length: " +
      Num(body.size()) + "\r\n\r\n" + body;
  PutAll(out, t.Reply({reply.substr(0, reply.size() - 7)}));
}

// The first whole frames of in, up to kb kilobytes with their headers.
int Head(const char* in, uint64_t kb, Writer& out) {
  char error[PCAP_ERRBUF_SIZE] = "";
  pcap_t* p = pcap_open_offline(in, error);
  if (!p) {
    std::fprintf(stderr, "tk-gen-lossy: %s\n", error);
    return 1;
  }
  pcap_pkthdr* h = nullptr;
  const u_char* data = nullptr;
  while (pcap_next_ex(p, &h, &data) == 1 && out.written + 16 + h->caplen <= kb * 1000)
    out.Put(Bytes(data, data + h->caplen));
  pcap_close(p);
  return 0;
}

uint32_t Number(const char* s) {
  uint32_t v = 0;
  std::from_chars(s, s + std::char_traits<char>::length(s), v);
  return v;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string kind = argc >= 3 ? argv[1] : "";
  const bool counted = kind == "datagrams" || kind == "strangers";
  const int want = kind == "head" ? 5 : counted ? 4 : 3;
  static const std::set<std::string> kKinds = {"drop-chunked",  "drop-sized",        "drop-closed",
                                               "drop-stations", "chunk-per-segment", "datagrams",
                                               "strangers",     "cut-end",           "head"};
  if (argc != want || !kKinds.contains(kind)) {
    std::fputs(
        "usage: tk-gen-lossy drop-chunked|drop-sized|drop-closed|drop-stations|\n"
        "                    chunk-per-segment|cut-end out.pcap\n"
        "       tk-gen-lossy datagrams|strangers N out.pcap\n"
        "       tk-gen-lossy head IN.pcap KB out.pcap\n",
        stderr);
    return 2;
  }
  const char* path = argv[argc - 1];
  pcap_t* dead = pcap_open_dead(DLT_EN10MB, 65535);
  pcap_dumper_t* dumper = pcap_dump_open(dead, path);
  if (!dumper) {
    std::fprintf(stderr, "tk-gen-lossy: %s\n", pcap_geterr(dead));
    pcap_close(dead);
    return 1;
  }
  Writer out(dumper);
  uint16_t id = 1;
  int status = 0;
  if (kind == "drop-chunked") Drop(out, id, Framing::Chunked);
  if (kind == "drop-sized") Drop(out, id, Framing::Sized);
  if (kind == "drop-closed") Drop(out, id, Framing::Closed);
  if (kind == "drop-stations") DropStations(out, id);
  if (kind == "chunk-per-segment") ChunkPerSegment(out, id);
  if (kind == "datagrams") Datagrams(out, id, Number(argv[2]));
  if (kind == "strangers") Strangers(out, id, Number(argv[2]));
  if (kind == "cut-end") CutEnd(out, id);
  if (kind == "head") status = Head(argv[2], Number(argv[3]), out);
  const bool ok = pcap_dump_flush(dumper) == 0;
  pcap_dump_close(dumper);
  pcap_close(dead);
  if (!ok) {
    std::fprintf(stderr, "tk-gen-lossy: writing %s failed\n", path);
    return 1;
  }
  return status;
}
