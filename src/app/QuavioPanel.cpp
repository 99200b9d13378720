/*
 * Runs the device panel: the control strip above the results, the background-test box, the device
 * options tab, the device selector menu and the dialogs for presets and progress. Finding devices
 * is a chain of two timers. StartDeviceScan starts the scan timer, whose ticks poll the device
 * manager until the finder answers; then the names step reads the list, adds a device given by
 * hand, restores the last selection by serial number and rebuilds the menu. Playing and storing
 * presets talk to the selected device while events keep running, so quavioBusy_ blocks a second
 * action and a close asked for meanwhile runs when the action ends. The libraries, the control
 * worker and the URL tester each have start and stop methods whose order matters on shutdown.
 */
#include "app/QuavioPanel.h"

#include <QAction>
#include <QCheckBox>
#include <QDialog>
#include <QEvent>
#include <QFormLayout>
#include <QFrame>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QStyle>
#include <QVBoxLayout>

#include <array>
#include <chrono>
#include <mutex>
#include <string_view>
#include <utility>

#include "app/FormHelpers.h"
#include "app/FormSetZarvoPreset.h"
#include "app/Translatable.h"
#include "app/WidgetBinding.h"
#include "foundation/LaunchText.h"
#include "foundation/Text.h"
#include "player/QuavioDevicesFile.h"
#include "results/ResultList.h"

using namespace formkit;

// Both timers are created stopped and their ticks run through the host's Guard; the scan timer
// starts at the first-scan interval, which RescanforZarvoDevicesClick sets again for each new
// scan.
QuavioPanel::QuavioPanel(QuavioPanelHost& host, QWidget* window, Notifier& notifier)
    : host_(host), window_(window), notifier_(notifier) {
  timerZarvoScanForDeviceChange_.setInterval(kScanFirstMs);
  ConnectGuarded(host_, &timerZarvoScanForDeviceChange_, &QTimer::timeout, this,
                 "TimerZarvoScanForDeviceChange", [this] { TimerZarvoScanForDeviceChangeTimer(); });
  timerZarvoGrabDeviceNames_.setInterval(kGrabNamesMs);
  ConnectGuarded(host_, &timerZarvoGrabDeviceNames_, &QTimer::timeout, this,
                 "TimerZarvoGrabDeviceNames", [this] { TimerZarvoGrabDeviceNamesTimer(); });
}

QuavioPanel::~QuavioPanel() = default;

// ---------------------------------------------------------------------------
// The controls

QWidget* QuavioPanel::BuildControlPanel(QWidget* parent) {
  ZarvoControlPanel = new QFrame(parent);
  ZarvoControlPanel->setObjectName(QStringLiteral("ZarvoControlPanel"));
  static_cast<QFrame*>(ZarvoControlPanel)->setFrameShape(QFrame::StyledPanel);
  auto* zp = new QHBoxLayout(ZarvoControlPanel);
  ZarvoImage = PlainLabel(QString(), ZarvoControlPanel, "ZarvoImage");
  ZarvoImage->setPixmap(window_->style()->standardIcon(QStyle::SP_MediaVolume).pixmap(48, 48));
  zp->addWidget(ZarvoImage);
  auto* labels = new QVBoxLayout;
  LabelZarvoDeviceInfo = PlainLabel(QStringLiteral("Looking for Quavio Devices.."),
                                    ZarvoControlPanel, "LabelZarvoDeviceInfo");
  LabelCurrentZarvo =
      PlainLabel(QStringLiteral("Scanning"), ZarvoControlPanel, "LabelCurrentZarvo");
  LabelCurrentZarvo->setWordWrap(true);
  QFont bold = LabelCurrentZarvo->font();
  bold.setBold(true);
  LabelCurrentZarvo->setFont(bold);
  labels->addWidget(LabelZarvoDeviceInfo);
  labels->addWidget(LabelCurrentZarvo);
  zp->addLayout(labels, 1);
  auto* zb = new QVBoxLayout;
  ButtonZarvoPlayUrl = Button("ButtonZarvoPlayUrl", QStringLiteral("Play  Selected  URL on Quavio"),
                              ZarvoControlPanel);
  ButtonZarvoViewPresets =
      Button("ButtonZarvoViewPresets", QStringLiteral("View Current Presets on Quavio"),
             ZarvoControlPanel);
  ButtonZarvoStorePreset = Button(
      "ButtonZarvoStorePreset", QStringLiteral("Store URL as Preset on Quavio"), ZarvoControlPanel);
  zb->addWidget(ButtonZarvoPlayUrl);
  zb->addWidget(ButtonZarvoViewPresets);
  zb->addWidget(ButtonZarvoStorePreset);
  zp->addLayout(zb);
  // Hidden when built; the image gets this object as its event filter so that clicking it works
  // like a button.
  ZarvoControlPanel->setVisible(false);
  ZarvoImage->installEventFilter(this);
  return ZarvoControlPanel;
}

