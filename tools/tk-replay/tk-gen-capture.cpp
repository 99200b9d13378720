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

#include "GenFrames.h"
#include "GenSite.h"
#include "GenStream.h"
#include "GenVhost.h"
#include "PcapWriter.h"

namespace {

using namespace gen;

struct Site {
  std::string host;
  uint32_t ip;
};

class Generator {
 public:
  // Site addresses are built octet by octet with the last two octets taken from i: for i = 250 the
  // third octet is 250 / 200 = 1 and the last is 250 % 200 + 1 = 51, so the last octet stays in
  // 1..200 and is never 0.
  Generator(uint64_t seed, Truth& truth) : rng_(seed), truth_(truth) {
    for (uint32_t i = 0; i < 400; ++i) {
      sites_.push_back({"site" + Num(i) + ".example",
                        (93u << 24) | (184u << 16) | ((i / 200) << 8) | (i % 200 + 1)});
    }
  }

  std::string Path(uint32_t& kind) {
    // kind is one draw in 0..99 that picks the resource type: 0–54 pages, 55–59 news articles,
    // 60–65 .pls, 66–71 .m3u, 72–87 images, and 88–99 audio. Connection reuses the same thresholds
    // to choose the body, so both places must change together.
    kind = rng_.Below(100);
    if (kind < 55) return "/page" + Num(rng_.Below(50000)) + ".html";
    if (kind < 60)
      return "/news/article" + Num(rng_.Below(9000)) + ".html?id=" + Num(rng_.Below(99)) +
             "&lang=en";
    if (kind < 66) return "/radio/station" + Num(rng_.Below(3000)) + ".pls";
    if (kind < 72) return "/lists/mix" + Num(rng_.Below(3000)) + ".m3u";
    if (kind < 88) return "/img/pic" + Num(rng_.Below(40000)) + ".jpg";
    return "/audio/clip" + Num(rng_.Below(15000)) + ".mp3?sid=" + Num(rng_.Below(100000));
  }

  // A page at path of host; the links an anchor or a text names are noted
  // (an image's source is not a link the finder follows).
  std::string Html(const std::string& host, const std::string& path) {
    const std::string base = "http://" + host;
    std::string s = "<!DOCTYPE html>\n<html><head><title>Station guide</title>\n";
    // Each page has 20 to 139 blocks, and each block independently becomes one of nine kinds, of
    // which case 8 is filler text.
    const uint32_t blocks = 20 + rng_.Below(120);
    for (uint32_t i = 0; i < blocks; ++i) {
      const Site& other = sites_[rng_.Below(static_cast<uint32_t>(sites_.size()))];
      switch (rng_.Below(9)) {
        case 0: {
          const std::string url = "http://cdn" + Num(rng_.Below(20)) + ".example/media/track" +
                                  Num(rng_.Below(15000)) + ".mp3";
          truth_.Note(Truth::kAbsolute, url);
          s += "<a href=\"" + url + "\">Listen now</a>\n";
          break;
        }
        case 1: {
          const std::string rel = "/radio/station" + Num(rng_.Below(3000)) + ".pls";
          truth_.Note(Truth::kRelative, base + rel);
          s += "<a href=\"" + rel + "\">Tune in</a>\n";
          break;
        }
        case 2: {
          // The link has no leading slash, so the noted URL joins it to the folder of the page's
          // own path, as a browser would. Case 1 starts with '/', so it is joined to the host
          // alone.
          const std::string rel = "page" + Num(rng_.Below(50000)) + ".html";
          truth_.Note(Truth::kRelative, base + FolderOf(path) + rel);
          s += "<a href=\"" + rel + "\">More stories</a>\n";
          break;
        }
        case 3:
          s += "<img src=\"/img/pic" + Num(rng_.Below(40000)) + ".jpg\" alt=\"photo\">\n";
          break;
        case 4:
          truth_.Note(Truth::kAbsolute, "http://" + other.host + "/style.css");
          s += "<link rel=\"stylesheet\" href=\"http://" + other.host + "/style.css\">\n";
          break;
        case 5:
          truth_.Note(Truth::kAbsolute, "http://www." + other.host);
          s += "<p>Visit www." + other.host + " for the full programme of the week.</p>\n";
          break;
        case 6: {
          const std::string url = "rtsp://media" + Num(rng_.Below(50)) + ".example/live/ch" +
                                  Num(rng_.Below(500)) + ".rm";
          truth_.Note(Truth::kAbsolute, url);
          s += "<embed src=\"" + url + "\">\n";
          break;
        }
        case 7: {
          const std::string url =
              "mms://stream" + Num(rng_.Below(50)) + ".example/radio" + Num(rng_.Below(500));
          truth_.Note(Truth::kAbsolute, url);
          s += "<a href=\"" + url + "\">Windows stream</a>\n";
          break;
        }
        default: s += kFillerParagraph;
      }
    }
    s += "</body></html>\n";
    return s;
  }

