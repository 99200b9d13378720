/*
 * Builds and runs the main window. The constructor creates the areas (Quavio panel, options,
 * search, results, raw packet view, menus) in an order where later ones take controls from earlier
 * ones, then wires them. Start-up is split into steps such as SetupLanguages, StartupIdentity and
 * StartupInitialise, each recorded through Step, and closing goes through closeEvent into
 * ShutdownMain. The settings object holds keyed load and save callbacks contributed by each area.
 * MarkSettingsChanged counts changes only once startupFinished_ is set, and handlers run through
 * Guard, which turns exceptions into a message box.
 */
#include "app/MainForm.h"

#include <QAction>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QFileInfo>
#include <QGroupBox>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPushButton>
#include <QResizeEvent>
#include <QSplitter>
#include <QStatusBar>
#include <QStatusTipEvent>
#include <QStyle>
#include <QSystemTrayIcon>
#include <QTabWidget>
#include <QTableView>
#include <QUrl>
#include <QVBoxLayout>

#include <algorithm>
#include <exception>
#include <filesystem>
#include <utility>

#include "app/FormHelpers.h"
#include "app/ResultTableModel.h"
#include "app/StatusLine.h"
#include "app/UpdateCheckController.h"
#include "app/WidgetBinding.h"
#include "app/WindowPlacement.h"
#include "foundation/ConfigDir.h"
#include "foundation/IniFile.h"
#include "foundation/Prjconst.h"
#include "foundation/Qzutils.h"
#include "sniff/Excerpt.h"

namespace {

using namespace formkit;

constexpr const char* kProductName = "Tunekite";
constexpr const char* kCopyright = "Copyright (c) Zedevido";
constexpr const char* kSupportPage = "https://www.zedevido.com/tunekite/support/";
constexpr const char* kForumPage = "https://www.zedevido.com/forum/tunekite/";

// The filter box's entries by position; kQuavioCompatible is the fifth, which ApplyQuavioEdition
// adds when the box holds fewer than five.
enum FilterEntry { kShowAll = 0, kMultimedia, kSimplifySome, kSimplifyAll, kQuavioCompatible };

}  // namespace

// ---------------------------------------------------------------------------
// Construction

TMainForm::TMainForm(const std::string& programFolder, QWidget* parent)
    : QMainWindow(parent),
      searches_(std::make_unique<SearchController>(*this)),
      settings_([this] { ClearAllResults(); }, formNotifier_) {
  // Set before any area below is handed formNotifier_.
  formNotifier_.form = this;
  // An empty folder means the executable's own folder; both get a trailing backslash, because file
  // names are appended to it later.
  programFolder_ = programFolder.empty() ? QZ_GetExeDirectory() : programFolder;
  QZ_AddTrailingBackslash(programFolder_);
  // Every Message call ends here: a modal box captioned with the product name when no caption is
  // given, shown as plain text so the text is never read as rich text.
  messageSink_ = [this](const std::string& text, const std::string& caption) {
    QMessageBox box(QMessageBox::NoIcon, caption.empty() ? Q(productName_) : Q(caption), Q(text),
                    QMessageBox::Ok, this);
    box.setTextFormat(Qt::PlainText);
    box.exec();
  };

  // These three come before BuildWindow, which asks them for their tabs and panels.
  quavio_ = std::make_unique<QuavioPanel>(*this, this, formNotifier_);
  options_ = std::make_unique<OptionsPage>(*this, this);
  search_ = std::make_unique<SearchPanel>(*this, this);

  // Creates menus_, resultsView_ and rawView_, which the objects built below take controls from.
  BuildWindow();
  launcher_ = std::make_unique<UrlLauncher>(
      *this, this,
      UrlLauncher::Controls{options_->LinkList, options_->NondefaultBrowserEdit,
                            options_->BrowseBrowserButton, resultsView_->ResultsPopup(),
                            resultsView_->N15, menus_->VisitForumItem});
  searches_->SetAreas(*options_, *search_, *menus_, *rawView_);
  scans_ = std::make_unique<UrlScans>(*this, this);
  scans_->Attach(*search_, menus_->FileSearchTool1, MainPanel, options_->CheckBoxManualBrowser);
  quavio_->BuildDialogs();
  favorites_ = std::make_unique<FavoritesMenu>(*this, *menus_);
  // Parented to the window instead of being held by a smart pointer, so Qt deletes it with the
  // window.
  updateCheck_ = new UpdateCheckController(this);
  detector_ = std::make_unique<NetworkAdapterDetector>(*this, this, *searches_, *options_, *menus_);
  // Connections and setting keys come before languages_, which is built last because it takes
  // references to all the areas whose boxes it restores.
  ConnectOptions();
  AddSettingKeys();
  languages_ = std::make_unique<Languages>(*this, this, *menus_, *search_, *options_, *resultsView_,
                                           *searches_);
  // The application's hint handler.
  setWindowTitle(QString::fromLatin1(kProductName));
}

