#pragma once
// The traffic of tk-loss-trial: browsers fetching indented HTML pages or
// plain-text station lists (a status page or a CSV export: URLs end their
// lines, numbers and short words stand on lines of their own) over a few
// connections, several requests each where the framing allows, the server's
// bytes in 1,448-byte segments. Every URL written is noted as a browser would
// resolve it, with where its text lies in the connection.

#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "GenFrames.h"

namespace loss {

using gen::Bytes;
using gen::Num;

inline constexpr size_t kMss = 1448;

enum class Body { Html, Text };
enum class Framing {
  Chunked,          // chunks of a few KB, the reply sent at once
  ChunkPerSegment,  // the header alone, then one chunk filling each segment
  Sized,            // Content-Length
  Closed,           // HTTP/1.0, ended by the server's FIN
};

struct Kind {
  const char* name;
  Body body;
  Framing framing;
};

inline constexpr Kind kKinds[] = {
    {"html-chunked", Body::Html, Framing::Chunked},
    {"html-chunk-per-segment", Body::Html, Framing::ChunkPerSegment},
    {"html-sized", Body::Html, Framing::Sized},
    {"html-closed", Body::Html, Framing::Closed},
    {"text-chunked", Body::Text, Framing::Chunked},
    {"text-chunk-per-segment", Body::Text, Framing::ChunkPerSegment},
    {"text-sized", Body::Text, Framing::Sized},
    {"text-closed", Body::Text, Framing::Closed},
};

// Bytes of one direction of one connection: [from, to) counted from its first byte.
struct Place {
  uint32_t conn = 0;
  bool server = false;
  uint64_t from = 0, to = 0;
};

// The URLs written, as a browser fetches them, and where their texts lie.
using Truth = std::map<std::string, std::vector<Place>>;

// A frame carrying the server's bytes.
struct Segment {
  size_t frame;
  Place place;
};

struct Traffic {
  std::vector<Bytes> frames;
  std::vector<Segment> segments;
  Truth truth;
};

// A page body with the URLs it holds: where their texts lie. A relative
// link's place takes in the attribute that makes it one.
struct Page {
  struct Link {
    std::string url;
    size_t at, size;
  };
  std::string text;
  std::vector<Link> links;
  void Add(const std::string& linkText, const std::string& url) {
    const size_t lead = linkText.starts_with("http://") ? 0 : kHref.size();
    links.push_back({url, text.size() - lead, linkText.size() + lead});
    text += linkText;
  }
  static constexpr std::string_view kHref = "href=\"";
};

inline std::string StreamName(gen::Rng& rng) {
  std::string n = Num(rng.Below(1000000));
  return "u" + std::string(6 - n.size(), '0') + n;
}

inline std::string Relay(gen::Rng& rng) {
  return "http://relay" + Num(1 + rng.Below(4)) + ".example:8000/";
}

// An indented page of stations, each with an absolute or relative link to a stream or playlist.
inline Page HtmlPage(gen::Rng& rng, const std::string& host, const std::string& folder) {
  const std::string nl = rng.Below(2) ? "\r\n" : "\n";
  auto in = [](int n) { return std::string(static_cast<size_t>(2 * n), ' '); };
  Page p;
  p.text = "<!DOCTYPE html>" + nl + "<html lang=\"en\">" + nl + in(1) + "<head>" + nl + in(2) +
           "<meta charset=\"utf-8\">" + nl + in(2) + "<title>Live streams</title>" + nl + in(2) +
           "<link rel=\"stylesheet\" href=\"";
  p.Add("/css/site.css", "http://" + host + "/css/site.css");
  p.text += "\">" + nl + in(1) + "</head>" + nl + in(1) + "<body>" + nl + in(2) +
            "<div id=\"nav\">" + nl + in(3) + "<a href=\"";
  p.Add("/index.html", "http://" + host + "/index.html");
  p.text += "\">Home</a>" + nl + in(2) + "</div>" + nl + in(2) + "<table class=\"streams\">" + nl;
  const size_t size = 3000 + rng.Below(14000);
  while (p.text.size() < size) {
    const std::string name = StreamName(rng);
    p.text += in(3) + "<tr>" + nl + in(4) + "<td class=\"name\">Station " + Num(rng.Below(900)) +
              "</td>" + nl + in(4) + "<td class=\"br\">" + Num(64 + 32 * rng.Below(8)) + "</td>" +
              nl + in(4) + "<td><a href=\"";
    std::string link, url;
    switch (rng.Below(4)) {
      case 0: link = url = Relay(rng) + name + ".mp3"; break;
      case 1: link = url = "http://" + host + "/listen/" + name + ".pls"; break;
      case 2:
        link = "/listen/" + name + ".m3u";
        url = "http://" + host + link;
        break;
      default:
        link = "streams/" + name + (rng.Below(2) ? ".pls" : ".m3u");
        url = "http://" + host + folder + link;
    }
    p.Add(link, url);
    p.text += "\">Listen</a></td>" + nl + in(3) + "</tr>" + nl;
    if (rng.Below(4) == 0) p.text += in(3) + "<!-- " + gen::kFillerParagraph + " -->" + nl;
  }
  p.text += in(2) + "</table>" + nl + in(1) + "</body>" + nl + "</html>" + nl;
  return p;
}

// A station list with CRLF line ends: status blocks (the URL, then numbers
// and words on lines of their own) or CSV rows that end with the URL.
inline Page TextPage(gen::Rng& rng, const std::string& host) {
  static constexpr const char* kWords[] = {"listeners", "live", "up", "ok", "idle", "stereo"};
  Page p;
  const bool csv = rng.Below(3) == 0;
  p.text = csv ? "id,bitrate,status,listeners,url\r\n" : "Stream status\r\n\r\n";
  const size_t size = 3000 + rng.Below(14000);
  while (p.text.size() < size) {
    const std::string url = rng.Below(5) == 0
                                ? "http://" + host + "/listen/" + StreamName(rng) + ".pls"
                                : Relay(rng) + StreamName(rng) + ".mp3";
    const std::string bitrate = Num(64 + 32 * rng.Below(8));
    const std::string listeners = Num(rng.Below(rng.Below(2) ? 10 : 1000));
    const char* word = kWords[rng.Below(std::size(kWords))];
    if (csv) {
      p.text += Num(rng.Below(5000)) + "," + bitrate + "," + word + "," + listeners + ",";
      p.Add(url, url);
      p.text += "\r\n";
      continue;
    }
    p.Add(url, url);
    p.text += "\r\n";
    // One to four short lines, in any order, before the next URL.
    const std::string lines[] = {listeners, bitrate, "listeners", word};
    for (uint32_t n = 1 + rng.Below(4), first = rng.Below(4), i = 0; i < n; ++i)
      p.text += lines[(first + i) % 4] + "\r\n";
  }
  return p;
}

// The frames of one connection; server bytes are counted as they are sent.
class Connection {
 public:
  Connection(Traffic& t, uint32_t id, gen::Rng& rng)
      : t_(t),
        id_(id),
        c_{(10u << 24) | (1 + id), static_cast<uint16_t>(40000 + id)},
        s_{(198u << 24) | (51u << 16) | (100u << 8) | (1 + id), 80},
        cseq_(static_cast<uint32_t>(rng.Next())),
        sseq_(static_cast<uint32_t>(rng.Next())) {
    Put(c_, s_, cseq_, 0, gen::kSyn, {});
    Put(s_, c_, sseq_, cseq_ + 1, gen::kSyn | gen::kAck, {});
    ++cseq_;
    ++sseq_;
    Put(c_, s_, cseq_, sseq_, gen::kAck, {});
  }
  uint64_t ServerOffset() const { return sent_; }

