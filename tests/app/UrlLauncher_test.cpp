// Launching: the user's launch commands with their list, dialog and results
// menu items; the browser, default or the user's own; the file dialogs.

#include <QAction>
#include <QApplication>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QStatusTipEvent>
#include <QTreeWidget>

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "FormFixture.h"
#include "ProcessRecorder.h"
#include "TempDir.h"
#include "app/EditLinkForm.h"
#include "app/LaunchUrl.h"
#include "app/RawPacketView.h"
#include "app/ResultsView.h"
#include "app/VuxHexViewerMemo.h"

namespace {

using apptest::FormFixture;
using apptest::WriteFile;
using ::testing::ElementsAre;
using ::testing::ElementsAreArray;

// PATH is only folder while it lives, so the desktop's opener is the one put there.
class ScopedPath {
 public:
  explicit ScopedPath(const std::string& folder) {
    const char* path = std::getenv("PATH");
    saved_ = path ? path : "";
    ::setenv("PATH", folder.c_str(), 1);
  }
  ~ScopedPath() { ::setenv("PATH", saved_.c_str(), 1); }
  ScopedPath(const ScopedPath&) = delete;
  ScopedPath& operator=(const ScopedPath&) = delete;

 private:
  std::string saved_;
};

// This process's descriptors that are pipes: a running opener is watched through one.
int OpenPipes() {
  int pipes = 0;
  for (const auto& fd : std::filesystem::directory_iterator("/proc/self/fd")) {
    std::error_code ec;
    if (std::filesystem::read_symlink(fd.path(), ec).string().rfind("pipe:", 0) == 0) ++pipes;
  }
  return pipes;
}

// The processes of a session that have not ended (a zombie has ended).
std::vector<int> LiveInSession(int session) {
  std::vector<int> live;
  for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
    const std::string name = entry.path().filename().string();
    if (name.find_first_not_of("0123456789") != std::string::npos) continue;
    const std::string stat = apptest::ReadFile(entry.path().string() + "/stat");
    // pid (name) state ppid pgrp session ...; the name may hold blanks.
    const size_t close = stat.rfind(')');
    if (close == std::string::npos) continue;
    std::istringstream rest(stat.substr(close + 1));
    char state = 0;
    int ppid = 0, group = 0, sid = 0;
    if (rest >> state >> ppid >> group >> sid && sid == session && state != 'Z')
      live.push_back(std::stoi(name));
  }
  return live;
}

struct Started {
  std::string program;
  std::vector<std::string> arguments;
};

class UrlLauncherTest : public FormFixture {
 protected:
  // Starts the window; programs are recorded instead of started, unless real.
  void StartRecording(bool real = false) {
    ASSERT_EQ(Start(), -1);
    ShowAll();
    if (!real)
      Launcher().SetProcessStarter(
          [this](const std::string& program, const std::vector<std::string>& args, std::string&) {
            started_.push_back({program, args});
            return startOk_;
          });
  }
  UrlLauncher& Launcher() { return form_->Launcher(); }
  QTreeWidget* LinkList() { return form_->Options().LinkList; }
  // The dialog answers OK with these texts, or Cancel.
  void AnswerDialog(std::optional<std::vector<QString>> texts) {
    Launcher().SetEditLinkRunner([this, texts](TEditLink& d) {
      shownTexts_ = {d.LinkText->text(), d.LinkPath->text(), d.LinkArgs->text()};
      if (!texts) return static_cast<int>(QDialog::Rejected);
      d.LinkText->setText((*texts)[0]);
      d.LinkPath->setText((*texts)[1]);
      d.LinkArgs->setText((*texts)[2]);
      return static_cast<int>(QDialog::Accepted);
    });
  }
  void AddLinkRow(const QString& caption, const QString& command, const QString& args) {
    AnswerDialog(std::vector<QString>{caption, command, args});
    Launcher().AddLink1->trigger();
  }
  std::vector<std::string> LaunchCaptions() {
    std::vector<std::string> captions;
    for (QAction* a : Launcher().LaunchItems()) captions.push_back(a->text().toStdString());
    return captions;
  }

  std::vector<Started> started_;
  bool startOk_ = true;
  std::vector<QString> shownTexts_;
};