TMainForm::~TMainForm() {
  // ShutdownMain returns at once if closeEvent already ran it; any exception is swallowed because
  // a destructor must not throw.
  try {
    ShutdownMain();
  } catch (...) {
    // nothing can be shown from here
  }
}

void TMainForm::Step(const std::string& name) {
  // Without a recorder, step names are dropped.
  if (stepRecorder_) stepRecorder_(name);
}

void TMainForm::Message(const std::string& text, const std::string& caption) {
  if (messageSink_) messageSink_(text, caption);
}

// Runs a handler and reports any exception as a message naming where it happened, instead of
// letting it leave through Qt's event handling.
void TMainForm::Guard(const char* where, const std::function<void()>& body) {
  try {
    body();
  } catch (const std::exception& e) {
    Message(std::string("Programming Error: ") + where + ": " + e.what());
  } catch (...) {
    Message(std::string("Programming Error: ") + where);
  }
}

// ---------------------------------------------------------------------------
// The window

void TMainForm::BuildWindow() {
  setObjectName(QStringLiteral("MainForm"));
  setMinimumSize(607, 460);
  // The first-start size is grown to at least the 607 by 460 minimum.
  resize(FirstStartSize().expandedTo(minimumSize()));
  setWindowIcon(style()->standardIcon(QStyle::SP_DriveNetIcon));

  status_ = new StatusLine(statusBar());

  MainPageControl = new QTabWidget(this);
  MainPageControl->setObjectName(QStringLiteral("MainPageControl"));
  TabSheetSearch = BuildSearchTab();
  TabSheetOptions = options_->BuildOptionsTab();
  TabSheetPatterns = options_->BuildPatternsTab();
  TabSheetZarvo = quavio_->BuildZarvoTab();
  MainPageControl->addTab(TabSheetSearch, QStringLiteral("Search  "));
  MainPageControl->addTab(TabSheetOptions, QStringLiteral("General Options"));
  MainPageControl->addTab(TabSheetPatterns, QStringLiteral("Patterns"));
  MainPageControl->addTab(TabSheetZarvo, QStringLiteral("Quavio Options"));
  MainPageControl->setTabVisible(2, false);  // the pattern list only carries stored rows
  MainPageControl->setTabVisible(3, false);  // until the Quavio side is shown
  setCentralWidget(MainPageControl);

  // The menus must exist before the export connects to them and before the tray is built from the
  // window icon.
  menus_ = std::make_unique<MainMenus>(*this, this);
  menus_->BuildMenus(menuBar());
  ZarvoSelectorMenu = menus_->ZarvoSelectorMenu;
  quavio_->SetSelectorMenu(ZarvoSelectorMenu);
  ConnectGuarded(*this, menus_->RescanforZarvoDevices, &QAction::triggered, this,
                 "RescanforZarvoDevicesClick", [this] { quavio_->RescanforZarvoDevicesClick(); });
  BuildResultsPopup();
  export_ = std::make_unique<ResultExport>(*this, *resultsView_, settings_.SaveUrlFilename, this);
  export_->ConnectMenus(*menus_);
  menus_->BuildTray(windowIcon(), QString::fromLatin1(kProductName));
}