  void Request(const std::string& host, const std::string& path, bool http10) {
    // The finder lists the Host line too.
    t_.truth["http://" + host].push_back({id_, false, 0, 0});
    t_.truth["http://" + host + path].push_back({id_, false, 0, 0});
    const std::string r = "GET " + path + (http10 ? " HTTP/1.0" : " HTTP/1.1") +
                          "\r\nHost: " + host +
                          "\r\nUser-Agent: Mozilla/5.0 (X11; Linux x86_64)\r\nAccept: */*\r\n" +
                          (http10 ? "" : "Connection: keep-alive\r\n") + "\r\n";
    Put(c_, s_, cseq_, sseq_, gen::kPsh | gen::kAck, r);
    cseq_ += static_cast<uint32_t>(r.size());
  }

  // A write of the server, cut into segments; the client acknowledges every second.
  void Send(const std::string& bytes) {
    for (size_t off = 0; off < bytes.size(); off += kMss) {
      const std::string piece = bytes.substr(off, kMss);
      t_.segments.push_back({t_.frames.size(), {id_, true, sent_, sent_ + piece.size()}});
      Put(s_, c_, sseq_, cseq_, gen::kAck | (off + kMss >= bytes.size() ? gen::kPsh : 0), piece);
      sseq_ += static_cast<uint32_t>(piece.size());
      sent_ += piece.size();
      if (++unacked_ == 2 || off + kMss >= bytes.size()) {
        Put(c_, s_, cseq_, sseq_, gen::kAck, {});
        unacked_ = 0;
      }
    }
  }

  void Close(bool serverFirst) {
    const gen::Endpoint first = serverFirst ? s_ : c_, second = serverFirst ? c_ : s_;
    uint32_t a = serverFirst ? sseq_ : cseq_, b = serverFirst ? cseq_ : sseq_;
    Put(first, second, a, b, gen::kFin | gen::kAck, {});
    Put(second, first, b, a + 1, gen::kFin | gen::kAck, {});
    Put(first, second, a + 1, b + 1, gen::kAck, {});
  }

