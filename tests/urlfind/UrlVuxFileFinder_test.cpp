/*
 * Unit tests for UrlVuxFileFinder. Each test drives its ScanBuffer entry and uses a RecordingHost
 * to catch every hit, status text and stop query the finder produces, then checks the URLs,
 * descriptions, offsets and the returned hit window. Before a scan, the fixture resets the finder
 * and sets the keywords and the see-above allowance. A ConnectionBase, when assigned to the
 * finder, carries the host and page that later replies on that connection are joined to. Random
 * and exhaustive tests compare every hit with the plain reference search in PlainScan, and
 * EventPump subclasses check that events run during a scan, can stop it, and can start a nested
 * scan.
 */
#include "urlfind/UrlVuxFileFinder.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "foundation/EventPump.h"
#include "foundation/Prjconst.h"
#include "urlfind/PlainScan.h"
#include "urlfind/RecordingHost.h"

namespace {

// The whole of data as one quiet buffer, offsets from its start.
ScanResult ScanWhole(UrlVuxFileFinder& finder, const std::string& data, bool isFile,
                     const std::string& peer, const std::string& label = "label") {
  // Length, total and doneBefore make the buffer the whole source (0 of n done, n in all), so
  // nothing is treated as cut off by a later chunk. Quiet keeps progress texts away from the host.
  const int64_t n = static_cast<int64_t>(data.size());
  // With adjustOffsets false, hit offsets count from the first byte of data, which is what the
  // plain comparisons in ExpectSameAsPlain assume.
  return finder.ScanBuffer({.buffer = reinterpret_cast<const uint8_t*>(data.data()),
                            .length = n,
                            .label = label,
                            .doneBefore = 0,
                            .total = n,
                            .quiet = true,
                            .timestamp = TDateTime(1),
                            .isFile = isFile,
                            .adjustOffsets = false,
                            .peer = peer});
}

// Fixture for most tests: a RecordingHost, a finder bound to it, and helpers that hand the finder
// one buffer at a time as a packet or as a file chunk.
class Finder : public ::testing::Test {
 protected:
  // Declared before finder on purpose: members are built in declaration order, and finder takes a
  // reference to host in its initializer.
  RecordingHost host;
  UrlVuxFileFinder finder{host};
  // Scan's buffers follow bytes the capture missed.
  bool afterGap = false;