QWidget* TMainForm::BuildSearchTab() {
  auto* tab = new QWidget;
  tab->setObjectName(QStringLiteral("TabSheetSearch"));
  auto* v = new QVBoxLayout(tab);
  v->setContentsMargins(4, 4, 4, 4);

  // The Quavio panel.
  v->addWidget(quavio_->BuildControlPanel(tab));

  // The splitter panel: search panel and results above, raw packet view below.
  MainPanel = new QSplitter(Qt::Vertical, tab);
  MainPanel->setObjectName(QStringLiteral("MainPanel"));
  MainPanel->setHandleWidth(4);
  // Panes cannot be collapsed, and the upper pane keeps at least 130 pixels, the same figure
  // UpdateRawViewPanel uses.
  MainPanel->setChildrenCollapsible(false);
  acSplitterPanelUpper = new QWidget(MainPanel);
  acSplitterPanelUpper->setObjectName(QStringLiteral("acSplitterPanelUpper"));
  acSplitterPanelUpper->setMinimumHeight(130);
  auto* up = new QVBoxLayout(acSplitterPanelUpper);
  up->setContentsMargins(0, 0, 0, 0);

  up->addWidget(search_->BuildProtocolPanel(acSplitterPanelUpper));

  // The results grid.
  resultsView_ = new ResultsView(
      this, *this,
      [this](const char* where, const std::function<void()>& body) { Guard(where, body); });
  // The grid takes all the spare height of the upper pane.
  up->addWidget(resultsView_->BuildGrid(acSplitterPanelUpper), 1);

  rawView_ = new RawPacketView(*this, this);
  rawView_->BuildPanel(MainPanel);
  MainPanel->addWidget(acSplitterPanelUpper);
  MainPanel->addWidget(rawView_->acSplitterPanelLower);
  // Only the upper pane grows with the splitter; the raw view keeps its height.
  MainPanel->setStretchFactor(0, 1);
  v->addWidget(MainPanel, 1);

  // The page-scan row and the automatic-testing box.
  PanelLower = new QWidget(tab);
  PanelLower->setObjectName(QStringLiteral("PanelLower"));
  auto* pl = new QVBoxLayout(PanelLower);
  pl->setContentsMargins(0, 0, 0, 0);
  pl->addWidget(search_->BuildPageScanRow(PanelLower));
  pl->addWidget(quavio_->BuildLowerPanel(PanelLower));
  v->addWidget(PanelLower);
  return tab;
}

void TMainForm::BuildResultsPopup() {
  resultsView_->BuildResultsPopup();
  const ResultsView& v = *resultsView_;
  ConnectGuarded(*this, v.ClearAllURLsShown, &QAction::triggered, this, "UrlClearList",
                 [this] { ClearAllResults(); });
  ConnectGuarded(*this, v.PlaythisURLontheZarvo, &QAction::triggered, this,
                 "PlaythisURLontheZarvoClick", [this] { PlaythisURLontheZarvoClick(); });
  ConnectGuarded(*this, v.StorethisURLinaZarvoPreset, &QAction::triggered, this,
                 "ButtonZarvoStorePresetClick", [this] { ButtonZarvoStorePresetClick(); });
  ConnectGuarded(*this, v.TestZarvoCompatibility, &QAction::triggered, this,
                 "TestZarvoCompatibilityClick", [this] { TestZarvoCompatibilityClick(); });
}

// The window's own keys; each area hands in those of its controls.
void TMainForm::AddSettingKeys() {
  using settingkeys::kMainSection;
  // Each key pairs a number with a loader and a saver working on the ini file; this window's own
  // keys are 1, 2, 3 and 7, and each area adds its own below.
  settings_.AddKeys({
      {1, [this](IniFile& ini) { binding::LoadForm(ini, *this, "Main"); },
       [this](IniFile& ini) { binding::SaveForm(ini, *this, "Main"); }},
      // A pane's height: within what a widget can be.
      {2,
       [this](IniFile& ini) {
         // A missing key keeps the current value.
         splitterPosition_ =
             std::clamp(ini.ReadInteger(kMainSection, "SplitterPosition", splitterPosition_), 0,
                        QWIDGETSIZE_MAX);
       },
       [this](IniFile& ini) {
         ini.WriteInteger(kMainSection, "SplitterPosition", splitterPosition_);
       }},
      {3,
       [this](IniFile& ini) {
         const int page =
             ini.ReadInteger(kMainSection, "CurrentPage", MainPageControl->currentIndex());
         // A stored page is applied only if it exists and its tab is visible; page 2, the hidden
         // Patterns tab, leaves the current page.
         if (page >= 0 && page < MainPageControl->count() && MainPageControl->isTabVisible(page))
           MainPageControl->setCurrentIndex(page);
       },
       [this](IniFile& ini) {
         ini.WriteInteger(kMainSection, "CurrentPage", MainPageControl->currentIndex());
       }},
      // The stored mode; start-up applies it.
      {7,
       [this](IniFile& ini) {
         simpleMode_ = ini.ReadBool(kMainSection, "SimpleMode", simpleMode_);
         // The menu item mirrors the loaded mode at once; ApplyUserMode applies the rest.
         menus_->AdvancedModeItem->setChecked(!simpleMode_);
       },
       [this](IniFile& ini) { ini.WriteBool(kMainSection, "SimpleMode", simpleMode_); }},
  });
  settings_.AddKeys(search_->SettingKeys());
  settings_.AddKeys(options_->SettingKeys());
  settings_.AddKeys(menus_->SettingKeys());
  settings_.AddKeys(detector_->AfterKey36(quavio_->SettingKeys()));
  settings_.AddKeys(scans_->SettingKeys());
}