QWidget* QuavioPanel::BuildLowerPanel(QWidget* parent) {
  PanelZarvoLower = new QWidget(parent);
  PanelZarvoLower->setObjectName(QStringLiteral("PanelZarvoLower"));
  auto* pz = new QHBoxLayout(PanelZarvoLower);
  pz->setContentsMargins(0, 0, 0, 0);
  CheckBoxZarvoTesting =
      Check("CheckBoxZarvoTesting",
            QStringLiteral("Test Quavio compatibility of URLs automatically in the background"),
            true, PanelZarvoLower);
  pz->addWidget(CheckBoxZarvoTesting);
  // Also hidden when built, like the control strip.
  PanelZarvoLower->setVisible(false);
  return PanelZarvoLower;
}

QWidget* QuavioPanel::BuildZarvoTab() {
  auto* tab = new QWidget;
  tab->setObjectName(QStringLiteral("TabSheetZarvo"));
  auto* v = new QVBoxLayout(tab);
  MemoZarvoOptions = new QPlainTextEdit(tab);
  MemoZarvoOptions->setObjectName(QStringLiteral("MemoZarvoOptions"));
  MemoZarvoOptions->setReadOnly(true);
  // It names the settings folder: filled from the message table, not translated as a caption.
  translatable::KeepUntranslated(MemoZarvoOptions);
  // The note is seven text lines high plus 12 pixels for the frame.
  MemoZarvoOptions->setMaximumHeight(7 * MemoZarvoOptions->fontMetrics().height() + 12);
  // The note is filled here and again by RescanforZarvoDevices, which may add the settings file's
  // path.
  ShowDevicesListNote();
  v->addWidget(MemoZarvoOptions);
  auto* other = new QGroupBox(QStringLiteral(" Other Options "), tab);
  auto* o = new QVBoxLayout(other);
  CheckBox_ZarvoIgnoreUrlFromZarvo = Check(
      "CheckBox_ZarvoIgnoreUrlFromZarvo",
      QStringLiteral("Ignore URLs retrieved from the current Quavio (when viewing presets, etc.)"),
      true, other);
  o->addWidget(CheckBox_ZarvoIgnoreUrlFromZarvo);
  v->addWidget(other);
  auto* manual = new QGroupBox(QStringLiteral(" Manual Specification of Quavio Information "), tab);
  auto* m = new QFormLayout(manual);
  CheckBoxEnableCustomZarvo =
      Check("CheckBoxEnableCustomZarvo", QStringLiteral("Enable this manually specified device"),
            false, manual);
  m->addRow(CheckBoxEnableCustomZarvo);
  acIPEditCustomZarvo = Edit("acIPEditCustomZarvo", manual);
  // Dotted IPv4 only, as typed; a stored value is shown as it is.
  acIPEditCustomZarvo->setValidator(new QRegularExpressionValidator(
      QRegularExpression(QStringLiteral("((25[0-5]|2[0-4][0-9]|1[0-9][0-9]|[1-9]?[0-9])\\.){3}(25["
                                        "0-5]|2[0-4][0-9]|1[0-9][0-9]|[1-9]?[0-9])")),
      acIPEditCustomZarvo));
  m->addRow(PlainLabel(QStringLiteral("IP Adress of Zarvo Quavio Device"), manual),
            acIPEditCustomZarvo);
  acEditCustomZarvoName = Edit("acEditCustomZarvoName", manual);
  m->addRow(PlainLabel(QStringLiteral("Custom Name of Device"), manual), acEditCustomZarvoName);
  m->addRow(PlainLabel(QStringLiteral("After changing these values, choose \"Re-scan\" in the "
                                      "Quavio menu."),
                       manual));
  v->addWidget(manual);
  v->addStretch(1);
  return tab;
}

void QuavioPanel::BuildDialogs() {
  // Both dialogs are parented to the main window. The preset dialog's view-presets callback goes
  // through the same guarded handler as the panel's button.
  presetDialog_ = new TFormSetZarvoPreset(window_);
  presetDialog_->onViewPresets = [this] {
    host_.Guard("ButtonZarvoViewPresetsClick", [this] { ButtonZarvoViewPresetsClick(); });
  };
  infoForm_ = new TFormInfo(window_);
  // Showing the dialog goes through this member, which by default runs it modally with exec.
  presetDialogRunner_ = [](TFormSetZarvoPreset& dialog) { return dialog.exec(); };
}