// As a new user: a player command added through the list's menu, ticked, shows
// in the results menu and runs on a listed URL, which stays one argument.
TEST_F(UrlLauncherTest, APlayerCommandAddedToTheListRunsTheListedUrlAsOneArgument) {
  TempDir dir;
  const ProcessRecorder player(dir.path());
  StartRecording(/*real=*/true);
  emit LinkList()->customContextMenuRequested(QPoint(5, 5));
  EXPECT_TRUE(Launcher().LinkMenu->isVisible());
  Launcher().LinkMenu->hide();
  AddLinkRow("Play in Player", QString::fromStdString(player.Script()),
             "--title \"$urlfilename\" $url");
  ASSERT_EQ(LinkList()->topLevelItemCount(), 1);
  EXPECT_EQ(LinkList()->topLevelItem(0)->checkState(0), Qt::Checked);
  ASSERT_THAT(LaunchCaptions(), ElementsAre("Play in Player"));

  const std::string url = "http://host/a b;c|d$(id)`id`'q\"r.mp3";
  ASSERT_TRUE(AddHit(url));
  SelectRow(0);
  Launcher().LaunchItems()[0]->trigger();
  ASSERT_TRUE(player.Wait());
  EXPECT_THAT(player.Arguments(), ElementsAre("--title", "a b;c|d$(id)`id`'q\"r.mp3", url));
  EXPECT_EQ(form_->StatusText().toStdString(),
            "Shell Command: " + player.Script() + " --title \"a b;c|d$(id)`id`'q\"r.mp3\" " + url);
  EXPECT_TRUE(messages_.empty());
}

// What was launched stays on the status line while the mouse passes over
// controls, the raw-byte pane under the popup among them.
TEST_F(UrlLauncherTest, WhatWasLaunchedStaysWhileHintsPass) {
  StartRecording();
  AddLinkRow("Play", "/opt/players/player", "--url $url");
  const std::string url = "http://host/a.mp3";
  ASSERT_TRUE(AddHit(url));
  SelectRow(0);
  QWidget* rawPane = form_->RawView().UrlExcerpt2;
  struct Case {
    const char* what;
    std::function<void()> launch;
    std::string status;
  };
  const Case cases[] = {
      {"command", [&] { Launcher().LaunchItems()[0]->trigger(); },
       "Shell Command: /opt/players/player --url " + url},
      {"browser", [&] { form_->ResultsPane().LaunchCurrentURL1->trigger(); }, "Launching: " + url},
  };
  for (const Case& c : cases) {
    // Hints reach the line through the pane's parents.
    form_->SetStatusText("Ready");
    const QString before = QStringLiteral("before ") + QString::fromLatin1(c.what);
    QStatusTipEvent hover(before);
    QApplication::sendEvent(rawPane, &hover);
    EXPECT_EQ(form_->StatusText(), before);
    c.launch();
    EXPECT_EQ(form_->StatusText().toStdString(), c.status) << c.what;
    for (const QString& hint : {rawPane->statusTip(), QString()}) {
      QStatusTipEvent tip(hint);
      QApplication::sendEvent(rawPane, &tip);
      EXPECT_EQ(form_->StatusText().toStdString(), c.status) << c.what << " " << hint.toStdString();
    }
  }
  EXPECT_EQ(rawPane->statusTip(), QStringLiteral("Raw packet data is displayed here"));
  EXPECT_EQ(started_.size(), 1u);
  EXPECT_EQ(opened_.size(), 1u);
}