  // Resets the finder before setting the keyword list and the see-above count. The tests call this
  // before each scan so that no base URL, pending line or earlier keyword leaks from one case into
  // the next.
  void Prepare(const std::string& keywords = "", int32_t subsequent = 0) {
    finder.Reset();
    finder.SetSearchKeywords(keywords);
    finder.SetSubsequentPackets(subsequent);
  }
  // A packet buffer as the sniff loop hands it over.
  ScanResult Packet(const std::string& data, const std::string& peer = "10.0.0.9",
                    bool adjust = false) {
    // Packets pass isFile false. A URL that runs to the end of such a buffer is held back instead
    // of listed, as UrlTouchingTheEndOfAPacketWaitsForTheNextOne shows.
    return Scan(data, false, peer, adjust);
  }
  // A total below zero means "this buffer is the whole source": total becomes the buffer length.
  // The fixed timestamp lets UrlReports check that the hit carries it unchanged.
  ScanResult Scan(const std::string& data, bool isFile, const std::string& peer,
                  bool adjust = false, int64_t doneBefore = 0, int64_t total = -1,
                  bool quiet = true) {
    // The fixture's afterGap field goes with every call, so a test can set it once for a run of
    // scans.
    const int64_t n = static_cast<int64_t>(data.size());
    return finder.ScanBuffer({.buffer = reinterpret_cast<const uint8_t*>(data.data()),
                              .length = n,
                              .label = "label",
                              .doneBefore = doneBefore,
                              .total = total < 0 ? n : total,
                              .quiet = quiet,
                              .timestamp = TDateTime(45000.5),
                              .isFile = isFile,
                              .adjustOffsets = adjust,
                              .peer = peer,
                              .afterGap = afterGap});
  }
  // Gathers the url field of every recorded hit, in the order the host received them; keyword hits
  // contribute their context line.
  std::vector<std::string> Urls() const {
    std::vector<std::string> out;
    for (const auto& h : host.hits) out.push_back(h.url);
    return out;
  }
};

// One row of the parameterized report test. The data is scanned as a file with the given peer, and
// exactly one hit is expected.
struct UrlCase {
  std::string name;
  std::string data;
  bool simple;
  std::string peer;
  std::string url;
  std::string description;
  // Compared with the bytes between the hit's start and end, so it checks the offsets as well as
  // the URL text.
  std::string rawBytes;  // what the reported offsets point at
};

// Lets googletest print a case by its name in failure messages instead of dumping every field.
void PrintTo(const UrlCase& c, std::ostream* os) { *os << c.name; }

// Parameterized on UrlCase while keeping the Finder fixture's host, finder and helpers.
class UrlReports : public Finder, public ::testing::WithParamInterface<UrlCase> {};

TEST_P(UrlReports, ReportsTheUrlWithDescriptionAndOffsets) {
  const UrlCase& c = GetParam();
  // Host option read by the finder: simple mode gives short descriptions such as "GET" or
  // "AudioMedia http file"; advanced mode adds notes such as "(href)" and "(relative)".
  host.simple = c.simple;
  Prepare();
  const ScanResult out = Scan(c.data, true, c.peer);
  // Count from the result and hits recorded by the host must agree on a single report.
  ASSERT_EQ(out.count, 1) << c.name;
  ASSERT_EQ(host.hits.size(), 1u);
  const RecordedHit& h = host.hits[0];
  EXPECT_EQ(h.url, c.url);
  EXPECT_EQ(h.description, c.description);
  EXPECT_TRUE(h.isUrl);
  EXPECT_EQ(h.label, "label");
  EXPECT_EQ(h.peer, c.peer);
  // The value Scan passes in, carried through unchanged.
  EXPECT_EQ(h.timestamp.value, 45000.5);
  EXPECT_FALSE(h.alsoFindHit);
  // Checked with ASSERT before substr so that an offset outside the data fails the test instead of
  // throwing.
  ASSERT_GE(h.start, 0);
  ASSERT_LE(h.end, static_cast<int64_t>(c.data.size()));
  EXPECT_EQ(c.data.substr(static_cast<size_t>(h.start), static_cast<size_t>(h.end - h.start)),
            c.rawBytes);
  // With one hit, the returned window starts and ends with it.
  EXPECT_EQ(out.firstHitStart, h.start);
  EXPECT_EQ(out.lastHitEnd, h.end);
}

const std::string kHostReply = "HTTP/1.1 200 OK\r\nHost: RadioHost\r\n\r\n<a href='/x.mp3'>";
// A request line whose path is joined to the Host header that follows it. The reported bytes start
// after the leading "/".
const std::string kRequest = "GET /a/b.pls HTTP/1.1\r\nHost: h\r\n\r\n";

INSTANTIATE_TEST_SUITE_P(
    Cases, UrlReports,
    ::testing::Values(
        UrlCase{"link simple", kHostReply, true, "", "http://radiohost/x.mp3",
                "AudioMedia http file", "/x.mp3"},
        UrlCase{"link advanced", kHostReply, false, "", "http://radiohost/x.mp3",
                "AudioMedia file (href) (relative)", "/x.mp3"},
        UrlCase{"request simple", kRequest, true, "", "http://h/a/b.pls", "GET", "a/b.pls"},
        UrlCase{"request advanced", kRequest, false, "", "http://h/a/b.pls",
                "GET AudioMedia file (relative)", "a/b.pls"},
        UrlCase{"absolute link keeps its host", "\r\nHost: h\r\n<a href=\"http://o.test/a.mp3\">",
                false, "", "http://o.test/a.mp3", "AudioMedia http file (href) (relative)",
                "http://o.test/a.mp3"},
        UrlCase{"link joined to the peer", "<a href=\"radio/x.m3u\">", true, "10.0.0.5",
                "http://10.0.0.5/radio/x.m3u", "AudioMedia http file", "radio/x.m3u"},
        UrlCase{"content base", "Content-Base: 'H/base/'\r\n<a href='live.rm'>", true, "p",
                "http://h/base/live.rm", "RealMedia http file", "live.rm"},
        UrlCase{"host value too long",
                "\r\nHost: " + std::string(250, 'h') + "\r\n<a href='x.mp3'>", true, "p",
                "http://p/x.mp3", "AudioMedia http file", "x.mp3"},
        UrlCase{"host value spanning a bare line feed",
                "\r\nHost: h\nX-Other: 1\r\n<a href='x.mp3'>", true, "p", "http://p/x.mp3",
                "AudioMedia http file", "x.mp3"},
        UrlCase{"host without carriage return after it", "<a href='x.mp3'>\r\nHost: h", true, "p",
                "http://p/x.mp3", "AudioMedia http file", "x.mp3"},
        UrlCase{"plain url", "listen: http://h/live.mp3 now", true, "", "http://h/live.mp3",
                "AudioMedia http file", "http://h/live.mp3"},
        UrlCase{"no description known", "go to www.radio.test\r\n", true, "", "www.radio.test",
                "domain/unknown", "www.radio.test"},
        UrlCase{"request line inside other text", "\r\nHost: h\r\nxget /ab HTTP/1.0", true, "",
                "http://h/ab", "GET", "ab"},
        UrlCase{"scheme-relative link", "\r\nHost: h\r\n<a href='//cdn.example.net/a.mp3'>", true,
                "", "http://cdn.example.net/a.mp3", "AudioMedia http file",
                "//cdn.example.net/a.mp3"},
        UrlCase{"scheme-relative link to a bare name", "\r\nHost: h\r\n<a href='//cdn/a.mp3'>",
                true, "", "http://cdn/a.mp3", "AudioMedia http file", "//cdn/a.mp3"},
        UrlCase{"dot segments removed", "\r\nHost: h\r\n<a href='./a/../b.mp3'>", true, "",
                "http://h/b.mp3", "AudioMedia http file", "./a/../b.mp3"},
        // Only a link's text before its first "/", "?" or "#" can name a host or scheme.
        UrlCase{"a place in the page with a colon", "\r\nHost: h\r\n<a href='#impl-a::b'>", true,
                "", "http://h/#impl-a::b", "http", "#impl-a::b"},
        UrlCase{"a query with a host name", "\r\nHost: h\r\n<a href=\"?go=www.o.com\">", true, "",
                "http://h/?go=www.o.com", "http", "?go=www.o.com"},
        UrlCase{"a dot path with .com", "\r\nHost: h\r\n<a href='../fn.compare.mp3'>", true, "",
                "http://h/fn.compare.mp3", "AudioMedia http file", "../fn.compare.mp3"},
        UrlCase{"a page and a place with .com",
                "\r\nHost: h\r\n<a href=\"manual.htm#core.comment:x\">", true, "",
                "http://h/manual.htm#core.comment:x", "http comment file",
                "manual.htm#core.comment:x"},
        UrlCase{"a name with .com stays as written", "\r\nHost: h\r\n<a href='fn.compare.mp3'>",
                true, "", "fn.compare.mp3", "AudioMedia file", "fn.compare.mp3"},
        UrlCase{"the &amp; of a link is the & of its query",
                "\r\nHost: h\r\n<a href=\"/play.mp3?id=5&amp;fmt=hi&amp;amp;x\">", true, "",
                "http://h/play.mp3?id=5&fmt=hi&amp;x", "AudioMedia http file",
                "/play.mp3?id=5&amp;fmt=hi&amp;amp;x"},
        UrlCase{"the & of a link written by number",
                "\r\nHost: h\r\n<a href=\"/p.mp3?a=1&#038;b=2&#x26;c=3&#X026;d&#38;amp;e&#39;f"
                "&#38g\">",
                true, "", "http://h/p.mp3?a=1&b=2&c=3&d&amp;e&#39;f&#38g", "AudioMedia http file",
                "/p.mp3?a=1&#038;b=2&#x26;c=3&#X026;d&#38;amp;e&#39;f&#38g"},
        UrlCase{"a request line is what was fetched, &amp; and all",
                "GET /p.pls?a=1&amp;b=2 HTTP/1.1\r\nHost: h\r\n\r\n", true, "",
                "http://h/p.pls?a=1&amp;b=2", "GET", "p.pls?a=1&amp;b=2"},
        UrlCase{"a request line keeps a bracket it does not open",
                "GET /a)[1].pls HTTP/1.1\r\nHost: h\r\n\r\n", true, "", "http://h/a)[1].pls", "GET",
                "a)[1].pls"},
        UrlCase{"request joined to the host of a content base with a path",
                "Content-Base: 'H/base/'\r\nGET /a.pls HTTP/1.0\r\n", true, "", "http://h/a.pls",
                "GET", "a.pls"}));

// Playlists, feeds and running text: each URL must be listed whole. It stops at markup, a closing
// tag, a space before a word that does not look like a path, a bracket the URL did not open, or
// the quote of a quoted value. Entities are decoded only where the text uses them for the URL.
TEST_F(Finder, EveryUrlOfAPlaylistOrRunningTextIsListedWhole) {
  struct Case {
    std::string data;
    std::vector<std::string> urls;
  };
  const std::vector<Case> cases = {
      {"<trackList><track><location>http://live.example/album.opus</location></track>"
       "<track><location>http://live.example/b.ogg</location></track></trackList>\r\n",
       {"http://live.example/album.opus", "http://live.example/b.ogg"}},
      {"<item><enclosure url=\"http://feed.example/e1.mp3\"/><link>http://feed.example/e1"
       "</link></item>\n",
       {"http://feed.example/e1.mp3", "http://feed.example/e1"}},
      {"www.radio.example/weekend for more. Tune in at http://relay.example/news.flac\r\n",
       {"www.radio.example/weekend", "http://relay.example/news.flac"}},
      {"listen http://a.example/one two\thttp://b.example/three four www.c.example/x\r\n",
       {"http://a.example/one", "http://b.example/three", "www.c.example/x"}},
      {"http://a.example/My Music/a song.mp3 and http://b.example/x\r\n",
       {"http://a.example/My Music/a song.mp3", "http://b.example/x"}},
      {"<location>http://a.example/x.mp3?a=1&amp;b=2</location><location>http://a.example/"
       "y.mp3</location>\r\n",
       {"http://a.example/x.mp3?a=1&b=2", "http://a.example/y.mp3"}},
      // A closing bracket that closes nothing the URL opened is the text's.
      {"<link><![CDATA[http://feed.example/ep1]]></link><guid><![CDATA[http://feed.example/"
       "ep1.mp3?ids[]=1]]></guid>\n",
       {"http://feed.example/ep1", "http://feed.example/ep1.mp3?ids[]=1"}},
      {"[#7](http://a.example/pull/7) and [![logo](http://a.example/logo.png)](http://a.example/"
       "home)\n",
       {"http://a.example/pull/7", "http://a.example/logo.png", "http://a.example/home"}},
      {"(see http://a.example/My Music/a.mp3) for details, {http://b.example/x.ogg} or "
       "[www.c.example/y.flac].\n",
       {"http://a.example/My Music/a.mp3", "http://b.example/x.ogg", "www.c.example/y.flac"}},
      {"http://wiki.example/Song_(live).mp3 and http://[::1]:8000/a[1].mp3\n",
       {"http://wiki.example/Song_(live).mp3", "http://[::1]:8000/a[1].mp3"}},
      // Angle brackets as HTML writes them in text.
      {"see &lt;http://a.example/i/1&gt; for more, &LT;www.b.example/c.mp3&GT; or "
       "http://d.example/e&ltf;g\n",
       {"http://a.example/i/1", "www.b.example/c.mp3", "http://d.example/e&ltf;g"}},
      // A quoted value ends at its quote, whatever brackets it holds.
      {"<a href=\"http://a.example/x).mp3\">go</a> {\"u\":\"http://b.example/y]\"} "
       "<a href='http://c.example/?q=a&lt;b&gt;'>\n",
       {"http://a.example/x).mp3", "http://b.example/y]", "http://c.example/?q=a&lt;b&gt;"}},
  };
  // Each case starts from a reset finder and an empty hit list, so the expected list holds only
  // that case's URLs.
  for (const Case& c : cases) {
    Prepare();
    host.hits.clear();
    Packet(c.data);
    EXPECT_EQ(Urls(), c.urls) << c.data;
  }
}

// Follows one connection through a request, its reply, a page quoting a request line, and a later
// request without a Host line. It then checks a connection that asked without any host, and one
// whose request was never seen.
TEST_F(Finder, RepliesAreJoinedToTheHostAndPageTheirConnectionAskedFor) {
  Prepare();
  ConnectionBase site;
  ConnectionBase hostless;
  ConnectionBase unseen;
  const std::string reply =
      "HTTP/1.1 200 OK\r\n\r\n<a href='x.mp3'> <a href='../up.pls'> <a href='/root.ogg'> "
      "<a href='//cdn.example/c.aac'>\r\n";
  // The finder reads and updates this ConnectionBase while it is set. Every Packet below belongs
  // to "site" until the pointer moves.
  finder.Connection = &site;
  // The request is listed as a URL itself, and it stores the lower-cased host and the path as the
  // connection's page.
  Packet("GET /pages/page0107.html HTTP/1.1\r\nHost: Site7.Example\r\n\r\n");
  EXPECT_EQ(site.host, "site7.example");
  EXPECT_EQ(site.page, "/pages/page0107.html");
  // Relative links resolve against the page's directory "/pages/". "../up.pls" climbs to the root,
  // "/root.ogg" replaces the path, and "//cdn…" replaces the host.
  Packet(reply);
  // A page that shows a request line in its text asked for nothing; a link to
  // a place in the page is joined to the page itself.
  Packet(
      "<pre>if line == \"GET /sleep HTTP/1.1\"</pre> <a href='#listing-2'> <a href='y.mp3'>\r\n");
  EXPECT_EQ(site.page, "/pages/page0107.html");
  // A later request of the connection whose host line is not in its buffer.
  Packet("GET /b/c.pls?x=/y/z HTTP/1.1\r\n\r\n");
  EXPECT_EQ(site.page, "/b/c.pls?x=/y/z");
  // A request without host line: the peer stands in for the host.
  finder.Connection = &hostless;
  Packet("GET /p/x.html HTTP/1.0\r\n\r\n");
  Packet("<a href='c.mp3'>\r\n");
  // No request seen: the peer's root, as for any buffer.
  finder.Connection = &unseen;
  // Nothing was asked on this connection, so links resolve against the peer's root and the
  // connection's fields stay empty.
  Packet(reply);
  // Cleared before the finder can outlive the stack-allocated ConnectionBase objects.
  finder.Connection = nullptr;
  EXPECT_EQ(Urls(),
            (std::vector<std::string>{
                "http://site7.example/pages/page0107.html", "http://site7.example/pages/x.mp3",
                "http://site7.example/up.pls", "http://site7.example/root.ogg",
                "http://cdn.example/c.aac", "http://site7.example/sleep",
                "http://site7.example/pages/page0107.html#listing-2",
                "http://site7.example/pages/y.mp3", "http://site7.example/b/c.pls?x=/y/z",
                "http://10.0.0.9/p/x.html", "http://10.0.0.9/p/c.mp3", "http://10.0.0.9/x.mp3",
                "http://10.0.0.9/up.pls", "http://10.0.0.9/root.ogg", "http://cdn.example/c.aac"}));
  EXPECT_TRUE(unseen.host.empty());
  EXPECT_TRUE(unseen.page.empty());
}

// Each row gives a request line, the host and page it should leave on a connection that started as
// host "h", page "/old/p.html", and what the reply's link "x.mp3" is then joined to.
TEST_F(Finder, TheRequestLineAsWrittenTeachesThePageAndAProxysTargetTheHost) {
  struct Case {
    std::string request;
    std::string host;
    std::string page;
    std::string joined;  // the reply's link x.mp3
  };
  // A "#top" fragment is dropped from the page. A proxy-style absolute target sets the host, port
  // included and lower-cased, ahead of any Host line. A bare "?q=1" after a host gets the page
  // "/?q=1". Text before "GET" means the line is not a request, so host and page stay.
  const std::vector<Case> cases = {
      // The listed URL loses the last "/", and "GET /" alone is no URL.
      {"GET / HTTP/1.1\r\nHost: h\r\n\r\n", "h", "/", "http://h/x.mp3"},
      {"GET /dir/ HTTP/1.1\r\nHost: h\r\n\r\n", "h", "/dir/", "http://h/dir/x.mp3"},
      {"GET /a/b.html#top HTTP/1.1\r\nHost: h\r\n\r\n", "h", "/a/b.html", "http://h/a/x.mp3"},
      // A proxy is asked for the whole URL, whatever its Host line says.
      {"GET http://Proxied.Example:8080/a/b.html?q=1 HTTP/1.1\r\nHost: other\r\n\r\n",
       "proxied.example:8080", "/a/b.html?q=1", "http://proxied.example:8080/a/x.mp3"},
      {"GET http://proxied.example?q=1 HTTP/1.0\r\n\r\n", "proxied.example", "/?q=1",
       "http://proxied.example/x.mp3"},
      // Not a request line: the page stays.
      {"see GET http://other.example/z/ HTTP/1.1\r\n", "h", "/old/p.html", "http://h/old/x.mp3"},
  };
  for (const Case& c : cases) {
    Prepare();
    // Designated initializers seed the state a previous request would have left.
    ConnectionBase connection{.host = "h", .page = "/old/p.html"};
    finder.Connection = &connection;
    Packet(c.request);
    EXPECT_EQ(connection.host, c.host) << c.request;
    EXPECT_EQ(connection.page, c.page) << c.request;
    // Only the reply's hit is compared. The request may also have listed its own URL.
    host.hits.clear();
    Packet("HTTP/1.1 200 OK\r\n\r\n<a href=\"x.mp3\">\r\n");
    EXPECT_EQ(Urls(), std::vector<std::string>{c.joined}) << c.request;
    finder.Connection = nullptr;
  }
}

// Requests sent one after another to several hosts (through one proxy
// connection, or to one server of several names): each is listed with the
// host its own Host line names; without one, the base's host.
TEST_F(Finder, EachRequestIsListedWithTheHostItsOwnHostLineNames) {
  // Three pipelined requests in one buffer. The third has no Host line and falls back to the base,
  // which the first Host line set: "one.example", lower-cased.
  const std::string buffer =
      "GET /a.pls HTTP/1.1\r\nHost: One.Example\r\nAccept: */*\r\n\r\n"
      "GET /b.pls HTTP/1.1\r\nHost: two.example:8080\r\n\r\n"
      "GET /c.pls HTTP/1.0\r\n\r\n";
  const std::vector<std::string> urls = {
      "http://one.example/a.pls", "http://two.example:8080/b.pls", "http://one.example/c.pls"};
  // Packets and file chunks must agree here. The last request ends with a blank line, so it does
  // not run to the end of the buffer.
  for (const bool isFile : {false, true}) {
    Prepare();
    host.hits.clear();
    Scan(buffer, isFile, "10.0.0.9");
    EXPECT_EQ(Urls(), urls) << (isFile ? "file" : "packet");
  }
  // A value that names its scheme is taken as written, as the base takes it
  // (and, being a URL, is listed too).
  Prepare();
  host.hits.clear();
  // A Host value with a scheme becomes the base as written, and is also listed as a URL of its own
  // after the request.
  Packet("GET /d.pls HTTP/1.1\r\nHost: http://three.example\r\n\r\n");
  EXPECT_EQ(Urls(),
            (std::vector<std::string>{"http://three.example/d.pls", "http://three.example"}));
}

// A buffer of a connection's replies, with where each reply begins in it.
TEST_F(Finder, EachReplyInAServersBytesIsJoinedToTheRequestItAnswers) {
  // Two pipelined requests queue pages "/a/one.html" and "/b/two.html" on the connection. Their
  // hits are cleared so only the replies' links are compared.
  Prepare();
  ConnectionBase connection;
  finder.Connection = &connection;
  Packet("GET /a/one.html HTTP/1.1\r\nHost: pipe.example\r\n\r\nGET /b/two.html HTTP/1.1\r\n\r\n");
  host.hits.clear();
  // Scans server bytes with replyStarts marking where each reply begins. Each marked reply takes
  // the next queued request's page as its base.
  const auto replies = [&](const std::string& data, std::vector<int64_t> starts) {
    finder.ScanBuffer({.buffer = reinterpret_cast<const uint8_t*>(data.data()),
                       .length = static_cast<int64_t>(data.size()),
                       .label = "label",
                       .total = static_cast<int64_t>(data.size()),
                       .quiet = true,
                       .peer = "10.0.0.9",
                       .replyStarts = starts,
                       .serverBytes = true});
  };
  const std::string status = "HTTP/1.1 200 OK\r\n";
  const std::string first = status + "\r\n<a href='x.mp3'>\r\n";
  // A page that shows a request line: it is text, not a request of the client's.
  replies(
      first + status + "\r\n<pre>\nGET /sleep/ HTTP/1.1\r\n</pre> <a href='y.mp3'>\r\n",
      {static_cast<int64_t>(status.size()), static_cast<int64_t>(first.size() + status.size())});
  // Both queued requests have been answered, so nothing is left to pair with a later reply.
  EXPECT_EQ(connection.page, "/b/two.html");
  EXPECT_TRUE(connection.asked.empty());
  // Bytes that go on with the last reply, then a reply to a request that was
  // not seen (a POST): both keep the page.
  const std::string more = "<a href='z.mp3'>\r\n";
  // The only start lies after "more": "z.mp3" continues the second reply, and "w.mp3" answers an
  // unseen request. Both resolve against "/b/".
  replies(more + status + "\r\n<a href='w.mp3'>\r\n",
          {static_cast<int64_t>(more.size() + status.size())});
  finder.Connection = nullptr;
  EXPECT_EQ(Urls(),
            (std::vector<std::string>{"http://pipe.example/a/x.mp3", "http://pipe.example/sleep",
                                      "http://pipe.example/b/y.mp3", "http://pipe.example/b/z.mp3",
                                      "http://pipe.example/b/w.mp3"}));
}

TEST_F(Finder, UrlTouchingTheEndOfAPacketWaitsForTheNextOne) {
  Prepare();
  const std::string data = "junk http://h/abc";
  const ScanResult packet = Packet(data);
  EXPECT_EQ(packet.count, 0);
  // With no hit, the window is returned empty: first start at the buffer length, last end at zero.
  EXPECT_EQ(packet.firstHitStart, static_cast<int64_t>(data.size()));
  EXPECT_EQ(packet.lastHitEnd, 0);
  EXPECT_TRUE(host.hits.empty());
  const ScanResult file = Scan(data, true, "f");
  EXPECT_EQ(file.count, 1);
  EXPECT_EQ(Urls(), std::vector<std::string>{"http://h/abc"});
}

// Where a reply's body ends as its framing said, a URL that runs up to it is
// whole, even at the end of a packet buffer; a body that ended before it does
// not end it.
TEST_F(Finder, AUrlThatRunsToItsBodysEndIsWholeAtTheEndOfAPacket) {
  // "#EXTM3U\r\n" is 9 bytes, so a body end at 9 lies before the URL. A body end equal to the size
  // lies where the URL stops.
  const std::string data = "#EXTM3U\r\nhttp://relay.example/live.mp3";
  const auto size = static_cast<int64_t>(data.size());
  const struct {
    const char* name;
    std::vector<int64_t> bodyEnds;
    bool listed;
  } cases[] = {
      {"the body ends where the buffer does", {size}, true},
      {"an earlier body ended before it", {9}, false},
      {"no body end known", {}, false},
  };
  for (const auto& c : cases) {
    Prepare();
    host.hits.clear();
    // Server bytes carry bodyEnds. Only an end at the URL's last byte lets a packet list a URL
    // that touches the buffer end.
    finder.ScanBuffer({.buffer = reinterpret_cast<const uint8_t*>(data.data()),
                       .length = size,
                       .label = "label",
                       .total = size,
                       .quiet = true,
                       .isFile = false,
                       .peer = "10.0.0.9",
                       .bodyEnds = c.bodyEnds,
                       .serverBytes = true});
    EXPECT_EQ(Urls(), c.listed ? std::vector<std::string>{"http://relay.example/live.mp3"}
                               : std::vector<std::string>{})
        << c.name;
    // A URL that may go on is kept for the next packet; a whole one is not.
    EXPECT_EQ(finder.CutUrlStart >= 0, !c.listed) << c.name;
  }
}

TEST_F(Finder, BuiltinPatternWinsATieWithAKeyword) {
  Prepare("www");
  Packet("visit www.radio.test now");
  ASSERT_EQ(host.hits.size(), 1u);
  EXPECT_EQ(host.hits[0].url, "www.radio.test");
  EXPECT_TRUE(host.hits[0].isUrl);
  EXPECT_TRUE(host.hits[0].alsoFindHit);
}

// The keyword lies past the URL's end, so the URL hit keeps alsoFindHit false. The keyword gets
// its own non-URL hit.
TEST_F(Finder, KeywordAfterTheUrlDoesNotMarkIt) {
  Prepare("later");
  Packet("a http://h/x.mp3 then later on");
  ASSERT_EQ(host.hits.size(), 2u);
  EXPECT_FALSE(host.hits[0].alsoFindHit);
  EXPECT_FALSE(host.hits[1].isUrl);
  EXPECT_TRUE(host.hits[1].alsoFindHit);
}

// "RADIO" matches "radio", "Radio" and "RADIO" at 0, 6 and 12, each 5 bytes long. The last ends at
// 17, which becomes the window's end.
TEST_F(Finder, KeywordsMatchInAnyLetterCase) {
  Prepare("RADIO");
  const std::string data = "radio Radio RADIO and more text after it";
  const ScanResult out = Packet(data);
  EXPECT_EQ(out.count, 3);
  ASSERT_EQ(host.hits.size(), 3u);
  const std::vector<int64_t> starts = {0, 6, 12};
  for (size_t i = 0; i < 3; ++i) {
    // The description is the localized keyword label plus the keyword as the user typed it, not as
    // it was matched.
    EXPECT_EQ(host.hits[i].description, LoadMessage(Msg::SKeyword) + " RADIO");
    EXPECT_EQ(host.hits[i].start, starts[i]);
    EXPECT_EQ(host.hits[i].end, starts[i] + 5);
    EXPECT_FALSE(host.hits[i].isUrl);
    EXPECT_TRUE(host.hits[i].alsoFindHit);
  }
  EXPECT_EQ(out.firstHitStart, 0);
  EXPECT_EQ(out.lastHitEnd, 17);
}

// Keyword hits carry a context line in their url field. Non-printable bytes show as "." and the
// line never reaches outside the buffer.
TEST_F(Finder, KeywordContextLineStaysInsideTheBuffer) {
  Prepare("key");
  std::string data = "ab\x01key" + std::string(60, '-') + "key\xff!";
  Packet(data);
  ASSERT_EQ(host.hits.size(), 2u);
  // 3 bytes from the start: the window begins at 0, control bytes shown as dots.
  EXPECT_EQ(host.hits[0].url, "ab.key" + std::string(34, '-'));
  // Near the end: it stops one byte before the end of the buffer.
  const size_t n = data.size();
  // The second "key" is at n-5, followed by 0xff and "!". The line ends before the final "!" and
  // shows 0xff as a dot.
  EXPECT_EQ(host.hits[1].url, std::string(18, '-') + "key.");
  EXPECT_EQ(host.hits[1].start, static_cast<int64_t>(n - 5));
}

// A 45-byte keyword at offset 20: the line starts at 15 and holds 40 bytes, 5 dots then 35 "k"s,
// so it is cut inside the keyword.
TEST_F(Finder, LongKeywordWindowStartsFiveBytesBeforeIt) {
  const std::string keyword(45, 'k');
  Prepare(keyword);
  const std::string data = std::string(20, '.') + keyword + std::string(20, '.');
  Packet(data);
  ASSERT_EQ(host.hits.size(), 1u);
  EXPECT_EQ(host.hits[0].url, data.substr(15, 40));
}

TEST_F(Finder, ShortAndNeverListedUrlsMoveTheHitWindowOnly) {
  // Hits on this maker host, on the host's adapter test URL, or shorter than seven characters are
  // not reported. They still widen the window.
  finder.MakerWebHost = "www.maker.test";
  Prepare();
  const std::vector<std::string> unlisted = {
      "x www.ab\r\n",  // 6 characters
      "x " + host.adapterTestUrl + "\r\n",
      "x www.maker.test\r\n",
      "x http://www.maker.test; SMFCookie=abc\r\n",
      "x www.maker.test; SMFCookie=abc\r\n",
  };
  for (const std::string& data : unlisted) {
    const ScanResult out = Packet(data);
    EXPECT_EQ(out.count, 0) << data;
    // In "x …\r\n" the candidate spans from offset 2 to just before the CRLF, so the window is 2
    // to size-2 although count is 0.
    EXPECT_EQ(out.firstHitStart, 2) << data;
    EXPECT_EQ(out.lastHitEnd, static_cast<int64_t>(data.size()) - 2) << data;
  }
  EXPECT_TRUE(host.hits.empty());
  // Seven characters are enough.
  Packet("x www.abc\r\n");
  EXPECT_EQ(Urls(), std::vector<std::string>{"www.abc"});
}

// With an allowance of 2, the next two buffers from peer P after a hit each get one "[see above]"
// line at 0 to 1. The third buffer gets none, and peer Q gets none at all.
TEST_F(Finder, SubsequentBuffersFromTheSamePeerGetSeeAboveLines) {
  Prepare("", 2);
  const std::string url = "GET http://h/live.mp3\r\n";
  EXPECT_EQ(Packet(url, "P").count, 1);
  for (int i = 0; i < 3; ++i) Packet("nothing here at all", "P");
  Packet("nothing here at all", "Q");
  ASSERT_EQ(host.hits.size(), 3u);
  for (size_t i = 1; i < 3; ++i) {
    EXPECT_EQ(host.hits[i].url, "[see above]");
    EXPECT_EQ(host.hits[i].description, "see above");
    EXPECT_EQ(host.hits[i].start, 0);
    EXPECT_EQ(host.hits[i].end, 1);
    EXPECT_FALSE(host.hits[i].isUrl);
    EXPECT_EQ(host.hits[i].peer, "P");
  }

  // Hits that the host filters out do not renew the allowance.
  host.hits.clear();
  Prepare("", 2);
  Packet(url, "P");
  // The host records this hit but reports it as not accepted, so it must not restart the
  // two-buffer allowance left by the first URL.
  host.accept = false;
  Packet(url, "P");
  host.accept = true;
  // Of three empty buffers, only two get a line: that is the allowance from the first hit.
  for (int i = 0; i < 3; ++i) Packet("nothing", "P");
  EXPECT_EQ(host.hits.size(), 4u);  // two URLs, then the two lines left from the first

  // A new search starts without pending lines.
  host.hits.clear();
  // Setting the allowance again drops the pending lines, so the next buffer from P gets nothing.
  finder.SetSubsequentPackets(2);
  Packet("nothing", "P");
  EXPECT_TRUE(host.hits.empty());
}

// The buffer's only hit is the adapter test URL, which is not reported. Its see-above line still
// has to point at the buffer start.
TEST_F(Finder, SeeAboveLineAfterUnreportedHitsPointsAtTheBufferStart) {
  Prepare("", 1);
  Packet("GET http://h/live.mp3\r\n", "P");
  // The only hit is the adapter test page, far into the buffer: not reported,
  // yet it moved the first-hit mark.
  const std::string data = std::string(3000, '-') + " " + host.adapterTestUrl + "\r\n";
  // Offsets adjusted as for a packet excerpt. The see-above line is the single counted hit, and
  // the window shrinks to 0 to 1.
  const ScanResult out = Packet(data, "P", true);
  EXPECT_EQ(out.count, 1);
  EXPECT_EQ(out.firstHitStart, 0);
  EXPECT_EQ(out.lastHitEnd, 1);
  ASSERT_EQ(host.hits.size(), 2u);
  EXPECT_EQ(host.hits[1].url, "[see above]");
  EXPECT_EQ(host.hits[1].start, 0);
  EXPECT_EQ(host.hits[1].end, 1);
}

// With adjustOffsets on, each hit's offsets count from an excerpt that starts 512 bytes before the
// first hit. The returned window stays in buffer terms.
TEST_F(Finder, PacketOffsetsPointIntoTheExcerpt) {
  Prepare("magic");
  const std::string data = std::string(3000, '-') + " http://h/a.mp3 " + std::string(50, '-') +
                           " magic " + std::string(10, '-') + " rtsp://h/b.rm\r\n";
  const ScanResult out = Packet(data, "P", true);
  ASSERT_EQ(out.count, 3);
  const int64_t excerptStart = out.firstHitStart - 512;
  // 3000 dashes and a space put the first URL at 3001.
  EXPECT_EQ(out.firstHitStart, 3001);
  const std::string excerpt = data.substr(static_cast<size_t>(excerptStart));
  const std::vector<std::string> expected = {"http://h/a.mp3", "magic", "rtsp://h/b.rm"};
  for (size_t i = 0; i < 3; ++i) {
    const RecordedHit& h = host.hits[i];
    EXPECT_EQ(excerpt.substr(static_cast<size_t>(h.start), static_cast<size_t>(h.end - h.start)),
              expected[i]);
  }
  EXPECT_EQ(out.lastHitEnd, static_cast<int64_t>(data.size()) - 2);
}

// The URL sits at bytes 2 to 16 of a chunk that starts 200000 bytes into the file. Its reported
// offsets are 200002 and 200016.
TEST_F(Finder, FileChunkOffsetsCountFromTheFileStart) {
  Prepare();
  Scan("x http://h/a.mp3\r\n", true, "f", false, 200000, 300000);
  ASSERT_EQ(host.hits.size(), 1u);
  EXPECT_EQ(host.hits[0].start, 200002);
  EXPECT_EQ(host.hits[0].end, 200016);
}

// The Host line in the first chunk of "f.htm" sets the base for its later chunk. A new source,
// "g.htm", falls back to its peer name. Reset empties the base.
TEST_F(Finder, BaseUrlCarriesOverToLaterChunksOfTheSameSource) {
  Prepare();
  Scan("\r\nHost: h\r\n", true, "f.htm", false, 0, 100);
  Scan("<a href='x.mp3'>", true, "f.htm", false, 50, 100);
  Scan("<a href='y.mp3'>", true, "g.htm", false, 0, 100);
  EXPECT_EQ(Urls(), (std::vector<std::string>{"http://h/x.mp3", "http://g.htm/y.mp3"}));
  finder.Reset();
  EXPECT_EQ(finder.BaseUrl, "");
}

struct ProgressCase {
  int64_t doneBefore;
  int64_t length;
  int64_t total;
  std::string text;
};

// The percentage is (doneBefore + length) / total, shown only when the buffer is not the whole
// source. 100000 of 250000 gives 40; 200000+50000 of 250000 gives 100; 10 of 200 gives " 5" padded
// to two places. A zero total shows none.
TEST_F(Finder, ProgressTexts) {
  Prepare();
  const std::string s = LoadMessage(Msg::SSearching) + " label";
  const std::vector<ProgressCase> cases = {
      {0, 50000, 50000, s},
      {0, 100000, 250000, s + " (40%)"},
      {200000, 50000, 250000, s + " (100%)"},
      {0, 10, 200, s + " ( 5%)"},
      {0, 10, 0, s},
  };
  for (const ProgressCase& c : cases) {
    host.statusTexts.clear();
    const std::string data(static_cast<size_t>(c.length), 'x');
    // quiet is false here, so each scan posts exactly one progress text.
    Scan(data, true, "f", false, c.doneBefore, c.total, false);
    ASSERT_EQ(host.statusTexts.size(), 1u);
    EXPECT_EQ(host.statusTexts[0], c.text);
  }
  host.statusTexts.clear();
  // Packet scans are quiet, so no status text reaches the host.
  Packet("quiet");
  EXPECT_TRUE(host.statusTexts.empty());
}

TEST_F(Finder, StopRequestEndsTheScanAtOnce) {
  Prepare("radio");
  const std::string data = "radio http://h/a.mp3 radio http://h/b.mp3 radio\r\n";
  // A stop limit of zero stops before any pattern is searched, so nothing is reported.
  host.stopAfter = 0;
  EXPECT_EQ(Packet(data).count, 0);
  EXPECT_TRUE(host.hits.empty());
  // Asked before each pattern of a pass: a stop within the third pass keeps
  // the two hits reported so far.
  host.stopCalls = 0;
  // The sum places the stop during the third pass, going by the count the comment above gives:
  // queries before each of the six patterns (five built-in plus "radio"). By then the first
  // "radio" and the first URL have been reported.
  host.stopAfter = 1 + 6 + 6 + 3;
  EXPECT_EQ(Packet(data).count, 2);
  EXPECT_EQ(host.hits.size(), 2u);
}

// Stands in for the GUI's event loop. It counts how often the scan yields and, once host is set,
// makes the next stop query answer yes.
class StopPump : public EventPump {
 public:
  int calls = 0;
  RecordingHost* host = nullptr;
  bool IsGuiThread() const override { return true; }
  void ProcessPendingEvents() override {
    ++calls;
    if (host != nullptr) host->stopAfter = 0;  // the stop command arrives as an event
  }
};

// Three hundred URL lines: events must be processed at least once but not on every line. A second,
// fresh finder must then stop part way, with every counted hit recorded.
TEST_F(Finder, EventsAreProcessedDuringAScanAndCanStopIt) {
  Prepare();
  std::string data;
  for (int i = 0; i < 300; ++i) data += "http://h/" + std::to_string(i) + ".mp3\r\n";
  StopPump pump;
  // Installed globally, so it must be removed before the test ends or it will leak into later
  // tests.
  SetEventPump(&pump);
  const ScanResult all = Packet(data);
  EXPECT_EQ(all.count, 300);
  EXPECT_GE(pump.calls, 1);
  EXPECT_LT(pump.calls, 300);  // not on every pass
  // A fresh finder processes events at its first chance.
  UrlVuxFileFinder other(host);
  other.Reset();
  other.SetSearchKeywords("");
  pump.host = &host;
  host.hits.clear();
  const ScanResult stopped = ScanWhole(other, data, false, "p");
  SetEventPump(nullptr);
  EXPECT_GT(stopped.count, 0);
  EXPECT_LT(stopped.count, 300);
  EXPECT_EQ(host.hits.size(), static_cast<size_t>(stopped.count));
}

// Scans a page file from inside a running scan, as an event handler may.
class NestedScanPump : public EventPump {
 public:
  UrlVuxFileFinder* finder = nullptr;
  bool done = false;
  bool IsGuiThread() const override { return true; }
  void ProcessPendingEvents() override {
    if (done || finder == nullptr) return;
    done = true;
    const std::string page = "\r\nHost: other.example\r\nGET /x/y.htm HTTP/1.0\r\n<a href='z.mp3'>";
    ScanWhole(*finder, page, true, "page.htm", "page");
  }
};

// The nested scan must not rewrite the outer scan's connection, nor leave the finder's Connection
// pointer changed, so the outer links still join to "/pages/".
TEST_F(Finder, AScanStartedDuringAPacketScanLeavesItsConnectionAlone) {
  Prepare();
  ConnectionBase connection{.host = "site.example", .page = "/pages/"};
  std::string data;
  for (int i = 0; i < 300; ++i) data += "<a href='" + std::to_string(i) + ".mp3'>\r\n";
  NestedScanPump pump;
  pump.finder = &finder;
  SetEventPump(&pump);
  finder.Connection = &connection;
  Packet(data);
  SetEventPump(nullptr);
  EXPECT_EQ(finder.Connection, &connection);
  finder.Connection = nullptr;
  ASSERT_TRUE(pump.done);
  EXPECT_EQ(connection.host, "site.example");
  EXPECT_EQ(connection.page, "/pages/");
  const std::vector<std::string> urls = Urls();
  EXPECT_NE(std::find(urls.begin(), urls.end(), "http://other.example/z.mp3"), urls.end());
  EXPECT_NE(std::find(urls.begin(), urls.end(), "http://site.example/pages/0.mp3"), urls.end());
}

// An empty buffer from a peer with three see-above lines pending gives no line, no hit and a zero
// window.
TEST_F(Finder, EmptyBufferReportsNothing) {
  Prepare("", 3);
  Packet("GET http://h/live.mp3\r\n", "P");
  host.hits.clear();
  const ScanResult out = Packet("", "P");
  EXPECT_EQ(out.count, 0);
  EXPECT_EQ(out.firstHitStart, 0);
  EXPECT_EQ(out.lastHitEnd, 0);
  EXPECT_TRUE(host.hits.empty());
}

// Expected effect of the host's filter texts on Reset: how far back, in minutes, MinFileDate goes,
// and MaxFileSize in bytes. A negative value means the filter is off.
struct FilterCase {
  std::string time;
  double minutesBack;  // < 0: off
  std::string size;
  double maxSize;
};

// MinFileDate is read as days, so minutes are divided by 1440. Sampling Now before and after Reset
// brackets the value Reset used.
TEST_F(Finder, SearchFiltersFromTheHostTexts) {
  // Used only by the "since last search" filter at the end.
  finder.LastSearchTime = TDateTime(44000.25);
  const std::vector<FilterCase> cases = {
      {LoadMessage(Msg::SInLastSeconds), 1, "1 k", 1024},
      {LoadMessage(Msg::SInLastMinutes), 5, "10 k", 10240},
      {LoadMessage(Msg::SInLastHour), 60, "100 k", 102400},
      {LoadMessage(Msg::SInLastDay), 1440, "1 megabyte", 1048576},
      {LoadMessage(Msg::SInLastWeek), 10080, "10 megabytes", 10485760},
      {LoadMessage(Msg::SInLastMonth), 44640, "", -1},
      {"", -1, "5 k", -1},
  };
  for (const FilterCase& c : cases) {
    host.timeFilter = c.time;
    host.sizeFilter = c.size;
    const double before = TDateTime::Now().value;
    finder.Reset();
    const double after = TDateTime::Now().value;
    if (c.minutesBack < 0) {
      EXPECT_EQ(finder.MinFileDate.value, -1);
    } else {
      EXPECT_GE(finder.MinFileDate.value, before - c.minutesBack / 1440 - 1e-9) << c.time;
      EXPECT_LE(finder.MinFileDate.value, after - c.minutesBack / 1440 + 1e-9) << c.time;
    }
    EXPECT_EQ(finder.MaxFileSize, c.maxSize) << c.size;
  }
  // This filter takes the last search time as it stands.
  host.timeFilter = LoadMessage(Msg::SSinceLastSearch);
  finder.Reset();
  EXPECT_EQ(finder.MinFileDate.value, 44000.25);
}

// Builds a temporary tree, with a playlist at the top and a page in a subfolder, and searches it
// recursively. Expected: both URLs, a "Searching" text per file, a "Scanning" text per folder, and
// two files counted.
TEST_F(Finder, FileSearchShowsFoldersAndFilesAndFindsUrls) {
  namespace fs = std::filesystem;
  std::string dir = (fs::temp_directory_path() / "tk_urlfind_XXXXXX").string();
  // mkdtemp replaces the trailing XXXXXX in place, so the string must be writable and end with
  // those six letters.
  ASSERT_NE(::mkdtemp(dir.data()), nullptr);
  fs::create_directories(dir + "/sub");
  std::ofstream(dir + "/list.m3u") << "#EXTM3U\r\nhttp://h/one.mp3\r\n";
  std::ofstream(dir + "/sub/page.htm") << "<a href=\"two.ogg\">";
  Prepare();
  finder.ScanDirectory(dir, true);
  fs::remove_all(dir);
  // The page has no Host line, so its link is joined to the file name used as the peer.
  EXPECT_EQ(Urls(), (std::vector<std::string>{"http://h/one.mp3", "http://page.htm/two.ogg"}));
  EXPECT_EQ(host.hits[0].label, dir + "/list.m3u");
  EXPECT_EQ(host.hits[0].peer, "list.m3u");
  const std::string searching = LoadMessage(Msg::SSearching) + " " + dir + "/list.m3u";
  const std::string scanning = LoadMessage(Msg::SScanning) + " " + dir + "/sub";
  EXPECT_NE(std::find(host.statusTexts.begin(), host.statusTexts.end(), searching),
            host.statusTexts.end());
  EXPECT_NE(std::find(host.statusTexts.begin(), host.statusTexts.end(), scanning),
            host.statusTexts.end());
  EXPECT_EQ(finder.FilesScanned, 2);
}

// Random buffers made of the fragments the rules care about, without anything
// that sets a base URL.
std::string Soup(std::mt19937& rng, size_t fragments) {
  static const std::vector<std::string> kFragments = {"http://",
                                                      "://",
                                                      "www.",
                                                      " href",
                                                      "<a",
                                                      "<a href='",
                                                      "=\"",
                                                      "'",
                                                      "\"",
                                                      "get /",
                                                      "GET /",
                                                      " HTTP/1.1",
                                                      ".mp3 ",
                                                      ".com",
                                                      ".pls?",
                                                      "options ",
                                                      " rtsp/1.0",
                                                      ", url=",
                                                      "\r\n",
                                                      "\r",
                                                      "\n",
                                                      std::string(1, '\0'),
                                                      "\x01",
                                                      "\xff",
                                                      "\t",
                                                      " ",
                                                      "/",
                                                      "\\",
                                                      ":\\\\",
                                                      "&quot",
                                                      "abc",
                                                      "Radio",
                                                      "x",
                                                      "a",
                                                      ".",
                                                      ",",
                                                      "?",
                                                      "=",
                                                      "qqqqqqqqqqqqqqqqqqqq",
                                                      "h",
                                                      "1234",
                                                      "mp3",
                                                      "key",
                                                      "(",
                                                      ")",
                                                      "[",
                                                      "]]",
                                                      "{",
                                                      "}",
                                                      "&lt;",
                                                      "&GT;",
                                                      "&amp;",
                                                      "&#038;",
                                                      "&#x26;"};
  // Picks uniformly over every fragment, end inclusive.
  std::uniform_int_distribution<size_t> pick(0, kFragments.size() - 1);
  std::string s;
  for (size_t i = 0; i < fragments; ++i) s += kFragments[pick(rng)];
  return s;
}

// The table's patterns as the plain search takes them: lower-cased.
std::vector<std::string> LoweredPatterns(const UrlVuxFileFinder& finder) {
  std::vector<std::string> patterns;
  for (int32_t j = 0; j < finder.PatternCount; ++j) {
    std::string p = finder.PatternText(j);
    for (char& c : p) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    patterns.push_back(p);
  }
  return patterns;
}

// The plain hits the finder reports: URLs shorter than 7 characters are not.
std::vector<plain::Hit> ReportedHits(const plain::Result& want) {
  std::vector<plain::Hit> reported;
  for (const plain::Hit& h : want.hits) {
    if (!h.isUrl || h.url.size() >= 7) reported.push_back(h);
  }
  return reported;
}

// The host's hits in the plain search's terms.
std::vector<plain::Hit> RecordedAsPlain(const RecordingHost& host) {
  std::vector<plain::Hit> got;
  for (const RecordedHit& h : host.hits) {
    // Keyword hits carry a context line in url, and plain::Hit holds none, so only URL hits keep
    // their text.
    got.push_back({h.isUrl ? h.url : "", h.start, h.end, h.isUrl, h.alsoFindHit});
  }
  return got;
}

// Six hundred random buffers of 5 to 304 fragments, with four keyword sets, alternating file and
// packet, and a gap before every third. Every hit, the window and the count must match
// plain::Scan, which searches all patterns on every pass.
TEST_F(Finder, SameAnswersAsSearchingEveryPatternOnEveryPass) {
  std::mt19937 rng(4242);
  const std::vector<std::string> keywordSets = {"", "radio", "key|a|mp3", "x|www|h"};
  int compared = 0;
  for (int round = 0; round < 600; ++round) {
    const std::string keywords = keywordSets[static_cast<size_t>(round) % keywordSets.size()];
    Prepare(keywords);
    const std::vector<std::string> patterns = LoweredPatterns(finder);
    const std::string data = Soup(rng, 5 + static_cast<size_t>(round) % 300);
    const bool isFile = round % 2 == 0;
    afterGap = round % 3 == 0;
    host.hits.clear();
    const ScanResult out = Scan(data, isFile, "");
    // The 5 is the number of built-in patterns, the ones ahead of the keywords in the table.
    const plain::Result want =
        plain::Scan(patterns, 5, reinterpret_cast<const uint8_t*>(data.data()),
                    static_cast<int64_t>(data.size()), isFile, afterGap);
    const std::vector<plain::Hit> reported = ReportedHits(want);
    const std::vector<plain::Hit> got = RecordedAsPlain(host);
    ASSERT_EQ(got, reported) << "round " << round;
    ASSERT_EQ(out.firstHitStart, want.firstHitStart) << "round " << round;
    ASSERT_EQ(out.lastHitEnd, want.lastHitEnd) << "round " << round;
    ASSERT_EQ(out.count, static_cast<int32_t>(reported.size()));
    compared += static_cast<int>(reported.size());
  }
  // Guards against a generator that yields few hits and makes the comparison empty.
  EXPECT_GT(compared, 2000);
}

// Scans data and compares every hit, the hit window and the count with the
// plain search (data must set no base URL: no peer, host line or content base).
void ExpectSameAsPlain(RecordingHost& host, UrlVuxFileFinder& finder, const std::string& data,
                       bool isFile, const std::string& what) {
  const std::vector<std::string> patterns = LoweredPatterns(finder);
  host.hits.clear();
  const int64_t n = static_cast<int64_t>(data.size());
  // Run as a whole source with an empty peer, so the finder has nothing from which to derive a
  // base URL.
  const ScanResult out = ScanWhole(finder, data, isFile, "");
  ASSERT_TRUE(finder.BaseUrl.empty()) << what;
  const plain::Result want = plain::Scan(patterns, static_cast<size_t>(finder.BuiltinPatternCount),
                                         reinterpret_cast<const uint8_t*>(data.data()), n, isFile);
  const std::vector<plain::Hit> reported = ReportedHits(want);
  const std::vector<plain::Hit> got = RecordedAsPlain(host);
  ASSERT_EQ(got, reported) << what;
  // For an empty buffer the finder returns a first start of 0, whatever the plain search gives.
  ASSERT_EQ(out.firstHitStart, n == 0 ? 0 : want.firstHitStart) << what;
  ASSERT_EQ(out.lastHitEnd, want.lastHitEnd) << what;
  ASSERT_EQ(out.count, static_cast<int32_t>(reported.size())) << what;
}

// Keyword lists that equal, contain or lie inside built-in patterns.
const std::vector<std::string>& OverlappingKeywords() {
  static const std::vector<std::string> kLists = {
      "", "www.", "://|WWW.|Get /", "http://|href|et", "w|:|/", "mp3|MP3 |a.mp", "q"};
  return kLists;
}

// Every prefix up to 70 bytes of a mixed-case soup, from offsets 0 and 5, with each overlapping
// keyword set. This catches mismatches at every short length and at each position in the buffer.
TEST_F(Finder, SameAnswersAsPlainAtEveryShortLengthInAnyLetterCase) {
  for (unsigned seed : {11u, 12u, 13u}) {
    std::mt19937 rng(seed);
    std::string soup = Soup(rng, 60);
    // Upper-case about half the letters.
    for (char& c : soup) {
      // Subtracting 32 turns an ASCII lower-case letter into its capital.
      if (c >= 'a' && c <= 'z' && rng() % 2 == 0) c = static_cast<char>(c - 32);
    }
    for (const std::string& keywords : OverlappingKeywords()) {
      Prepare(keywords);
      for (size_t n = 0; n <= 70 && n <= soup.size(); ++n) {
        for (size_t from : {size_t{0}, size_t{5}}) {
          // Skips slices that would run past the end of the soup.
          if (from + n > soup.size()) continue;
          const std::string data = soup.substr(from, n);
          ASSERT_NO_FATAL_FAILURE(ExpectSameAsPlain(
              host, finder, data, n % 2 == 0,
              "seed " + std::to_string(seed) + " keywords '" + keywords + "' data '" + data + "'"));
        }
      }
    }
  }
}

// Pushes each hit-bearing fragment through every offset from 0 to 70, so hits land on any internal
// block edge the finder may use.
TEST_F(Finder, SameAnswersAsPlainWithHitsAroundTheBlockEdges) {
  // Each fragment holds a hit; it is put at every offset of a buffer, alone, two
  // in a row (hits on both sides of an edge) and ending at the buffer end.
  const std::vector<std::string> fragments = {
      "HTTP://H/A.MP3 ",   "<A HREF='x.pls'>", "Www.R.Com ",        "GET /s HTTP/1.0\r\n",
      "c:\\\\dir\\a.mp3 ", "xhttp://www.h/ ",  "get /www.x.com/a ", "a  href=\"://q\""};
  for (const std::string& keywords : {std::string(""), std::string("www.|://|MP3")}) {
    Prepare(keywords);
    for (const std::string& fragment : fragments) {
      for (size_t at = 0; at <= 70; ++at) {
        // Spaces at every third length, "q" otherwise, so the fragment is sometimes separated from
        // the text before it and sometimes glued to it.
        const std::string lead(at, at % 3 == 0 ? ' ' : 'q');
        // Variants: followed by CRLF, ending at the buffer end, twice in a row, and cut in half.
        for (const std::string& data :
             {lead + fragment + "\r\n", lead + fragment, lead + fragment + fragment + "\r\n",
              lead + fragment.substr(0, fragment.size() / 2)}) {
          ASSERT_NO_FATAL_FAILURE(ExpectSameAsPlain(
              host, finder, data, at % 2 == 0,
              "keywords '" + keywords + "' fragment '" + fragment + "' at " + std::to_string(at)));
        }
      }
    }
  }
}

// The first Host line or Content-Base anywhere in a buffer must give the same base as
// plain::BaseUrl. Each line is tried at every offset up to 70, with tails of 0, 1 and 40 bytes
// (the last adding a second Host and Content-Base), with and without a peer, and at chunk offsets
// 0 and 5.
TEST_F(Finder, BaseUrlFromTheFirstHostLineOrContentBaseAnywhereInTheBuffer) {
  const std::vector<std::string> lines = {"Content-Base: \"http://B/dir/\"",
                                          "CONTENT-BASE 'b.test/x'",
                                          "content-base: none",
                                          "\r\nHost: Radio.Test\r\n",
                                          "\r\nHOST: h2\r\n",
                                          "\r\nhost: \r\n",
                                          "\r\nHost: x\ty\r\n",
                                          "\r\nHost: cut"};
  const std::string second = "\r\nHost: second\r\ncontent-base 'later'";
  for (const std::string& line : lines) {
    for (size_t at = 0; at <= 70; ++at) {
      for (size_t tail : {size_t{0}, size_t{1}, size_t{40}}) {
        std::string data = std::string(at, 'z') + line + std::string(tail, 'z');
        if (tail == 40) data += second;
        for (const std::string& peer : {std::string(""), std::string("10.0.0.1")}) {
          for (int64_t doneBefore : {0, 5}) {
            Prepare();
            // A prior base that a buffer without a usable line has to leave, or replace, exactly
            // as the reference does.
            finder.BaseUrl = "http://old/";
            const std::string want =
                plain::BaseUrl(reinterpret_cast<const uint8_t*>(data.data()),
                               static_cast<int64_t>(data.size()), doneBefore, peer, finder.BaseUrl);
            Scan(data, true, peer, false, doneBefore, doneBefore + 100);
            ASSERT_EQ(finder.BaseUrl, want) << "'" << line << "' at " << at << " tail " << tail;
          }
        }
      }
    }
  }
}

// Patterns and PatternCount are public and read directly by the search. Editing slot 5, the
// keyword after the five built-ins, must change what is found, with no call to SetSearchKeywords.
TEST_F(Finder, PatternTableWrittenDirectlyIsSearchedAsWritten) {
  Prepare("radio");
  Packet("radio jazz ");
  ASSERT_EQ(host.hits.size(), 1u);
  // Same length, other text; then a shorter one, then one entry fewer.
  auto& slot = finder.Patterns[5];
  // Same five bytes: "jazz " is now searched and found at 6, in place of "radio" at 0.
  std::memcpy(slot.data(), "jazz ", 5);
  host.hits.clear();
  Packet("radio jazz ");
  ASSERT_EQ(host.hits.size(), 1u);
  EXPECT_EQ(host.hits[0].start, 6);
  // A terminating zero at index 2 shortens the pattern to "ja", as the description then shows.
  slot[2] = '\0';
  host.hits.clear();
  Packet("radio jazz ");
  ASSERT_EQ(host.hits.size(), 1u);
  EXPECT_EQ(host.hits[0].description, LoadMessage(Msg::SKeyword) + " ja");
  // Lowering the count hides the keyword slot, leaving only built-ins, which match nothing in this
  // text.
  finder.PatternCount = 5;
  host.hits.clear();
  Packet("radio jazz ");
  EXPECT_TRUE(host.hits.empty());
}

// Bytes allowed in a reported URL: tab through "~", without the double quote, CR or LF.
bool UrlByte(unsigned char c) { return c >= 9 && c <= 126 && c != '"' && c != '\r' && c != '\n'; }

// Three hundred random buffers of up to 1993 bytes, with markers that set bases and open URLs.
// Every offset must stay inside the buffer, or within 0 to 1 for an empty one, and every URL must
// be of bounded length and made only of UrlByte bytes.
TEST_F(Finder, AnyBytesGiveInBoundsOffsetsAndCleanUrls) {
  std::mt19937 rng(99);
  std::uniform_int_distribution<int> byte(0, 255);
  std::uniform_int_distribution<int> coin(0, 3);
  const std::vector<std::string> spice = {
      "\r\nHost: ", "content-base \"", "<a href='", "http://", "GET /", "www.", "\r", "\n"};
  host.simple = false;
  for (int round = 0; round < 300; ++round) {
    std::string data;
    const size_t target = static_cast<size_t>(round * 7 % 2000);
    while (data.size() < target) {
      if (coin(rng) == 0) {
        data += spice[static_cast<size_t>(byte(rng)) % spice.size()];
      } else {
        // A quarter of plain bytes are any of the 256 values; the others are lower-case letters.
        data.push_back(static_cast<char>(coin(rng) == 0 ? byte(rng) : 'a' + byte(rng) % 26));
      }
    }
    // The keyword 0xff exercises matching of a high byte. An allowance of 1 adds see-above lines,
    // which use 0 to 1 even in an empty buffer.
    Prepare("a|\xff", 1);
    host.hits.clear();
    const ScanResult out = Scan(data, round % 3 == 0, "10.1.2.3", round % 2 == 0);
    const int64_t n = static_cast<int64_t>(data.size());
    ASSERT_GE(out.firstHitStart, 0);
    ASSERT_LE(out.firstHitStart, n);
    ASSERT_GE(out.lastHitEnd, 0);
    // The upper bound is at least 1, which lets the see-above line's end of 1 pass for an empty
    // buffer.
    ASSERT_LE(out.lastHitEnd, std::max<int64_t>(n, 1));
    for (const RecordedHit& h : host.hits) {
      ASSERT_GE(h.start, 0);
      ASSERT_LE(h.start, h.end);
      ASSERT_LE(h.end, std::max<int64_t>(n, 1));
      if (!h.isUrl) continue;
      ASSERT_LE(h.url.size(), 599u + 7 + 250 + 1);
      for (char c : h.url) ASSERT_TRUE(UrlByte(static_cast<unsigned char>(c))) << h.url;
    }
  }
}

}  // namespace