void QuavioPanel::ConnectOptions() {
  // Any change to these controls marks the settings as changed; the manual-device controls are
  // also connected below.
  auto marker = [this] { host_.Guard("ChangeOption", [this] { host_.MarkSettingsChanged(); }); };
  for (QCheckBox* c : {CheckBoxZarvoTesting, CheckBoxEnableCustomZarvo})
    connect(c, &QCheckBox::toggled, this, marker);
  for (QLineEdit* e : {acIPEditCustomZarvo, acEditCustomZarvoName})
    connect(e, &QLineEdit::textChanged, this, marker);
  ConnectGuarded(host_, ButtonZarvoPlayUrl, &QPushButton::clicked, this,
                 "PlaythisURLontheZarvoClick", [this] { PlaythisURLontheZarvoClick(); });
  ConnectGuarded(host_, ButtonZarvoStorePreset, &QPushButton::clicked, this,
                 "ButtonZarvoStorePresetClick", [this] { ButtonZarvoStorePresetClick(); });
  ConnectGuarded(host_, ButtonZarvoViewPresets, &QPushButton::clicked, this,
                 "ButtonZarvoViewPresetsClick", [this] { ButtonZarvoViewPresetsClick(); });
  // The manual-device controls also mark the device list as outdated, and TabSheetSearchShow scans
  // again when that mark is set.
  auto custom = [this] {
    host_.Guard("MarkCustomDeviceChanged", [this] { MarkCustomDeviceChanged(); });
  };
  connect(CheckBoxEnableCustomZarvo, &QCheckBox::toggled, this, custom);
  connect(acIPEditCustomZarvo, &QLineEdit::textChanged, this, custom);
  connect(acEditCustomZarvoName, &QLineEdit::textChanged, this, custom);
  ConnectGuarded(host_, CheckBoxZarvoTesting, &QCheckBox::toggled, this,
                 "CheckBoxZarvoTestingClick", [this] { CheckBoxZarvoTestingClick(); });
  // Takes the new state to the host at once and marks the settings as changed.
  connect(CheckBox_ZarvoIgnoreUrlFromZarvo, &QCheckBox::toggled, this, [this](bool on) {
    host_.Guard("CheckBox_ZarvoIgnoreUrlFromZarvoClick", [&] {
      host_.SetIgnoreUrlsFromDevice(on);
      host_.MarkSettingsChanged();
    });
  });
}

// A double click arrives as press, release, double-click and release. The first release clicks,
// the double-click sets the flag, and the second release clears the flag without clicking, so one
// double click runs one action. Presses are left to the label.
bool QuavioPanel::eventFilter(QObject* watched, QEvent* e) {
  if (watched == ZarvoImage && e->type() == QEvent::MouseButtonRelease) {
    // The release ending a double click is no second click.
    if (!std::exchange(imageDoubleClicked_, false))
      host_.Guard("ZarvoImageClick", [this] { DeviceImageClicked(); });
    return true;
  }
  if (watched == ZarvoImage && e->type() == QEvent::MouseButtonDblClick) {
    imageDoubleClicked_ = true;
    return true;
  }
  return QObject::eventFilter(watched, e);
}

// ---------------------------------------------------------------------------
// The device-firm libraries and the URL tester

void QuavioPanel::CreateZcpManager() {
  // Created at most once and kept until StopZcpWorker.
  if (!zcpManager_) zcpManager_ = std::make_unique<ZarvoZcpManager>(notifier_);
}

void QuavioPanel::ResumeZcpWorker() {
  // No worker without a manager, and never a second worker beside one that is running.
  if (zcpManager_ && !zcpWorker_) zcpWorker_ = std::make_unique<ZarvoZcpWorker>(zcpManager_.get());
}

void QuavioPanel::StopZcpWorker() {
  // The worker ends (emptying its queue) before the manager it runs goes.
  zcpWorker_.reset();
  zcpManager_.reset();
}

void QuavioPanel::LoadZarvoLibraries() {
  // The notifier is installed before the libraries load and removed last in UnloadZarvoLibraries.
  SetZarvoLibraryNotifier(&notifier_);
  LoadZarvoTestUrl(true);
  // A missing discovery library is reported now; every scan loads it afresh.
  LoadZarvoDiscover(true);
}

void QuavioPanel::UnloadZarvoLibraries() {
  // The timers stop first, so no tick reaches the device manager after its Shutdown.
  timerZarvoScanForDeviceChange_.stop();
  timerZarvoGrabDeviceNames_.stop();
  deviceManager_.Shutdown();
  // Only after the tester has ended: unloading waits for a test in progress.
  // A test that never returned keeps the library: unloading would wait for it
  // for ever, and unmapping would pull the code from under it.
  if (!urlTesterAbandoned_) LoadZarvoTestUrl(false);
  LoadZarvoDiscover(false);
  SetZarvoLibraryNotifier(nullptr);
}

