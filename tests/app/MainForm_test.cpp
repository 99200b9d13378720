// The main window: start-up order and its failure exit, leftover excerpt files,
// the two modes, closing (with and without saving, during a search), the
// results menu, launching and the repaint of rows changed on another thread.

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QGroupBox>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QSortFilterProxyModel>
#include <QSpinBox>
#include <QSplitter>
#include <QTabBar>
#include <QTabWidget>
#include <QTableView>
#include <QUrl>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <mutex>
#include <stdexcept>
#include <thread>

#include "FormFixture.h"
#include "LoopbackHttpServer.h"
#include "TempDir.h"
#include "app/AppMain.h"
#include "app/ResultTableModel.h"
#include "app/UpdateCheckController.h"
#include "app/WhatsNewDialog.h"
#include "foundation/FolderProvider.h"

namespace {

using apptest::FormFixture;
using apptest::ReadFile;
using apptest::WaitFor;
using apptest::WriteFile;
using ::testing::ElementsAre;
using ::testing::Pair;

class MainFormTest : public FormFixture {};

// Start-up must run its steps in a fixed order and copy the settings file beside the program into
// the settings folder before LoadSettings reads it.
TEST_F(MainFormTest, StartupRunsItsStepsInOrderWithSettingsCopiedBeforeLoading) {
  // Only the program folder has a settings file. A file present at LoadSettings must therefore be
  // the copy.
  WriteFile(program_ + "Settings.ini", "[Main.form]\nRemoveDuplicates=0\n");
  bool settingsPresentAtLoad = false;
  bool finishedAtMode = true;
  bool finishedAtTimer = false;
  // onStep_ is called with each step's name. These three steps record whether the settings file
  // exists and whether start-up counts as finished at that point.
  onStep_ = [&](const std::string& step) {
    if (step == "LoadSettings") settingsPresentAtLoad = std::filesystem::exists(SettingsFile());
    if (step == "ApplyUserMode") finishedAtMode = form_->IsStartupFinished();
    if (step == "StartSniffTimer") finishedAtTimer = form_->IsStartupFinished();
  };
  ASSERT_EQ(Start(), -1);
  // The full list, in order. Adding, dropping or moving a step changes this expectation.
  EXPECT_THAT(steps_, ElementsAre("SetupLanguages", "StartupIdentity", "LoadZarvoLibraries",
                                  "StartupInitialise", "ApplyQuavioEdition", "ResultList",
                                  "SetupWorkingDirectories", "DeleteExcerptFiles", "EndSearch",
                                  "SettingsInitialize", "OpenSniffingEngine", "LoadSettings",
                                  "ApplyUserMode", "StartSniffTimer", "RescanforZarvoDevices",
                                  "LaunchUpdateCheck"));
  EXPECT_TRUE(settingsPresentAtLoad);
  EXPECT_FALSE(finishedAtMode);
  EXPECT_TRUE(finishedAtTimer);
  // The copied file was loaded, and loading left the settings unchanged.
  EXPECT_FALSE(form_->Options().RemoveDuplicates->isChecked());
  EXPECT_FALSE(form_->Settings().SettingsChanged);
  EXPECT_EQ(form_->windowTitle(), QStringLiteral("Tunekite"));
  EXPECT_TRUE(std::filesystem::is_directory(WorkingDir()));
  // Only the permission bits are compared: read, write and execute for the owner, none for anyone
  // else.
  EXPECT_EQ(std::filesystem::status(WorkingDir()).permissions() & std::filesystem::perms::all,
            std::filesystem::perms::owner_all);
  EXPECT_TRUE(form_->IsSimpleMode());
  EXPECT_TRUE(messages_.empty());
}

// A plain file where the working folder belongs makes start-up stop with exit code 1 and exactly
// one message. SetupWorkingDirectories is the last step recorded.
TEST_F(MainFormTest, WorkingFolderThatCannotBeCreatedEndsWithExitCodeOne) {
  std::filesystem::create_directories(settings_);
  WriteFile(WorkingDir(), "a file where the folder belongs");
  EXPECT_EQ(Start(), 1);
  ASSERT_EQ(messages_.size(), 1u);
  EXPECT_EQ(messages_[0].first,
            "ERROR: working directory '" + WorkingDir() + "' could not be created.");
  EXPECT_EQ(steps_.back(), "SetupWorkingDirectories");  // nothing else ran
  // The shutdown copes with a start-up that stopped half-way.
  form_->ShutdownMain();
  EXPECT_TRUE(form_->IsShutDown());
}

// MakeForm builds the form without starting it, so RunStartup can be driven directly. An exception
// thrown at OpenSniffingEngine gives result 0, runs the shutdown (FreeResultList is the last
// step), and passes the text to the shown callback with the "Programming Error: " prefix.
TEST_F(MainFormTest, AnExceptionEscapingStartupRunsTheShutdownAndIsShown) {
  MakeForm();
  onStep_ = [](const std::string& step) {
    if (step == "OpenSniffingEngine") throw std::runtime_error("engine exploded");
  };
  std::vector<std::string> shown;
  EXPECT_EQ(RunStartup(*form_, {}, [&](const std::string& text) { shown.push_back(text); }), 0);
  EXPECT_TRUE(form_->IsShutDown());
  EXPECT_EQ(steps_.back(), "FreeResultList");
  EXPECT_THAT(shown, ElementsAre("Programming Error: engine exploded"));
}

// An exception from a slot is caught at the slot. The message carries the slot's name, and the
// window stays up.
TEST_F(MainFormTest, AnExceptionInASlotIsShownAndGoesNoFurther) {
  ASSERT_EQ(Start(), -1);
  ShowAll();
  ASSERT_TRUE(AddHit("http://host/a.mp3"));
  SelectRow(0);
  form_->SetUrlOpener([](const QUrl&) -> bool { throw std::runtime_error("no browser"); });
  emit form_->ResultsPane().Grid()->doubleClicked(form_->ResultsPane().Proxy()->index(0, 0));
  ASSERT_EQ(messages_.size(), 1u);
  EXPECT_EQ(messages_[0].first, "Programming Error: ResultGridDblClick: no browser");
  EXPECT_FALSE(form_->IsShutDown());
}

// Only the excerpt file goes. A file with another name and a folder whose name ends in ".dat" are
// both kept.
TEST_F(MainFormTest, LeftoverExcerptFilesAreRemovedAtStart) {
  std::filesystem::create_directories(WorkingDir() + "/sub.dat");
  WriteFile(WorkingDir() + "/PacketFile12.dat", "old traffic");
  WriteFile(WorkingDir() + "/notes.txt", "kept");
  ASSERT_EQ(Start(), -1);
  EXPECT_FALSE(std::filesystem::exists(WorkingDir() + "/PacketFile12.dat"));
  EXPECT_TRUE(std::filesystem::exists(WorkingDir() + "/notes.txt"));
  EXPECT_TRUE(std::filesystem::is_directory(WorkingDir() + "/sub.dat"));
}

// One row of the mode table: its caption, and whether the control shows in simple and in advanced
// mode.
struct Visibility {
  const char* what;
  bool simple;
  bool advanced;
};

TEST_F(MainFormTest, SimpleAndAdvancedModeShowWhatEachModeOffers) {
  ASSERT_EQ(Start(), -1);
  TMainForm& f = *form_;
  QTabWidget& tabs = *f.MainPageControl;
  // isVisibleTo(&f) is used because the form is never shown here, and isVisible would be false for
  // every widget.
  auto widget = [&](QWidget* w) { return w->isVisibleTo(&f); };
  const std::vector<std::pair<Visibility, std::function<bool()>>> table = {
      {{"Quavio panel", true, true}, [&] { return widget(f.Quavio().ZarvoControlPanel); }},
      {{"results grid", true, true}, [&] { return widget(f.ResultsPane().Grid()); }},
      {{"search panel", false, true}, [&] { return widget(f.SearchPane().ProtocolPanel); }},
      {{"Sniff Network", false, true}, [&] { return widget(f.SearchPane().SniffNetwork); }},
      {{"Pause", false, true}, [&] { return widget(f.SearchPane().PacketViewer_Pause); }},
      {{"Parse 1", false, true},
       [&] { return widget(f.SearchPane().PacketViewer_ParseOnePacket); }},
      {{"page-scan row", false, true}, [&] { return widget(f.SearchPane().PanelPageScan); }},
      {{"automatic testing box", false, true},
       [&] { return widget(f.Quavio().CheckBoxZarvoTesting); }},
      {{"raw packet pane (unticked)", false, false},
       [&] { return widget(f.RawView().acSplitterPanelLower); }},
      {{"tab bar", false, true}, [&] { return tabs.tabBar()->isVisibleTo(&f); }},
      {{"General Options tab", false, true},
       [&] { return tabs.isTabVisible(tabs.indexOf(f.TabSheetOptions)); }},
      {{"Quavio Options tab", false, true},
       [&] { return tabs.isTabVisible(tabs.indexOf(f.TabSheetZarvo)); }},
      {{"Patterns tab", false, false},
       [&] { return tabs.isTabVisible(tabs.indexOf(f.TabSheetPatterns)); }},
      {{"search page active", true, true},
       [&] { return tabs.currentWidget() == f.TabSheetSearch; }},
      {{"export just urls (selected)", false, true},
       [&] { return f.Menus().SaveSelectedUrls->isVisible(); }},
      {{"export just urls (all)", false, true}, [&] { return f.Menus().SaveAllUrls->isVisible(); }},
      {{"export table lines", true, true},
       [&] { return f.Menus().SaveSelectedtablelinestofile1->isVisible(); }},
      {{"file search", false, true}, [&] { return f.Menus().FileSearchTool1->isVisible(); }},
      {{"Exit without Saving Changes", false, true},
       [&] { return f.Menus().ExitwithoutSavingChanges1->isVisible(); }},
      {{"Exit", true, true}, [&] { return f.Menus().FileExitItem->isVisible(); }},
      {{"Favorite Websites", false, true},
       [&] { return f.Menus().FavoriteWebsiteItem->menuAction()->isVisible(); }},
      {{"Edit Favorites", false, true}, [&] { return f.Menus().EditFavoritesItem->isVisible(); }},
      {{"Quavio Devices menu", true, true},
       [&] { return f.ZarvoSelectorMenu->menuAction()->isVisible(); }},
      {{"popup copy", true, true},
       [&] { return f.ResultsPane().CopyURLstoclipboard1->isVisible(); }},
      {{"popup copy include args", false, true},
       [&] { return f.ResultsPane().CopyURLstoclipboardArgs->isVisible(); }},
      {{"popup copy strip args", false, true},
       [&] { return f.ResultsPane().CopyURLstoclipboardStripArgs->isVisible(); }},
      {{"popup select all", false, true},
       [&] { return f.ResultsPane().SelectAllURLs2->isVisible(); }},
      {{"popup launch", true, true},
       [&] { return f.ResultsPane().LaunchCurrentURL1->isVisible(); }},
      {{"popup test on Quavio", true, true},
       [&] { return f.ResultsPane().TestZarvoCompatibility->isVisible(); }},
      {{"popup play on Quavio", true, true},
       [&] { return f.ResultsPane().PlaythisURLontheZarvo->isVisible(); }},
      {{"popup store preset", true, true},
       [&] { return f.ResultsPane().StorethisURLinaZarvoPreset->isVisible(); }},
      {{"popup clear", true, true}, [&] { return f.ResultsPane().ClearAllURLsShown->isVisible(); }},
      {{"multiple selection", false, true},
       [&] {
         return f.ResultsPane().Grid()->selectionMode() == QAbstractItemView::ExtendedSelection;
       }},
      {{"Advanced Mode ticked", false, true},
       [&] { return f.Menus().AdvancedModeItem->isChecked(); }},
  };
  ASSERT_TRUE(f.IsSimpleMode());
  // The table is checked three times: simple at start, advanced after the switch, and simple
  // again, so the switch back undoes everything.
  for (const auto& [row, check] : table) EXPECT_EQ(check(), row.simple) << "simple: " << row.what;
  f.Menus().AdvancedModeItem->trigger();
  ASSERT_FALSE(f.IsSimpleMode());
  for (const auto& [row, check] : table)
    EXPECT_EQ(check(), row.advanced) << "advanced: " << row.what;
  // Changing the mode counts as a settings change, so a plain Exit stores it.
  EXPECT_TRUE(f.Settings().SettingsChanged);
  f.Menus().AdvancedModeItem->trigger();
  for (const auto& [row, check] : table)
    EXPECT_EQ(check(), row.simple) << "simple again: " << row.what;
}

TEST_F(MainFormTest, SimpleModeForcesTheQuavioFilterAndEmptiesTheKeywordBoxes) {
  std::filesystem::create_directories(settings_);
  WriteFile(SettingsFile(),
            "[Main.form]\nFilterComboBox=Show All\nKeywordFilterEdit=-ads\n"
            "QuickSearchString=radio\nEditMustContainString=mp3\n");
  ASSERT_EQ(Start(), -1);
  EXPECT_EQ(form_->SearchPane().FilterComboBox->currentText(),
            QStringLiteral("Quavio Compatible URLs"));
  EXPECT_TRUE(form_->SearchPane().KeywordFilterEdit->text().isEmpty());
  EXPECT_TRUE(form_->SearchPane().QuickSearchString->text().isEmpty());
  EXPECT_TRUE(form_->SearchPane().EditMustContainString->text().isEmpty());
  EXPECT_EQ(form_->Results()->Options().Filter, ProtocolFilter::QuavioCompatible);
}

// Stored settings bring back advanced mode, the raw packet pane (which enables its auto-show box)
// and the always-on-top window flag.
TEST_F(MainFormTest, AdvancedModeAndRawPaneComeBackFromTheSettings) {
  std::filesystem::create_directories(settings_);
  WriteFile(SettingsFile(),
            "[Main.form]\nSimpleMode=0\nViewPacketsCheckBox=1\nSplitterPosition=150\n"
            "[Misc]\nMenuOnTop=1\n");
  ASSERT_EQ(Start(), -1);
  EXPECT_FALSE(form_->IsSimpleMode());
  EXPECT_TRUE(form_->RawView().acSplitterPanelLower->isVisibleTo(form_.get()));
  EXPECT_TRUE(form_->SearchPane().CheckBoxAutoShowNewPackets->isEnabled());
  EXPECT_TRUE(form_->windowFlags().testFlag(Qt::WindowStaysOnTopHint));
  // Unticking the view hides the pane and disables its companion box.
  form_->SearchPane().ViewPacketsCheckBox->setChecked(false);
  EXPECT_FALSE(form_->RawView().acSplitterPanelLower->isVisibleTo(form_.get()));
  EXPECT_FALSE(form_->SearchPane().CheckBoxAutoShowNewPackets->isEnabled());
}

// The start timer does nothing while the window is hidden and keeps running; once the window
// shows, it starts the search and stops.
TEST_F(MainFormTest, SimpleModeStartsSniffingOnceTheWindowShows) {
  ASSERT_EQ(Start(), -1);
  // Without adapters the search stops at its first step with the notice, which
  // shows that the timer started it.
  form_->Options().ComAdapter->clear();
  QSignalSpy ticks(&form_->Searches().StartSniffTimer(), &QTimer::timeout);
  form_->Searches().StartSniffTimer().start();
  ASSERT_TRUE(WaitFor([&] { return ticks.count() >= 2; }));
  EXPECT_TRUE(messages_.empty()) << "no search while the window is hidden";
  EXPECT_TRUE(form_->Searches().StartSniffTimer().isActive());
  form_->show();
  ASSERT_TRUE(WaitFor([&] { return !messages_.empty(); }));
  EXPECT_FALSE(form_->Searches().StartSniffTimer().isActive());
  EXPECT_EQ(messages_[0].second, "Attention");
  // rfind with position 0 is a prefix test; the message is matched as worded.
  EXPECT_EQ(messages_[0].first.rfind("Before you can being searching for urls", 0), 0u);
  // The notice leaves simple mode and shows the options.
  EXPECT_FALSE(form_->IsSimpleMode());
  EXPECT_EQ(form_->MainPageControl->currentWidget(), form_->TabSheetOptions);
  EXPECT_FALSE(form_->Searches().Search().Searching);
}

// In advanced mode one tick stops the timer without searching. Only CheckBoxStartupSearch makes
// the timer start a search.
TEST_F(MainFormTest, AdvancedModeStartsSniffingOnlyWhenAskedTo) {
  std::filesystem::create_directories(settings_);
  WriteFile(SettingsFile(), "[Main.form]\nSimpleMode=0\n");
  ASSERT_EQ(Start(), -1);
  form_->Options().ComAdapter->clear();
  form_->show();
  QSignalSpy ticks(&form_->Searches().StartSniffTimer(), &QTimer::timeout);
  form_->Searches().StartSniffTimer().start();
  ASSERT_TRUE(WaitFor([&] { return ticks.count() >= 1; }));
  EXPECT_FALSE(form_->Searches().StartSniffTimer().isActive());
  EXPECT_TRUE(messages_.empty());

  form_->Options().CheckBoxStartupSearch->setChecked(true);
  form_->Searches().StartSniffTimer().start();
  ASSERT_TRUE(WaitFor([&] { return !messages_.empty(); }));
  EXPECT_EQ(messages_[0].second, "Attention");
}

// Exit without Saving leaves the settings file byte for byte as it was, even with a change
// pending. The plain Exit writes the same change.
TEST_F(MainFormTest, ExitSavesChangedSettingsButExitWithoutSavingLeavesTheFileAlone) {
  std::filesystem::create_directories(settings_);
  const std::string original = "[Main.form]\nRemoveDuplicates=1\n";
  WriteFile(SettingsFile(), original);
  ASSERT_EQ(Start(), -1);
  form_->show();
  form_->Options().RemoveDuplicates->setChecked(false);
  ASSERT_TRUE(form_->Settings().SettingsChanged);
  form_->Menus().ExitwithoutSavingChanges1->trigger();
  EXPECT_TRUE(form_->IsShutDown());
  EXPECT_FALSE(form_->isVisible());
  EXPECT_EQ(ReadFile(SettingsFile()), original);

  // The same change with the plain Exit is written.
  form_.reset();
  // Cleared so the second start records its steps from empty.
  steps_.clear();
  ASSERT_EQ(Start(), -1);
  form_->show();
  form_->Options().RemoveDuplicates->setChecked(false);
  form_->Menus().FileExitItem->trigger();
  EXPECT_TRUE(form_->IsShutDown());
  EXPECT_NE(ReadFile(SettingsFile()).find("RemoveDuplicates=0"), std::string::npos);
}

// Closing during a search is refused. It asks the search to stop, marks the window to close
// afterwards, and clears a pause so the search can unwind.
TEST_F(MainFormTest, ClosingDuringASearchStopsItFirstAndClosesOnceItHasEnded) {
  ASSERT_EQ(Start(), -1);
  form_->show();
  bool closed = false;
  QObject::connect(form_.get(), &TMainForm::Closed, [&] { closed = true; });
  ASSERT_TRUE(form_->Searches().Search().BeginSearch());
  // Paused here so that the close is seen to unpause it; otherwise the stop could not be reached.
  form_->Searches().Search().ParsingPaused = true;
  EXPECT_FALSE(form_->close());
  EXPECT_TRUE(form_->isVisible());
  EXPECT_FALSE(form_->IsShutDown());
  EXPECT_TRUE(form_->Searches().Search().StopRequested);
  EXPECT_TRUE(form_->Searches().Search().CloseAfterStop);
  EXPECT_FALSE(form_->Searches().Search().ParsingPaused);
  // The search unwinds; the close follows outside it, without asking.
  form_->Searches().Search().EndSearch();
  // EndSearch does not close the window itself. The close is queued and runs from the event loop,
  // without asking again.
  EXPECT_FALSE(closed);
  ASSERT_TRUE(WaitFor([&] { return closed; }));
  EXPECT_TRUE(form_->IsShutDown());
  EXPECT_FALSE(form_->isVisible());
  EXPECT_TRUE(messages_.empty());
}

// ShutdownMain empties the rows, drops the result list and deletes excerpt files. A second call
// runs no step again, and a later AddHit finds no list and returns false.
TEST_F(MainFormTest, ShutdownIsIdempotentAndClearsResultsAndExcerpts) {
  ASSERT_EQ(Start(), -1);
  ShowAll();
  ASSERT_TRUE(AddHit("http://host/a.mp3"));
  WriteFile(WorkingDir() + "/PacketFile1.dat", "traffic");
  form_->ShutdownMain();
  EXPECT_EQ(form_->ResultsPane().Model()->RowCount(), 0);
  EXPECT_EQ(form_->Results(), nullptr);
  EXPECT_FALSE(std::filesystem::exists(WorkingDir() + "/PacketFile1.dat"));
  const auto steps = steps_.size();
  form_->ShutdownMain();
  EXPECT_EQ(steps_.size(), steps);
  EXPECT_FALSE(AddHit("http://host/b.mp3"));  // a late report finds no list
}

// PopupCopyEnablingFor gives, for each filter index from 0 to 4, whether the copy items with and
// without arguments are enabled. The popup must show the same once the box holds that index.
TEST_F(MainFormTest, PopupCopyItemsFollowTheProtocolFilter) {
  struct Row {
    int filter;
    bool includeArgs;
    bool stripArgs;
  };
  const Row table[] = {
      {0, false, true}, {1, false, true}, {2, true, true}, {3, true, false}, {4, true, false}};
  for (const Row& r : table) {
    const PopupCopyEnabling e = PopupCopyEnablingFor(r.filter);
    EXPECT_EQ(e.includeArgs, r.includeArgs) << r.filter;
    EXPECT_EQ(e.stripArgs, r.stripArgs) << r.filter;
  }
  ASSERT_EQ(Start(), -1);
  form_->Menus().AdvancedModeItem->trigger();  // both items are shown in advanced mode only
  for (const Row& r : table) {
    form_->SearchPane().FilterComboBox->setCurrentIndex(r.filter);
    // Enabling is worked out when the popup opens, so it is opened anew after each filter change.
    form_->ResultsPane().ResultsPopupPopup();
    EXPECT_EQ(form_->ResultsPane().CopyURLstoclipboardArgs->isEnabled(), r.includeArgs) << r.filter;
    EXPECT_EQ(form_->ResultsPane().CopyURLstoclipboardStripArgs->isEnabled(), r.stripArgs)
        << r.filter;
  }
}

// Case of the scheme does not matter. Control characters, a blank in the host, an empty host or
// scheme, and schemes outside the list are refused.
TEST_F(MainFormTest, OnlyWebAndStreamingSchemesGoToTheBrowser) {
  const std::pair<const char*, bool> table[] = {
      {"http://host/a.mp3", true},
      {"HTTPS://host/", true},
      {"ftp://host/f.mp3", true},
      {"mms://host/live", true},
      {"mmsh://host/live", true},
      {"rtsp://host:554/a.sdp", true},
      {"rtmp://host/app/stream", true},
      {"rtmpt://host/app", true},
      {"file:///etc/passwd", false},
      {"javascript:alert(1)", false},
      {"smb://host/share", false},
      {"http://host/a\nb", false},
      {"http://host/a\tb", false},
      {"http://host/a\x7f", false},
      {"", false},
      {"://host/", false},
      {"http://", false},
      {"http://ho st/a.mp3", false},
  };
  for (const auto& [url, ok] : table) EXPECT_EQ(IsLaunchableUrl(url), ok) << url;
}

// What the finder lists leaves encoded instead of being refused.
TEST_F(MainFormTest, ListedUrlsWithBlanksBarsOrPercentSignsAreLaunchedEncoded) {
  // Blanks, bars and lone percent signs are encoded; an existing "%20" is kept, not encoded twice.
  const std::pair<const char*, const char*> table[] = {
      {"http://host/music/My Song.mp3", "http://host/music/My%20Song.mp3"},
      {"http://host/play.pls?ids=1|2", "http://host/play.pls?ids=1%7C2"},
      {"http://host/live/100%.mp3", "http://host/live/100%25.mp3"},
      {"http://host/a%20b.mp3", "http://host/a%20b.mp3"},
  };
  ASSERT_EQ(Start(), -1);
  ShowAll();
  for (const auto& [url, encoded] : table) ASSERT_TRUE(AddHit(url)) << url;
  // Even rows are launched by double click and odd rows from the popup, so both paths are held to
  // the same encoding.
  for (int row = 0; row < static_cast<int>(std::size(table)); ++row) {
    opened_.clear();
    SelectRow(row);
    if (row % 2 == 0)
      emit form_->ResultsPane().Grid()->doubleClicked(
          form_->ResultsPane().Proxy()->index(row, ResultTableModel::ColUrl));
    else
      form_->ResultsPane().LaunchCurrentURL1->trigger();
    ASSERT_EQ(opened_.size(), 1u) << table[row].first;
    EXPECT_EQ(opened_[0].toString(QUrl::FullyEncoded), QString::fromLatin1(table[row].second));
  }
  EXPECT_TRUE(messages_.empty()) << messages_.front().first;
}

TEST_F(MainFormTest, DoubleClickLaunchesTheSelectedUrlAndRefusesOtherSchemes) {
  ASSERT_EQ(Start(), -1);
  ShowAll();
  form_->ResultsPane().ResultsPopupPopup();
  form_->ResultsPane().LaunchCurrentURL1->trigger();  // nothing selected
  ASSERT_EQ(messages_.size(), 1u);
  EXPECT_EQ(messages_[0], std::make_pair(std::string("You need to select a URL entry first"),
                                         std::string("Notice")));
  messages_.clear();

  ASSERT_TRUE(AddHit("www.example.test/radio.pls"));
  ASSERT_TRUE(AddHit("file:///etc/passwd"));
  SelectRow(0);
  const QModelIndex first = form_->ResultsPane().Proxy()->index(0, ResultTableModel::ColUrl);
  emit form_->ResultsPane().Grid()->doubleClicked(first);
  ASSERT_EQ(opened_.size(), 1u);
  EXPECT_EQ(opened_[0].toString(), QStringLiteral("http://www.example.test/radio.pls"));
  EXPECT_EQ(form_->StatusText(), QStringLiteral("Launching: http://www.example.test/radio.pls"));

  SelectRow(1);
  emit form_->ResultsPane().Grid()->doubleClicked(
      form_->ResultsPane().Proxy()->index(1, ResultTableModel::ColUrl));
  // Still one: the refused file URL never reached the opener.
  EXPECT_EQ(opened_.size(), 1u);
  ASSERT_EQ(messages_.size(), 1u);
  EXPECT_EQ(messages_[0].first, "Unknown url format 'file:///etc/passwd'");
}

// Ctrl+C with no selection asks for one; with a row selected, it copies the full URL. The
// strip-arguments item copies it without the query.
TEST_F(MainFormTest, CtrlCCopiesTheSelectedUrlsAndAsksForASelectionWithoutOne) {
  ASSERT_EQ(Start(), -1);
  ShowAll();
  ASSERT_TRUE(AddHit("http://host/a.mp3?x=1"));
  form_->ResultsPane().Model()->FlushPendingRows();
  QKeyEvent copy(QEvent::KeyPress, Qt::Key_C, Qt::ControlModifier);
  QApplication::sendEvent(form_->ResultsPane().Grid(), &copy);
  ASSERT_EQ(messages_.size(), 1u);
  EXPECT_EQ(messages_[0].second, "Notice");

  SelectRow(0);
  QApplication::sendEvent(form_->ResultsPane().Grid(), &copy);
  // No new message: the second Ctrl+C copied instead of asking.
  EXPECT_EQ(messages_.size(), 1u);
  EXPECT_EQ(QApplication::clipboard()->text(), QStringLiteral("http://host/a.mp3?x=1"));
  form_->ResultsPane().CopyURLstoclipboardStripArgs->trigger();
  EXPECT_EQ(QApplication::clipboard()->text(), QStringLiteral("http://host/a.mp3"));
}

// Ctrl+A selects all five rows only in advanced mode. Simple mode leaves at most one row selected.
TEST_F(MainFormTest, CtrlASelectsEveryRowOnlyInAdvancedMode) {
  ASSERT_EQ(Start(), -1);
  ShowAll();
  for (int i = 0; i < 5; ++i) ASSERT_TRUE(AddHit("http://host/" + std::to_string(i) + ".mp3"));
  QKeyEvent all(QEvent::KeyPress, Qt::Key_A, Qt::ControlModifier);
  QApplication::sendEvent(form_->ResultsPane().Grid(), &all);
  EXPECT_LE(form_->ResultsPane().Grid()->selectionModel()->selectedRows().size(), 1);
  form_->Menus().AdvancedModeItem->trigger();
  QApplication::sendEvent(form_->ResultsPane().Grid(), &all);
  EXPECT_EQ(form_->ResultsPane().Grid()->selectionModel()->selectedRows().size(), 5);
}

// Automatic testing is unticked so that only the thread below changes the entry. The grid is
// re-sorted, so the row is looked up from the entry, not assumed.
TEST_F(MainFormTest, AnEntryChangedOnAnotherThreadIsRepaintedOnTheGuiThread) {
  ASSERT_EQ(Start(), -1);
  form_->Quavio().CheckBoxZarvoTesting->setChecked(false);  // the test below plays the tester
  ShowAll();
  ASSERT_TRUE(AddHit("http://host/a.mp3"));
  ASSERT_TRUE(AddHit("http://host/b.mp3"));
  form_->ResultsPane().Model()->FlushPendingRows();
  // Sorted by source, then the second entry's test result arrives.
  form_->ResultsPane().Grid()->sortByColumn(ResultTableModel::ColUrl, Qt::DescendingOrder);
  TResultEntry* entry = form_->Results()->Entry(1);
  std::thread tester([&] {
    {
      // The fields are changed under the result lock. MarkEntryChanged is called after the lock is
      // released and only asks for the repaint.
      std::lock_guard<std::mutex> lock(form_->Results()->ResultLock());
      entry->StatusText = "Supported";
      entry->SupportResult = 1;
    }
    form_->ResultsPane().MarkEntryChanged(*entry);
  });
  tester.join();
  const int64_t row = form_->ResultsPane().RowOfEntry(*entry);
  ASSERT_EQ(row, 1);
  // The repaint is carried out on the GUI thread later, so the cell is polled until it shows the
  // new status.
  ASSERT_TRUE(WaitFor([&] {
    return form_->ResultsPane().Model()->CellText(row, ResultTableModel::ColZarvo) ==
           QStringLiteral("Supported");
  }));
  const QModelIndex cell =
      form_->ResultsPane().Model()->index(static_cast<int>(row), ResultTableModel::ColZarvo);
  EXPECT_EQ(cell.data(Qt::BackgroundRole).value<QColor>(), QColor(0xd0, 0xff, 0xd0));
  // Only the changed entry's cell is repainted; the other row's status stays empty.
  EXPECT_EQ(form_->ResultsPane().Model()->CellText(0, ResultTableModel::ColZarvo), QString());
  EXPECT_FALSE(entry->Changed);
}

// Hints replace passing texts and clear them when empty. After a Processed outcome, an empty hint
// leaves the outcome and a non-empty one replaces it. A Saved outcome outlasts hints, and during a
// search hints are ignored.
TEST_F(MainFormTest, HintsReachTheStatusLineExceptDuringASearchOrAfterASavedReport) {
  ASSERT_EQ(Start(), -1);
  form_->ShowHint(QStringLiteral("Found URLs are show here."));
  EXPECT_EQ(form_->StatusText(), QStringLiteral("Found URLs are show here."));
  form_->SetStatusText("Processed 3 files", StatusContext::Processed);
  form_->ShowHint(QString());
  EXPECT_EQ(form_->StatusText(), QStringLiteral("Processed 3 files"));
  form_->ShowHint(QStringLiteral("Raw packet data is displayed here"));
  EXPECT_EQ(form_->StatusText(), QStringLiteral("Raw packet data is displayed here"));
  form_->SetStatusText("Saved 2 url(s) to file x.", StatusContext::Saved);
  form_->ShowHint(QStringLiteral("Found URLs are show here."));
  EXPECT_EQ(form_->StatusText(), QStringLiteral("Saved 2 url(s) to file x."));
  // The kind of text decides, not its words: a passing text that happens to
  // begin like an outcome gives way to hints (a translation may word them alike).
  form_->SetStatusText("Saved settings are being read");
  form_->ShowHint(QStringLiteral("Found URLs are show here."));
  EXPECT_EQ(form_->StatusText(), QStringLiteral("Found URLs are show here."));
  form_->SetStatusText("Processed 3 files");
  form_->ShowHint(QString());
  EXPECT_EQ(form_->StatusText(), QString());
  form_->SetStatusText("Sniffing network traffic.. ");
  ASSERT_TRUE(form_->Searches().Search().BeginSearch());
  form_->ShowHint(QStringLiteral("Found URLs are show here."));
  EXPECT_EQ(form_->StatusText(), QStringLiteral("Sniffing network traffic.. "));
  form_->Searches().Search().EndSearch();
}

// Every label of the window shows its text as plain text, so outside text is never read as markup.
TEST_F(MainFormTest, OutsideTextIsNeverRichText) {
  ASSERT_EQ(Start(), -1);
  for (QLabel* label : form_->findChildren<QLabel*>())
    EXPECT_EQ(label->textFormat(), Qt::PlainText) << label->objectName().toStdString();
}

// Only the exact argument "/minimized" counts, in any letter case and at any position; "/minimize"
// and "minimized" do not.
TEST_F(MainFormTest, MinimizedArgumentInAnyLetterCase) {
  EXPECT_TRUE(TMainForm::WantsMinimized({QStringLiteral("/minimized")}));
  EXPECT_TRUE(TMainForm::WantsMinimized({QStringLiteral("x"), QStringLiteral("/MiniMIZED")}));
  EXPECT_FALSE(TMainForm::WantsMinimized({QStringLiteral("/minimize")}));
  EXPECT_FALSE(TMainForm::WantsMinimized({QStringLiteral("minimized")}));
  EXPECT_FALSE(TMainForm::WantsMinimized({}));
}

// A minimised start leaves the window minimised or hidden; BringToFront must make it visible and
// not minimised.
TEST_F(MainFormTest, AMinimizedStartComesBackToTheFrontWhenAskedFor) {
  ASSERT_EQ(Start(), -1);
  form_->ShowAtStart(true);  // no tray on this platform: minimised
  ASSERT_TRUE(WaitFor([&] { return form_->isMinimized() || !form_->isVisible(); }));
  form_->BringToFront();
  EXPECT_TRUE(WaitFor([&] { return form_->isVisible() && !form_->isMinimized(); }));
}

// Object names are looked up with findChild, so renaming a control breaks the settings keys and
// these checks alike.
TEST_F(MainFormTest, ControlsCarryTheirNamesCaptionsAndDefaults) {
  ASSERT_EQ(Start(), -1);
  TMainForm& f = *form_;
  const std::pair<const char*, const char*> buttons[] = {
      {"SniffNetwork", "Sniff &Network"},
      {"InterruptSearch", "&Stop Search"},
      {"ClearResults", "&Clear Results"},
      {"PacketViewer_Pause", "Pause"},
      {"PacketViewer_ParseOnePacket", "Parse 1"},
      {"ButtonZarvoPlayUrl", "Play  Selected  URL on Quavio"},
      {"ButtonDownloadWebpage", "&Download"},
      {"ButtonOpenUrlBrowser", "&Open in Browser"},
      {"ButtonAutoDetermineNetwork", "Auto Determine Network Adapter Now"},
  };
  for (const auto& [name, caption] : buttons) {
    auto* b = f.findChild<QPushButton*>(QString::fromLatin1(name));
    ASSERT_NE(b, nullptr) << name;
    EXPECT_EQ(b->text(), QString::fromLatin1(caption)) << name;
  }
  const std::pair<const char*, bool> checks[] = {
      {"CheckBoxAutoShowNewPackets", true},
      {"ViewPacketsCheckBox", false},
      {"CheckBoxZarvoTesting", true},
      {"CheckBoxCheckUpdatesStartup", true},
      {"CheckBoxAutoDetermineAdapter", true},
      {"CheckBoxStartupSearch", false},
      {"ClearSearch", true},
      {"RemoveDuplicates", true},
      {"CheckBoxDiscardFilteredUrls", false},
      {"CheckBoxSaveNearby", false},
      {"CheckBoxAlsoFindAll", true},
      {"SniffFilterIP", true},
      {"CheckBoxManualBrowser", true},
      {"CheckBox_ZarvoIgnoreUrlFromZarvo", true},
  };
  for (const auto& [name, checked] : checks) {
    auto* c = f.findChild<QCheckBox*>(QString::fromLatin1(name));
    ASSERT_NE(c, nullptr) << name;
    EXPECT_EQ(c->isChecked(), checked) << name;
  }
  EXPECT_EQ(f.MainPageControl->tabText(0), QStringLiteral("Search  "));
  EXPECT_EQ(f.MainPageControl->tabText(1), QStringLiteral("General Options"));
  EXPECT_EQ(f.MainPageControl->tabText(3), QStringLiteral("Quavio Options"));
  EXPECT_EQ(f.SearchPane().FilterComboBox->count(), 5);
  EXPECT_EQ(f.SearchPane().FilterComboBox->itemText(4), QStringLiteral("Quavio Compatible URLs"));
  EXPECT_EQ(f.Options().SniffingEngine_ComboBox->count(), 1);
  EXPECT_EQ(f.Options().SniffingEngine_ComboBox->itemText(0), QStringLiteral("WinPcap"));
  EXPECT_EQ(f.Options().EditAutoDetectLookString->text(), QStringLiteral("search"));
  EXPECT_EQ(f.Options().acNumberEditSubequents->value(), 25);
  EXPECT_EQ(f.minimumSize(), QSize(607, 460));
  // The results columns: the hidden entry column, the stretching URL column.
  const QHeaderView* header = f.ResultsPane().Grid()->horizontalHeader();
  EXPECT_TRUE(f.ResultsPane().Grid()->isColumnHidden(ResultTableModel::ColHiddenPointer));
  EXPECT_FALSE(f.ResultsPane().Grid()->isColumnHidden(ResultTableModel::ColZarvo));
  EXPECT_EQ(header->sectionResizeMode(ResultTableModel::ColUrl), QHeaderView::Stretch);
  // At start the rows are sorted by the index column.
  EXPECT_EQ(header->sortIndicatorSection(), ResultTableModel::ColIndex);
  EXPECT_EQ(f.ResultsPane().Grid()->selectionBehavior(), QAbstractItemView::SelectRows);
}

// The flag is reset before each change, so every control is shown to mark the settings on its own.
TEST_F(MainFormTest, OptionControlsMarkTheSettingsChangedOnlyAfterStartup) {
  ASSERT_EQ(Start(), -1);
  struct Change {
    const char* what;
    std::function<void()> apply;
  };
  TMainForm& f = *form_;
  const std::vector<Change> changes = {
      {"SniffFilterIP", [&] { f.findChild<QCheckBox*>("SniffFilterIP")->toggle(); }},
      {"ClearSearch", [&] { f.Options().ClearSearch->toggle(); }},
      {"also find", [&] { f.SearchPane().QuickSearchString->setText("radio"); }},
      {"look string", [&] { f.Options().EditAutoDetectLookString->setText("x"); }},
      {"browser", [&] { f.Options().NondefaultBrowserEdit->setText("/usr/bin/true"); }},
      {"subsequents", [&] { f.Options().acNumberEditSubequents->setValue(3); }},
      {"always on top", [&] { f.Menus().AlwaysonTopMenuItem->trigger(); }},
      {"view raw packets", [&] { f.SearchPane().ViewPacketsCheckBox->toggle(); }},
  };
  for (const Change& c : changes) {
    f.Settings().SettingsChanged = false;
    c.apply();
    EXPECT_TRUE(f.Settings().SettingsChanged) << c.what;
  }
  // Emptying the look string switches detection to the built-in test file at once.
  f.Options().EditAutoDetectLookString->clear();
  // Clearing the look string switches the adapter test at once to the built-in test file address.
  EXPECT_EQ(f.Searches().AdapterTestUrl(), "http://www.zedevido.com/WebsiteOnlineTestFile.txt");
}

// Dragging a row gives its URL both as plain text and as a single URL.
TEST_F(MainFormTest, TheDraggedUrlIsTheEntrysUrlAsTextAndAsUrl) {
  ASSERT_EQ(Start(), -1);
  ShowAll();
  ASSERT_TRUE(AddHit("http://host/live.pls"));
  form_->ResultsPane().Model()->FlushPendingRows();
  std::unique_ptr<QMimeData> mime(form_->ResultsPane().Model()->mimeData(
      {form_->ResultsPane().Model()->index(0, ResultTableModel::ColIndex)}));
  ASSERT_NE(mime, nullptr);
  EXPECT_EQ(mime->text(), QStringLiteral("http://host/live.pls"));
  ASSERT_EQ(mime->urls().size(), 1);
  EXPECT_EQ(mime->urls()[0], QUrl(QStringLiteral("http://host/live.pls")));
}

TEST_F(MainFormTest, WhatTheDesktopCannotOpenIsToldToTheUser) {
  WriteFile(program_ + "Tunekite.html", "<html>help</html>");
  ASSERT_EQ(Start(), -1);
  // The opener records the URL and reports failure, as on a desktop with no program for it. Each
  // action must then show one message naming the target.
  form_->SetUrlOpener([this](const QUrl& url) {
    opened_.push_back(url);
    return false;  // no browser on this desktop
  });
  ShowAll();
  ASSERT_TRUE(AddHit("http://host/a.mp3"));
  SelectRow(0);
  // The device's address becomes the host of both device pages opened below.
  form_->Quavio().DeviceManager().AppendDevice().Set("Sim", "127.0.0.9", "Zarvo QV-1", "S1");
  form_->Quavio().DeviceManager().Select(0);
  TMainForm& f = *form_;
  const std::string forum = "https://www.zedevido.com/forum/tunekite/";
  const std::vector<std::pair<std::function<void()>, std::string>> table = {
      {[&] { f.Menus().HelpContentsItem->trigger(); }, program_ + "Tunekite.html"},
      {[&] { f.Menus().VisitForumItem->trigger(); }, forum},
      {[&] { f.Menus().VisitWebsiteZarvoForum->trigger(); }, forum},
      {[&] { f.ResultsPane().LaunchCurrentURL1->trigger(); }, "http://host/a.mp3"},
      {[&] { f.Quavio().ButtonZarvoViewPresets->click(); }, "http://127.0.0.9/QuavioPresets.html"},
      {[&] { f.Quavio().DeviceImageClicked(); }, "http://127.0.0.9/Quavio.html"},
  };
  for (const auto& [act, what] : table) {
    messages_.clear();
    opened_.clear();
    act();
    EXPECT_EQ(opened_.size(), 1u) << what;
    ASSERT_EQ(messages_.size(), 1u) << what;
    EXPECT_EQ(messages_[0].first, "No program on this computer could open '" + what + "'.");
  }
  // A help file that is not there is told the same way.
  std::filesystem::remove(program_ + "Tunekite.html");
  messages_.clear();
  opened_.clear();
  f.Menus().HelpContentsItem->trigger();
  // A missing help file is not handed to the opener but gives the same message.
  EXPECT_TRUE(opened_.empty());
  ASSERT_EQ(messages_.size(), 1u);
  EXPECT_EQ(messages_[0].first,
            "No program on this computer could open '" + program_ + "Tunekite.html'.");
}

}  // namespace