void TMainForm::ConnectOptions() {
  search_->ConnectControls();
  options_->ConnectOptions();
  quavio_->ConnectOptions();
  // Only a change to the Search tab calls the Quavio panel's handler.
  connect(MainPageControl, &QTabWidget::currentChanged, this, [this] {
    Guard("TabSheetSearchShow", [this] {
      if (MainPageControl->currentWidget() == TabSheetSearch) quavio_->TabSheetSearchShow();
    });
  });

  connect(MainPanel, &QSplitter::splitterMoved, this, [this](int pos) {
    Guard("MainPanelSplitterPosChanged", [&] {
      // Moves while the raw view is hidden, or before start-up has finished, are not stored.
      if (!rawView_->acSplitterPanelLower->isVisible() || !startupFinished_) return;
      // Stored as the height below the handle: a 500-pixel splitter with its handle at 380 stores
      // 120.
      splitterPosition_ = MainPanel->height() - pos;
      MarkSettingsChanged();
    });
  });
}

// ---------------------------------------------------------------------------
// Start-up

void TMainForm::SetupLanguages() {
  Step("SetupLanguages");
  // Runs before the settings store exists; Languages works out the settings folder itself.
  languages_->SetupLanguages(programFolder_, kProductName);
}

void TMainForm::StartupIdentity() {
  Step("StartupIdentity");
  quavioEdition_ = true;
  productName_ = kProductName;
  shortName_ = kProductName;
  supportPageUrl_ = kSupportPage;
  forumPageUrl_ = kForumPage;
  applicationTitle_ = productName_;
  // Shows the Zarvo column of the results grid.
  resultsView_->Grid()->setColumnHidden(ResultTableModel::ColZarvo, false);
  quavio_->CreateZcpManager();
  Step("LoadZarvoLibraries");
  quavio_->LoadZarvoLibraries();
  quavio_->ResumeZcpWorker();
  simpleMode_ = true;
}

bool TMainForm::WantsMinimized(const QStringList& arguments) {
  // Matches "/minimized" in any letter case, for example "/MINIMIZED", at any position among the
  // arguments.
  for (const QString& a : arguments)
    if (a.compare(QStringLiteral("/minimized"), Qt::CaseInsensitive) == 0) return true;
  return false;
}