void QuavioPanel::CreateUrlTester(ResultStore& store, std::function<void()> onTested) {
  // Any earlier tester is replaced, and the new one starts at once; whether it tests is decided
  // later by EnableAfterStartup and the checkbox.
  urlTester_ = std::make_unique<UrlTester>(store, urlTestFunction_, std::move(onTested));
  urlTester_->Start();
}

void QuavioPanel::StartUrlTesterIfTicked() {
  // Does nothing before CreateUrlTester.
  if (urlTester_) urlTester_->EnableAfterStartup(CheckBoxZarvoTesting->isChecked());
}

// A Stop that does not finish within urlTesterStopLimit_ marks the tester as abandoned, and
// UnloadZarvoLibraries then leaves the test library loaded.
void QuavioPanel::StopUrlTester() {
  // Waits for the test in progress, which the library bounds by its time-outs;
  // one that outlasts the limit is left to itself.
  if (urlTester_ && !urlTester_->Stop(urlTesterStopLimit_)) urlTesterAbandoned_ = true;
}

void QuavioPanel::PauseUrlTester() {
  if (urlTester_) urlTester_->Pause();
}

// Resuming applies the checkbox again, so a tester whose box is unticked stays off automatic.
void QuavioPanel::ResumeUrlTester() { CheckBoxZarvoTestingClick(); }

void QuavioPanel::CheckBoxZarvoTestingClick() {
  if (urlTester_) urlTester_->SetAutomatic(CheckBoxZarvoTesting->isChecked());
}

void QuavioPanel::TestZarvoCompatibilityClick() {
  // A row of -1 means nothing is selected; the host gives no entry for a row past the end either.
  const int64_t row = host_.SelectedResultRow();
  // A row past the end has no entry.
  if (row < 0 || !urlTester_) return;
  const TResultEntry* e = host_.EntryOfRow(row);
  if (!e) return;
  urlTester_->RequestTest(e);
}

// ---------------------------------------------------------------------------
// Quavio devices

void QuavioPanel::RescanforZarvoDevicesClick() {
  // The mark is cleared even when the scan is skipped below, because the names step about to run
  // reads the manual device from the current controls.
  deviceSettingsChanged_ = false;
  if (timerZarvoGrabDeviceNames_.isActive()) return;  // the names are about to be read
  // A new scan starts at the fast interval again, even after an earlier scan slowed the timer.
  timerZarvoScanForDeviceChange_.setInterval(kScanFirstMs);
  StartDeviceScan();
}

void QuavioPanel::RescanforZarvoDevices() {
  // A first start gets an empty list to fill in; one that is there stays as it is.
  CreateQuavioDevicesFile(host_.SettingsFolderPath());
  ShowDevicesListNote();
  RescanforZarvoDevicesClick();
}

void QuavioPanel::ShowDevicesListNote() {
  // The memo is null until BuildZarvoTab has run.
  if (!MemoZarvoOptions) return;
  std::string text = LoadMessage(Msg::SQuaviosAreFoundFr);
  // With no settings folder the note leaves out the file's path line.
  if (!host_.SettingsFolderPath().empty())
    text += "\n" + QuavioDevicesFilePath(host_.SettingsFolderPath());
  text += "\n\n" + LoadMessage(Msg::SOneDevicePerLine);
  MemoZarvoOptions->setPlainText(Q(text));
}

void QuavioPanel::StartDeviceScan() {
  // Stopped first so that no tick runs while the manager is set up again.
  timerZarvoScanForDeviceChange_.stop();
  // UseCustomDeviceOnly also replaces the list with the manual device alone. Only when it finds
  // none does the panel show the searching picture and text; otherwise the manual device stays on
  // display during the scan.
  if (UseCustomDeviceOnly() == 0) {
    ShowDeviceImage("search");
    LabelZarvoDeviceInfo->setText(Q(Msg::SLookingForZarvoDev));
    LabelCurrentZarvo->clear();
  }
  SetZarvoSettingsFolder(host_.SettingsFolderPath());
  deviceManager_.Init();
  // Zero tells the first tick to record when the scan began.
  deviceScanStartTime_ = 0;
  timerZarvoScanForDeviceChange_.start();
}