TEST_F(UrlLauncherTest, CommandsAreSplitBeforeTheMacrosAreFilledIn) {
  struct Case {
    const char* command;
    const char* arguments;
    bool selected;
    std::string program;
    std::vector<std::string> args;
  };
  const std::string url = "http://radio.example.test/live/song-0128k.mp3";  // 45 bytes
  const std::string dirUrl = "http://host/$dir/$offset.mp3";
  const std::string dir = settings_ + "workingdir/";
  const Case cases[] = {
      {"/bin/sh",
       "$urlfilename|$url|$offseth|$offset|$length|$end",
       true,
       "/bin/sh",
       {"song-0128k.mp3|" + url + "|0000000000FF|255|45|300"}},
      {"/bin/sh",
       "$file \"$dir\" \"--at=$offseth\"",
       true,
       "/bin/sh",
       {dir + "PacketFile1.dat", dir, "--at=0000000000FF"}},
      // Nothing selected: the macros stand for nothing.
      {"/bin/sh", "--play $url -v", false, "/bin/sh", {"--play", "-v"}},
      // ... but what was written in quotes stays an argument, empty or not.
      {"/bin/sh", "--title \"$urlfilename\" $url", false, "/bin/sh", {"--title", ""}},
      {"/bin/sh", "\"\" -a\"$url\" \"\"\"$end\"\"\"", false, "/bin/sh", {"", "-a", "\"\""}},
      // The program is what the user typed; options may follow it there.
      {"/opt/player$url", "$url", true, "/opt/player$url", {url}},
      {"player --no-video", "$url", true, "player", {"--no-video", url}},
  };
  StartRecording();
  ASSERT_TRUE(AddHit(url, "http .mp3 stream", 255));
  ASSERT_TRUE(AddHit(dirUrl, "http .mp3 stream", 7));
  for (const Case& c : cases) {
    LinkList()->clear();
    AddLinkRow("Run", c.command, c.arguments);
    if (c.selected)
      SelectRow(0);
    else
      form_->ResultsPane().ClearResultSelection();
    started_.clear();
    Launcher().LaunchItems()[0]->trigger();
    ASSERT_EQ(started_.size(), 1u) << c.arguments;
    EXPECT_EQ(started_[0].program, c.program) << c.command;
    EXPECT_THAT(started_[0].arguments, ElementsAreArray(c.args)) << c.arguments;
  }
  // A listed URL that itself holds a macro name stays as it is.
  SelectRow(1);
  started_.clear();
  Launcher().LaunchItems()[0]->trigger();
  ASSERT_EQ(started_.size(), 1u);
  EXPECT_THAT(started_[0].arguments, ElementsAre("--no-video", dirUrl));
  EXPECT_TRUE(messages_.empty());

  // A program that does not start is told, not kept silent.
  startOk_ = false;
  Launcher().LaunchItems()[0]->trigger();
  ASSERT_EQ(messages_.size(), 1u);
  EXPECT_EQ(messages_[0].first, "No program on this computer could open 'player --no-video'.");
}

// Traffic is anyone's to write: a listed URL goes to a launch command only
// when a browser could have it, and a "www." address is a web address.
TEST_F(UrlLauncherTest, OnlyWebAndStreamingUrlsReachTheBrowserOrALaunchCommand) {
  StartRecording();
  struct Case {
    std::string url;
    bool allowed;
  } const cases[] = {
      {"file:///etc/passwd", false}, {"javascript://x/%0aalert(1)", false},
      {"-e://x/y.mp3", false},       {"--help://x/y.mp3", false},
      {"mms://host/live", true},     {"HTTP://host/a b.mp3", true},
  };
  AddLinkRow("Run", "/bin/sh", "--title \"$urlfilename\"");
  for (const Case& c : cases) {
    form_->ClearAllResults();
    ASSERT_TRUE(AddHit(c.url)) << c.url;
    SelectRow(0);
    started_.clear();
    messages_.clear();
    Launcher().LaunchItems()[0]->trigger();
    EXPECT_EQ(started_.size(), c.allowed ? 1u : 0u) << c.url;
    if (c.allowed) continue;
    ASSERT_EQ(messages_.size(), 1u) << c.url;
    EXPECT_EQ(messages_[0].first, "Unknown url format '" + c.url + "'");
  }
  // A command that names no URL macro runs on any row.
  LinkList()->clear();
  AddLinkRow("Show", "/bin/sh", "$file");
  started_.clear();
  Launcher().LaunchItems()[0]->trigger();
  EXPECT_EQ(started_.size(), 1u);

  for (const char* typed : {"www.host.test/a.pls", "WWW.host.test/a.pls"}) {
    opened_.clear();
    messages_.clear();
    form_->OpenUrlInBrowser(typed);
    ASSERT_EQ(opened_.size(), 1u) << typed;
    EXPECT_EQ(opened_[0].toString().toStdString(), "http://www.host.test/a.pls") << typed;
    EXPECT_TRUE(messages_.empty());
  }
}