// Returns 1 when the working folder cannot be set up and -1 when start-up went through.
int TMainForm::StartupInitialise(const QStringList& arguments) {
  Step("StartupInitialise");
  versionText_ = kVersionText;
  SearchState& state = searches_->Search();
  // Every search flag starts cleared, so nothing acts as running before the sniffing engine is
  // opened.
  state.ParsingPaused = state.ParseOnePacket = state.Searching = false;
  state.StopRequested = state.CloseAfterStop = state.ScanBusy = state.Sniffing = false;
  resultsView_->UpdateRowsTimer().stop();
  // Default height of the lower pane until the settings give another.
  splitterPosition_ = 100;
  searches_->SetSniffingEngineName("");
  Step("ApplyQuavioEdition");
  ApplyQuavioEdition();
  Step("ResultList");
  // From here on, ClearAllResults goes through the store instead of the model alone.
  results_ = std::make_unique<ResultStore>(*resultsView_->Model(), *searches_);
  // Repaints of tested entries are armed on this thread; a notice still queued
  // when the window goes is dropped with it.
  quavio_->CreateUrlTester(*results_, [this] {
    QMetaObject::invokeMethod(
        this, [this] { resultsView_->ArmUpdateRows(); }, Qt::QueuedConnection);
  });
  SyncFilterOptions();
  Step("SetupWorkingDirectories");
  // A failure here stops start-up before the settings are initialised, which is the case FileSave
  // checks through an empty ProjectName.
  if (!SetupWorkingDirectories()) return 1;
  Step("DeleteExcerptFiles");
  // Excerpt files left in the working folder are deleted before any new search.
  DeleteExcerptFiles(workingDirectory_);
  Step("EndSearch");
  state.EndSearch();
  // The engine box starts on its first entry; the name handed on after the settings are
  // initialised is read from the box.
  options_->SniffingEngine_ComboBox->setCurrentIndex(0);
  Step("SettingsInitialize");
  settings_.Initialize(settingsFolder_, productName_, kCopyright, productName_, versionText_, "1",
                       ".cfg", "");
  searches_->SetSniffingEngineName(S(options_->SniffingEngine_ComboBox->currentText()));
  Step("OpenSniffingEngine");
  searches_->OpenSniffingEngine();
  settings_.ProcessCommandLine(S(arguments.join(QLatin1Char(' '))), true);
  Step("LoadSettings");
  settings_.LoadDefaultFile();
  setWindowTitle(Q(settings_.GetTitle()));
  ClearAllResults();
  launcher_->RebuildLaunchMenu();
  UpdateRawViewPanel();
  favorites_->BuildFavoritesMenu();
  // In the Quavio edition, the filter starts on Quavio Compatible whatever the settings loaded.
  if (quavioEdition_) search_->SelectFilterEntry(kQuavioCompatible);
  // Simple mode clears the three search texts that the settings may have restored.
  if (simpleMode_) {
    search_->QuickSearchString->clear();
    search_->KeywordFilterEdit->clear();
    search_->EditMustContainString->clear();
  }
  ApplyDisplayOptions();
  Step("ApplyUserMode");
  ApplyUserMode();
  searches_->StartSniffTimer().stop();
  // From here, MarkSettingsChanged and the splitter handler count changes.
  startupFinished_ = true;
  // No selection (-1) falls back to Multimedia.
  if (search_->FilterComboBox->currentIndex() < 0) search_->SelectFilterEntry(kMultimedia);
  SyncFilterOptions();
  // The loading ran the change handlers; what it read counts as unchanged.
  settings_.SettingsChanged = false;
  Step("StartSniffTimer");
  searches_->StartSniffTimer().start();
  if (quavioEdition_) {
    Step("RescanforZarvoDevices");
    quavio_->RescanforZarvoDevices();
    quavio_->StartUrlTesterIfTicked();
  }
  // A portable install writes no updater redirect file.
  if (!portableMode_) WriteUpdaterRedirectFile();
  if (options_->CheckBoxCheckUpdatesStartup->isChecked()) {
    Step("LaunchUpdateCheck");
    LaunchUpdateCheck("-shownew -nothingexit -dontofferzerevivizpage -silenterror");
  }
  return -1;
}

bool TMainForm::SetupWorkingDirectories() {
  std::string folder;
  bool portable = false;
  // Unlike the languages lookup, this passes true; portable reports the kind of folder, which
  // decides about the updater file at start-up.
  QZ_GetConfigDirectory(programFolder_, folder, true, shortName_, "Zedevido/" + shortName_,
                        portable);
  portableMode_ = portable;
  settingsFolder_ = folder;
  QZ_AddTrailingBackslash(settingsFolder_);
  QZ_CopyFileToConfigDir(programFolder_, "Settings.ini", settingsFolder_, true);
  QZ_CopyFileToConfigDir(programFolder_, FavoritesMenu::kUserWebsitesFile, settingsFolder_, true);
  QZ_CopyFolderTree("workingdir", settingsFolder_, "");
  workingDirectory_ = settingsFolder_ + "workingdir";
  // It holds raw traffic: private to the user.
  std::string error;
  std::error_code ec;
  // The folder must exist and be made private; if either fails, the error is shown and start-up
  // stops.
  if (!std::filesystem::is_directory(workingDirectory_, ec) ||
      !MakePrivateFolder(workingDirectory_, error)) {
    Message(LoadMessage(Msg::SERRORWorkingDirec1) + " '" + workingDirectory_ + "' " +
            LoadMessage(Msg::SCouldNotBeCreated));
    return false;
  }
  return true;
}

