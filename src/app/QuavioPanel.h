#pragma once
// The Quavio side of the main window: the device list, its scan and menu, the
// panel above the results with the device's picture, play, store preset and
// the device's pages, the Quavio options tab and the URL tester's wiring.

#include <QObject>
#include <QTimer>

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "app/SettingKeys.h"
#include "app/StatusLine.h"
#include "app/WindowArea.h"
#include "foundation/Prjconst.h"
#include "player/UrlTester.h"
#include "player/ZarvoDevice.h"
#include "player/ZarvoLibraries.h"
#include "player/ZarvoZcpManager.h"

class Notifier;
class QAction;
class QCheckBox;
class QEvent;
class QLabel;
class QLineEdit;
class QMenu;
class QPlainTextEdit;
class QPushButton;
class QWidget;
class ResultStore;
class TFormInfo;
class TFormSetZarvoPreset;
class TResultEntry;

// What the panel needs from the rest of the window.
class QuavioPanelHost : public WindowAreaHost {
 public:
  virtual void ShowMessage(const std::string& text) = 0;
  virtual void SetStatusText(const std::string& text) = 0;
  virtual void SetStatusText(const std::string& text, StatusContext context) = 0;
  virtual void OpenUrlInBrowser(const std::string& url) = 0;
  virtual const std::string& SettingsFolderPath() const = 0;
  // The stored serial of the device chosen last.
  virtual std::string& LastDeviceSerialNumber() = 0;
  // The results table: the selected row (-1: none) and its entry.
  virtual int64_t SelectedResultRow() const = 0;
  virtual const TResultEntry* EntryOfRow(int64_t row) const = 0;
  virtual void ShowSelectEntryNotice() = 0;
  virtual ResultStore* Results() = 0;
  // What the traffic search is told of the devices.
  virtual void SetCurrentDeviceAddress(const std::string& address) = 0;
  virtual void SetIgnoreUrlsFromDevice(bool ignore) = 0;
  // Closes the window once the slot on the stack has returned.
  virtual void CloseMainWindow() = 0;
  // The picture's click with a device: detects the adapter while none is confirmed.
  virtual void AutodetectAdapterUnlessConfirmed() = 0;
};

class QuavioPanel : public QObject {
  Q_OBJECT
 public:
  // window: the owner of the dialogs; notifier: where the device code tells the user.
  QuavioPanel(QuavioPanelHost& host, QWidget* window, Notifier& notifier);
  ~QuavioPanel() override;

  // The controls, built into the parents the window's layout hands over.
  QWidget* BuildControlPanel(QWidget* parent);
  QWidget* BuildLowerPanel(QWidget* parent);
  QWidget* BuildZarvoTab();
  void BuildDialogs();
  void ConnectOptions();
  // The menu bar's device menu; the device list is built into it.
  void SetSelectorMenu(QMenu* menu) { ZarvoSelectorMenu = menu; }

  // Replaces the device-firm URL test (tests use a fake that sends nothing).
  // Takes effect at the next start-up.
  void SetUrlTestFunction(UrlTester::TestFunction test) { urlTestFunction_ = std::move(test); }
  // How long shutdown waits for the URL tester (tests shorten it).
  void SetUrlTesterStopLimit(std::chrono::milliseconds limit) { urlTesterStopLimit_ = limit; }

  // Start-up and shutdown steps; the window calls them in its order.
  void LoadZarvoLibraries();
  void UnloadZarvoLibraries();
  void CreateZcpManager();
  void ResumeZcpWorker();
  void StopZcpWorker();
  // onTested runs on the tester's thread after an entry got its result.
  void CreateUrlTester(ResultStore& store, std::function<void()> onTested);
  // The start-up scan; a first start also gets an empty devices list.
  void RescanforZarvoDevices();
  // The options tab's note: where the devices list lives and how it is written.
  void ShowDevicesListNote();
  void StartUrlTesterIfTicked();
  void StopUrlTester();
  // A play or a store is on the stack: the window closes after it instead.
  void CloseAfterQuavioAction() { closeAfterQuavio_ = true; }

  // The URL tester.
  void PauseUrlTester();
  void ResumeUrlTester();
  void TestZarvoCompatibilityClick();
  void CheckBoxZarvoTestingClick();
  // The settings keys of the "Quavio Options" tab.
  SettingKeyList SettingKeys();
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
  enum DeviceImage {
    kImageModel1 = 0,
    kImageModel2 = 1,
    kImageModel3 = 2,
    kImageOtherModel = 3,
    kImageNoDevice = 4,
    kImageSearching = 5
  };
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
  bool StorePresetOnQuavio(const std::string& slot, const std::string& name,
                           const std::string& url);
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

  // Controls, named as their objectName.
  QWidget* ZarvoControlPanel = nullptr;
  QLabel* ZarvoImage = nullptr;
  QLabel* LabelZarvoDeviceInfo = nullptr;
  QLabel* LabelCurrentZarvo = nullptr;
  QPushButton* ButtonZarvoPlayUrl = nullptr;
  QPushButton* ButtonZarvoViewPresets = nullptr;
  QPushButton* ButtonZarvoStorePreset = nullptr;
  QWidget* PanelZarvoLower = nullptr;
  QCheckBox* CheckBoxZarvoTesting = nullptr;
  QPlainTextEdit* MemoZarvoOptions = nullptr;
  QCheckBox* CheckBox_ZarvoIgnoreUrlFromZarvo = nullptr;
  QCheckBox* CheckBoxEnableCustomZarvo = nullptr;
  QLineEdit* acIPEditCustomZarvo = nullptr;
  QLineEdit* acEditCustomZarvoName = nullptr;
  // Built by the window's menu bar.
  QMenu* ZarvoSelectorMenu = nullptr;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void EndQuavioAction();

  QuavioPanelHost& host_;
  QWidget* window_;
  Notifier& notifier_;

  // Members are destroyed in reverse order. The tester reads the window's
  // result store: the window declares this panel after the store, so the
  // tester ends before the store is freed.
  std::unique_ptr<UrlTester> urlTester_;
  UrlTester::TestFunction urlTestFunction_ = CallTestUrl;
  std::chrono::milliseconds urlTesterStopLimit_ = kUrlTesterStopLimit;
  bool urlTesterAbandoned_ = false;
  // The worker is declared after the manager: it ends (emptying its queue)
  // before the manager it runs goes.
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
};
