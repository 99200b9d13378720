#pragma once
// The "site" profile of tk-gen-capture: a few radio sites browsed page after
// page by several clients over keep-alive connections, in Ethernet-sized
// frames. Every page of a site repeats its navigation, player, playlist and
// stream links; its own links come from a pool the other pages share too, so
// most links the finder reports were reported before, as on real sites. Every
// URL written is noted in the truth file (GenVhost.h).

#include <deque>
#include <string>
#include <vector>

#include "GenFrames.h"
#include "GenVhost.h"

namespace gen {

class SiteGenerator {
 public:
  SiteGenerator(uint64_t seed, Truth& truth);
  // One client's browsing of one site over one connection, in order.
  std::deque<Bytes> Session();
  uint32_t Below(uint32_t n) { return rng_.Below(n); }

 private:
  struct Site {
    std::string host;
    uint32_t ip;
    // The parts every page holds, written once per site.
    std::string header;
    std::string footer;
  };
  struct Reply {
    std::string type;
    std::string body;
  };
  void MakeShared(Site& site);
  std::string StoryPath();
  std::string Page(const Site& site, const std::string& path);
  Reply Resource(const Site& site, const std::string& path);
  void Absolute(const std::string& url) { truth_.Note(Truth::kAbsolute, url); }
  // A link relative to the site's root.
  std::string RootLink(const Site& site, const std::string& path, const std::string& text);
  std::string AbsoluteLink(const std::string& url, const std::string& text);

  Rng rng_;
  Truth& truth_;
  std::vector<Site> sites_;
  uint16_t id_ = 1;
  uint16_t nextPort_ = 40000;
  uint32_t clients_ = 0;
};

}  // namespace gen
