// The window's update check: the built-in check on a worker thread, shown on
// the GUI thread through a recording UI, so no test waits on a real dialog.

#include "app/UpdateCheckController.h"

#include <QApplication>
#include <QCoreApplication>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QThread>

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <memory>
#include <thread>

#include "LoopbackHttpServer.h"
#include "TempDir.h"
#include "app/WhatsNewDialog.h"
#include "foundation/FolderProvider.h"
#include "update/RecordingUpdateUi.h"

namespace {

using namespace std::chrono_literals;

// Records whether ShowWhatsNew ran on the application's own thread, since the check itself runs on
// a worker thread. The flag is overwritten on each call, so it reflects the last call only.
class GuiThreadUi : public RecordingUpdateUi {
 public:
  void ShowWhatsNew(const std::string& programPage, const std::string& updaterPage,
                    const std::string& title, const std::string& headline,
                    const std::string& text) override {
    onGuiThread = QThread::currentThread() == QCoreApplication::instance()->thread();
    RecordingUpdateUi::ShowWhatsNew(programPage, updaterPage, title, headline, text);
  }
  bool onGuiThread = false;
};

class UpdateCheckControllerTest : public ::testing::Test {
 protected:
  // scoped_ is built from Provider(), which fills fixed_ from dir_. This only works because dir_
  // and fixed_ are declared before scoped_ and are therefore constructed first; reordering the
  // fields would hand the provider an unbuilt folder.
  UpdateCheckControllerTest() : scoped_(Provider()) {}
  const FolderProvider& Provider() {
    fixed_.exeDirectory = dir_.path() + "/";
    return fixed_;
  }
  // Writes the info file into the folder the provider reports as the program's folder. Binary mode
  // keeps the text byte for byte.
  void WriteInfo(const std::string& text) {
    std::ofstream(dir_ / "tunekite.fwupdate", std::ios::binary) << text;
  }
  // Launches and waits until the check has shown what it found.
  void LaunchAndWait(UpdateCheckController& controller, const std::string& options) {
    // The spy is created before the launch so that a CheckFinished emitted early is not missed;
    // wait() runs the event loop for up to 60 s.
    QSignalSpy finished(&controller, &UpdateCheckController::CheckFinished);
    EXPECT_FALSE(controller.LaunchUpdateCheck(options));
    EXPECT_TRUE(finished.wait(60000));
  }

