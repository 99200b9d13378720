/*
 * Generates the "site" sessions. The constructor builds four sites and writes each one's header
 * and footer once. Each Session call picks a site and a client, opens one TCP conversation and
 * fetches a run of pages; each page brings in one or two images and sometimes a playlist, and the
 * first page also brings in the style and script. Every URL is passed to the truth file as it is
 * written, so pages that copy the stored header and footer add no notes of their own. One Rng
 * drives every choice, so a seed fixes the whole run, and the IP id counter and client port carry
 * over from one session to the next.
 */
#include "GenSite.h"

#include <array>
#include <string_view>

namespace gen {

namespace {

constexpr uint32_t kSites = 4;
constexpr uint32_t kChannels = 4;
constexpr uint32_t kStories = 3000;
constexpr uint32_t kClients = 64;
// Frame writes 20-byte IPv4 and TCP headers with no options, so 1460 payload bytes plus 40 make a
// 1500-byte IP packet.
constexpr size_t kEthernetMss = 1460;

// Every nav bar links all ten of these, and 3 in 10 visited pages are drawn from them.
constexpr std::array<std::string_view, 10> kSections = {
    "/shows/",  "/news/",       "/music/",       "/podcasts/", "/schedule.html",
    "/charts/", "/presenters/", "/contact.html", "/events/",   "/about.html"};

}  // namespace

SiteGenerator::SiteGenerator(uint64_t seed, Truth& truth) : rng_(seed), truth_(truth) {
  for (uint32_t i = 0; i < kSites; ++i) {
    Site& s = sites_.emplace_back();
    s.host = "onair" + Num(i + 1) + ".example";
    s.ip = (203u << 24) | (113u << 8) | (10 + i);
    MakeShared(s);
  }
}

std::string SiteGenerator::RootLink(const Site& site, const std::string& path,
                                    const std::string& text) {
  // The truth holds the URL the link resolves to: the host joined to the root-relative path.
  truth_.Note(Truth::kRelative, "http://" + site.host + path);
  return "<a href=\"" + path + "\">" + text + "</a>\n";
}

std::string SiteGenerator::AbsoluteLink(const std::string& url, const std::string& text) {
  Absolute(url);
  return "<a href=\"" + url + "\">" + text + "</a>\n";
}

void SiteGenerator::MakeShared(Site& site) {
  const std::string& h = site.host;
  std::string& s = site.header;
  const std::string css = "http://static." + h + "/css/main.css";
  const std::string js = "http://static." + h + "/js/player.js";
  // The style and script are later fetched by path only, but their absolute forms appear here in
  // the header.
  Absolute(css);
  Absolute(js);
  s = "<!DOCTYPE html>\n<html><head><title>" + h + " - on air now</title>\n" +
      "<link rel=\"stylesheet\" href=\"" + css + "\">\n<script src=\"" + js +
      "\"></script>\n</head><body>\n<div class=\"nav\">\n";
  s += RootLink(site, "/index.html", "Home");
  for (const std::string_view section : kSections)
    s += RootLink(site, std::string(section), "Section");
  s += "</div>\n<div class=\"player\">\n";
  // Channels 1 to 4 are the same ones whose playlists Resource serves and Session may fetch.
  for (uint32_t c = 1; c <= kChannels; ++c) {
    const std::string ch = Num(c);
    s += AbsoluteLink("http://player." + h + "/popup?channel=" + ch, "Player");
    s += AbsoluteLink("http://" + h + "/listen/ch" + ch + ".pls", "Winamp");
    s += AbsoluteLink("http://" + h + "/listen/ch" + ch + ".m3u", "M3U");
    s += AbsoluteLink("http://stream" + ch + "." + h + ":8000/live.mp3", "MP3 128k");
    s += AbsoluteLink("http://stream" + ch + "." + h + ":8000/live.aac", "AAC 64k");
  }
  Absolute("http://www." + h + "/app");
  s += "<p>Our app: www." + h + "/app</p>\n</div>\n";

  std::string& f = site.footer;
  f = "<div class=\"footer\">\n";
  f += AbsoluteLink("http://social.example/" + h, "Follow us");
  f += AbsoluteLink("http://apps.example/store/" + h, "Store");
  f += RootLink(site, "/privacy.html", "Privacy");
  f += RootLink(site, "/terms.html", "Terms");
  f += "</div>\n</body></html>\n";
}

// The inner draw k is uniform over 0..2999 and the outer draw is uniform over 0..k, so story0 can
// come from every inner draw, while story2999 needs an inner draw of 2999 and then the same number
// again.
std::string SiteGenerator::StoryPath() {
  // A few stories are read far more often than the rest.
  return "/news/2026/story" + Num(rng_.Below(rng_.Below(kStories) + 1)) + ".html";
}

std::string SiteGenerator::Page(const Site& site, const std::string& path) {
  const std::string& h = site.host;
  // Story pages sit in /news/2026/ and link their neighbours by bare file name.
  const bool story = path.starts_with("/news/2026/");
  std::string s = site.header;
  s += "<div class=\"stories\">\n";
  const uint32_t items = 8 + rng_.Below(8);
  for (uint32_t i = 0; i < items; ++i) {
    // This is the same skewed draw as StoryPath, so links gather on the popular stories that other
    // pages have already linked.
    const std::string n = Num(rng_.Below(rng_.Below(kStories) + 1));
    // On a story page its neighbours are linked from the same folder.
    if (story) {
      // It is noted as resolved against the story's folder, /news/2026/.
      truth_.Note(Truth::kRelative, "http://" + h + "/news/2026/story" + n + ".html");
      s += "<a href=\"story" + n + ".html\">Read more</a>\n";
    } else {
      s += RootLink(site, "/news/2026/story" + n + ".html", "Read more");
    }
    s += AbsoluteLink("http://cdn." + h + "/audio/story" + n + ".mp3", "Listen");
    if (rng_.Below(3) == 0) s += kFillerParagraph;
  }
  // What is on this page alone: an advert's click link.
  for (uint32_t i = rng_.Below(4); i > 0; --i)
    s += AbsoluteLink("http://ads.example/click?c=" + Num(rng_.Below(1000000)), "Advert");
  s += "</div>\n" + site.footer;
  return s;
}

SiteGenerator::Reply SiteGenerator::Resource(const Site& site, const std::string& path) {
  if (path.ends_with(".pls") || path.ends_with(".m3u")) {
    const bool pls = path.ends_with(".pls");
    // This takes exactly the one character after "/ch", which is enough for channels 1 to 4;
    // "/listen/ch3.pls" gives "3".
    const std::string ch = path.substr(path.find("/ch") + 3, 1);
    std::string s = pls ? "[playlist]\nNumberOfEntries=2\n" : "#EXTM3U\n";
    for (const char* kind : {"mp3", "aac"}) {
      const std::string url = "http://stream" + ch + "." + site.host + ":8000/live." + kind;
      Absolute(url);
      // mp3 becomes File1 and aac becomes File2, which matches NumberOfEntries=2 above.
      s += pls ? "File" + std::string(kind[0] == 'm' ? "1" : "2") + "=" + url + "\n"
               : "#EXTINF:-1,Channel " + ch + "\n" + url + "\n";
    }
    return {pls ? "audio/x-scpls" : "audio/x-mpegurl", s};
  }
  if (path.ends_with(".css")) {
    std::string s;
    for (int i = 0; i < 60; ++i) s += ".block" + Num(i) + " { margin: 0 auto; padding: 4px; }\n";
    return {"text/css", s};
  }
  if (path.ends_with(".js")) {
    std::string s;
    for (int i = 0; i < 80; ++i)
      s += "function play" + Num(i) + "(c) { return start(c, " + Num(i) + "); }\n";
    return {"application/javascript", s};
  }
  // Any other path gets an image of 4000 to 33999 random bytes.
  return {"image/jpeg", RandomBody(rng_, 4000 + rng_.Below(30000))};
}

std::deque<Bytes> SiteGenerator::Session() {
  std::deque<Bytes> out;
  const Site& site = sites_[rng_.Below(kSites)];
  const uint32_t client = clients_++ % kClients;
  const Endpoint c{(10u << 24) | (2u << 16) | (client + 1), nextPort_};
  // Ports run from 40000 to 60999 and then start again at 40000.
  nextPort_ = nextPort_ >= 60999 ? 40000 : static_cast<uint16_t>(nextPort_ + 1);
  // id_ is shared by reference, so IP ids keep rising across sessions.
  TcpConversation conn(c, {site.ip, 80}, static_cast<uint32_t>(rng_.Next()),
                       static_cast<uint32_t>(rng_.Next()), id_, out);
  conn.Open();
  std::string referer;
  // Each fetch notes the request URL, sends a GET, and gets a 200 reply with an exact
  // Content-Length, both cut into 1460-byte segments.
  const auto fetch = [&](const std::string& path, const Reply& reply) {
    const std::string url = "http://" + site.host + path;
    truth_.Note(Truth::kRequest, url);
    std::string req = "GET " + path + " HTTP/1.1\r\nHost: " + site.host +
                      "\r\nUser-Agent: Mozilla/5.0 (X11; Linux x86_64; rv:115.0)\r\n"
                      "Accept: */*\r\nAccept-Language: en-GB,en;q=0.5\r\nCookie: visitor=" +
                      Num(client) + "\r\n";
    // The first page has no Referer. The Referer URL is noted as absolute because it appears in
    // the header text.
    if (!referer.empty()) {
      Absolute(referer);
      req += "Referer: " + referer + "\r\n";
    }
    req += "Connection: keep-alive\r\n\r\n";
    conn.Exchange(req,
                  "HTTP/1.1 200 OK\r\nContent-Type: " + reply.type + "\r\nContent-Length: " +
                      Num(reply.body.size()) + "\r\nServer: gen\r\n\r\n" + reply.body,
                  kEthernetMss);
  };
  // Three to twelve pages per session.
  const uint32_t pages = 3 + rng_.Below(10);
  for (uint32_t p = 0; p < pages; ++p) {
    const std::string path =
        rng_.Below(10) < 3 ? std::string(kSections[rng_.Below(kSections.size())]) : StoryPath();
    fetch(path, {"text/html", Page(site, path)});
    // This is set after the page is fetched, so the page's resources name it and the next page's
    // request does too.
    referer = "http://" + site.host + path;
    // What the page draws in; the style and script once per visit.
    if (p == 0) {
      fetch("/css/main.css", Resource(site, "/css/main.css"));
      fetch("/js/player.js", Resource(site, "/js/player.js"));
    }
    // Image numbers are uniform here, not skewed.
    for (uint32_t i = 1 + rng_.Below(2); i > 0; --i) {
      const std::string img = "/img/story" + Num(rng_.Below(kStories)) + ".jpg";
      fetch(img, Resource(site, img));
    }
    // One page in four also fetches a playlist for a channel from 1 to 4.
    if (rng_.Below(4) == 0) {
      const std::string list =
          "/listen/ch" + Num(1 + rng_.Below(kChannels)) + (rng_.Below(2) == 0 ? ".pls" : ".m3u");
      fetch(list, Resource(site, list));
    }
  }
  // After the FIN exchange, out holds the whole conversation in order.
  conn.Close();
  return out;
}

}  // namespace gen