void QuavioPanel::TimerZarvoScanForDeviceChangeTimer() {
  // Times are whole seconds. Example: the first tick at T records T; a tick at T+11 with an
  // interval under 10000 ms switches to kScanSlowMs, because 11 > 10.
  const int64_t now = std::chrono::duration_cast<std::chrono::seconds>(
                          std::chrono::system_clock::now().time_since_epoch())
                          .count();
  if (deviceScanStartTime_ == 0) {
    deviceScanStartTime_ = now;
  } else if (timerZarvoScanForDeviceChange_.interval() < 10000 && now - deviceScanStartTime_ > 10) {
    timerZarvoScanForDeviceChange_.setInterval(kScanSlowMs);
  }
  // No answer yet: the timer keeps ticking. If it is still at the first-scan interval or below, it
  // moves to kScanPollMs.
  if (!deviceManager_.WaitForDeviceChange()) {
    if (timerZarvoScanForDeviceChange_.interval() <= kScanFirstMs)
      timerZarvoScanForDeviceChange_.setInterval(kScanPollMs);
    return;
  }
  // Stopped here; only the next StartDeviceScan starts it again.
  timerZarvoScanForDeviceChange_.stop();
  deviceScanStartTime_ = 0;
  // The finder's first answer comes whether or not a Quavio answered: with
  // none there are no names to wait for.
  if (const ZarvoDevice* d = deviceManager_.Selected())
    host_.LastDeviceSerialNumber() = d->GetSerial();
  // When the rescan fails (a negative result) or finds no device, the names step runs at once
  // instead of waiting on its timer.
  if (deviceManager_.Rescan() < 0 || deviceManager_.Devices().empty()) {
    TimerZarvoGrabDeviceNamesTimer();
    return;
  }
  LabelZarvoDeviceInfo->setText(
      Q(LoadMessage(Msg::SFoundZarvoDevices) + "\r\n" + LoadMessage(Msg::SRetrievingInfo)));
  // Devices were found: the names step runs when its timer ticks.
  timerZarvoGrabDeviceNames_.start();
}

void QuavioPanel::TimerZarvoGrabDeviceNamesTimer() {
  // Stopped first, so each names step runs once per start.
  timerZarvoGrabDeviceNames_.stop();
  // The selected device's serial is saved before the list is rebuilt, so the same device can be
  // selected again afterwards.
  if (const ZarvoDevice* d = deviceManager_.Selected())
    host_.LastDeviceSerialNumber() = d->GetSerial();
  deviceManager_.Rescan();
  // n counts the discovered devices plus a manual device when one was added.
  const int n = AddCustomDevice();
  deviceManager_.Shutdown();
  if (n == 1) {
    LabelZarvoDeviceInfo->setText(Q(Msg::SFoundYourZarvoDevi));
  } else if (n > 1) {
    // Example: with n = 3 the line reads the number 3, the found text and then the current-device
    // heading.
    LabelZarvoDeviceInfo->setText(Q(Num(n) + " " + LoadMessage(Msg::SZarvosFound) + ". " +
                                    LoadMessage(Msg::SCurrentDevice) + ":"));
  } else {
    LabelZarvoDeviceInfo->setText(Q(Msg::SNoZarvoDevicesFoun));
  }
  // If no device has the saved serial, ShowCurrentDevice falls back to the first one.
  deviceManager_.SelectBySerial(host_.LastDeviceSerialNumber());
  ShowCurrentDevice();
  BuildDeviceMenu();
}

int QuavioPanel::UseCustomDeviceOnly() {
  if (const ZarvoDevice* d = deviceManager_.Selected())
    host_.LastDeviceSerialNumber() = d->GetSerial();
  // Discovered devices are dropped, so only a manual device can remain.
  deviceManager_.Clear();
  const int n = AddCustomDevice();
  // With no manual device nothing is shown or changed, and the caller shows the searching state.
  if (n == 0) return 0;
  deviceManager_.SelectBySerial(host_.LastDeviceSerialNumber());
  ShowCurrentDevice();
  LabelZarvoDeviceInfo->setText(Q(Msg::SUsingQuavio));
  BuildDeviceMenu();
  return n;
}

int QuavioPanel::AddCustomDevice() {
  // The result counts the list as it was plus one only when a device is actually appended.
  const int count = static_cast<int>(deviceManager_.Devices().size());
  if (!CheckBoxEnableCustomZarvo->isChecked()) return count;
  // Listed whatever was typed: the control link refuses, with a message, an
  // address it cannot use.
  const std::string address = S(acIPEditCustomZarvo->text().trimmed());
  if (address.empty()) return count;  // nothing typed: no device
  // A device already listed at the same address is not added twice, and the count stays as it was.
  for (const ZarvoDevice& d : deviceManager_.Devices())
    if (d.GetAddress() == address) return count;
  // A manual device gets the serial "0" and the custom-device text as its model.
  deviceManager_.AppendDevice().Set(S(acEditCustomZarvoName->text()), address,
                                    LoadMessage(Msg::SCustomDevice), "0");
  return count + 1;
}