// Where a chunk's size line may have cut the text after lost bytes (a
// possible cut), a URL that begins right after it or across it may have lost
// its beginning: only one that begins with its whole scheme is listed.
TEST_F(Finder, AUrlRightAfterAPossibleCutIsListedOnlyWithItsWholeScheme) {
  const struct {
    const char* what;
    std::string data;
    int64_t cut;
    std::vector<std::string> urls;
  } cases[] = {
      {"a scheme's last letter after a size line left in",
       "<p>a</p>\r\n7d0\r\np://relay1.example:8000/x.mp3\">x</a> http://relay.example/y.mp3 end",
       8,
       {"http://relay.example/y.mp3"}},
      {"a whole scheme after a size line left in",
       "<p>a</p>\r\n7d0\r\nhttp://relay1.example:8000/x.mp3 end",
       8,
       {"http://relay1.example:8000/x.mp3"}},
      {"www. right where framing was taken out",
       "<p>a</p>www.relay.example/x.mp3 end",
       8,
       {"www.relay.example/x.mp3"}},
      {"a scheme's last letters where framing was taken out",
       "<p>a</p>ttp://relay.example/x.mp3 end",
       8,
       {}},
      {"text glued before a URL where framing was taken out",
       "<p>since</p>\r\nlistenershttp://relay.example/x.mp3 end",
       23,
       {}},
  };
  for (const auto& c : cases) {
    host.hits.clear();
    Prepare();
    const std::vector<int64_t> cuts = {c.cut};
    const auto n = static_cast<int64_t>(c.data.size());
    // isFile is true, so reaching the end of the buffer does not hold a URL back. Only the
    // possible cut decides each case.
    finder.ScanBuffer({.buffer = reinterpret_cast<const uint8_t*>(c.data.data()),
                       .length = n,
                       .label = "label",
                       .total = n,
                       .quiet = true,
                       .isFile = true,
                       .peer = "10.0.0.9",
                       .possibleCuts = cuts});
    EXPECT_EQ(Urls(), c.urls) << c.what;
  }
}
