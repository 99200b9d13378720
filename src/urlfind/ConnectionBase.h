#pragma once
// What the finder has learnt of one network connection from its requests: the
// links of a reply, gathered apart from its request, are joined to the host and
// page that was asked for.

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

struct ConnectionBase {
  // Value of the connection's last "Host:" line, or the host its last request
  // named to a proxy ("GET http://host/x"), lower-cased; "" when none seen.
  std::string host;
  // Path and query of the request the reply being read answers
  // ("/radio/x.pls?id=3" for "GET /radio/x.pls?id=3"): a link is joined to its
  // folder, and a link that is only a fragment or query to the page itself.
  // "" when no request was seen.
  std::string page;

  // A client may send several requests before the first reply (pipelining):
  // those whose replies have not begun wait here, oldest first.
  struct Asked {
    std::string host;
    std::string page;
  };
  static constexpr size_t kMaxAsked = 32;
  // Their hosts and pages together: a connection's requests for long pages
  // that are never answered must not take much (and a table of connections
  // takes at most its size times this).
  static constexpr size_t kMaxAskedBytes = 4096;
  std::vector<Asked> asked{};  // short: erasing its front costs little
  size_t askedBytes = 0;       // hosts and pages in asked
  // Set once a reply was seen to begin: from then on host and page change
  // where a reply begins. Until then they are the last request's, the best
  // guess where the replies' starts are not known.
  bool followsReplies = false;
  // A reply began while an earlier request still waited: the client sends
  // several requests at a time.
  bool pipelined = false;
  // Bytes were lost since the last reply began: replies may have been lost
  // with them.
  bool unsure = false;

  // A request was sent.
  void Ask(std::string_view askedHost, std::string_view askedPage);
  // A reply begins: it answers the oldest request still waiting, or after
  // lost bytes, for a client that sends one request at a time, the newest.
  void ReplyBegins();
  // Bytes were lost; replyBegan: a reply began among them.
  void LoseTrack(bool replyBegan);
};