TEST_F(UrlLauncherTest, EditingAndTickingTheListRebuildsTheResultsMenuAtOnce) {
  StartRecording();
  form_->Settings().SettingsChanged = false;
  AddLinkRow("First", "/bin/true", "$url");
  AddLinkRow("Third", "/bin/true", "$url");
  LinkList()->setCurrentItem(LinkList()->topLevelItem(0));
  AnswerDialog(std::vector<QString>{"Second", "/bin/false", "$dir"});
  Launcher().AddLink1->trigger();                                  // after the focused row
  EXPECT_EQ(shownTexts_, (std::vector<QString>{"", "", "$url"}));  // the arguments stay
  EXPECT_THAT(LaunchCaptions(), ElementsAre("First", "Second", "Third"));
  EXPECT_TRUE(form_->Settings().SettingsChanged);

  // The items follow the last fixed one of the results menu.
  const QList<QAction*> all = form_->ResultsPane().ResultsPopup()->actions();
  EXPECT_EQ(all[all.size() - 4], form_->ResultsPane().N15);

  form_->Settings().SettingsChanged = false;
  LinkList()->topLevelItem(1)->setCheckState(0, Qt::Unchecked);
  EXPECT_THAT(LaunchCaptions(), ElementsAre("First", "Third"));
  EXPECT_TRUE(form_->Settings().SettingsChanged);
  LinkList()->topLevelItem(1)->setCheckState(0, Qt::Checked);
  EXPECT_THAT(LaunchCaptions(), ElementsAre("First", "Second", "Third"));

  // Double-click modifies the row; Cancel changes nothing.
  AnswerDialog(std::vector<QString>{"Renamed", "/bin/echo", "$url"});
  LinkList()->setCurrentItem(LinkList()->topLevelItem(2));
  emit LinkList()->itemDoubleClicked(LinkList()->topLevelItem(2), 0);
  EXPECT_EQ(shownTexts_, (std::vector<QString>{"Third", "/bin/true", "$url"}));
  EXPECT_EQ(LinkList()->topLevelItem(2)->text(1), QStringLiteral("/bin/echo"));
  AnswerDialog(std::nullopt);
  Launcher().ModifyLink1->trigger();
  EXPECT_THAT(LaunchCaptions(), ElementsAre("First", "Second", "Renamed"));

  Launcher().DeleteLink1->trigger();
  EXPECT_THAT(LaunchCaptions(), ElementsAre("First", "Second"));
  LinkList()->setCurrentItem(nullptr);
  Launcher().DeleteLink1->trigger();
  ASSERT_EQ(messages_.size(), 1u);
  EXPECT_EQ(messages_[0].first, "You need to select a link to delete first");
  EXPECT_EQ(LinkList()->topLevelItemCount(), 2);
}

TEST_F(UrlLauncherTest, TheStoredTickedCommandsAreInTheMenuFromTheStart) {
  WriteFile(program_ + "Settings.ini",
            "[LinkList.listView]\n0.c=1\n0.0=Player\n0.1=/usr/bin/player\n0.2=$url\n"
            "1.c=0\n1.0=Unticked\n1.1=/usr/bin/other\n1.2=$url\n"
            "2.c=1\n2.0=Recorder\n2.1=/usr/bin/rec\n2.2=$url\n");
  ASSERT_EQ(Start(), -1);
  EXPECT_THAT(LaunchCaptions(), ElementsAre("Player", "Recorder"));
  EXPECT_FALSE(form_->Settings().SettingsChanged);  // loading is no change
}

