/*
 * Writes the truth file and generates the "vhost" visits. Truth::Note records each URL at most
 * once per kind. A Visit picks one of 48 host names served from a single address. It opens
 * kParallel keep-alive connections from one client address, sends a page on the first connection,
 * and spreads 6 to 25 more requests over all of them at random. Each body builder (HTML, plain
 * text, playlists, XSPF, RSS, binary) notes every URL it writes, in the resolved form against the
 * request's host and folder. Rng draws come in a fixed order, so a seed fixes the capture; id_,
 * nextPort_ and visits_ carry over between visits.
 */
#include "GenVhost.h"

#include <array>
#include <string_view>

namespace gen {

void Truth::Note(Kind kind, const std::string& url) {
  // The printed name is kNames[kind], so this order must follow the values of Kind.
  static constexpr std::array<const char*, 3> kNames = {"absolute", "request", "relative"};
  // A URL is kept once per kind, so the same URL can still appear once under each kind. With no
  // file_ the check stops before insert, so nothing is recorded.
  if (!file_ || !seen_[kind].insert(url).second) return;
  std::fprintf(file_, "%s\t%s\n", kNames[kind], url.c_str());
}

namespace {

// Host indexes 0 to 47 give the eight words, each with a suffix from 1 to 6.
constexpr uint32_t kHosts = 48;
constexpr uint32_t kServerIp = (198u << 24) | (51u << 16) | (100u << 8) | 20;
constexpr uint32_t kClientIp = (10u << 24) | (1u << 16) | 2;
constexpr size_t kEthernetMss = 1460;
// 65483 payload bytes plus 40 header bytes give an IPv4 total length of 65523, which still fits
// the 16-bit length field.
constexpr size_t kLoopbackMss = 65483;

// The folder above a folder other than the root.
std::string Parent(const std::string& folder) {
  // "/shows/weekly/" loses its final slash to become "/shows/weekly", and cutting after the last
  // slash gives "/shows/". For "/" the result would be empty, which is why callers must not pass
  // the root.
  const std::string p = folder.substr(0, folder.size() - 1);
  return p.substr(0, p.rfind('/') + 1);
}

}  // namespace

VhostGenerator::VhostGenerator(uint64_t seed, Truth& truth) : rng_(seed), truth_(truth) {}

std::string VhostGenerator::Host(uint32_t i) const {
  static constexpr std::array<std::string_view, 8> kWords = {"radio", "jazz",  "news",    "talk",
                                                             "music", "sport", "classic", "pod"};
  // For example, 13 gives word 13 % 8 = 5 and suffix 13 / 8 + 1 = 2, so "sport2.example".
  return std::string(kWords[i % kWords.size()]) + Num(i / kWords.size() + 1) + ".example";
}

std::string VhostGenerator::Folder() {
  static constexpr std::array<std::string_view, 5> kFolders = {"/", "/shows/", "/shows/weekly/",
                                                               "/news/2026/", "/music/jazz/live/"};
  // Folders from the root down to three levels deep make relative links resolve at different
  // depths.
  return std::string(kFolders[rng_.Below(kFolders.size())]);
}

std::string VhostGenerator::RunningText() {
  const std::string www = "www." + Host(rng_.Below(kHosts)) + "/weekend";
  const std::string relay =
      "http://relay" + Num(rng_.Below(30)) + ".example/news" + Num(rng_.Below(500)) + ".flac";
  Absolute("http://" + www);
  Absolute(relay);
  return www + " for more. Tune in at " + relay;
}

std::string VhostGenerator::Html(const std::string& host, const std::string& path) {
  // FolderOf drops the query, so "/shows/page7.html?id=3&lang=en" gives "/shows/".
  const std::string folder = FolderOf(path);
  const std::string base = "http://" + host;
  std::string s = "<!DOCTYPE html>\n<html><head><title>Tonight on air</title></head><body>\n";
  const uint32_t blocks = 20 + rng_.Below(100);
  for (uint32_t i = 0; i < blocks; ++i) {
    // Cases 0 to 9 each write one kind of link and 10 and 11 write filler, so about one block in
    // six has no link.
    switch (rng_.Below(12)) {
      case 0: {
        const std::string url = "http://cdn" + Num(rng_.Below(20)) + ".example/media/track" +
                                Num(rng_.Below(15000)) + ".mp3";
        Absolute(url);
        // A place in the page whose name looks like a host name.
        truth_.Note(Truth::kRelative, base + path + "#schedule.com");
        s += "<a href=\"" + url + "\">Listen now</a> <a href=\"#schedule.com\">Schedule</a>\n";
        break;
      }
      case 1: {
        const std::string rel = "/radio/station" + Num(rng_.Below(3000)) + ".pls";
        truth_.Note(Truth::kRelative, base + rel);
        s += "<a href=\"" + rel + "\">Tune in</a>\n";
        break;
      }
      case 2: {
        // Anchors with other attributes first, and names with an apostrophe.
        const uint32_t n = rng_.Below(5000);
        // When n is a multiple of 3 the name has an apostrophe. When n is even, href comes first;
        // when odd, class and title come before it.
        const std::string rel = (n % 3 == 0 ? "tonight's-clip" : "clip") + Num(n) + ".mp3";
        truth_.Note(Truth::kRelative, base + folder + rel);
        s += std::string(n % 2 == 0 ? "<a href=\"" : "<a class=\"clip\" title=\"Clip\" href=\"") +
             rel + "\">Clip</a>\n";
        break;
      }
      case 3: {
        const std::string rel = "archive/ep" + Num(rng_.Below(900)) + ".mp3";
        // The root has no parent, so there the link is written without "../". From
        // "/shows/weekly/", "../archive/ep5.mp3" resolves to "/shows/archive/ep5.mp3".
        if (folder == "/") {
          truth_.Note(Truth::kRelative, base + folder + rel);
          s += "<a href=\"" + rel + "\">Archive</a>\n";
        } else {
          truth_.Note(Truth::kRelative, base + Parent(folder) + rel);
          s += "<a href=\"../" + rel + "\">Archive</a>\n";
        }
        break;
      }
      case 4: {
        const std::string rel = "live/stream" + Num(rng_.Below(400)) + ".m3u";
        truth_.Note(Truth::kRelative, base + folder + rel);
        // "./" resolves to the page's own folder.
        s += "<a href=\"./" + rel + "\">Live</a>\n";
        break;
      }
      case 5: {
        const std::string rest =
            "cdn" + Num(rng_.Below(20)) + ".example/live/ch" + Num(rng_.Below(500)) + ".aac";
        // The protocol-relative link takes the page's scheme, http, which is how it is noted.
        truth_.Note(Truth::kRelative, "http://" + rest);
        s += "<a href=\"//" + rest + "\">Channel</a>\n";
        break;
      }
      case 6: {
        const std::string url =
            "http://img" + Num(rng_.Below(10)) + ".example/pics/" + Num(rng_.Below(40000)) + ".jpg";
        Absolute(url);
        s += "<img src=\"" + url + "\" alt=\"photo\">\n";
        break;
      }
      // RunningText notes its own URLs.
      case 7: s += "<p>Visit " + RunningText() + "</p>\n"; break;
      case 8: {
        const std::string url = "rtsp://media" + Num(rng_.Below(50)) + ".example/live/ch" +
                                Num(rng_.Below(500)) + ".rm";
        // rtsp and mms URLs are noted as absolute like http ones.
        Absolute(url);
        s += "<embed src=\"" + url + "\">\n";
        break;
      }
      case 9: {
        const std::string url =
            "mms://stream" + Num(rng_.Below(50)) + ".example/radio" + Num(rng_.Below(500));
        Absolute(url);
        s += "<a href=\"" + url + "\">Windows stream</a>\n";
        break;
      }
      default: s += kFillerParagraph;
    }
  }
  s += "</body></html>\n";
  return s;
}

std::string VhostGenerator::PlainText(const std::string& host) {
  std::string s = "Programme notes\n\n";
  const uint32_t lines = 5 + rng_.Below(30);
  for (uint32_t i = 0; i < lines; ++i) {
    // Three lines in four carry a URL; the fourth kind is plain prose.
    switch (rng_.Below(4)) {
      case 0: s += "Visit " + RunningText() + "\n"; break;
      case 1: {
        const std::string url = "http://" + host + "/live/stream" + Num(rng_.Below(400)) + ".mp3";
        Absolute(url);
        s += "Listen live at " + url + " all week.\n";
        break;
      }
      case 2: {
        const std::string url = "http://stream" + Num(rng_.Below(200)) + ".example:8000/live" +
                                Num(rng_.Below(300)) + ".ogg";
        Absolute(url);
        s += "Stream: " + url + "\n";
        break;
      }
      default: s += "The morning show moves to a new time from Monday; the late jazz hour stays.\n";
    }
  }
  return s;
}

std::string VhostGenerator::Xspf() {
  const std::string ns = "http://xspf.org/ns/0/";
  // The namespace URL appears in the xmlns attribute, so it is noted as absolute.
  Absolute(ns);
  std::string s = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<playlist version=\"1\" xmlns=\"" +
                  ns + "\">\n  <title>Album of the week</title>\n  <trackList>\n";
  const uint32_t n = 3 + rng_.Below(15);
  for (uint32_t i = 1; i <= n; ++i) {
    const std::string url =
        "http://live" + Num(rng_.Below(40)) + ".example/album" + Num(rng_.Below(2000)) + ".opus";
    Absolute(url);
    s += "    <track><location>" + url + "</location><title>Track " + Num(i) + "</title></track>\n";
  }
  s += "  </trackList>\n</playlist>\n";
  return s;
}

std::string VhostGenerator::Rss(const std::string& host) {
  std::string s =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<rss version=\"2.0\"><channel>\n"
      "<title>News on the hour</title>\n";
  const uint32_t n = 3 + rng_.Below(12);
  for (uint32_t i = 0; i < n; ++i) {
    const std::string item = "http://" + host + "/news/item" + Num(rng_.Below(9000)) + ".html";
    const std::string audio =
        "http://pod" + Num(rng_.Below(30)) + ".example/ep/ep" + Num(rng_.Below(5000)) + ".mp3";
    // The item URL is written twice, in link and in guid, but Note keeps it once.
    Absolute(item);
    Absolute(audio);
    s += "<item><title>Episode " + Num(i) + "</title><link>" + item + "</link>\n<enclosure url=\"" +
         audio + "\" length=\"" + Num(1000000 + rng_.Below(9000000)) +
         "\" type=\"audio/mpeg\"/>\n<guid>" + item + "</guid></item>\n";
  }
  s += "</channel></rss>\n";
  return s;
}

std::string VhostGenerator::Playlist(bool pls) {
  std::vector<std::string> urls;
  // PlaylistBody fills urls with every stream URL it writes, and each one is then noted.
  std::string s = PlaylistBody(rng_, pls, &urls);
  for (const auto& url : urls) Absolute(url);
  return s;
}

VhostGenerator::Request VhostGenerator::PageRequest(const std::string& host) {
  Request r;
  const std::string folder = Folder();
  const uint32_t n = rng_.Below(50000);
  // Now and then a folder's own page.
  r.path = n % 8 == 0 && folder != "/" ? folder : folder + "page" + Num(n) + ".html";
  // One request in five gets a query; Html drops it for the folder but keeps it in the fragment
  // link's URL.
  if (rng_.Below(5) == 0) r.path += "?id=" + Num(rng_.Below(99)) + "&lang=en";
  r.type = "text/html";
  r.body = Html(host, r.path);
  return r;
}

VhostGenerator::Request VhostGenerator::ResourceRequest(const std::string& host) {
  // The split is: 0-29 page, 30-39 text, 40-45 pls, 46-51 m3u, 52-57 xspf, 58-63 rss, 64-87 jpeg,
  // 88-99 mp3.
  const uint32_t kind = rng_.Below(100);
  if (kind < 30) return PageRequest(host);
  Request r;
  if (kind < 40) {
    r.path = Folder() + "notes" + Num(rng_.Below(3000)) + ".txt";
    r.type = "text/plain";
    r.body = PlainText(host);
  } else if (kind < 46) {
    r.path = "/radio/station" + Num(rng_.Below(3000)) + ".pls";
    r.type = "audio/x-scpls";
    r.body = Playlist(true);
  } else if (kind < 52) {
    r.path = "/lists/mix" + Num(rng_.Below(3000)) + ".m3u";
    r.type = "audio/x-mpegurl";
    r.body = Playlist(false);
  } else if (kind < 58) {
    r.path = "/lists/show" + Num(rng_.Below(3000)) + ".xspf";
    r.type = "application/xspf+xml";
    r.body = Xspf();
  } else if (kind < 64) {
    r.path = "/feeds/news" + Num(rng_.Below(100)) + ".rss";
    r.type = "application/rss+xml";
    r.body = Rss(host);
  } else if (kind < 88) {
    r.path = "/img/pic" + Num(rng_.Below(40000)) + ".jpg";
    r.type = "image/jpeg";
    // 5000 to 64999 random bytes.
    r.body = RandomBody(rng_, 5000 + rng_.Below(60000));
  } else {
    r.path = "/audio/clip" + Num(rng_.Below(15000)) + ".mp3";
    r.type = "audio/mpeg";
    // 20000 to 199999 random bytes.
    r.body = RandomBody(rng_, 20000 + rng_.Below(180000));
  }
  return r;
}

void VhostGenerator::Visit(std::deque<Bytes>* connections) {
  const std::string host = Host(rng_.Below(kHosts));
  // Six visits in ten pick 1460 and the rest pick 65483. The draw is made even when mss is set, so
  // later draws do not depend on mss.
  const size_t picked = rng_.Below(10) < 6 ? kEthernetMss : kLoopbackMss;
  const size_t segment = mss != 0 ? mss : picked;
  const Endpoint server{kServerIp, 80};
  std::vector<TcpConversation> conns;
  conns.reserve(kParallel);
  for (size_t i = 0; i < kParallel; ++i) {
    // connections must point to at least kParallel deques; each one is emptied and then gets one
    // connection's frames.
    connections[i].clear();
    const Endpoint client{kClientIp, nextPort_};
    // Ports wrap from 60999 to 33000.
    nextPort_ = nextPort_ >= 60999 ? 33000 : static_cast<uint16_t>(nextPort_ + 1);
    // All conversations share id_, so IP ids rise in the order frames are built, across
    // connections.
    conns.emplace_back(client, server, static_cast<uint32_t>(rng_.Next()),
                       static_cast<uint32_t>(rng_.Next()), id_, connections[i]);
    // Every handshake is written before any request.
    conns.back().Open();
  }
  // Every fifth visit goes through a proxy, which is asked for whole URLs.
  const bool proxied = ++visits_ % 5 == 0;
  // The page comes first, on the first connection; what it draws in is
  // spread over all six.
  std::string referer;
  // Seven to twenty-six requests, the page included.
  const uint32_t requests = 1 + 6 + rng_.Below(20);
  for (uint32_t i = 0; i < requests; ++i) {
    const Request r = i == 0 ? PageRequest(host) : ResourceRequest(host);
    const std::string url = "http://" + host + r.path;
    truth_.Note(Truth::kRequest, url);
    // Proxied requests name the full URL in the request line; the Host header stays the same.
    std::string req = "GET " + (proxied ? url : r.path) + " HTTP/1.1\r\nHost: " + host +
                      "\r\nUser-Agent: Mozilla/5.0 (X11; Linux x86_64; rv:115.0)\r\n"
                      "Accept: */*\r\nAccept-Language: en-GB,en;q=0.5\r\n";
    if (!referer.empty()) {
      Absolute(referer);
      req += "Referer: " + referer + "\r\n";
    }
    req += "Connection: keep-alive\r\n\r\n";
    const std::string reply = "HTTP/1.1 200 OK\r\nContent-Type: " + r.type +
                              "\r\nContent-Length: " + Num(r.body.size()) +
                              "\r\nServer: gen\r\n\r\n" + r.body;
    // Request 0 always goes on connection 0. Later requests go on any connection, 0 included, and
    // are appended in order on that connection.
    conns[i == 0 ? 0 : rng_.Below(kParallel)].Exchange(req, reply, segment);
    // Only the page sets the referer, so the page request has none and every later request names
    // the page.
    if (i == 0) referer = url;
  }
  // Each connection closes only after all its exchanges.
  for (auto& c : conns) c.Close();
}

}  // namespace gen