  TempDir dir_;
  FixedFolderProvider fixed_;
  ScopedFolderProvider scoped_;
  GuiThreadUi ui_;
};

TEST_F(UpdateCheckControllerTest, NewerVersionShowsTheCutTextOnTheGuiThread) {
  LoopbackServer server;
  server.Serve("/app/version.txt", Http("text/plain", "<Program_Version>1.3</Program_Version>\n"));
  server.Serve("/app/whatsnew.txt", Http("text/plain", "@1.3\nthree\n@1.2\ntwo\n@1.1\none\n"));
  WriteInfo("<WebPage>" + server.Url("/app/") +
            "</WebPage>\n<Version>1.1</Version>\n"
            "<VersionFileRemote>" +
            server.Url("/app/version.txt") + "</VersionFileRemote>\n");
  UpdateCheckController controller(nullptr, &ui_);
  LaunchAndWait(controller, "-show");
  ASSERT_EQ(ui_.calls.size(), 1u);
  EXPECT_TRUE(ui_.onGuiThread);
  EXPECT_EQ(ui_.calls[0].title, "Update Check for: Tunekite");
  EXPECT_EQ(ui_.calls[0].headline,
            "A new version of Tunekite is available (v1.3).\n\nYou can now visit the web page and "
            "download the latest update.");
  EXPECT_EQ(ui_.calls[0].text, "@1.3\nthree\n@1.2\ntwo\n");
  EXPECT_EQ(ui_.calls[0].programPage, server.Url("/app/"));
  // The info file names only WebPage, so no updater page is passed on.
  EXPECT_EQ(ui_.calls[0].updaterPage, "");
}

// With no info file, the start-up options produce no dialog, while the menu's "-show" reports the
// failure in a dialog.
TEST_F(UpdateCheckControllerTest, NoInfoFileSilentAtStartUpDialogFromTheMenu) {
  UpdateCheckController controller(nullptr, &ui_);
  LaunchAndWait(controller, "-shownew -nothingexit -dontofferzerevivizpage -silenterror");
  EXPECT_TRUE(ui_.calls.empty());
  LaunchAndWait(controller, "-show");
  ASSERT_EQ(ui_.calls.size(), 1u);
  EXPECT_EQ(ui_.calls[0].headline, "Could not determine web page to check.");
}

// The second request arrives while the first is still running; it runs afterwards, so there are
// two finishes and two UI calls, and nothing is left running.
TEST_F(UpdateCheckControllerTest, RequestWhileRunningRunsAfterIt) {
  UpdateCheckController controller(nullptr, &ui_);
  QSignalSpy finished(&controller, &UpdateCheckController::CheckFinished);
  controller.LaunchUpdateCheck("-show");
  controller.LaunchUpdateCheck("-show");
  while (finished.size() < 2) ASSERT_TRUE(finished.wait(60000));
  EXPECT_EQ(ui_.calls.size(), 2u);
  EXPECT_FALSE(controller.Running());
}

// The server sends headers and then stalls. Destroying the controller mid-download must end the
// worker without any result reaching the UI.
TEST_F(UpdateCheckControllerTest, ClosingDuringADownloadEndsIt) {
  LoopbackServer server;
  server.Serve("/version.txt", Reply{Reply::Mode::Stall, "HTTP/1.0 200 OK\r\n\r\n", ""});
  WriteInfo(
      "<WebPage>http://127.0.0.1:1/</WebPage><Version>1.1</Version>"
      "<VersionFileRemote>" +
      server.Url("/version.txt") + "</VersionFileRemote>\n");
  BuiltInCheckSettings settings;
  settings.limits.totalTimeout = 600s;  // only the cancel can end it soon
  auto controller = std::make_unique<UpdateCheckController>(nullptr, &ui_, settings);
  controller->LaunchUpdateCheck("-show");
  while (server.Hits("/version.txt") == 0) std::this_thread::sleep_for(5ms);
  controller.reset();
  // Delivers any result the worker may already have queued, so a late ShowWhatsNew would still be
  // caught.
  QCoreApplication::processEvents();
  EXPECT_TRUE(ui_.calls.empty());
}

TEST_F(UpdateCheckControllerTest, RealWindowUiShowsOneDialog) {
  UpdateCheckController controller(nullptr);
  WhatsNewWindowUi ui(nullptr);
  ui.ShowWhatsNew("http://127.0.0.1:1/", "", "T", "H", "one");
  WhatsNewDialog* dialog = ui.Dialog();
  ASSERT_NE(dialog, nullptr);
  EXPECT_TRUE(dialog->isVisible());
  ui.ShowWhatsNew("", "", "T2", "H2", "two");
  EXPECT_EQ(ui.Dialog(), dialog);  // a second check refills the open dialog
  EXPECT_EQ(dialog->windowTitle(), "T2");
  dialog->CloseDialog();

  // As a user sees it: a newer version on a server, the cut text in the
  // dialog, and the page button opening the program's page.
  LoopbackServer server;
  server.Serve("/app/version.txt", Http("text/plain", "<Program_Version>1.3</Program_Version>\n"));
  // CRLF line endings are sent here, and the dialog must show "@1.3\nthree\n" with the carriage
  // returns gone and the text cut before "@1.1".
  server.Serve("/app/whatsnew.txt", Http("text/plain", "@1.3\r\nthree\r\n@1.1\r\none\r\n"));
  WriteInfo("<WebPage>" + server.Url("/app/") +
            "</WebPage>\n<Version>1.1</Version>\n"
            "<VersionFileRemote>" +
            server.Url("/app/version.txt") + "</VersionFileRemote>\n");
  LaunchAndWait(controller, "-show");
  WhatsNewDialog* shown = nullptr;
  // This controller was given no recording UI, so the dialog it shows is found among the visible
  // top-level windows, leaving out the first dialog.
  for (QWidget* w : QApplication::topLevelWidgets())
    if (w->isVisible() && w != dialog) shown = qobject_cast<WhatsNewDialog*>(w);
  ASSERT_NE(shown, nullptr);
  EXPECT_EQ(shown->EditWhatsNew->toPlainText(), "@1.3\nthree\n");
  QStringList opened;
  // Replacing openPage records the page instead of opening a browser.
  shown->openPage = [&](const QString& page) { opened.append(page); };
  shown->ButtonProgramPage->click();
  EXPECT_EQ(opened, QStringList{QString::fromStdString(server.Url("/app/"))});
  EXPECT_TRUE(shown->isVisible());
  // CloseWindows must hide the dialog that the check opened.
  controller.CloseWindows();
  EXPECT_FALSE(shown->isVisible());
}

}  // namespace