TEST_F(UrlLauncherTest, TheBrowserGetsTheUrlAsItsOnlyArgumentOrTheDesktopTakesIt) {
  TempDir dir;
  const ProcessRecorder browser(dir.path());
  StartRecording();
  const std::string url = "http://host/My Song.mp3?a=1&b=2";
  const std::string escaped = "http://host/My%20Song.mp3?a=1&b=2";
  struct Case {
    std::string setting;
    bool started;
    bool desktop;
    std::string message;
  } const cases[] = {
      {"", false, true, ""},
      {browser.Script(), true, false, ""},
      {"/no/such/browser", false, true,
       "Please change your non-default browser setting in options, it specified an invalid file "
       "(/no/such/browser)."},
      {dir.path(), false, true,  // a folder is no program
       "Please change your non-default browser setting in options, it specified an invalid file "
       "(" +
           dir.path() + ")."},
  };
  for (const Case& c : cases) {
    started_.clear();
    opened_.clear();
    messages_.clear();
    form_->Options().NondefaultBrowserEdit->setText(QString::fromStdString(c.setting));
    form_->OpenUrlInBrowser(url);
    if (c.started) {
      ASSERT_EQ(started_.size(), 1u) << c.setting;
      EXPECT_EQ(started_[0].program, c.setting);
      EXPECT_THAT(started_[0].arguments, ElementsAre(escaped));
    } else {
      EXPECT_TRUE(started_.empty()) << c.setting;
    }
    ASSERT_EQ(opened_.size(), c.desktop ? 1u : 0u) << c.setting;
    if (c.desktop) {
      EXPECT_EQ(opened_[0].toString(QUrl::FullyEncoded).toStdString(), escaped);
    }
    ASSERT_EQ(messages_.size(), c.message.empty() ? 0u : 1u) << c.setting;
    if (!c.message.empty()) {
      EXPECT_EQ(messages_[0].first, c.message);
    }
  }

  // A browser that does not start is told; text that is no web address is
  // never opened as a file.
  form_->Options().NondefaultBrowserEdit->setText(QString::fromStdString(browser.Script()));
  startOk_ = false;
  messages_.clear();
  opened_.clear();
  form_->OpenUrlInBrowser(url);
  form_->OpenUrlOrFile("/etc/passwd");
  EXPECT_TRUE(opened_.empty());
  ASSERT_EQ(messages_.size(), 2u);
  EXPECT_EQ(messages_[0].first, "No program on this computer could open '" + url + "'.");
  EXPECT_EQ(messages_[1].first, "Unknown url format '/etc/passwd'");
  EXPECT_EQ(started_.size(), 1u);
}

// The desktop's opener gets the URL as its one argument; one that ends with a
// failure is told as a missing one is.
TEST_F(UrlLauncherTest, AnOpenerThatFailsIsToldLikeAMissingOne) {
  TempDir dir;
  StartRecording();
  Launcher().UseDesktopOpener();
  const ScopedPath path(dir.path());
  const std::string opener = dir.path() + "/xdg-open";
  const std::string args = dir.path() + "/args";
  for (const int exitCode : {3, 0}) {
    std::filesystem::remove(args);
    WriteFile(opener, "#!/bin/sh\nprintf '%s|' \"$@\" > '" + args + "'\nexit " +
                          std::to_string(exitCode) + "\n");
    ::chmod(opener.c_str(), 0700);
    messages_.clear();
    form_->OpenUrlInBrowser("http://host/a b.mp3");
    ASSERT_TRUE(apptest::WaitFor([&] { return !Launcher().Desktop()->Busy(); })) << exitCode;
    EXPECT_EQ(apptest::ReadFile(args), "http://host/a%20b.mp3|");
    if (exitCode == 0) {
      EXPECT_TRUE(messages_.empty());
    } else {
      ASSERT_EQ(messages_.size(), 1u);
      EXPECT_EQ(messages_[0].first,
                "No program on this computer could open 'http://host/a b.mp3'.");
    }
  }
}

