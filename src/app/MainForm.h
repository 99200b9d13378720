#pragma once
// The main window: start-up and shutdown, the results table, the two modes,
// the option controls and the status line. The window is the host of the core:
// the URL finder, the result store and the sniff session call back into it.

#include <QMainWindow>
#include <QString>
#include <QTimer>

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/LaunchUrl.h"
#include "app/RawPacketView.h"
#include "app/ResultsView.h"
#include "app/UrlConfigClass.h"
#include "foundation/Notifier.h"
#include "foundation/Prjconst.h"
#include "player/UrlTester.h"
#include "player/ZarvoDevice.h"
#include "player/ZarvoZcpManager.h"
#include "results/ResultList.h"
#include "results/SearchState.h"
#include "results/SniffSession.h"
#include "urlfind/FinderHost.h"
#include "urlfind/UrlVuxFileFinder.h"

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
class TVuxNetMonitor;
class TVuxPcapNetMonitor;
class TFormSetZarvoPreset;
class TFormInfo;


class TMainForm : public QMainWindow,
                  public FinderHost,
                  public SniffHost,
                  public ResultsHost,
                  public RawPacketViewHost,
                  public ResultsViewHost {
  Q_OBJECT
 public:
  static constexpr const char* kVersionText = "2.39.01";
  static constexpr int kStartSniffMs = 200;

  // Message boxes: text and caption ("" for the program's title).
  using MessageSink = std::function<void(const std::string& text, const std::string& caption)>;
  using UrlOpener = std::function<bool(const QUrl& url)>;

  // programFolder: where ConfigDir.ini and the default Settings.ini are
  // looked up; empty means the executable's folder.
  explicit TMainForm(const std::string& programFolder = "", QWidget* parent = nullptr);
  ~TMainForm() override;

  // Replaces the message boxes (tests record them).
  void SetMessageSink(MessageSink sink) { messageSink_ = std::move(sink); }
  // Replaces the browser hand-off (tests record it).
  void SetUrlOpener(UrlOpener opener) { urlOpener_ = std::move(opener); }
  // Replaces the device-firm URL test (tests use a fake that sends nothing).
  // Takes effect at the next start-up.
  void SetUrlTestFunction(UrlTester::TestFunction test) { urlTestFunction_ = std::move(test); }
  // How long shutdown waits for the URL tester (tests shorten it).
  void SetUrlTesterStopLimit(std::chrono::milliseconds limit) { urlTesterStopLimit_ = limit; }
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
  void BringToFront();

  void ShutdownMain();
  void ClearAllResults() override;
  bool QueryCloseSave();
  void FileSave();

  // Modes and options.
  void ApplyUserMode();
  void ApplyQuavioEdition();
  void ApplyDisplayOptions();
  void UpdateRawViewPanel();
  void SetMainTopmost(bool on);
  void ShowHint(const QString& hint);

  // The results table.
  int64_t SelectedResultRow() const;
  const TResultEntry* EntryOfRow(int64_t row) const;
  void ShowSelectEntryNotice();
  bool RawViewShowing() const override;
  void ShowEntryExcerpt(const TResultEntry& entry) override;
  void OpenUrlInBrowser(const std::string& url) override;
  void OpenUrlOrFile(const std::string& text) override;

  // Searches.
  void DoSniffSearch();
  void StartSniffFromTimer();
  void WantStopSearching() override;

  // State for tests and the search code.
  bool IsSimpleMode() const { return simpleMode_; }
  bool IsStartupFinished() const { return startupFinished_; }
  bool IsShutDown() const { return shutDown_; }
  SearchState& Search() { return state_; }
  ResultStore* Results() override { return results_.get(); }
  RawPacketView& RawView() { return *rawView_; }
  ResultsView& ResultsPane() { return *resultsView_; }
  UrlConfigClass& Settings() { return settings_; }
  QTimer& StartSniffTimer() { return timerStartSniff_; }
  const std::string& SettingsFolderPath() const { return settingsFolder_; }
  const std::string& WorkingDirectoryPath() const { return workingDirectory_; }
  TVuxNetMonitor* Monitor() const { return monitor_; }
  QString StatusText() const;
  std::string ApplicationTitle() const { return applicationTitle_; }

  // FinderHost.
  bool AddResultEntry(const std::string& url, const std::string& label, int64_t start,
                      int64_t end, const std::string& description, bool isUrl,
                      TDateTime timestamp, const std::string& peer, bool alsoFindHit) override;
  int64_t ExcerptStartOffset(int64_t firstHitStart) override;
  bool StopRequested() override { return state_.FinderStopRequested(); }
  bool SimpleMode() override { return simpleMode_; }
  std::string AdapterTestUrl() override { return adapterTestUrl_; }
  void SetStatusText(const std::string& text) override;
  std::string TimeFilterText() override { return {}; }
  std::string SizeFilterText() override { return {}; }

  // SearchHost.
  void SetSearchButtons(bool searching) override;
  void SetInterruptEnabled(bool enabled) override;
  void SetPacketViewerButtons(bool parseOneEnabled, bool pauseEnabled) override;
  void SetPauseCaption(const std::string& caption) override;
  bool ClearSearchTicked() override;
  void CloseMainWindow() override;

  // SniffHost.
  int AdapterItemCount() override;
  std::string AdapterText() override;
  bool SniffFilterIP() override;
  bool IgnoreUrlsFromDevice() override { return ignoreUrlsFromDevice_; }
  std::string CurrentDeviceAddress() override { return currentDeviceAddress_; }
  bool AutoShowPackets() override;
  std::string AlsoFindKeywords() override;
  int32_t SaveSubsequentCount() override;
  std::string SniffingEngineName() override { return sniffingEngineName_; }
  const std::string& WorkingDirectory() override { return workingDirectory_; }
  std::string SupportForumAddress() override { return forumPageUrl_; }
  std::string TakeUrlToOpenOnCapture() override;
  void ShowMessage(const std::string& text) override;
  void ShowAttention(const std::string& text) override;
  void ShowOptionsTab() override;
  void AdapterConfirmed() override;
  void ShowRawPacket(std::vector<uint8_t> frame) override;

  // ResultsHost.
  void StopSearchingOnError() override { state_.StopSearchingOnError(); }
  void TickDiscardFiltered() override;
  void SetTitleRowCount(int64_t rows) override;
  void UpdateClearButton(bool hasEntries) override;
  void PauseUrlTester() override;
  void ResumeUrlTester() override;

  // RawPacketViewHost.
  void FlushExcerpts() override;
  void StopAutoShowPackets() override;

  // ResultsViewHost.
  int ProtocolFilterIndex() override;
  bool QuavioDeviceSelected() override;
  void PlaySelectedOnQuavio() override;

  // The URL tester.
  void TestZarvoCompatibilityClick();
  void CheckBoxZarvoTestingClick();
  UrlTester* Tester() const { return urlTester_.get(); }
  // Well above the test library's own deadline over a whole test (15 s).
  static constexpr std::chrono::milliseconds kUrlTesterStopLimit{20000};
  // Shutdown gave up waiting for a test that did not return.
  bool UrlTesterAbandoned() const { return urlTesterAbandoned_; }

  // Quavio devices.
  static constexpr int kScanFirstMs = 2000;
  static constexpr int kScanPollMs = 250;
  static constexpr int kScanSlowMs = 15000;
  static constexpr int kGrabNamesMs = 2500;
  // Pictures of the device panel.
  enum DeviceImage { kImageModel1 = 0, kImageModel2 = 1, kImageModel3 = 2, kImageOtherModel = 3,
                     kImageNoDevice = 4, kImageSearching = 5 };
  void RescanforZarvoDevicesClick();
  void StartDeviceScan();
  void TimerZarvoScanForDeviceChangeTimer();
  void TimerZarvoGrabDeviceNamesTimer();
  int UseCustomDeviceOnly();
  int AddCustomDevice();
  void ShowCurrentDevice();
  void ShowDeviceImage(const std::string& model);
  void BuildDeviceMenu();
  void ZarvoDeviceSelectClick(QAction* item);
  void MarkCustomDeviceChanged();
  void TabSheetSearchShow();
  ZarvoDeviceManager& DeviceManager() { return deviceManager_; }
  ZarvoZcpManager* ZcpManager() const { return zcpManager_.get(); }
  int DeviceImageIndex() const { return deviceImageIndex_; }
  QTimer& ScanTimer() { return timerZarvoScanForDeviceChange_; }
  QTimer& GrabNamesTimer() { return timerZarvoGrabDeviceNames_; }

  // Playing and storing on the selected device; the device's pages.
  void PlaythisURLontheZarvoClick();
  // The selected row's URL for a Quavio action; tells the user when a device or a row is missing.
  bool SelectedUrlForQuavio(Msg noDeviceText, std::string& url);
  bool PlayUrlOnQuavio(const std::string& url);
  void ButtonZarvoStorePresetClick();
  bool StorePresetOnQuavio(const std::string& slot, const std::string& name, const std::string& url);
  void ButtonZarvoViewPresetsClick();
  void ButtonZarvoViewMainClick();
  void DeviceImageClicked();
  static std::string HostOfUrl(const std::string& url);
  // Shows the preset dialog and answers its result; tests replace the modal run.
  using PresetDialogRunner = std::function<int(TFormSetZarvoPreset& dialog)>;
  void SetPresetDialogRunner(PresetDialogRunner runner) { presetDialogRunner_ = std::move(runner); }
  TFormSetZarvoPreset* PresetDialog() const { return presetDialog_; }
  TFormInfo* InfoWindow() const { return infoForm_; }
  bool QuavioBusy() const { return quavioBusy_; }

 signals:
  // The window accepted its close after the shutdown.
  void Closed();

 protected:
  void closeEvent(QCloseEvent* event) override;
  bool event(QEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void moveEvent(QMoveEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  friend class UrlConfigClass;

  void BuildWindow();
  QWidget* BuildSearchTab();
  QWidget* BuildOptionsTab();
  QWidget* BuildPatternsTab();
  QWidget* BuildZarvoTab();
  void BuildMenus();
  void BuildResultsPopup();
  void BuildTray();
  void ConnectOptions();

  bool SetupWorkingDirectories();
  void OpenSniffingEngine();
  void Step(const std::string& name);
  void Message(const std::string& text, const std::string& caption = "") override;
  // Hands a URL to the desktop; tells the user when nothing opened it.
  void OpenWithDesktop(const QUrl& url, const std::string& shown);
  void TellNotOpened(const std::string& what);
  // Runs a slot body; an exception is shown instead of leaving the slot.
  void Guard(const char* where, const std::function<void()>& body);
  void MarkSettingsChanged() override;
  FilterOptions ReadFilterOptions() const;
  void SyncFilterOptions();
  void ChangeOptionDisplay();
  void ChangeOptionGeneral();
  void ChangeOptionSniffer();
  void AdvancedModeItemClick();
  void TimerStartSniffTimer();
  void SelectFilterEntry(int index);
  void EndQuavioAction();

  // Hooks of the Quavio side and the update check, empty in this build.
  void LoadZarvoLibraries();
  void UnloadZarvoLibraries();
  void CreateZcpManager();
  void ResumeZcpWorker();
  void StopZcpWorker();
  void RescanforZarvoDevices() { RescanforZarvoDevicesClick(); }
  void StartUrlTesterIfTicked();
  void StopUrlTester();
  void WriteUpdaterRedirectFile() {}
  bool LaunchUpdateCheck(const std::string&) { return false; }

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
  std::string sniffingEngineName_;
  std::string applicationTitle_;
  std::string adapterTestUrl_;
  std::string adapterTestLookString_;
  std::string urlToOpenOnCapture_;
  std::string currentDeviceAddress_;
  bool ignoreUrlsFromDevice_ = true;
  bool discardFiltered_ = false;
  int splitterPosition_ = 100;
  std::string lastHint_;

  MessageSink messageSink_;
  UrlOpener urlOpener_;
  std::function<void(const std::string&)> stepRecorder_;

  // Core objects. The monitors outlive every search; the session lives only
  // while a traffic search runs.
  std::unique_ptr<TVuxPcapNetMonitor> pcapMonitor_;
  std::unique_ptr<TVuxNetMonitor> distinctMonitor_;
  TVuxNetMonitor* monitor_ = nullptr;  // one of the two
  struct FormNotifier : Notifier {
    TMainForm* form = nullptr;
    void ShowMessage(const std::string& text) override { form->Message(text); }
  };
  FormNotifier formNotifier_;
  UrlVuxFileFinder finder_;
  SearchState state_;
  UrlConfigClass settings_;
  std::unique_ptr<ResultStore> results_;
  // Declared after the store: it ends before the store is freed.
  std::unique_ptr<UrlTester> urlTester_;
  UrlTester::TestFunction urlTestFunction_ = CallTestUrl;
  std::chrono::milliseconds urlTesterStopLimit_ = kUrlTesterStopLimit;
  bool urlTesterAbandoned_ = false;
  // The worker is destroyed before the manager it runs.
  std::unique_ptr<ZarvoZcpManager> zcpManager_;
  std::unique_ptr<ZarvoZcpWorker> zcpWorker_;
  ZarvoDeviceManager deviceManager_;
  bool deviceSettingsChanged_ = false;
  int64_t deviceScanStartTime_ = 0;  // whole seconds; 0: not set
  int deviceImageIndex_ = kImageSearching;
  QTimer timerZarvoScanForDeviceChange_;
  QTimer timerZarvoGrabDeviceNames_;
  TFormSetZarvoPreset* presetDialog_ = nullptr;
  TFormInfo* infoForm_ = nullptr;
  PresetDialogRunner presetDialogRunner_;
  // A play or a store is talking to the device; another one started meanwhile is refused.
  bool quavioBusy_ = false;
  // The window was asked to close during a play or a store.
  bool closeAfterQuavio_ = false;
  // Ignores the release that ends a double click on the device picture.
  bool imageDoubleClicked_ = false;
  SniffSession* activeSession_ = nullptr;
  RawPacketView* rawView_ = nullptr;
  ResultsView* resultsView_ = nullptr;

  QTimer timerStartSniff_;

 public:
  // Controls, named as their objectName.
  QTabWidget* MainPageControl = nullptr;
  QWidget* TabSheetSearch = nullptr;
  QWidget* TabSheetOptions = nullptr;
  QWidget* TabSheetPatterns = nullptr;
  QWidget* TabSheetZarvo = nullptr;
  QWidget* ZarvoControlPanel = nullptr;
  QLabel* ZarvoImage = nullptr;
  QLabel* LabelZarvoDeviceInfo = nullptr;
  QLabel* LabelCurrentZarvo = nullptr;
  QPushButton* ButtonZarvoPlayUrl = nullptr;
  QPushButton* ButtonZarvoViewPresets = nullptr;
  QPushButton* ButtonZarvoStorePreset = nullptr;
  QSplitter* MainPanel = nullptr;
  QWidget* acSplitterPanelUpper = nullptr;
  QGroupBox* ProtocolPanel = nullptr;
  QComboBox* FilterComboBox = nullptr;
  QLineEdit* KeywordFilterEdit = nullptr;
  QLineEdit* QuickSearchString = nullptr;
  QLineEdit* EditMustContainString = nullptr;
  QPushButton* SniffNetwork = nullptr;
  QPushButton* InterruptSearch = nullptr;
  QPushButton* ClearResults = nullptr;
  QPushButton* PacketViewer_Pause = nullptr;
  QPushButton* PacketViewer_ParseOnePacket = nullptr;
  QWidget* PanelLower = nullptr;
  QWidget* PanelPageScan = nullptr;
  QLineEdit* WebAddressEdit = nullptr;
  QPushButton* ButtonDownloadWebpage = nullptr;
  QPushButton* ButtonOpenUrlBrowser = nullptr;
  QCheckBox* ViewPacketsCheckBox = nullptr;
  QCheckBox* CheckBoxAutoShowNewPackets = nullptr;
  QWidget* PanelZarvoLower = nullptr;
  QCheckBox* CheckBoxZarvoTesting = nullptr;
  QCheckBox* CheckBoxCheckUpdatesStartup = nullptr;
  QCheckBox* CheckBoxAutoDetermineAdapter = nullptr;
  QCheckBox* CheckBoxStartupSearch = nullptr;
  QCheckBox* ClearSearch = nullptr;
  QCheckBox* RemoveDuplicates = nullptr;
  QCheckBox* CheckBoxDiscardFilteredUrls = nullptr;
  QLineEdit* NondefaultBrowserEdit = nullptr;
  QPushButton* BrowseBrowserButton = nullptr;
  QCheckBox* CheckBoxSaveNearby = nullptr;
  QSpinBox* acNumberEditSubequents = nullptr;
  QCheckBox* CheckBoxAlsoFindAll = nullptr;
  QLineEdit* EditAutoDetectURL = nullptr;
  QLineEdit* EditAutoDetectLookString = nullptr;
  QComboBox* SniffingEngine_ComboBox = nullptr;
  QComboBox* ComAdapter = nullptr;
  QPushButton* ButtonAutoDetermineNetwork = nullptr;
  QCheckBox* SniffFilterIPBox = nullptr;  // objectName "SniffFilterIP"
  QTreeWidget* LinkList = nullptr;
  QCheckBox* CheckBoxManualBrowser = nullptr;
  QCheckBox* DebugCheckBox = nullptr;
  QCheckBox* CheckBoxMinimizeToTray = nullptr;
  QTreeWidget* PatternList = nullptr;
  QCheckBox* CheckBox_ZarvoIgnoreUrlFromZarvo = nullptr;
  QCheckBox* CheckBoxEnableCustomZarvo = nullptr;
  QLineEdit* acIPEditCustomZarvo = nullptr;
  QLineEdit* acEditCustomZarvoName = nullptr;
  QLabel* StatusLineText = nullptr;

  QAction* AlwaysonTopMenuItem = nullptr;
  QAction* AdvancedModeItem = nullptr;
  QAction* SaveSelectedUrls = nullptr;
  QAction* SaveAllUrls = nullptr;
  QAction* SaveSelectedtablelinestofile1 = nullptr;
  QAction* SaveAllURLStoFilejusttheurls1 = nullptr;
  QAction* FileSearchTool1 = nullptr;
  QAction* ExitwithoutSavingChanges1 = nullptr;
  QAction* FileExitItem = nullptr;
  QMenu* FavoriteWebsiteItem = nullptr;
  QAction* EditFavoritesItem = nullptr;
  QMenu* ZarvoSelectorMenu = nullptr;
  QMenu* NetworkAdapterMenu = nullptr;
  QMenu* LanguagesMenuItem = nullptr;
  QAction* HelpContentsItem = nullptr;
  QAction* VisitWebsiteZarvoForum = nullptr;
  QAction* VisitForumItem = nullptr;
  QAction* CheckforUpdatesOnlineItem = nullptr;

 private:
  QSystemTrayIcon* tray_ = nullptr;
  QMenu* trayMenu_ = nullptr;
};
