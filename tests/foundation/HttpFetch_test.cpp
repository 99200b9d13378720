// The HTTP client against servers started here on 127.0.0.1.

#include "foundation/HttpFetch.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>

#include "LoopbackHttpServer.h"

namespace {

using namespace std::chrono_literals;

TEST(HttpFetch, FetchesBodyAndFailsPlainlyOnHttpErrors) {
  LoopbackServer server;
  // The body holds a NUL byte and must come back with all three bytes.
  server.Serve("/v.txt", Http("text/plain", std::string("a\0b", 3)));
  server.Serve("/moved", Redirect(server.Url("/v.txt")));

  HttpFetchResult r = HttpFetch(server.Url("/v.txt"));
  EXPECT_TRUE(r.ok) << r.error;
  EXPECT_EQ(r.body, std::string("a\0b", 3));
  EXPECT_EQ(r.status, 200);

  r = HttpFetch(server.Url("/moved"));
  EXPECT_TRUE(r.ok) << r.error;
  // The redirect is followed, and finalUrl reports where the fetch ended.
  EXPECT_EQ(r.finalUrl, server.Url("/v.txt"));

  r = HttpFetch(server.Url("/missing"));
  EXPECT_FALSE(r.ok);
  // A 404 gives ok false, the status in the error text and no body.
  EXPECT_EQ(r.error, "HTTP status 404");
  EXPECT_TRUE(r.body.empty());
}

TEST(HttpFetch, RefusesOtherSchemesAlsoBehindRedirects) {
  LoopbackServer server;
  server.Serve("/to-file", Redirect("file:///etc/passwd"));
  // A file: or ftp: URL fails with an error and no body, and so does an http redirect that points
  // to a file: URL.
  for (const std::string& url : {std::string("file:///etc/passwd"),
                                 std::string("ftp://127.0.0.1/x"), server.Url("/to-file")}) {
    const HttpFetchResult r = HttpFetch(url);
    EXPECT_FALSE(r.ok) << url;
    EXPECT_FALSE(r.error.empty()) << url;
    EXPECT_TRUE(r.body.empty()) << url;
  }
}

TEST(HttpFetch, LimitsRedirects) {
  LoopbackServer server;
  for (int i = 0; i < 4; ++i)
    server.Serve("/r" + std::to_string(i), Redirect(server.Url("/r" + std::to_string(i + 1))));
  server.Serve("/r4", Http("text/plain", "end"));
  HttpFetchOptions options;
  options.maxRedirects = 4;
  EXPECT_TRUE(HttpFetch(server.Url("/r0"), options).ok);
  options.maxRedirects = 3;
  const HttpFetchResult r = HttpFetch(server.Url("/r0"), options);
  EXPECT_FALSE(r.ok);
  EXPECT_NE(r.error.find("redirect"), std::string::npos) << r.error;
}

TEST(HttpFetch, SizeCapEndsTheTransfer) {
  LoopbackServer server;
  // One body with a length announced, one without, one that never ends.
  server.Serve("/long", Reply{Reply::Mode::Send, "HTTP/1.0 200 OK\r\nContent-Length: 5000\r\n\r\n",
                              std::string(5000, 'x')});
  server.Serve("/unannounced", Http("text/plain", std::string(5000, 'y')));
  server.Serve("/endless", Http("text/plain", std::string(1000, 'z'), Reply::Mode::SendForever));
  HttpFetchOptions options;
  options.maxBytes = 4096;
  // Each answer is 5000 bytes or more against a cap of 4096. Each fails with capped set, whether
  // the length was announced in advance, left out, or the server never stops sending.
  for (const char* path : {"/long", "/unannounced", "/endless"}) {
    const HttpFetchResult r = HttpFetch(server.Url(path), options);
    EXPECT_FALSE(r.ok) << path;
    EXPECT_TRUE(r.capped) << path;
    EXPECT_EQ(r.error, "the answer is larger than 4096 bytes") << path;
  }
  options.keepCappedBody = true;
  // With keepCappedBody, the first 4096 bytes come back as a success and capped stays true.
  const HttpFetchResult kept = HttpFetch(server.Url("/endless"), options);
  EXPECT_TRUE(kept.ok) << kept.error;
  EXPECT_TRUE(kept.capped);
  EXPECT_EQ(kept.body, std::string(4096, 'z'));
  options.maxBytes = 5000;
  options.keepCappedBody = false;
  // A cap equal to the announced 5000 bytes is not exceeded, so the fetch succeeds.
  EXPECT_TRUE(HttpFetch(server.Url("/long"), options).ok);
}

TEST(HttpFetch, StalledServerEndsByTheTimeOut) {
  LoopbackServer server;
  server.Serve("/stall", Reply{Reply::Mode::Stall, "", ""});
  server.Serve("/stall-body", Reply{Reply::Mode::Stall, "HTTP/1.0 200 OK\r\n\r\npart", ""});
  HttpFetchOptions options;
  options.connectTimeout = 200ms;
  options.totalTimeout = 300ms;
  // One server sends nothing; the other sends a header and part of a body, then holds the
  // connection. Both must end at the 300 ms total time-out with no partial body returned.
  for (const char* path : {"/stall", "/stall-body"}) {
    const HttpFetchResult r = HttpFetch(server.Url(path), options);
    EXPECT_FALSE(r.ok) << path;
    EXPECT_EQ(r.error, "timed out") << path;
    EXPECT_TRUE(r.body.empty()) << path;
  }
}

TEST(HttpFetch, CancelFlagEndsATransfer) {
  LoopbackServer server;
  server.Serve("/stall", Reply{Reply::Mode::Stall, "HTTP/1.0 200 OK\r\n\r\n", ""});
  std::atomic<bool> cancel{true};
  HttpFetchOptions options;
  options.cancel = &cancel;
  // With the flag already set, the fetch returns "cancelled" without reaching the server, which
  // the zero hit count shows.
  EXPECT_EQ(HttpFetch(server.Url("/stall"), options).error, "cancelled");
  EXPECT_EQ(server.Hits("/stall"), 0);

  // Cancelled while the server holds the transfer open; the time-out is far off.
  cancel = false;
  options.totalTimeout = 600s;
  // The thread waits until the server has been hit, then sets the flag, so the fetch must notice
  // it while waiting on the open connection.
  std::thread canceller([&] {
    while (server.Hits("/stall") == 0) std::this_thread::sleep_for(5ms);
    cancel = true;
  });
  const HttpFetchResult r = HttpFetch(server.Url("/stall"), options);
  canceller.join();
  EXPECT_FALSE(r.ok);
  EXPECT_EQ(r.error, "cancelled");
}

}  // namespace