  std::string Playlist(bool pls) {
    std::vector<std::string> urls;
    std::string s = PlaylistBody(rng_, pls, &urls);
    // Every URL that PlaylistBody reports back in urls is noted as absolute.
    for (const auto& url : urls) truth_.Note(Truth::kAbsolute, url);
    return s;
  }

  // Binary bodies are 20000 to 199999 bytes of random content.
  std::string Binary() { return RandomBody(rng_, 20000 + rng_.Below(180000)); }

  // The packets of one whole connection, in order.
  std::deque<Bytes> Connection() {
    std::deque<Bytes> out;
    const Site& site = sites_[rng_.Below(static_cast<uint32_t>(sites_.size()))];
    // The client is 10.0.(0..3).(1..200) on a port in 20000..59999, and the server is the chosen
    // site on port 80.
    const Endpoint c{(10u << 24) | (rng_.Below(4) << 8) | (rng_.Below(200) + 1),
                     static_cast<uint16_t>(20000 + rng_.Below(40000))};
    const Endpoint s{site.ip, 80};
    // Both initial sequence numbers are the low 32 bits of one generator draw each.
    const auto cseq = static_cast<uint32_t>(rng_.Next());
    const auto sseq = static_cast<uint32_t>(rng_.Next());
    TcpConversation conn(c, s, cseq, sseq, id_, out);
    // Open must come before the exchanges and Close after them; the conversation appends every
    // frame, in order, to out.
    conn.Open();
    const uint32_t exchanges = 1 + rng_.Below(4);
    for (uint32_t x = 0; x < exchanges; ++x) {
      uint32_t kind;
      const std::string path = Path(kind);
      truth_.Note(Truth::kRequest, "http://" + site.host + path);
      const std::string req = "GET " + path + " HTTP/1.1\r\nHost: " + site.host +
                              "\r\nUser-Agent: Mozilla/5.0 (X11; Linux x86_64)\r\nAccept: */*\r\n"
                              "Connection: keep-alive\r\n\r\n";
      std::string body;
      std::string type;
      // Thresholds 60, 66, 72 and 88 mirror Path: kinds below 60 cover both plain pages and news
      // articles, so both get an HTML body.
      if (kind < 60) {
        body = Html(site.host, path);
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
      // Content-Length counts only the body, not the header block that precedes it.
      const std::string resp = "HTTP/1.1 200 OK\r\nContent-Type: " + type +
                               "\r\nContent-Length: " + Num(body.size()) +
                               "\r\nServer: gen\r\n\r\n" + body;
      // 1460 is the TCP payload of a 1500-byte Ethernet frame after the IP and TCP headers.
      conn.Exchange(req, resp, 1460);
    }
    conn.Close();
    return out;
  }

  // The same generator that writes the content also chooses the interleaving order, so one seed
  // fixes the whole file.
  uint32_t Below(uint32_t n) { return rng_.Below(n); }

 private:
  Rng rng_;
  Truth& truth_;
  std::vector<Site> sites_;
  // id_ starts at 1 and is handed to every conversation this generator builds.
  uint16_t id_ = 1;
};

}  // namespace

// Interleaves groups of connections: each step writes the next frame of a
// connection picked at random; a group whose connections are all done is
// replaced by a fresh one (fill). At the end the open connections are finished,
// so every request is whole.
template <typename Fill, typename Pick>
void Interleave(Writer& out, uint64_t target, size_t groups, size_t groupSize, Fill fill,
                Pick pick) {
  // Group g owns the groupSize slots starting at g * groupSize, and each slot holds the frames
  // still to write for one connection.
  std::vector<std::deque<Bytes>> active(groups * groupSize);
  for (size_t g = 0; g < groups; ++g) fill(&active[g * groupSize]);
  while (out.written < target) {
    const size_t i = pick(static_cast<uint32_t>(active.size()));
    if (active[i].empty()) {
      // i - i % groupSize is the first slot of i's group: with groupSize 6, i = 14 gives slot 12,
      // covering slots 12..17.
      std::deque<Bytes>* group = &active[i - i % groupSize];
      bool done = true;
      for (size_t k = 0; k < groupSize; ++k) done = done && group[k].empty();
      // The group still has frames pending elsewhere, so this pick is dropped and another slot is
      // drawn.
      if (!done) continue;
      fill(group);
    }
    // After a fill, active[i] holds the new group's frames, and its first frame is written at
    // once.
    out.Put(active[i].front());
    active[i].pop_front();
  }
  // Leftover frames are written after the target is reached, so the file can exceed it. With a
  // target of 0 the loop never runs, yet the connections from the initial fill are still written
  // here.
  for (auto& c : active)
    for (const Bytes& f : c) out.Put(f);
}

static void Usage() {
  std::fputs(
      "usage: tk-gen-capture [--profile web|vhost|eth|stream|site] [--truth FILE] [--size-mb N]\n"
      "                      [--seed S] [--connections K] out.pcap\n"
      "  web    every site its own address, one connection at a time per site\n"
      "  vhost  many host names behind one address, six parallel connections per visit,\n"
      "         Ethernet frames and 64 KB loopback segments\n"
      "  eth    the vhost traffic in Ethernet-sized frames only\n"
      "  stream a few radio listeners: 128 kbit/s audio with ICY metadata\n"
      "  site   a few sites browsed page after page by several clients, Ethernet frames:\n"
      "         the pages share their navigation, player and playlist links\n"
      "  urlflood  distinct 2 KB links that no filter passes, 64 KB segments\n"
      "  --truth FILE  notes every URL written, as a browser resolves it:\n"
      "                absolute|request|relative <TAB> URL\n",
      stderr);
}

int main(int argc, char** argv) {
  std::string path;
  std::string truthPath;
  std::string profile = "web";
  double megabytes = 110;  // fractions make the small captures of the tests
  uint64_t seed = 20261214;
  uint32_t concurrent = 48;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    // When the value is missing, or from_chars cannot parse it, v keeps its previous value.
    auto number = [&](auto& v) {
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
      // A zero count is raised to 1.
      concurrent = static_cast<uint32_t>(v ? v : 1);
    } else if (a == "--profile" && i + 1 < argc) {
      profile = argv[++i];
    } else if (a == "--truth" && i + 1 < argc) {
      truthPath = argv[++i];
    } else {
      // Any other argument becomes the output path, and the last one wins. A trailing --profile or
      // --truth with no value also lands here.
      path = a;
    }
  }
  // A missing path or an unknown profile prints the usage and exits with 2. Exit code 1 is
  // reserved for file errors.
  if (path.empty() || (profile != "web" && profile != "vhost" && profile != "eth" &&
                       profile != "stream" && profile != "urlflood" && profile != "site")) {
    Usage();
    return 2;
  }
  std::FILE* truthFile = nullptr;
  if (!truthPath.empty() && !(truthFile = std::fopen(truthPath.c_str(), "w"))) {
    std::perror(truthPath.c_str());
    return 1;
  }
  // The loopback segments of the vhost profile are longer than 65535 bytes with their headers.
  pcap_t* dead =
      pcap_open_dead(DLT_EN10MB, profile == "vhost" || profile == "urlflood" ? 262144 : 65535);
  pcap_dumper_t* dumper = pcap_dump_open(dead, path.c_str());
  if (!dumper) {
    std::fprintf(stderr, "tk-gen-capture: %s\n", pcap_geterr(dead));
    pcap_close(dead);
    return 1;
  }
  Writer out(dumper);
  // A negative size gives a target of 0, and the value is taken in decimal megabytes, so 110 means
  // 110000000 bytes.
  const auto target = static_cast<uint64_t>(std::max(0.0, megabytes) * 1e6);
  Truth truth(truthFile);
  if (profile == "web") {
    Generator gen(seed, truth);
    Interleave(
        out, target, concurrent, 1, [&](std::deque<Bytes>* c) { *c = gen.Connection(); },
        [&](uint32_t n) { return gen.Below(n); });
  } else if (profile == "site") {
    SiteGenerator gen(seed, truth);
    Interleave(
        out, target, std::min<uint32_t>(concurrent, 8), 1,
        [&](std::deque<Bytes>* c) { *c = gen.Session(); },
        [&](uint32_t n) { return gen.Below(n); });
  } else if (profile == "urlflood") {
    uint16_t id = 1;
    // This profile ignores the seed and the truth file.
    for (const Bytes& f : UrlFlood(target, id)) out.Put(f);
  } else if (profile == "stream") {
    StreamGenerator gen(seed, truth);
    // A few listeners at once, each replaced by a new one when it stops.
    Interleave(
        out, target, std::min<uint32_t>(concurrent, 4), 1,
        [&](std::deque<Bytes>* c) { *c = gen.Connection(); },
        [&](uint32_t n) { return gen.Below(n); });
  } else {
    VhostGenerator gen(seed, truth);
    // Only the eth profile caps the segment size, and it does so before any visit is generated.
    if (profile == "eth") gen.mss = 1460;
    // A few sites visited at once, each over six connections.
    const size_t visits = std::max<size_t>(1, concurrent / VhostGenerator::kParallel);
    Interleave(
        out, target, visits, VhostGenerator::kParallel, [&](std::deque<Bytes>* c) { gen.Visit(c); },
        [&](uint32_t n) { return gen.Below(n); });
  }
  // A failed flush or a failed close of the truth file makes the run exit with 1.
  bool ok = pcap_dump_flush(dumper) == 0;
  pcap_dump_close(dumper);
  pcap_close(dead);
  if (truthFile && std::fclose(truthFile) != 0) ok = false;
  if (!ok) {
    std::fprintf(stderr, "tk-gen-capture: writing %s failed\n", path.c_str());
    return 1;
  }
  // The summary counts every frame written, including those drained after the target was passed.
  std::fprintf(stderr, "%llu packets, %llu bytes\n", static_cast<unsigned long long>(out.packets),
               static_cast<unsigned long long>(out.written));
  return 0;
}
