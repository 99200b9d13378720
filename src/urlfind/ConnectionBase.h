#pragma once
// What the finder has learnt of one network connection from its requests: the
// links of a reply, gathered apart from its request, are joined to the host and
// folder of the page that was asked for.

#include <string>

struct ConnectionBase {
  // Value of the connection's last "Host:" line, lower-cased; "" when none seen.
  std::string host;
  // Path of its last request up to and including the last "/" ("/radio/" for
  // "GET /radio/x.pls"); "" when no request was seen.
  std::string folder;
};
