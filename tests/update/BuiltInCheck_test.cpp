// The built-in update check's decisions, shown through a recording UI.

#include "update/BuiltInCheck.h"

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <string>

#include "LoopbackHttpServer.h"
#include "RecordingUpdateUi.h"
#include "TempDir.h"

namespace {

using namespace std::chrono_literals;

// Option string used at start-up: in the table below it brings up a dialog only for result 1, with
// the "now" ending, and never names the updater page.
constexpr const char* kStartup = "-shownew -nothingexit -dontofferzerevivizpage -silenterror";
// Option string used from the menu: every result, 0 included, brings up exactly one dialog.
constexpr const char* kMenu = "-show";
// Run swaps in its own remote check, so these port-1 addresses are only compared as text and never
// fetched.
constexpr const char* kUpdaterPage = "http://127.0.0.1:1/updater";
// Expected body of every what's-new dialog whose what's-new text is empty.
const std::string kPleaseVisit =
    "Please visit the App program web page for more information and to learn about the latest "
    "features.";

// The binary stream keeps line ends exactly as given, and the temporary stream is closed before
// the next statement, so the check always reads a complete file.
void WriteInfo(const TempDir& dir, const std::string& text) {
  std::ofstream(dir / "app.fwupdate", std::ios::binary) << text;
}

// Each test gets a fresh folder, and Run may be called several times against whatever info file is
// in it at that moment.
class BuiltInCheckTest : public ::testing::Test {
 protected:
  // Runs the check with a remote check that answers as told.
  RecordingUpdateUi Run(const std::string& options, int result, const std::string& message,
                        const std::string& whatsNew = "",
                        const std::string& updaterPage = kUpdaterPage) {
    // Only updaterPage and remoteCheck are set, so every other setting keeps its default.
    BuiltInCheckSettings settings;
    settings.updaterPage = updaterPage;
    // Reset on each run so that remoteCalls_ counts only the calls made by this run.
    remoteCalls_ = 0;
    // The lambda captures by reference, and the count is read after BuiltInUpdateCheck returns, so
    // the call has to happen inside that function.
    settings.remoteCheck = [&](const std::string&, const std::string& url, const std::string& local,
                               std::string&, std::string& msg, std::string& text) {
      ++remoteCalls_;
      // The URL comes from VersionFileRemote and the local version from Version, both taken from
      // the info file.
      EXPECT_EQ(url, "http://127.0.0.1:1/version.txt");
      EXPECT_EQ(local, "1.1");
      msg = message;
      text = whatsNew;
      return result;
    };
    RecordingUpdateUi ui;
    BuiltInUpdateCheck("App", ui, dir_.path(), "Title", options, settings);
    return ui;
  }