void QuavioPanel::ShowCurrentDevice() {
  // With devices listed but none selected, the first one becomes current.
  if (deviceManager_.SelectedIndex() < 0 && !deviceManager_.Devices().empty())
    deviceManager_.Select(0);
  std::string text;
  if (const ZarvoDevice* d = deviceManager_.Selected()) {
    text = d->GetName() + "\r\n" + d->GetModel() + "\r\n" + d->GetAddress();
    host_.SetCurrentDeviceAddress(d->GetAddress());
    ShowDeviceImage(d->GetModel());
    // The control link is opened to the shown device, so play and store-preset act on it.
    if (zcpManager_) zcpManager_->Open(d->GetAddress(), d->GetPort());
    host_.LastDeviceSerialNumber() = d->GetSerial();
  } else {
    // The line above says "No Quavios Found."; here the advice.
    text = LoadMessage(Msg::STryForcingARestar);
    ShowDeviceImage("");
    // The host receives "notfound" as the address while no device is current.
    host_.SetCurrentDeviceAddress("notfound");
  }
  LabelCurrentZarvo->setText(Q(text));
}

void QuavioPanel::ShowDeviceImage(const std::string& model) {
  // The model keys of the three pictured devices; none occurs in "Custom Device".
  static constexpr std::array<const char*, 3> kModelKeys = {"QV-1", "QV-2", "QV-3"};
  int index = kImageOtherModel;
  if (model == "search") {
    index = kImageSearching;
  } else if (model.empty()) {
    index = kImageNoDevice;
  } else {
    for (size_t i = 0; i < kModelKeys.size(); ++i) {
      if (model.find(kModelKeys[i]) != std::string::npos) {
        index = static_cast<int>(i);
        break;
      }
    }
  }
  static constexpr std::array<QStyle::StandardPixmap, 6> kPictures = {
      QStyle::SP_MediaVolume,  QStyle::SP_MediaPlay,         QStyle::SP_DriveCDIcon,
      QStyle::SP_ComputerIcon, QStyle::SP_MessageBoxWarning, QStyle::SP_BrowserReload};
  // The index is kept with the picture so that the current picture can be read later.
  deviceImageIndex_ = index;
  ZarvoImage->setPixmap(
      window_->style()->standardIcon(kPictures[static_cast<size_t>(index)]).pixmap(48, 48));
}

namespace {
// Menu captions treat "&" as a mnemonic mark; device texts are shown as they are.
QString MenuText(const std::string& text) {
  // Example: a device named "A&B" becomes "A&&B", which the menu shows as "A&B".
  QString q = Q(text);
  q.replace(QLatin1Char('&'), QStringLiteral("&&"));
  return q;
}
}  // namespace

void QuavioPanel::BuildDeviceMenu() {
  // The menu's own actions are deleted here, so no item from the previous build can be used after
  // this.
  ZarvoSelectorMenu->clear();
  const auto& devices = deviceManager_.Devices();
  for (size_t i = 0; i < devices.size(); ++i) {
    const ZarvoDevice& d = devices[i];
    QAction* item = ZarvoSelectorMenu->addAction(
        MenuText(d.GetName() + " - " + d.GetModel() + " (" + d.GetAddress() + ")"));
    item->setStatusTip(Q(Msg::SSelectThisZarvoDev));
    translatable::KeepUntranslated(item);  // a device text
    // The item's data holds its position in Devices(), which ZarvoDeviceSelectClick reads back; it
    // is valid until the list changes.
    item->setData(static_cast<qlonglong>(i));
    item->setCheckable(true);
    // Only the selected device's item is checked.
    item->setChecked(static_cast<int64_t>(i) == deviceManager_.SelectedIndex());
    connect(item, &QAction::triggered, this, [this, item] {
      host_.Guard("ZarvoDeviceSelectClick", [&] { ZarvoDeviceSelectClick(item); });
    });
  }
  ZarvoSelectorMenu->addSeparator();
  QAction* rescan = ZarvoSelectorMenu->addAction(Q(Msg::SReScanForZarvoDe));
  rescan->setObjectName(QStringLiteral("RescanforZarvoDevices"));
  rescan->setStatusTip(Q(Msg::SBroadcastNetworkMe));
  ConnectGuarded(host_, rescan, &QAction::triggered, this, "RescanforZarvoDevicesClick",
                 [this] { RescanforZarvoDevicesClick(); });
}