void TMainForm::ShowAtStart(bool minimized) {
  // Minimized with a tray: only the icon is shown. Without a tray, the window is minimized
  // instead.
  if (minimized) {
    if (QSystemTrayIcon* tray = menus_->Tray()) {
      tray->show();
      return;  // hidden in the tray until its icon is used
    }
    showMinimized();
    return;
  }
  if (QSystemTrayIcon* tray = menus_->Tray()) tray->show();
  show();
}

void TMainForm::BringToFront() {
  // Restores and shows the window first, because raising or activating a hidden or minimized
  // window would not bring it forward.
  if (isMinimized()) showNormal();
  if (!isVisible()) show();
  raise();
  activateWindow();
}

// ---------------------------------------------------------------------------
// Shutdown

void TMainForm::closeEvent(QCloseEvent* event) {
  bool mayClose = false;
  Guard("WantClosedown", [&] {
    // shutDown_ is set only by ShutdownMain, so any close after the shutdown passes straight
    // through.
    if (shutDown_) {
      mayClose = true;
      return;
    }
    // A play or a store on the stack still uses what the shutdown frees.
    if (quavio_->QuavioBusy()) {
      quavio_->CloseAfterQuavioAction();
      return;
    }
    SearchState& state = searches_->Search();
    state.ParsingPaused = false;
    state.ParseOnePacket = false;
    // A running search is aborted with CloseAfterStop set, and this close is refused.
    if (state.Searching) {
      state.CloseAfterStop = true;
      searches_->AbortSearch();
      return;
    }
    // QueryCloseSave always answers true, so this branch always shuts down.
    if (QueryCloseSave()) {
      ShutdownMain();
      mayClose = true;
    }
  });
  if (mayClose) {
    // The tray icon is hidden and the update-check windows closed before the close is accepted;
    // then Closed is emitted.
    if (QSystemTrayIcon* tray = menus_->Tray()) tray->hide();
    updateCheck_->CloseWindows();
    event->accept();
    emit Closed();
  } else {
    event->ignore();
  }
}

bool TMainForm::QueryCloseSave() {
  // Saves only when something changed and auto-save is on; the registry values are saved in every
  // case.
  if (settings_.SettingsChanged && settings_.AutoSave) FileSave();
  settings_.SaveRegistryValues();
  return true;
}

void TMainForm::FileSave() {
  if (settings_.ProjectName.empty()) return;  // start-up never reached the store
  settings_.savefile(settings_.CurrentSettingsFile);
  setWindowTitle(Q(settings_.GetTitle()));
}

void TMainForm::ShutdownMain() {
  // Runs once: later calls, such as the destructor's after a close, return at once.
  if (shutDown_) return;
  shutDown_ = true;
  Step("ShutdownMain");
  // The timers stop before the search does, so no tick starts new work during shutdown.
  searches_->StartSniffTimer().stop();
  resultsView_->UpdateRowsTimer().stop();
  searches_->StopForShutdown();
  if (!workingDirectory_.empty()) DeleteExcerptFiles(workingDirectory_);
  ClearAllResults();
  // Every thread ends before what it uses is freed.
  Step("StopUrlTester");
  quavio_->StopUrlTester();
  quavio_->UnloadZarvoLibraries();
  Step("StopZcpWorker");
  quavio_->StopZcpWorker();
  Step("FreeResultList");
  // The result store is freed only when no search is flagged as running.
  if (!searches_->Search().Searching) results_.reset();
}

bool TMainForm::LaunchUpdateCheck(const std::string& options) {
  return updateCheck_->LaunchUpdateCheck(options);
}

void TMainForm::WriteUpdaterRedirectFile() {
  ::WriteUpdaterRedirectFile(kProductName, programFolder_);
}

// ---------------------------------------------------------------------------
// The Quavio side, for the callers outside it

void TMainForm::ClearAllResults() {
  rawView_->Clear();
  if (results_) {
    // The URL tester is paused around the clear and resumed after it.
    PauseUrlTester();
    results_->ClearAllResults();  // removes the rows under the lock
    ResumeUrlTester();
  } else {
    // Before the store exists, only the model's rows are removed.
    resultsView_->Model()->RemoveAllRows();
  }
  search_->UpdateClearButton(false);
  // The title goes back to the product name without a row count.
  applicationTitle_ = productName_;
  if (QSystemTrayIcon* tray = menus_->Tray()) tray->setToolTip(Q(applicationTitle_));
  searches_->FlushExcerpts();
  if (!workingDirectory_.empty()) DeleteExcerptFiles(workingDirectory_);
}