// Openers that never end are bounded: past the bound an open is refused with
// its real reason, and openers that end leave no descriptor or process behind.
TEST_F(UrlLauncherTest, OpenersStillRunningAreBoundedAndLeaveNothingWhenTheyEnd) {
  TempDir dir;
  StartRecording();
  Launcher().UseDesktopOpener();
  const ScopedPath path(dir.path());
  const std::string pids = dir.path() + "/pids";
  const std::string stop = dir.path() + "/stop";
  // Each runs until told to stop, or until its folder is gone with the test.
  WriteFile(dir.path() + "/xdg-open", "#!/bin/sh\nPATH=/usr/bin:/bin\necho $$ >> '" + pids +
                                          "'\nwhile [ -e '" + pids + "' ] && [ ! -e '" + stop +
                                          "' ]; do sleep 0.05; done\n");
  ::chmod((dir.path() + "/xdg-open").c_str(), 0700);
  struct StopAll {
    std::string stop;
    ~StopAll() { WriteFile(stop, ""); }
  } stopAll{stop};
  const int pipesBefore = OpenPipes();
  const int bound = DesktopOpener::kMaxRunning;
  for (int i = 0; i < bound; ++i) form_->OpenUrlInBrowser("http://host/" + std::to_string(i));
  EXPECT_TRUE(messages_.empty());
  EXPECT_GE(OpenPipes(), pipesBefore + bound);
  form_->OpenUrlInBrowser("http://host/one-too-many");
  ASSERT_EQ(messages_.size(), 1u);
  EXPECT_EQ(messages_[0].first,
            "Too many opened programs are still running. Close some of them and try again.");

  ASSERT_TRUE(apptest::WaitFor([&] {
    const std::string lines = apptest::ReadFile(pids);
    return std::count(lines.begin(), lines.end(), '\n') == bound;
  }));
  std::vector<int> sessions;
  std::istringstream started(apptest::ReadFile(pids));
  for (int pid = 0; started >> pid;) {
    std::istringstream stat(apptest::ReadFile("/proc/" + std::to_string(pid) + "/stat"));
    std::string field;
    for (int i = 0; i < 6 && stat >> field; ++i) {
    }
    sessions.push_back(std::atoi(field.c_str()));
    EXPECT_GT(sessions.back(), 0) << pid;
  }
  ASSERT_EQ(sessions.size(), static_cast<size_t>(bound));

  WriteFile(stop, "");
  ASSERT_TRUE(apptest::WaitFor([&] { return !Launcher().Desktop()->Busy(); }, 30000));
  EXPECT_EQ(OpenPipes(), pipesBefore);
  for (int session : sessions)
    EXPECT_TRUE(apptest::WaitFor([&] { return LiveInSession(session).empty(); })) << session;
  // Room again, and nothing was said about the openers that ended well.
  messages_.clear();
  form_->OpenUrlInBrowser("http://host/again");
  ASSERT_TRUE(apptest::WaitFor([&] { return !Launcher().Desktop()->Busy(); }));
  EXPECT_TRUE(messages_.empty());
}

TEST_F(UrlLauncherTest, TheBrowseButtonsPutTheChosenProgramIntoTheirBoxes) {
  StartRecording();
  struct Asked {
    QString title, start, filter;
  };
  std::vector<Asked> asked;
  QString answer = QStringLiteral("/usr/bin/browser");
  Launcher().SetFileChooser([&](const QString& title, const QString& start, const QString& filter) {
    asked.push_back({title, start, filter});
    return answer;
  });
  QLineEdit* browserBox = form_->Options().NondefaultBrowserEdit;
  browserBox->setText(QStringLiteral("/opt/web/old-browser"));
  form_->Options().BrowseBrowserButton->click();
  EXPECT_EQ(browserBox->text(), QStringLiteral("/usr/bin/browser"));

  TEditLink& dialog = *Launcher().EditLink();
  EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Edit Application Link"));
  EXPECT_EQ(dialog.BrowseButton->toolTip(), QStringLiteral("Browse for program to execute"));
  dialog.LinkPath->setText(QStringLiteral("/opt/players/player"));
  answer = QStringLiteral("/usr/bin/player");
  dialog.BrowseButton->click();
  EXPECT_EQ(dialog.LinkPath->text(), QStringLiteral("/usr/bin/player"));
  answer.clear();  // cancelled
  dialog.BrowseButton->click();
  EXPECT_EQ(dialog.LinkPath->text(), QStringLiteral("/usr/bin/player"));

  ASSERT_EQ(asked.size(), 3u);
  EXPECT_EQ(asked[0].title, QStringLiteral("Locate your Internet Browser"));
  EXPECT_EQ(asked[0].start, QStringLiteral("/opt/web/old-browser"));
  EXPECT_EQ(asked[1].title, QStringLiteral("Locate application to launch"));
  EXPECT_EQ(asked[1].start, QStringLiteral("/opt/players"));
}

}  // namespace