void QuavioPanel::ZarvoDeviceSelectClick(QAction* item) {
  bool ok = false;
  // With a null item or data that is not a number, ok stays false: the selection is kept, and the
  // device and menu are still shown again.
  const qlonglong i = item ? item->data().toLongLong(&ok) : -1;
  if (ok) deviceManager_.Select(i);
  ShowCurrentDevice();
  // Deferred: the clicked item is deleted by the rebuild.
  QMetaObject::invokeMethod(
      this, [this] { BuildDeviceMenu(); }, Qt::QueuedConnection);
}

void QuavioPanel::MarkCustomDeviceChanged() {
  // Changes made while settings load do not count, so startup alone does not cause a second scan.
  if (host_.IsStartupFinished()) deviceSettingsChanged_ = true;
}

void QuavioPanel::TabSheetSearchShow() {
  // A scan runs only when a manual-device control changed since the last rescan.
  if (deviceSettingsChanged_) RescanforZarvoDevicesClick();
}

// ---------------------------------------------------------------------------
// Play, store preset and the device pages

namespace {
std::string NoDeviceText(Msg first) {
  // The given message first, then the shared advice on locating a device.
  return LoadMessage(first) + "\r\n\r\n " + LoadMessage(Msg::STryUsingTheZarvo);
}

// Sets a flag for the action and runs `done` when it ends, however it ends.
struct BusyScope {
  // The flag is set on entry and cleared on exit, before done runs, so done sees the action as
  // ended.
  BusyScope(bool& flag, std::function<void()> done) : flag_(flag), done_(std::move(done)) {
    flag_ = true;
  }
  // This runs on every way out of the scope, including an early return after a rejected dialog.
  ~BusyScope() {
    flag_ = false;
    done_();
  }
  BusyScope(const BusyScope&) = delete;
  BusyScope& operator=(const BusyScope&) = delete;
  bool& flag_;
  std::function<void()> done_;
};
}  // namespace

std::string QuavioPanel::HostOfUrl(const std::string& url) {
  const std::string_view u(url);
  std::string head, rest;
  const size_t slashes = u.find("//");
  if (slashes == std::string_view::npos) {
    head = std::string(Trim(u));
  } else {
    head = std::string(Trim(u.substr(0, slashes)));
    rest = std::string(Trim(u.substr(slashes + 2)));
  }
  // With no "//", or nothing after it, the text before the "//" is used as the host part.
  if (rest.empty()) rest = head;
  const size_t slash = rest.find('/');
  return std::string(Trim(std::string_view(rest).substr(0, slash)));
}

// On false a message has been shown and url is left untouched; it is filled only when true is
// returned.
bool QuavioPanel::SelectedUrlForQuavio(Msg noDeviceText, std::string& url) {
  if (!deviceManager_.Selected()) {
    host_.ShowMessage(NoDeviceText(noDeviceText));
    return false;
  }
  const int64_t row = host_.SelectedResultRow();
  const TResultEntry* e = row >= 0 ? host_.EntryOfRow(row) : nullptr;
  ResultStore* results = host_.Results();
  if (!e || !results) {
    host_.ShowSelectEntryNotice();
    return false;
  }
  // The entry's URL is copied under the store's lock, so no other holder of that lock changes the
  // entry during the copy.
  std::lock_guard<std::mutex> lock(results->ResultLock());
  url = e->DisplayUrl();
  return true;
}

void QuavioPanel::PlaythisURLontheZarvoClick() {
  std::string url;
  if (SelectedUrlForQuavio(Msg::SYouHaveToLocateA, url)) PlayUrlOnQuavio(url);
}

bool QuavioPanel::PlayUrlOnQuavio(const std::string& url) {
  // The device is being talked to and events are processed meanwhile: a second
  // click must not start another exchange inside the first.
  if (quavioBusy_) return false;
  // The scope's end runs EndQuavioAction, so a close asked for during the exchange happens
  // afterwards.
  BusyScope busy(quavioBusy_, [this] { EndQuavioAction(); });
  bool ok = false;
  // Without a control manager ok stays false and the status line reports a failure.
  if (zcpManager_) {
    const std::string sending = LoadMessage(Msg::SSendingCommandToZ);
    host_.SetStatusText(sending + ": " + url, StatusContext::Device);
    infoForm_->ShowInfo(Q(sending + ":\r\n " + url), false);
    // Showing it ran events; the manager may have gone meanwhile.
    ok = zcpManager_ && zcpManager_->PlayUrl(url);
  }
  host_.SetStatusText(
      (ok ? LoadMessage(Msg::SPlayingOnZarvo) : LoadMessage(Msg::SERRORFailedToPla)) + ": " + url,
      StatusContext::Device);
  // The progress window is hidden whether the play succeeded or failed.
  if (infoForm_->isVisible()) infoForm_->hide();
  return ok;
}

