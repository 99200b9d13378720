// The remote version check against servers started here on 127.0.0.1.

#include "update/RemoteVersion.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "LoopbackHttpServer.h"

namespace {

using namespace std::chrono_literals;

// Each row pairs a local and a remote version with the expected code: 0 equal, 1 remote newer, 2
// local newer, -1 bad or missing input. Parts compare as numbers, so 1.10 beats 1.9. A shorter
// side reads as zeros, so 1.2 equals 1.2.0 while 1.2.0.0.3 is newer. Per the rows, 1.0b and " 1 .
// 0 " equal 1.0, "x.1" ranks below 1.0, and a negative part is a format error.
TEST(CompareVersions, VersionTable) {
  const struct {
    const char* local;
    const char* remote;
    int result;
    const char* message;  // nullptr: left untouched
  } cases[] = {
      {"1.2", "1.2.0", 0, nullptr},
      {"1.2.0", "1.2", 0, nullptr},
      // A side that has run out of parts reads as 0, it is not equal by default.
      {"1.2", "1.2.1", 1, "A new version of App is available (v1.2.1)."},
      {"1.2.1", "1.2", 2,
       "You have a newer version of App (v1.2.1) than what's on the web (v1.2)."},
      {"1.2", "1.2.0.0.3", 1, "A new version of App is available (v1.2.0.0.3)."},
      {"1.9", "1.10", 1, "A new version of App is available (v1.10)."},
      {"2.0", "1.9.9", 2,
       "You have a newer version of App (v2.0) than what's on the web (v1.9.9)."},
      {"1.0", "1.0b", 0, nullptr},
      {"1.0", " 1 . 0 ", 0, nullptr},
      {"1.0", "x.1", 2, "You have a newer version of App (v1.0) than what's on the web (vx.1)."},
      {"1.0", "1.-1.2", -1, "Version information for App in wrong format."},
      {"1.-1", "1.5", -1, "Version information for App in wrong format."},
      {"1.0", "", -1, "Remote version information for App not found."},
      {"", "1.0", -1, "Local version information for App not found."},
  };
  for (const auto& c : cases) {
    // The seed lets the check tell whether CompareVersions wrote the message; equal versions must
    // leave it alone.
    std::string message = "untouched";
    EXPECT_EQ(CompareVersions("App", c.local, c.remote, message), c.result)
        << c.local << " " << c.remote;
    EXPECT_EQ(message, c.message ? c.message : "untouched") << c.local << " " << c.remote;
  }
}

// Cut marks start with '@' and a version, optionally with a 'v'. With newest first, the part keeps
// everything before the local version's mark, the header included. With oldest first, it runs from
// the mark after the local one to the end, dropping the header. If either version has no mark, or
// the text has no line marks at all, the whole text comes back with result 1.
TEST(CutWhatsNewText, CutRules) {
  const std::string newestFirst = "Head\n@1.3\nthree\n@1.2\ntwo\n@1.1\none\n";
  const std::string oldestFirst = "Head\r\n@v1.1\r\none\r\n@v1.2\r\ntwo\r\n@v1.3\r\nthree\r\n";
  const struct {
    const char* what;
    std::string whole;
    const char* local;
    const char* remote;
    int result;
    std::string part;
  } cases[] = {
      {"newest first", newestFirst, "1.1", "1.3", 1, "Head\n@1.3\nthree\n@1.2\ntwo\n"},
      {"oldest first", oldestFirst, "1.1", "1.3", 1, "@v1.2\r\ntwo\r\n@v1.3\r\nthree\r\n"},
      {"local missing", newestFirst, "1.0", "1.3", 1, newestFirst},
      {"remote missing", newestFirst, "1.1", "1.4", 1, newestFirst},
      {"one line", "@1.1 one @1.2 two", "1.1", "1.2", 1, "@1.1 one @1.2 two"},
      {"no marks", "just text", "1.1", "1.2", 1, "just text"},
      {"prefix mark first", "@1.2.1\nfix\n@1.2\nbase\n", "1.2", "1.2.1", -1, ""},
      {"empty text", "", "1.1", "1.2", -1, ""},
  };
  for (const auto& c : cases) {
    // The seed shows that the -1 rows, a prefix mark met first or empty text, clear the part
    // rather than leave it.
    std::string part = "old";
    EXPECT_EQ(CutWhatsNewText(c.whole, c.local, c.remote, part), c.result) << c.what;
    EXPECT_EQ(part, c.part) << c.what;
  }
}

// Every check runs as local version 1.1 against the loopback server, with limits long enough not
// to end a normal fetch. Check reseeds the three outputs each time, so no value from one check
// reaches the next assertion.
class RemoteVersionTest : public ::testing::Test {
 protected:
  void SetUp() override {
    limits_.connectTimeout = 2s;
    limits_.totalTimeout = 10s;
  }
  int Check(const std::string& path) {
    webPage_ = "http://local/page";
    message_ = "untouched";
    whatsNew_ = "untouched";
    return CheckRemoteVersion("App", server_.Url(path), "1.1", webPage_, message_, whatsNew_,
                              limits_);
  }
  void ServeText(const std::string& path, const std::string& body) {
    server_.Serve(path, Http("text/plain", body));
  }

