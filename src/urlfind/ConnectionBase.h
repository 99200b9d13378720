#pragma once
// What the finder has learnt of one network connection from its requests: the
// links of a reply, gathered apart from its request, are joined to the host and
// page that was asked for.

#include <string>

struct ConnectionBase {
  // Value of the connection's last "Host:" line, or the host its last request
  // named to a proxy ("GET http://host/x"), lower-cased; "" when none seen.
  std::string host;
  // Path and query of its last request ("/radio/x.pls?id=3" for
  // "GET /radio/x.pls?id=3"): a link is joined to its folder, and a link that
  // is only a fragment or query to the page itself. "" when no request was seen.
  std::string page;
};