void QuavioPanel::ButtonZarvoStorePresetClick() {
  std::string url;
  // While another exchange is running this returns without a message; the no-device and no-entry
  // messages still come first.
  if (!SelectedUrlForQuavio(Msg::SYouHaveToLocateA2, url) || quavioBusy_) return;
  const std::string name = HostOfUrl(url);
  std::string plain = url;
  UnescapeHtmlAmpersands(plain);
  presetDialog_->Prepare(Q(name), Q(plain));
  // The dialog runs events too.
  BusyScope busy(quavioBusy_, [this] { EndQuavioAction(); });
  // A rejected dialog ends here, and the scope still clears the flag and runs any close that is
  // waiting.
  if (presetDialogRunner_(*presetDialog_) != QDialog::Accepted) return;
  infoForm_->ShowInfo(
      Q(LoadMessage(Msg::SSettingZarvoPreset) + "\r\n " + LoadMessage(Msg::SPleaseWait)), false);
  // Slot, name and URL are read back from the dialog as they were edited, not from the selected
  // entry.
  const bool ok =
      StorePresetOnQuavio(S(presetDialog_->SlotText()), S(presetDialog_->acEditName->text()),
                          S(presetDialog_->acEditURL->text()));
  // The outcome is shown only while the progress window is still open.
  if (infoForm_->isVisible()) {
    infoForm_->ShowInfo(
        ok ? Q(LoadMessage(Msg::SSuccess1) + "\r\n " + LoadMessage(Msg::SZarvoPresetUpdated))
           : Q(LoadMessage(Msg::SError) + "\r\n " + LoadMessage(Msg::SZarvoPresetCouldNo)),
        true);
  }
}

void QuavioPanel::EndQuavioAction() {
  // A close asked for while the device was talked to comes now.
  if (std::exchange(closeAfterQuavio_, false)) host_.CloseMainWindow();
}

bool QuavioPanel::StorePresetOnQuavio(const std::string& slot, const std::string& name,
                                      const std::string& url) {
  // Without a control manager this counts as a failure and the same error message is shown.
  const bool ok = zcpManager_ && zcpManager_->StorePreset(slot, name, url);
  if (!ok) host_.ShowMessage(LoadMessage(Msg::SERRORFailedToSet));
  return ok;
}

void QuavioPanel::ButtonZarvoViewPresetsClick() {
  if (!deviceManager_.Selected()) {
    host_.ShowMessage(NoDeviceText(Msg::SYouHaveToLocateA1));
    return;
  }
  // An empty page address opens nothing.
  const std::string page = deviceManager_.GetPresetsPageUrl();
  if (!page.empty()) host_.OpenUrlInBrowser(page);
}

void QuavioPanel::ButtonZarvoViewMainClick() {
  // Without a selection this does nothing and shows no message, unlike the presets page.
  if (!deviceManager_.Selected()) return;
  const std::string page = deviceManager_.GetDevicePageUrl();
  if (!page.empty()) host_.OpenUrlInBrowser(page);
}

void QuavioPanel::DeviceImageClicked() {
  // With no device, a click on the picture scans again; with one, it opens the device's page and
  // then starts adapter detection if no adapter was confirmed.
  if (!deviceManager_.Selected()) {
    RescanforZarvoDevicesClick();
    return;
  }
  ButtonZarvoViewMainClick();
  host_.AutodetectAdapterUnlessConfirmed();
}

SettingKeyList QuavioPanel::SettingKeys() {
  using namespace binding;
  using settingkeys::kDeviceSection;
  // Key 36 is the one after which the adapter detector's AfterKey36 runs
  // ChangeOptionSnifferAdapter.
  SettingKey ignore =
      BoolKey(36, CheckBox_ZarvoIgnoreUrlFromZarvo, kDeviceSection, "IgnoreUrlFromZarvo");
  // Applied even when the box kept its state, so no toggle carried it.
  ignore.load = [this, read = ignore.load](IniFile& ini) {
    read(ini);
    // The host takes the loaded state directly, whatever the box held before loading.
    host_.SetIgnoreUrlsFromDevice(CheckBox_ZarvoIgnoreUrlFromZarvo->isChecked());
  };
  return {
      BoolKey(32, CheckBoxZarvoTesting, kDeviceSection, "BackgroundCompatibilityTest"),
      BoolKey(33, CheckBoxEnableCustomZarvo, kDeviceSection, "EnableCustomZarvo"),
      StringKey(34, acIPEditCustomZarvo, kDeviceSection, "IPEditCustomZarvo"),
      StringKey(35, acEditCustomZarvoName, kDeviceSection, "EditCustomZarvoName"),
      ignore,
  };
}
