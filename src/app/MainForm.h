#pragma once
// The main window's shell: its layout, start-up and shutdown and the two modes.
// Each area of the window is a class of its own, reached by one member (see
// README.md here). The core (URL finder, result store, sniff session) calls
// back into SearchController, not into the window.

#include <QMainWindow>
#include <QString>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/FavoritesMenu.h"
#include "app/Languages.h"
#include "app/LaunchUrl.h"
#include "app/MainMenus.h"
#include "app/NetworkAdapterDetector.h"
#include "app/OptionsPage.h"
#include "app/QuavioPanel.h"
#include "app/RawPacketView.h"
#include "app/ResultExport.h"
#include "app/ResultsView.h"
#include "app/SearchController.h"
#include "app/SearchPanel.h"
#include "app/StatusLine.h"
#include "app/UrlConfigClass.h"
#include "app/UrlLauncher.h"
#include "app/UrlScans.h"
#include "foundation/Notifier.h"
#include "foundation/Prjconst.h"
#include "results/ResultList.h"

class QAction;
class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QMenu;
class QPushButton;
class QSpinBox;
class QSplitter;
class QSystemTrayIcon;
class QTabWidget;
class QTreeWidget;
class QUrl;
class QWidget;
class UpdateCheckController;

class TMainForm : public QMainWindow,
                  public SearchControllerHost,
                  public QuavioPanelHost,
                  public OptionsPageHost,
                  public MainMenusHost,
                  public RawPacketViewHost,
                  public ResultsViewHost,
                  public SearchPanelHost,
                  public FavoritesMenuHost,
                  public LanguagesHost,
                  public UrlLauncherHost,
                  public ResultExportHost,
                  public UrlScansHost,
                  public NetworkAdapterDetectorHost {
  Q_OBJECT
 public:
  static constexpr const char* kVersionText = "2.39.01";

  // Message boxes: text and caption ("" for the program's title).
  using MessageSink = std::function<void(const std::string& text, const std::string& caption)>;
  using UrlOpener = UrlLauncher::UrlOpener;

  // programFolder: where ConfigDir.ini and the default Settings.ini are
  // looked up; empty means the executable's folder.
  explicit TMainForm(const std::string& programFolder = "", QWidget* parent = nullptr);
  ~TMainForm() override;

  // Replaces the message boxes (tests record them).
  void SetMessageSink(MessageSink sink) { messageSink_ = std::move(sink); }
  // Replaces the browser hand-off (tests record it).
  void SetUrlOpener(UrlOpener opener) { launcher_->SetUrlOpener(std::move(opener)); }
  // Called with the name of every start-up and shutdown step (tests record the order).
  void SetStepRecorder(std::function<void(const std::string&)> recorder) {
    stepRecorder_ = std::move(recorder);
  }

  // Start-up. StartupInitialise answers the exit code when the program must end
  // at once, -1 when it goes on.
  void SetupLanguages();
  void StartupIdentity();
  int StartupInitialise(const QStringList& arguments);
  // "/minimized" in any letter case: into the tray, or minimised without one.
  static bool WantsMinimized(const QStringList& arguments);
  void ShowAtStart(bool minimized);
  // A second start asked for this window: bring it to the front.
  void BringToFront() override;

  void ShutdownMain();
  void ClearAllResults() override;
  bool QueryCloseSave();
  void FileSave();

  // Modes and options.
  void ApplyUserMode();
  void ApplyQuavioEdition() override;
  void ApplyDisplayOptions() { options_->ApplyDisplayOptions(); }
  void UpdateRawViewPanel();
  void SetMainTopmost(bool on) override;
  void ShowHint(const QString& hint);
  // Runs a slot body; an exception is shown instead of leaving the slot.
  void Guard(const char* where, const std::function<void()>& body) override;

  // The results table.
  int64_t SelectedResultRow() const override { return resultsView_->SelectedResultRow(); }
  const TResultEntry* EntryOfRow(int64_t row) const override {
    return resultsView_->EntryOfRow(row);
  }
  void ShowSelectEntryNotice() override { resultsView_->ShowSelectEntryNotice(); }
  bool RawViewShowing() const override { return rawView_->RawViewShowing(); }
  void ShowEntryExcerpt(const TResultEntry& entry) override { rawView_->ShowEntryExcerpt(entry); }
  void OpenUrlInBrowser(const std::string& url) override { launcher_->OpenUrlInBrowser(url); }
  void OpenUrlOrFile(const std::string& text) { launcher_->OpenUrlOrFile(text); }

  // Searches.
  void DoSniffSearch() override { searches_->DoSniffSearch(); }
  void PacketViewer_PauseClick() override { searches_->Search().PacketViewer_PauseClick(); }
  void PacketViewer_ParseOnePacketClick() override {
    searches_->Search().PacketViewer_ParseOnePacketClick();
  }
  void RawViewOptionsChanged() override;
  void WantStopSearching() override { searches_->WantStopSearching(); }

  // State for tests and the search code.
  bool IsSimpleMode() const override { return simpleMode_; }
  // Height of the raw packet pane.
  int SplitterPosition() const { return splitterPosition_; }
  bool IsStartupFinished() const override { return startupFinished_; }
  bool IsShutDown() const { return shutDown_; }
  SearchController& Searches() override { return *searches_; }
  ResultStore* Results() override { return results_.get(); }
  UpdateCheckController& UpdateCheck() { return *updateCheck_; }
  RawPacketView& RawView() { return *rawView_; }
  ResultsView& ResultsPane() { return *resultsView_; }
  ResultExport& Exports() { return *export_; }
  UrlConfigClass& Settings() { return settings_; }
  const std::string& SettingsFolderPath() const override { return settingsFolder_; }
  const std::string& WorkingDirectoryPath() const override { return workingDirectory_; }
  QString StatusText() const;
  StatusLine& Status() { return *status_; }
  std::string ApplicationTitle() const { return applicationTitle_; }
  QuavioPanel& Quavio() { return *quavio_; }
  OptionsPage& Options() { return *options_; }
  SearchPanel& SearchPane() { return *search_; }
  MainMenus& Menus() { return *menus_; }
  FavoritesMenu& Favorites() { return *favorites_; }
  Languages& LanguagesMenu() { return *languages_; }
  UrlLauncher& Launcher() { return *launcher_; }
  UrlScans& Scans() { return *scans_; }
  NetworkAdapterDetector& Detector() { return *detector_; }

  void SetStatusText(const std::string& text) override;
  // A text a hint may replace only as its context allows.
  void SetStatusText(const std::string& text, StatusContext context) override;

  void ShowMessage(const std::string& text) override { Message(text); }

  // SearchControllerHost.
  std::string SupportForumAddress() override { return forumPageUrl_; }
  void ShowOptionsTab() override;
  void CloseMainWindow() override;
  void SetTitleRowCount(int64_t rows) override;
  // The result filters as the controls show them, handed to the store.
  void SyncFilterOptions();
  void PauseUrlTester() override { quavio_->PauseUrlTester(); }
  void ResumeUrlTester() override { quavio_->ResumeUrlTester(); }
  bool IsWindowVisible() const override { return isVisible(); }
  std::string TimeFilterText() override { return scans_ ? scans_->TimeFilterText() : ""; }
  std::string SizeFilterText() override { return scans_ ? scans_->SizeFilterText() : ""; }

  // QuavioPanelHost.
  std::string& LastDeviceSerialNumber() override { return settings_.LastDeviceSerialNumber; }
  void SetCurrentDeviceAddress(const std::string& address) override {
    searches_->SetCurrentDeviceAddress(address);
  }
  void SetIgnoreUrlsFromDevice(bool ignore) override { searches_->SetIgnoreUrlsFromDevice(ignore); }
  void AutodetectAdapterUnlessConfirmed() override {
    detector_->AutodetectAdapterUnlessConfirmed();
  }

  // RawPacketViewHost.
  void FlushExcerpts() override { searches_->FlushExcerpts(); }
  void StopAutoShowPackets() override;
  bool IsSearching() const override { return searches_->Search().Searching; }

  // ResultsViewHost.
  int ProtocolFilterIndex() override;
  bool QuavioDeviceSelected() override;
  void PlaySelectedOnQuavio() override { PlaythisURLontheZarvoClick(); }
  void UrlLaunch() override { launcher_->UrlLaunch(); }

  // FavoritesMenuHost.
  std::string FavoritesProductName() const override { return productName_; }
  std::string SupportPageAddress() override { return supportPageUrl_; }
  const std::string& ProgramFolderPath() const override { return programFolder_; }
  void OpenFileWithDesktop(const std::string& path) override {
    launcher_->OpenWithDesktop(QUrl::fromLocalFile(QString::fromStdString(path)), path);
  }
  SearchPanel& FavoriteFilterPanel() override { return *search_; }

  // The Quavio side's actions that the results table's menu and the results host call.
  void TestZarvoCompatibilityClick() { quavio_->TestZarvoCompatibilityClick(); }
  void PlaythisURLontheZarvoClick() { quavio_->PlaythisURLontheZarvoClick(); }
  void ButtonZarvoStorePresetClick() { quavio_->ButtonZarvoStorePresetClick(); }

 signals:
  // The window accepted its close after the shutdown.
  void Closed();

 protected:
  void closeEvent(QCloseEvent* event) override;
  bool event(QEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void moveEvent(QMoveEvent* event) override { QMainWindow::moveEvent(event); }
  bool eventFilter(QObject* watched, QEvent* event) override {
    return QMainWindow::eventFilter(watched, event);
  }

 private:
  void BuildWindow();
  QWidget* BuildSearchTab();
  void BuildResultsPopup();
  void ConnectOptions();
  void AddSettingKeys();

  bool SetupWorkingDirectories();
  void Step(const std::string& name);
  void Message(const std::string& text, const std::string& caption = "") override;
  void MarkSettingsChanged() override;
  // OptionsPageHost.
  void ChangeOptionDisplay() override;
  void SnifferOptionsChanged() override { searches_->SnifferOptionsChanged(); }
  void SniffingEngineChosen(const std::string& engine) override {
    searches_->SniffingEngineChosen(engine);
  }
  void AdvancedModeItemClick() override;
  void ExitWithoutSaving() override;
  void FileExit() override { close(); }
  void HelpContents() override;

  // Hooks of the update check.
  void WriteUpdaterRedirectFile();
  bool LaunchUpdateCheck(const std::string& options) override;

  // Identity and folders.
  bool quavioEdition_ = false;
  bool simpleMode_ = true;
  bool startupFinished_ = false;
  bool shutDown_ = false;
  bool portableMode_ = false;
  std::string productName_;
  std::string versionText_;
  std::string shortName_;
  std::string supportPageUrl_;
  std::string forumPageUrl_;
  std::string programFolder_;
  std::string settingsFolder_;
  std::string workingDirectory_;
  std::string applicationTitle_;
  int splitterPosition_ = 100;

  MessageSink messageSink_;
  std::function<void(const std::string&)> stepRecorder_;

  // Members are destroyed in reverse order.
  struct FormNotifier : Notifier {
    TMainForm* form = nullptr;
    void ShowMessage(const std::string& text) override { form->Message(text); }
  };
  FormNotifier formNotifier_;
  // The store's host (and the finder's and the session's): declared before the
  // store and the URL tester, so it outlives both. It asks the areas declared
  // below only while the window lives, never on its way out.
  std::unique_ptr<SearchController> searches_;
  UrlConfigClass settings_;
  std::unique_ptr<ResultStore> results_;
  // Declared after the store and the notifier, and freed before the widgets:
  // the URL tester it owns ends before the store is freed.
  std::unique_ptr<QuavioPanel> quavio_;
  std::unique_ptr<OptionsPage> options_;
  std::unique_ptr<SearchPanel> search_;
  std::unique_ptr<MainMenus> menus_;
  std::unique_ptr<UrlScans> scans_;
  std::unique_ptr<NetworkAdapterDetector> detector_;
  RawPacketView* rawView_ = nullptr;
  ResultsView* resultsView_ = nullptr;
  std::unique_ptr<FavoritesMenu> favorites_;
  std::unique_ptr<Languages> languages_;
  std::unique_ptr<UrlLauncher> launcher_;
  std::unique_ptr<ResultExport> export_;

 public:
  // Controls, named as their objectName.
  QTabWidget* MainPageControl = nullptr;
  QWidget* TabSheetSearch = nullptr;
  QWidget* TabSheetOptions = nullptr;
  QWidget* TabSheetPatterns = nullptr;
  QWidget* TabSheetZarvo = nullptr;
  QSplitter* MainPanel = nullptr;
  QWidget* acSplitterPanelUpper = nullptr;
  QWidget* PanelLower = nullptr;

  QMenu* ZarvoSelectorMenu = nullptr;

 private:
  StatusLine* status_ = nullptr;
  UpdateCheckController* updateCheck_ = nullptr;
};
