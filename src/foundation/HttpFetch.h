#pragma once
// The program's one HTTP client: fetches a URL into memory over http or https
// only, with time-outs, a size cap, a redirect limit and a cancel flag. A
// blocking call, safe from any thread; callers run it on a worker thread so
// the window never waits on the network.

#include <atomic>
#include <chrono>
#include <cstddef>
#include <string>

struct HttpFetchOptions {
  std::chrono::milliseconds connectTimeout{10000};
  std::chrono::milliseconds totalTimeout{30000};
  // Largest body kept. A longer body ends the transfer: an error, or with
  // keepCappedBody a success holding the first maxBytes bytes.
  std::size_t maxBytes = 1024 * 1024;
  bool keepCappedBody = false;
  long maxRedirects = 5;
  // Set from another thread to end the transfer soon.
  const std::atomic<bool>* cancel = nullptr;
  std::string userAgent = "Tunekite";
  // No proxy, also none from the environment.
  bool direct = false;
  // Asks caches on the way for a fresh copy.
  bool noCache = false;
  // Ends a transfer that moves less than lowSpeedBytes a second for this
  // long; 0 means no such limit.
  std::chrono::seconds lowSpeedTime{0};
  long lowSpeedBytes = 1;
  // Receive buffer; 0 leaves libcurl's own.
  long bufferSize = 0;
};

struct HttpFetchResult {
  bool ok = false;
  long status = 0;      // the last HTTP status seen, 0 when none
  bool capped = false;  // the body was longer than maxBytes
  std::string body;
  std::string finalUrl;  // after redirects
  std::string error;     // why it failed; empty on success
};

// Success needs a 2xx answer. Schemes other than http and https are refused,
// also when a redirect leads to them.
HttpFetchResult HttpFetch(const std::string& url, const HttpFetchOptions& options = {});