// ---------------------------------------------------------------------------
// Modes and options

void TMainForm::MarkSettingsChanged() {
  if (startupFinished_) settings_.SettingsChanged = true;
}

void TMainForm::SyncFilterOptions() { searches_->SyncFilterOptions(); }

void TMainForm::ChangeOptionDisplay() {
  SyncFilterOptions();
  // Before start-up, only the filter options are synced; after it, a change also refilters every
  // entry and reapplies the display options.
  if (!startupFinished_) return;
  MarkSettingsChanged();
  if (results_) results_->RefilterAllEntries();
  ApplyDisplayOptions();
}

void TMainForm::ApplyQuavioEdition() {
  quavio_->ZarvoControlPanel->setVisible(true);
  quavio_->PanelZarvoLower->setVisible(true);
  QComboBox* filter = search_->FilterComboBox;
  // The count check adds the entry only once, so repeated calls, such as the one after each
  // language switch, do not add it again.
  if (filter->count() < 5) filter->addItem(QStringLiteral("Quavio Compatible URLs"));
  search_->SelectFilterEntry(kQuavioCompatible);
  resultsView_->ApplyQuavioEdition();
  ZarvoSelectorMenu->menuAction()->setVisible(true);
  quavio_->ShowDevicesListNote();  // after a switch: the note in the new language
}

void TMainForm::ApplyUserMode() {
  // All advanced-only controls, menu items and tabs follow this one flag; the tab bar itself is
  // hidden in simple mode, and the Search tab is always selected.
  const bool advanced = !simpleMode_;
  menus_->AdvancedModeItem->setChecked(advanced);
  search_->ProtocolPanel->setVisible(advanced);
  PanelLower->setVisible(advanced);
  search_->PacketViewer_Pause->setVisible(advanced);
  search_->PacketViewer_ParseOnePacket->setVisible(advanced);
  for (QAction* a : {menus_->SaveSelectedUrls, menus_->SaveAllUrls, menus_->FileSearchTool1,
                     menus_->ExitwithoutSavingChanges1, menus_->EditFavoritesItem})
    a->setVisible(advanced);
  resultsView_->ApplyUserMode(advanced);
  menus_->FavoriteWebsiteItem->menuAction()->setVisible(advanced);
  MainPageControl->setTabVisible(MainPageControl->indexOf(TabSheetOptions), advanced);
  MainPageControl->setTabVisible(MainPageControl->indexOf(TabSheetZarvo), advanced);
  MainPageControl->tabBar()->setVisible(advanced);
  MainPageControl->setCurrentWidget(TabSheetSearch);
  // Simple mode also resets the filter to Quavio Compatible, clears the keyword filter and
  // restarts the sniff timer.
  if (simpleMode_) {
    search_->SelectFilterEntry(kQuavioCompatible);
    search_->KeywordFilterEdit->clear();
    SyncFilterOptions();
    searches_->StartSniffTimer().start();
  }
  UpdateRawViewPanel();
}

void TMainForm::AdvancedModeItemClick() {
  // Before start-up the click is undone, so the item keeps showing the mode that will be applied.
  if (!startupFinished_) {
    menus_->AdvancedModeItem->setChecked(!simpleMode_);
    return;
  }
  simpleMode_ = !menus_->AdvancedModeItem->isChecked();
  MarkSettingsChanged();
  ApplyUserMode();
}

void TMainForm::UpdateRawViewPanel() {
  // Auto-show can be ticked only while packets are viewed.
  search_->CheckBoxAutoShowNewPackets->setEnabled(search_->ViewPacketsCheckBox->isChecked());
  if (!search_->ViewPacketsCheckBox->isChecked() || simpleMode_) {
    rawView_->acSplitterPanelLower->setVisible(false);
    return;
  }
  rawView_->acSplitterPanelLower->setVisible(true);
  // With splitterPosition_ 100, a 400-pixel splitter gives total 400, upper 300, lower 100; a
  // 180-pixel one gives total 230, upper 130, lower 100, so the upper pane keeps its 130.
  const int total = std::max(MainPanel->height(), 130 + splitterPosition_);
  const int upper = std::max(130, total - splitterPosition_);
  MainPanel->setSizes({upper, std::max(0, total - upper)});
}