  LoopbackServer server_;
  RemoteFetchLimits limits_;
  std::string webPage_, message_, whatsNew_;
};

// With no WhatsNewFile entry, the notes come from whatsnew.txt in the version file's folder and
// are cut to the versions after 1.1. Override_WebPage replaces the page passed in.
TEST_F(RemoteVersionTest, NewerVersionBringsTheCutWhatsNewText) {
  ServeText("/app/version.txt",
            "<Program_Version>1.3</Program_Version>\n"
            "<Override_WebPage>http://example.invalid/new</Override_WebPage>\n");
  ServeText("/app/whatsnew.txt", "@1.3\nthree\n@1.2\ntwo\n@1.1\none\n");
  EXPECT_EQ(Check("/app/version.txt"), 1);
  EXPECT_EQ(message_, "A new version of App is available (v1.3).");
  EXPECT_EQ(whatsNew_, "@1.3\nthree\n@1.2\ntwo\n");
  EXPECT_EQ(webPage_, "http://example.invalid/new");
}

TEST_F(RemoteVersionTest, WhatsNewValueNamesTheFile) {
  ServeText("/app/none.txt",
            "<Program_Version>1.2</Program_Version><WhatsNewFile>none</WhatsNewFile>\n");
  ServeText("/app/rel.txt",
            "<Program_Version>1.2</Program_Version><WhatsNewFile>notes.txt</WhatsNewFile>\n");
  ServeText("/app/notes.txt", "relative notes");
  ServeText("/app/full.txt", "<Program_Version>1.2</Program_Version><WhatsNewFile>" +
                                 server_.Url("/elsewhere/n.txt") + "</WhatsNewFile>\n");
  ServeText("/elsewhere/n.txt", "full notes");
  ServeText("/app/gone.txt",
            "<Program_Version>1.2</Program_Version><WhatsNewFile>missing.txt</WhatsNewFile>\n");

  // The value "none" turns the notes off: the output keeps its seed and the default whatsnew.txt
  // is never requested.
  EXPECT_EQ(Check("/app/none.txt"), 1);
  EXPECT_EQ(whatsNew_, "untouched");
  EXPECT_EQ(server_.Hits("/app/whatsnew.txt"), 0);
  // A bare name resolves against the version file's folder, here giving /app/notes.txt.
  EXPECT_EQ(Check("/app/rel.txt"), 1);
  EXPECT_EQ(whatsNew_, "relative notes");
  // A full URL is fetched as given, even from another folder.
  EXPECT_EQ(Check("/app/full.txt"), 1);
  EXPECT_EQ(whatsNew_, "full notes");
  // A failed what's-new download changes neither the result nor the message.
  EXPECT_EQ(Check("/app/gone.txt"), 1);
  EXPECT_EQ(whatsNew_, "untouched");
  EXPECT_EQ(message_, "A new version of App is available (v1.2).");
}

TEST_F(RemoteVersionTest, UpToDateAndOlderAndMissingVersion) {
  ServeText("/same.txt",
            "<Program_Version>1.1.0</Program_Version>\n"
            "<Override_WebPage>http://example.invalid/o</Override_WebPage>\n");
  ServeText("/older.txt", "<Program_Version>1.0</Program_Version>\n");
  ServeText("/none.txt", "<Version>1.0</Version>\n");
  // Equal versions give 0 with no message and no notes request.
  EXPECT_EQ(Check("/same.txt"), 0);
  EXPECT_EQ(message_, "untouched");
  EXPECT_EQ(webPage_, "http://example.invalid/o");  // replaced whatever the comparison says
  EXPECT_EQ(server_.Hits("/whatsnew.txt"), 0);
  EXPECT_EQ(Check("/older.txt"), 2);
  EXPECT_EQ(message_, "You have a newer version of App (v1.1) than what's on the web (v1.0).");
  // A file holding only a Version tag lacks Program_Version, so the check fails with a message
  // naming the URL.
  EXPECT_EQ(Check("/none.txt"), -1);
  EXPECT_EQ(message_,
            "Remote version information for App not found in " + server_.Url("/none.txt"));
  // Nothing is served at this path, so the download itself fails.
  EXPECT_EQ(Check("/missing.txt"), -1);
  EXPECT_EQ(message_,
            "Could not download internet version file for App at " + server_.Url("/missing.txt"));
}

// Each Override_VersionFileRemote sends the check on to another file, and a file naming itself
// ends the chain. Ten hops, /ten0 to /ten10, are allowed and the last file is fetched once. The
// eleventh hop is refused before /eleven11 is requested, and the message names both the refused
// URL and the first one.
TEST_F(RemoteVersionTest, OverrideChainTenPassEleventhFails) {
  // /v0 names /v1 ... names /vN; the last one holds the version.
  const auto chain = [&](const std::string& prefix, int links) {
    for (int i = 0; i < links; ++i)
      ServeText(prefix + std::to_string(i), "<Override_VersionFileRemote>" +
                                                server_.Url(prefix + std::to_string(i + 1)) +
                                                "</Override_VersionFileRemote>\n");
    // The end of the chain names itself: no further redirect.
    ServeText(prefix + std::to_string(links),
              "<Override_VersionFileRemote>" + server_.Url(prefix + std::to_string(links)) +
                  "</Override_VersionFileRemote>\n<Program_Version>1.1</Program_Version>\n");
  };
  chain("/ten", 10);
  chain("/eleven", 11);
  EXPECT_EQ(Check("/ten0"), 0) << message_;
  EXPECT_EQ(server_.Hits("/ten10"), 1);
  EXPECT_EQ(Check("/eleven0"), -1);
  EXPECT_EQ(message_, "Too many redirect Overrides for App found in " + server_.Url("/eleven11") +
                          " (originally " + server_.Url("/eleven0") + " before redirect)");
  EXPECT_EQ(server_.Hits("/eleven11"), 0);

  // Two files naming each other are a chain too.
  ServeText("/ping", "<Override_VersionFileRemote>" + server_.Url("/pong") +
                         "</Override_VersionFileRemote>");
  ServeText("/pong", "<Override_VersionFileRemote>" + server_.Url("/ping") +
                         "</Override_VersionFileRemote>");
  // /ping and /pong name each other, so the hops run until the same limit stops them.
  EXPECT_EQ(Check("/ping"), -1);
  EXPECT_EQ(message_.rfind("Too many redirect Overrides for App found in ", 0), 0u) << message_;
}

// An override to a file: URL is not read. It ends as a failed download whose message names both
// the target and the original URL.
TEST_F(RemoteVersionTest, OverrideToOtherSchemesIsRefused) {
  ServeText("/v.txt",
            "<Override_VersionFileRemote>file:///etc/passwd</Override_VersionFileRemote>\n");
  EXPECT_EQ(Check("/v.txt"), -1);
  EXPECT_EQ(message_,
            "Could not download internet version file for App at file:///etc/passwd"
            " (originally " +
                server_.Url("/v.txt") + " before redirect)");
  ServeText(
      "/w.txt",
      "<Program_Version>2</Program_Version><WhatsNewFile>file:///etc/passwd</WhatsNewFile>\n");
  // A file: notes location is not fetched either, yet the version result 1 stands.
  EXPECT_EQ(Check("/w.txt"), 1);
  EXPECT_EQ(whatsNew_, "untouched");
}

TEST_F(RemoteVersionTest, WhatsNewCapAndZeroByte) {
  ServeText("/big/version.txt", "<Program_Version>2</Program_Version>\n");
  std::string big(kWhatsNewCap, 'a');
  big += "BEYOND";
  ServeText("/big/whatsnew.txt", big);
  EXPECT_EQ(Check("/big/version.txt"), 1);
  // Notes longer than kWhatsNewCap are cut to exactly that many bytes, so "BEYOND" is dropped.
  EXPECT_EQ(whatsNew_, std::string(kWhatsNewCap, 'a'));

  ServeText("/zero/version.txt", "<Program_Version>2</Program_Version>\n");
  // These twelve bytes hold a zero at offset 6, and the notes stop there, leaving "before".
  ServeText("/zero/whatsnew.txt", std::string("before\0after", 12));
  EXPECT_EQ(Check("/zero/version.txt"), 1);
  EXPECT_EQ(whatsNew_, "before");

  // A version file over its own cap is an error, not a cut.
  ServeText("/huge.txt",
            "<Program_Version>2</Program_Version>\n" + std::string(kVersionFileCap, 'x'));
  // The tag line plus kVersionFileCap filler bytes puts the version file over its cap; unlike the
  // notes, it then fails outright.
  EXPECT_EQ(Check("/huge.txt"), -1);
  EXPECT_EQ(message_,
            "Could not download internet version file for App at " + server_.Url("/huge.txt"));
}

TEST_F(RemoteVersionTest, StalledServerEndsByTheTimeOut) {
  // The reply stalls after a partial body, so no complete reply can arrive. Only the shortened 200
  // ms and 300 ms limits end the fetch, which then reports a failed download instead of hanging
  // the test.
  server_.Serve("/stall.txt", Reply{Reply::Mode::Stall, "HTTP/1.0 200 OK\r\n\r\n<Program", ""});
  limits_.connectTimeout = 200ms;
  limits_.totalTimeout = 300ms;
  EXPECT_EQ(Check("/stall.txt"), -1);
  EXPECT_EQ(message_,
            "Could not download internet version file for App at " + server_.Url("/stall.txt"));
}

}  // namespace