 private:
  void Put(gen::Endpoint from, gen::Endpoint to, uint32_t seq, uint32_t ack, uint8_t flags,
           const std::string& payload) {
    t_.frames.push_back(gen::Frame(from, to, seq, ack, flags,
                                   reinterpret_cast<const uint8_t*>(payload.data()), payload.size(),
                                   ipId_++));
  }

  Traffic& t_;
  uint32_t id_;
  gen::Endpoint c_, s_;
  uint32_t cseq_, sseq_;
  uint64_t sent_ = 0;
  int unacked_ = 0;
  uint16_t ipId_ = 1;
};

inline std::string Hex(size_t v) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string s;
  do {
    s.insert(s.begin(), kDigits[v & 15]);
    v >>= 4;
  } while (v);
  return s;
}

// Sends a reply holding page p in the kind's framing, noting where its links lie.
inline void Reply(Connection& conn, const Kind& kind, const Page& p, gen::Rng& rng, Truth& truth) {
  const char* type = kind.body == Body::Html ? "text/html; charset=utf-8" : "text/plain";
  std::string head = std::string(kind.framing == Framing::Closed ? "HTTP/1.0" : "HTTP/1.1") +
                     " 200 OK\r\nServer: relay-status/2.4\r\nContent-Type: " + type +
                     "\r\nCache-Control: no-cache\r\n";
  // Body offset -> offset in the server's bytes, from each piece's start.
  std::vector<std::pair<size_t, uint64_t>> pieces;
  std::vector<std::string> sends;
  if (kind.framing == Framing::Sized || kind.framing == Framing::Closed) {
    if (kind.framing == Framing::Sized) head += "Content-Length: " + Num(p.text.size()) + "\r\n";
    head += "\r\n";
    pieces.emplace_back(0, conn.ServerOffset() + head.size());
    sends.push_back(head + p.text);
  } else {
    head += "Transfer-Encoding: chunked\r\n\r\n";
    const bool perSegment = kind.framing == Framing::ChunkPerSegment;
    if (perSegment) sends.push_back(head);
    std::string reply = perSegment ? "" : head;
    uint64_t at = conn.ServerOffset() + head.size();
    bool ended = false;
    for (size_t off = 0; off < p.text.size();) {
      size_t n = perSegment ? kMss - 4 - Hex(kMss).size() : 2048 + rng.Below(6144);
      n = std::min(n, p.text.size() - off);
      std::string chunk = Hex(n) + "\r\n";
      pieces.emplace_back(off, at + chunk.size());
      chunk += p.text.substr(off, n) + "\r\n";
      off += n;
      if (off == p.text.size() && (!perSegment || chunk.size() + 5 <= kMss)) {
        chunk += "0\r\n\r\n";
        ended = true;
      }
      at += chunk.size();
      (perSegment ? sends.emplace_back() : reply) += chunk;
    }
    if (!ended) sends.emplace_back("0\r\n\r\n");
    if (!perSegment) sends.push_back(reply);
  }
  auto where = [&](size_t off) {
    size_t i = pieces.size() - 1;
    while (pieces[i].first > off) --i;
    return pieces[i].second + (off - pieces[i].first);
  };
  for (const Page::Link& l : p.links)
    truth[l.url].push_back({0, true, where(l.at), where(l.at + l.size - 1) + 1});
  for (const std::string& s : sends) conn.Send(s);
}

inline Traffic Generate(const Kind& kind, gen::Rng& rng) {
  Traffic t;
  const bool closed = kind.framing == Framing::Closed;
  const uint32_t connections = closed ? 4 : 2;
  const std::string host = "www.radio" + Num(rng.Below(50)) + ".example";
  for (uint32_t id = 0; id < connections; ++id) {
    Connection conn(t, id, rng);
    const uint32_t requests = closed ? 1 : 2 + rng.Below(3);
    for (uint32_t r = 0; r < requests; ++r) {
      const std::string folder = "/stations/" + Num(rng.Below(30)) + "/";
      const bool html = kind.body == Body::Html;
      const std::string path =
          folder + (html ? "page" : "status") + Num(rng.Below(100)) + (html ? ".html" : ".txt");
      conn.Request(host, path, closed);
      Truth links;
      const Page page = html ? HtmlPage(rng, host, folder) : TextPage(rng, host);
      Reply(conn, kind, page, rng, links);
      for (auto& [url, places] : links)
        for (Place pl : places) {
          pl.conn = id;
          t.truth[url].push_back(pl);
        }
    }
    conn.Close(closed);
  }
  return t;
}

}  // namespace loss