void TMainForm::ExitWithoutSaving() {
  // With both flags off, QueryCloseSave skips the save during this close.
  settings_.AutoSave = false;
  settings_.SettingsChanged = false;
  close();
}

void TMainForm::HelpContents() {
  // The help page is looked for in the program folder; a missing file is reported instead of
  // opened.
  const QString helpFile = Q(programFolder_) + QStringLiteral("Tunekite.html");
  if (QFileInfo::exists(helpFile))
    launcher_->OpenWithDesktop(QUrl::fromLocalFile(helpFile), S(helpFile));
  else
    launcher_->TellNotOpened(S(helpFile));
}

void TMainForm::SetMainTopmost(bool on) {
  // The menu check is synced even when the window flag already matches.
  if (menus_->AlwaysonTopMenuItem->isChecked() != on) menus_->AlwaysonTopMenuItem->setChecked(on);
  if (windowFlags().testFlag(Qt::WindowStaysOnTopHint) == on) return;
  const bool wasVisible = isVisible();
  setWindowFlag(Qt::WindowStaysOnTopHint, on);
  if (wasVisible) show();  // changing the flag hides the window
}

void TMainForm::ShowHint(const QString& hint) {
  status_->ShowHint(hint, searches_->Search().Searching);
}

QString TMainForm::StatusText() const { return status_->Text(); }

void TMainForm::SetStatusText(const std::string& text) { status_->SetText(Q(text)); }

void TMainForm::SetStatusText(const std::string& text, StatusContext context) {
  status_->SetText(Q(text), context);
}

bool TMainForm::event(QEvent* e) {
  if (e->type() == QEvent::StatusTip) {
    const auto* tip = static_cast<QStatusTipEvent*>(e);
    // Status tips from every widget go to the status line, along with whether a search runs;
    // answering true stops the default handling.
    Guard("ShowHint", [&] { ShowHint(tip->tip()); });
    return true;
  }
  return QMainWindow::event(e);
}

void TMainForm::resizeEvent(QResizeEvent* e) {
  QMainWindow::resizeEvent(e);
  // The first layout of a window being shown is no change of the user's.
  if (isVisible() && e->oldSize().isValid()) MarkSettingsChanged();
}

// ---------------------------------------------------------------------------
// The results table

int TMainForm::ProtocolFilterIndex() { return search_->FilterComboBox->currentIndex(); }

bool TMainForm::QuavioDeviceSelected() { return quavio_->DeviceManager().Selected() != nullptr; }

// ---------------------------------------------------------------------------
// Searches

void TMainForm::RawViewOptionsChanged() {
  MarkSettingsChanged();
  ApplyDisplayOptions();
  UpdateRawViewPanel();
}

// ---------------------------------------------------------------------------
// Hosts

void TMainForm::CloseMainWindow() {
  // The search is still on the stack: close once it has unwound.
  QMetaObject::invokeMethod(
      this, [this] { close(); }, Qt::QueuedConnection);
}

void TMainForm::ShowOptionsTab() {
  // Showing the options from simple mode switches to advanced mode first, and that counts as a
  // change.
  if (!MainPageControl->isTabVisible(MainPageControl->indexOf(TabSheetOptions))) {
    menus_->AdvancedModeItem->setChecked(true);
    simpleMode_ = false;
    MarkSettingsChanged();
    ApplyUserMode();
    MainPageControl->setTabVisible(MainPageControl->indexOf(TabSheetOptions), true);
  }
  MainPageControl->setCurrentWidget(TabSheetOptions);
}

void TMainForm::StopAutoShowPackets() {
  QCheckBox* autoShow = search_->CheckBoxAutoShowNewPackets;
  if (autoShow->isChecked()) autoShow->setChecked(false);
}

void TMainForm::SetTitleRowCount(int64_t rows) {
  // The title carries the row count, for example "Tunekite (42)", and so does the tray icon's
  // tooltip.
  applicationTitle_ = productName_ + " (" + Num(rows) + ")";
  if (QSystemTrayIcon* tray = menus_->Tray()) tray->setToolTip(Q(applicationTitle_));
}