  TempDir dir_;
  int remoteCalls_ = 0;
};

// For example, kMenu with result 2 expects the headline "Message 2." then a blank line then the
// install text, plus the updater page; the same case with no updater page expects the "manually"
// text instead.
TEST_F(BuiltInCheckTest, OptionsTimesResults) {
  WriteInfo(dir_,
            "<WebPage>http://127.0.0.1:1/app</WebPage>\n<Version>1.1</Version>\n"
            "<VersionFileRemote>http://127.0.0.1:1/version.txt</VersionFileRemote>\n");
  const std::string install =
      "You may want to install the full ZeReviviz application to support more powerful update "
      "checking (see link below).";
  const std::string now = "You can now visit the web page and download the latest update.";
  const std::string manually = "You can visit the web page and check for updates manually.";
  const struct {
    const char* options;
    std::string updaterPage;
    int result;
    // headlineEnd follows the message after a blank line, and updaterShown is the updater page the
    // dialog is expected to offer.
    const char* kind;  // "" for nothing shown
    std::string headlineEnd;
    std::string updaterShown;
  } cases[] = {
      {kStartup, kUpdaterPage, 0, "", "", ""},
      {kStartup, kUpdaterPage, 1, "whats-new", now, ""},
      {kStartup, kUpdaterPage, 2, "", "", ""},
      {kStartup, kUpdaterPage, -1, "", "", ""},
      {kMenu, kUpdaterPage, 0, "up-to-date", "", ""},
      {kMenu, kUpdaterPage, 1, "whats-new", install, kUpdaterPage},
      {kMenu, kUpdaterPage, 2, "whats-new", install, kUpdaterPage},
      {kMenu, kUpdaterPage, -1, "whats-new", install, kUpdaterPage},
      // The program offers no updater page: nothing to recommend.
      {kMenu, "", 1, "whats-new", now, ""},
      {kMenu, "", 2, "whats-new", manually, ""},
      {kMenu, "", -1, "whats-new", manually, ""},
      {"-shownew", kUpdaterPage, 0, "", "", ""},
      {"-nothingexit", kUpdaterPage, 0, "", "", ""},
      {"-shownew -nothingexit", "", 2, "whats-new", manually, ""},
      // Option words count anywhere, even inside the quoted scan folder.
      {"-show \"-scandir=/opt/x-silenterror\"", kUpdaterPage, -1, "", "", ""},
  };
  // The info file is written only once, and each case runs against the same folder.
  for (const auto& c : cases) {
    // Putting the result number in the message makes a mixed-up case show up in the headline.
    const std::string message = "Message " + std::to_string(c.result) + ".";
    const RecordingUpdateUi ui = Run(c.options, c.result, message, "", c.updaterPage);
    const std::string what = std::string(c.options) + " / " + std::to_string(c.result);
    EXPECT_EQ(remoteCalls_, 1) << what;
    if (*c.kind == '\0') {
      EXPECT_TRUE(ui.calls.empty()) << what;
      continue;
    }
    ASSERT_EQ(ui.calls.size(), 1u) << what;
    const auto& call = ui.calls[0];
    EXPECT_EQ(call.kind, c.kind) << what;
    EXPECT_EQ(call.title, "Title") << what;
    // The version shown here comes from the info file, not from the remote answer.
    if (call.kind == "up-to-date") {
      EXPECT_EQ(call.text, "App is up to date (v1.1).\n\n Update check complete.") << what;
    } else {
      EXPECT_EQ(call.headline, message + "\n\n" + c.headlineEnd) << what;
      EXPECT_EQ(call.text, kPleaseVisit) << what;
      EXPECT_EQ(call.programPage, "http://127.0.0.1:1/app") << what;
      EXPECT_EQ(call.updaterPage, c.updaterShown) << what;
    }
  }
}

TEST_F(BuiltInCheckTest, WhatsNewTextLineEndsAreNormalised) {
  WriteInfo(dir_,
            "<WebPage>http://127.0.0.1:1/app</WebPage><Version>1.1</Version>"
            "<VersionFileRemote>http://127.0.0.1:1/version.txt</VersionFileRemote>\n");
  // LF, CRLF and a lone CR all have to come out as LF.
  for (const std::string text : {"a\nb\n", "a\r\nb\r\n", "a\rb\r"}) {
    const RecordingUpdateUi ui = Run(kMenu, 1, "New.", text);
    ASSERT_EQ(ui.calls.size(), 1u);
    EXPECT_EQ(ui.calls[0].text, "a\nb\n");
  }
}

// With no version file there is nothing to ask, so remoteCalls_ stays 0 and the headline does not
// contain the message "x".
TEST_F(BuiltInCheckTest, WithoutVersionFileNoRequestIsMade) {
  // No info file at all: silent at start-up, the dialog from the menu.
  EXPECT_TRUE(Run(kStartup, 1, "x").calls.empty());
  RecordingUpdateUi ui = Run(kMenu, 1, "x");
  ASSERT_EQ(ui.calls.size(), 1u);
  EXPECT_EQ(ui.calls[0].kind, "whats-new");
  EXPECT_EQ(ui.calls[0].headline, "Could not determine web page to check.");
  EXPECT_EQ(ui.calls[0].text, kPleaseVisit);
  EXPECT_EQ(ui.calls[0].programPage, "");
  EXPECT_EQ(ui.calls[0].updaterPage, kUpdaterPage);
  EXPECT_EQ(remoteCalls_, 0);

  // A web page but no version file: the dialog as for result 0.
  WriteInfo(dir_, "<WebPage>http://127.0.0.1:1/app</WebPage>\n<Version>1.1</Version>\n");
  // An empty updater page is passed here, so the dialog carries the "manually" ending on its own.
  ui = Run(kMenu, 1, "x", "", "");
  ASSERT_EQ(ui.calls.size(), 1u);
  EXPECT_EQ(ui.calls[0].headline, "You can visit the web page and check for updates manually.");
  EXPECT_EQ(remoteCalls_, 0);
  EXPECT_TRUE(Run(kStartup, 1, "x").calls.empty());

  // -nohelperweb skips the request even with a version file.
  WriteInfo(dir_,
            "<WebPage>http://127.0.0.1:1/app</WebPage><Version>1.1</Version>"
            "<VersionFileRemote>http://127.0.0.1:1/version.txt</VersionFileRemote>\n");
  // A version file is present, yet the request is still skipped and no install recommendation
  // appears.
  ui = Run("-nohelperweb -dontofferzerevivizpage", 1, "x");
  ASSERT_EQ(ui.calls.size(), 1u);
  EXPECT_EQ(ui.calls[0].headline, "You can visit the web page and check for updates manually.");
  EXPECT_EQ(ui.calls[0].text, kPleaseVisit);
  EXPECT_EQ(remoteCalls_, 0);
}

// Without a WebPage, the fallback sentence replaces the usual ending after the message, and the
// updater page is still offered.
TEST_F(BuiltInCheckTest, ErrorWithoutWebPageSaysSo) {
  WriteInfo(dir_,
            "<Version>1.1</Version><VersionFileRemote>http://127.0.0.1:1/version.txt</"
            "VersionFileRemote>\n");
  const RecordingUpdateUi ui = Run(kMenu, -1, "Could not download.");
  ASSERT_EQ(ui.calls.size(), 1u);
  EXPECT_EQ(ui.calls[0].headline, "Could not download.\n\nCould not determine web page to check.");
  EXPECT_EQ(ui.calls[0].updaterPage, kUpdaterPage);
}

// No remoteCheck is set, so the real fetch reads version 1.3 from the server; the connect timeout
// bounds the wait.
TEST(BuiltInCheck, NewerVersionFromAServerShowsTheCutText) {
  LoopbackServer server;
  server.Serve("/app/version.txt", Http("text/plain", "<Program_Version>1.3</Program_Version>\n"));
  server.Serve("/app/whatsnew.txt",
               Http("text/plain", "Notes\r\n@1.3\r\nthree\r\n@1.2\r\ntwo\r\n@1.1\r\none\r\n"));
  TempDir dir;
  WriteInfo(dir, "<WebPage>" + server.Url("/app/") +
                     "</WebPage>\n<Version>1.1</Version>\n"
                     "<VersionFileRemote>" +
                     server.Url("/app/version.txt") + "</VersionFileRemote>\n");
  BuiltInCheckSettings settings;
  settings.limits.connectTimeout = 2s;
  RecordingUpdateUi ui;
  BuiltInUpdateCheck("App", ui, dir.path(), "Update Check for: App", kStartup, settings);
  ASSERT_EQ(ui.calls.size(), 1u);
  EXPECT_EQ(ui.calls[0].headline,
            "A new version of App is available (v1.3).\n\nYou can now visit the web page and "
            "download the latest update.");
  // The notes stop before "@1.1", the installed version, and CRLF becomes LF.
  EXPECT_EQ(ui.calls[0].text, "Notes\n@1.3\nthree\n@1.2\ntwo\n");
  EXPECT_EQ(ui.calls[0].programPage, server.Url("/app/"));
  // With start-up options and no updater page set, none is offered.
  EXPECT_EQ(ui.calls[0].updaterPage, "");
}

TEST(BuiltInCheck, OnlyWebAddressesArePages) {
  // The scheme is matched without regard to case, and something must follow "//".
  for (const char* ok : {"http://a", "HTTPS://a/b"}) EXPECT_TRUE(IsWebPageAddress(ok)) << ok;
  for (const char* bad : {"", "http://", "file:///etc/passwd", "javascript:x", "/tmp/x", "ftp://a"})
    EXPECT_FALSE(IsWebPageAddress(bad)) << bad;
}

}  // namespace