namespace {

// The first visible what's-new dialog among the top-level windows, or null.
WhatsNewDialog* ShownWhatsNewDialog() {
  for (QWidget* w : QApplication::topLevelWidgets())
    if (auto* d = qobject_cast<WhatsNewDialog*>(w); d && d->isVisible()) return d;
  return nullptr;
}

TEST_F(MainFormTest, CheckForUpdatesShowsWhatItFoundAndTheDialogClosesWithTheWindow) {
  ASSERT_EQ(Start(), -1);
  // The start-up check ends without a word: no update info file ships.
  ASSERT_TRUE(WaitFor([&] { return !form_->UpdateCheck().Running(); }));
  QCoreApplication::processEvents();
  EXPECT_EQ(ShownWhatsNewDialog(), nullptr);
  EXPECT_TRUE(messages_.empty());

  QSignalSpy finished(&form_->UpdateCheck(), &UpdateCheckController::CheckFinished);
  form_->Menus().CheckforUpdatesOnlineItem->trigger();
  ASSERT_TRUE(WaitFor([&] { return finished.count() == 1; }));
  WhatsNewDialog* dialog = ShownWhatsNewDialog();
  ASSERT_NE(dialog, nullptr);
  EXPECT_EQ(dialog->EditHeadline->toPlainText(),
            QStringLiteral("Could not determine web page to check."));

  // As a user with an update information file beside the program: a newer
  // version on a server, its what's-new text cut at this version in the same
  // dialog, and the page button opening the program's page.
  LoopbackServer server;
  // The server offers a newer version and a what's-new text with one section per version.
  server.Serve("/app/version.txt", Http("text/plain", "<Program_Version>2.40</Program_Version>\n"));
  server.Serve("/app/whatsnew.txt", Http("text/plain", "@2.40\nnew\n@2.39\nold\n"));
  TempDir programDir;
  // The update information file names the program page, this version and the remote version file.
  std::ofstream(programDir / "tunekite.fwupdate", std::ios::binary)
      << "<WebPage>" << server.Url("/app/") << "</WebPage>\n<Version>2.39</Version>\n"
      << "<VersionFileRemote>" << server.Url("/app/version.txt") << "</VersionFileRemote>\n";
  {
    // The folder provider makes the update information file be looked up beside this temporary
    // program folder. The scope restores the previous provider when it ends.
    FixedFolderProvider beside;
    beside.exeDirectory = programDir.path() + "/";
    ScopedFolderProvider scoped(beside);
    form_->Menus().CheckforUpdatesOnlineItem->trigger();
    ASSERT_TRUE(WaitFor([&] { return finished.count() == 2; }, 60000));
  }
  EXPECT_EQ(ShownWhatsNewDialog(), dialog);
  // The text is cut before this version's section, so only what is newer is shown.
  EXPECT_EQ(dialog->EditWhatsNew->toPlainText(), QStringLiteral("@2.40\nnew\n"));
  QStringList pages;
  // The page button calls openPage, replaced here so no browser starts.
  dialog->openPage = [&](const QString& page) { pages.append(page); };
  dialog->ButtonProgramPage->click();
  EXPECT_EQ(pages, QStringList{QString::fromStdString(server.Url("/app/"))});

  // Closing the main window also closes the open dialog.
  form_->close();
  EXPECT_TRUE(form_->IsShutDown());
  EXPECT_FALSE(dialog->isVisible());
}

}  // namespace
