#pragma once
// The "vhost" profile of tk-gen-capture: many host names behind one server
// address, each visit made by a browser over six parallel connections, in
// Ethernet-sized frames or 64 KB loopback segments. Every URL written is noted,
// as a browser would resolve it, in a truth file:
//   absolute|request|relative <TAB> URL
// "request" is a request line joined to its own Host (every fifth visit asks a
// proxy for whole URLs); "relative" a link joined to the page it stands in.

#include <cstdio>
#include <deque>
#include <string>
#include <unordered_set>
#include <vector>

#include "GenFrames.h"

namespace gen {

class Truth {
 public:
  enum Kind { kAbsolute, kRequest, kRelative };
  // file may be null: nothing is noted.
  explicit Truth(std::FILE* file) : file_(file) {}
  void Note(Kind kind, const std::string& url);

 private:
  std::FILE* file_;
  std::unordered_set<std::string> seen_[3];
};

class VhostGenerator {
 public:
  static constexpr size_t kParallel = 6;

  VhostGenerator(uint64_t seed, Truth& truth);
  // Every segment at most this long (0: each visit picks Ethernet or loopback).
  size_t mss = 0;
  // One visit of a site: the frames of its six connections, each in order.
  void Visit(std::deque<Bytes>* connections);
  uint32_t Below(uint32_t n) { return rng_.Below(n); }

 private:
  struct Request {
    std::string path;
    std::string type;
    std::string body;
  };
  std::string Host(uint32_t i) const;
  std::string Folder();
  Request PageRequest(const std::string& host);
  Request ResourceRequest(const std::string& host);
  std::string Html(const std::string& host, const std::string& path);
  std::string PlainText(const std::string& host);
  std::string Xspf();
  std::string Rss(const std::string& host);
  std::string Playlist(bool pls);
  std::string RunningText();
  void Absolute(const std::string& url) { truth_.Note(Truth::kAbsolute, url); }

  Rng rng_;
  Truth& truth_;
  uint16_t id_ = 1;
  uint16_t nextPort_ = 33000;
  uint32_t visits_ = 0;
};

}  // namespace gen
