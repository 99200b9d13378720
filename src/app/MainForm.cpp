#include "app/MainForm.h"

#include <QAction>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QDesktopServices>
#include <QFileInfo>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QResizeEvent>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QSpinBox>
#include <QSplitter>
#include <QStatusBar>
#include <QStatusTipEvent>
#include <QStyle>
#include <QSystemTrayIcon>
#include <QTabWidget>
#include <QTableView>
#include <QTreeWidget>
#include <QUrl>
#include <QVBoxLayout>

#include <algorithm>
#include <chrono>
#include <array>
#include <charconv>
#include <cctype>
#include <exception>
#include <filesystem>
#include <mutex>
#include <string_view>
#include <utility>

#include "app/FormSetZarvoPreset.h"
#include "app/ResultTableModel.h"
#include "capture/VuxPcapNetMonitor.h"
#include "foundation/ConfigDir.h"
#include "foundation/Prjconst.h"
#include "foundation/Qzutils.h"
#include "player/ZarvoLibraries.h"
#include "results/Excerpt.h"

namespace {

QString Q(const std::string& s) { return QString::fromStdString(s); }
QString Q(Msg id) { return QString::fromStdString(LoadMessage(id)); }
std::string S(const QString& s) { return s.toStdString(); }
std::string Num(int64_t n) {
  char buf[24];
  const auto r = std::to_chars(buf, buf + sizeof buf, n);
  return std::string(buf, r.ptr);
}

constexpr const char* kProductName = "Tunekite";
constexpr const char* kCopyright = "Copyright (c) Zedevido";
constexpr const char* kSupportPage = "https://www.zedevido.com/tunekite/support/";
constexpr const char* kForumPage = "https://www.zedevido.com/forum/tunekite/";
constexpr const char* kBuiltInTestUrl = "http://www.zedevido.com/WebsiteOnlineTestFile.txt";
constexpr const char* kBuiltInLookString = "IsWebSiteReachable";
constexpr const char* kDefaultDetectUrl = "http://www.zedevido.com/";

enum FilterEntry { kShowAll = 0, kMultimedia, kSimplifySome, kSimplifyAll, kQuavioCompatible };

// Rich text never reaches a label that may show outside text.
QLabel* PlainLabel(const QString& text, QWidget* parent, const char* name = nullptr) {
  auto* label = new QLabel(text, parent);
  label->setTextFormat(Qt::PlainText);
  if (name) label->setObjectName(QString::fromLatin1(name));
  return label;
}

QPushButton* Button(const char* name, const QString& caption, QWidget* parent) {
  auto* b = new QPushButton(caption, parent);
  b->setObjectName(QString::fromLatin1(name));
  return b;
}

QCheckBox* Check(const char* name, const QString& caption, bool checked, QWidget* parent) {
  auto* c = new QCheckBox(caption, parent);
  c->setObjectName(QString::fromLatin1(name));
  c->setChecked(checked);
  return c;
}

QLineEdit* Edit(const char* name, QWidget* parent) {
  auto* e = new QLineEdit(parent);
  e->setObjectName(QString::fromLatin1(name));
  return e;
}

QAction* Item(QMenu* menu, const char* name, const QString& caption) {
  QAction* a = menu->addAction(caption);
  a->setObjectName(QString::fromLatin1(name));
  return a;
}

}  // namespace

// ---------------------------------------------------------------------------
// Construction

TMainForm::TMainForm(const std::string& programFolder, QWidget* parent)
    : QMainWindow(parent),
      finder_(*this),
      state_(*this),
      settings_(*this, formNotifier_) {
  formNotifier_.form = this;
  programFolder_ = programFolder.empty() ? QZ_GetExeDirectory() : programFolder;
  QZ_AddTrailingBackslash(programFolder_);
  pcapMonitor_ = std::make_unique<TVuxPcapNetMonitor>();
  state_.SetFinder(&finder_);
  messageSink_ = [this](const std::string& text, const std::string& caption) {
    QMessageBox box(QMessageBox::NoIcon, caption.empty() ? Q(productName_) : Q(caption), Q(text),
                    QMessageBox::Ok, this);
    box.setTextFormat(Qt::PlainText);
    box.exec();
  };
  urlOpener_ = [](const QUrl& url) { return QDesktopServices::openUrl(url); };

  timerStartSniff_.setInterval(kStartSniffMs);
  connect(&timerStartSniff_, &QTimer::timeout, this,
          [this] { Guard("TimerStartSniff", [this] { TimerStartSniffTimer(); }); });

  timerZarvoScanForDeviceChange_.setInterval(kScanFirstMs);
  connect(&timerZarvoScanForDeviceChange_, &QTimer::timeout, this, [this] {
    Guard("TimerZarvoScanForDeviceChange", [this] { TimerZarvoScanForDeviceChangeTimer(); });
  });
  timerZarvoGrabDeviceNames_.setInterval(kGrabNamesMs);
  connect(&timerZarvoGrabDeviceNames_, &QTimer::timeout, this, [this] {
    Guard("TimerZarvoGrabDeviceNames", [this] { TimerZarvoGrabDeviceNamesTimer(); });
  });

  BuildWindow();
  presetDialog_ = new TFormSetZarvoPreset(this);
  presetDialog_->onViewPresets = [this] {
    Guard("ButtonZarvoViewPresetsClick", [this] { ButtonZarvoViewPresetsClick(); });
  };
  infoForm_ = new TFormInfo(this);
  presetDialogRunner_ = [](TFormSetZarvoPreset& dialog) { return dialog.exec(); };
  ConnectOptions();
  // The application's hint handler.
  setWindowTitle(QString::fromLatin1(kProductName));
}

TMainForm::~TMainForm() {
  try {
    ShutdownMain();
  } catch (...) {
    // nothing can be shown from here
  }
}

void TMainForm::Step(const std::string& name) {
  if (stepRecorder_) stepRecorder_(name);
}

void TMainForm::Message(const std::string& text, const std::string& caption) {
  if (messageSink_) messageSink_(text, caption);
}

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
  resize(591, 574);
  setWindowIcon(style()->standardIcon(QStyle::SP_DriveNetIcon));

  auto* status = statusBar();
  status->setObjectName(QStringLiteral("StatusLine"));
  StatusLineText = PlainLabel(QStringLiteral("Move cursor over any control for more information"),
                              status, "StatusLineText");
  status->addWidget(StatusLineText, 1);

  MainPageControl = new QTabWidget(this);
  MainPageControl->setObjectName(QStringLiteral("MainPageControl"));
  TabSheetSearch = BuildSearchTab();
  TabSheetOptions = BuildOptionsTab();
  TabSheetPatterns = BuildPatternsTab();
  TabSheetZarvo = BuildZarvoTab();
  MainPageControl->addTab(TabSheetSearch, QStringLiteral("Search  "));
  MainPageControl->addTab(TabSheetOptions, QStringLiteral("General Options"));
  MainPageControl->addTab(TabSheetPatterns, QStringLiteral("Patterns"));
  MainPageControl->addTab(TabSheetZarvo, QStringLiteral("Quavio Options"));
  MainPageControl->setTabVisible(2, false);  // the pattern list only carries stored rows
  MainPageControl->setTabVisible(3, false);  // until the Quavio side is shown
  setCentralWidget(MainPageControl);

  BuildMenus();
  BuildResultsPopup();
  BuildTray();
}

QWidget* TMainForm::BuildSearchTab() {
  auto* tab = new QWidget;
  tab->setObjectName(QStringLiteral("TabSheetSearch"));
  auto* v = new QVBoxLayout(tab);
  v->setContentsMargins(4, 4, 4, 4);

  // The Quavio panel.
  ZarvoControlPanel = new QFrame(tab);
  ZarvoControlPanel->setObjectName(QStringLiteral("ZarvoControlPanel"));
  static_cast<QFrame*>(ZarvoControlPanel)->setFrameShape(QFrame::StyledPanel);
  auto* zp = new QHBoxLayout(ZarvoControlPanel);
  ZarvoImage = PlainLabel(QString(), ZarvoControlPanel, "ZarvoImage");
  ZarvoImage->setPixmap(style()->standardIcon(QStyle::SP_MediaVolume).pixmap(48, 48));
  zp->addWidget(ZarvoImage);
  auto* labels = new QVBoxLayout;
  LabelZarvoDeviceInfo =
      PlainLabel(QStringLiteral("Looking for Quavio Devices.."), ZarvoControlPanel, "LabelZarvoDeviceInfo");
  LabelCurrentZarvo = PlainLabel(QStringLiteral("Scanning"), ZarvoControlPanel, "LabelCurrentZarvo");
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
  ButtonZarvoViewPresets = Button("ButtonZarvoViewPresets",
                                  QStringLiteral("View Current Presets on Quavio"), ZarvoControlPanel);
  ButtonZarvoStorePreset = Button("ButtonZarvoStorePreset",
                                  QStringLiteral("Store URL as Preset on Quavio"), ZarvoControlPanel);
  zb->addWidget(ButtonZarvoPlayUrl);
  zb->addWidget(ButtonZarvoViewPresets);
  zb->addWidget(ButtonZarvoStorePreset);
  zp->addLayout(zb);
  ZarvoControlPanel->setVisible(false);
  v->addWidget(ZarvoControlPanel);

  // The splitter panel: search panel and results above, raw packet view below.
  MainPanel = new QSplitter(Qt::Vertical, tab);
  MainPanel->setObjectName(QStringLiteral("MainPanel"));
  MainPanel->setHandleWidth(4);
  MainPanel->setChildrenCollapsible(false);
  acSplitterPanelUpper = new QWidget(MainPanel);
  acSplitterPanelUpper->setObjectName(QStringLiteral("acSplitterPanelUpper"));
  acSplitterPanelUpper->setMinimumHeight(130);
  auto* up = new QVBoxLayout(acSplitterPanelUpper);
  up->setContentsMargins(0, 0, 0, 0);

  ProtocolPanel = new QGroupBox(acSplitterPanelUpper);
  ProtocolPanel->setObjectName(QStringLiteral("ProtocolPanel"));
  auto* grid = new QGridLayout(ProtocolPanel);
  grid->addWidget(PlainLabel(QStringLiteral("Protocol Filter:"), ProtocolPanel), 0, 0);
  grid->addWidget(PlainLabel(QStringLiteral("Exclusion Filter (reject matching urls):"), ProtocolPanel), 0, 1);
  grid->addWidget(PlainLabel(QStringLiteral("Also Find:"), ProtocolPanel), 0, 2);
  grid->addWidget(PlainLabel(QStringLiteral("Must Contain:"), ProtocolPanel), 0, 3);
  FilterComboBox = new QComboBox(ProtocolPanel);
  FilterComboBox->setObjectName(QStringLiteral("FilterComboBox"));
  FilterComboBox->addItems({QStringLiteral("Show All"), QStringLiteral("Multimedia URLs"),
                            QStringLiteral("Multimedia URLs (simplify some)"),
                            QStringLiteral("Multimedia URLs (simplify all)")});
  KeywordFilterEdit = Edit("KeywordFilterEdit", ProtocolPanel);
  {
    QPalette p = KeywordFilterEdit->palette();
    p.setColor(QPalette::Text, Qt::red);
    KeywordFilterEdit->setPalette(p);
  }
  QuickSearchString = Edit("QuickSearchString", ProtocolPanel);
  EditMustContainString = Edit("EditMustContainString", ProtocolPanel);
  grid->addWidget(FilterComboBox, 1, 0);
  grid->addWidget(KeywordFilterEdit, 1, 1);
  grid->addWidget(QuickSearchString, 1, 2);
  grid->addWidget(EditMustContainString, 1, 3);
  auto* buttons = new QHBoxLayout;
  SniffNetwork = Button("SniffNetwork", QStringLiteral("Sniff &Network"), ProtocolPanel);
  InterruptSearch = Button("InterruptSearch", QStringLiteral("&Stop Search"), ProtocolPanel);
  ClearResults = Button("ClearResults", QStringLiteral("&Clear Results"), ProtocolPanel);
  PacketViewer_Pause = Button("PacketViewer_Pause", Q(Msg::SPause), ProtocolPanel);
  PacketViewer_ParseOnePacket =
      Button("PacketViewer_ParseOnePacket", QStringLiteral("Parse 1"), ProtocolPanel);
  InterruptSearch->setEnabled(false);
  ClearResults->setEnabled(false);
  PacketViewer_Pause->setEnabled(false);
  PacketViewer_ParseOnePacket->setEnabled(false);
  for (QPushButton* b : {SniffNetwork, InterruptSearch, ClearResults, PacketViewer_Pause,
                         PacketViewer_ParseOnePacket})
    buttons->addWidget(b);
  buttons->addStretch(1);
  grid->addLayout(buttons, 2, 0, 1, 4);
  up->addWidget(ProtocolPanel);

  // The results grid.
  resultsView_ = new ResultsView(
      this, *this,
      [this](const char* where, const std::function<void()>& body) { Guard(where, body); });
  up->addWidget(resultsView_->BuildGrid(acSplitterPanelUpper), 1);

  rawView_ = new RawPacketView(*this, this);
  rawView_->BuildPanel(MainPanel);
  ZarvoImage->installEventFilter(this);
  MainPanel->addWidget(acSplitterPanelUpper);
  MainPanel->addWidget(rawView_->acSplitterPanelLower);
  MainPanel->setStretchFactor(0, 1);
  v->addWidget(MainPanel, 1);

  // The page-scan row and the automatic-testing box.
  PanelLower = new QWidget(tab);
  PanelLower->setObjectName(QStringLiteral("PanelLower"));
  auto* pl = new QVBoxLayout(PanelLower);
  pl->setContentsMargins(0, 0, 0, 0);
  PanelPageScan = new QWidget(PanelLower);
  PanelPageScan->setObjectName(QStringLiteral("PanelPageScan"));
  auto* ps = new QGridLayout(PanelPageScan);
  ps->setContentsMargins(0, 0, 0, 0);
  ps->addWidget(PlainLabel(QStringLiteral("Manually Scan a URL:"), PanelPageScan), 0, 0);
  WebAddressEdit = Edit("WebAddressEdit", PanelPageScan);
  ps->addWidget(WebAddressEdit, 0, 1);
  ButtonDownloadWebpage = Button("ButtonDownloadWebpage", QStringLiteral("&Download"), PanelPageScan);
  ButtonOpenUrlBrowser = Button("ButtonOpenUrlBrowser", QStringLiteral("&Open in Browser"), PanelPageScan);
  ps->addWidget(ButtonDownloadWebpage, 0, 2);
  ps->addWidget(ButtonOpenUrlBrowser, 0, 3);
  auto* checks = new QHBoxLayout;
  ViewPacketsCheckBox = Check("ViewPacketsCheckBox", QStringLiteral("View raw packet contents"),
                              false, PanelPageScan);
  CheckBoxAutoShowNewPackets = Check("CheckBoxAutoShowNewPackets",
                                     QStringLiteral("Auto show new packets"), true, PanelPageScan);
  checks->addWidget(ViewPacketsCheckBox);
  checks->addWidget(CheckBoxAutoShowNewPackets);
  checks->addStretch(1);
  ps->addLayout(checks, 1, 0, 1, 4);
  pl->addWidget(PanelPageScan);
  PanelZarvoLower = new QWidget(PanelLower);
  PanelZarvoLower->setObjectName(QStringLiteral("PanelZarvoLower"));
  auto* pz = new QHBoxLayout(PanelZarvoLower);
  pz->setContentsMargins(0, 0, 0, 0);
  CheckBoxZarvoTesting = Check(
      "CheckBoxZarvoTesting",
      QStringLiteral("Test Quavio compatibility of URLs automatically in the background"), true,
      PanelZarvoLower);
  pz->addWidget(CheckBoxZarvoTesting);
  PanelZarvoLower->setVisible(false);
  pl->addWidget(PanelZarvoLower);
  v->addWidget(PanelLower);
  return tab;
}

QWidget* TMainForm::BuildOptionsTab() {
  auto* tab = new QWidget;
  tab->setObjectName(QStringLiteral("TabSheetOptions"));
  auto* v = new QVBoxLayout(tab);

  auto* general = new QGroupBox(QStringLiteral(" General Options "), tab);
  general->setObjectName(QStringLiteral("GroupBoxGeneral"));
  auto* g = new QGridLayout(general);
  CheckBoxCheckUpdatesStartup = Check("CheckBoxCheckUpdatesStartup",
                                      QStringLiteral("Check for updates at startup"), true, general);
  CheckBoxAutoDetermineAdapter =
      Check("CheckBoxAutoDetermineAdapter",
            QStringLiteral("Auto determine Network Adapter on Startup"), true, general);
  CheckBoxStartupSearch =
      Check("CheckBoxStartupSearch", QStringLiteral("Start searching on Startup"), false, general);
  ClearSearch =
      Check("ClearSearch", QStringLiteral("Clear Results Before New Search"), true, general);
  RemoveDuplicates = Check("RemoveDuplicates", QStringLiteral("Remove Duplicates"), true, general);
  CheckBoxDiscardFilteredUrls =
      Check("CheckBoxDiscardFilteredUrls", QStringLiteral("Discard Filtered URLs"), false, general);
  g->addWidget(CheckBoxCheckUpdatesStartup, 0, 0);
  g->addWidget(CheckBoxAutoDetermineAdapter, 1, 0);
  g->addWidget(CheckBoxStartupSearch, 2, 0);
  g->addWidget(ClearSearch, 0, 1);
  g->addWidget(RemoveDuplicates, 1, 1);
  g->addWidget(CheckBoxDiscardFilteredUrls, 2, 1);
  g->addWidget(PlainLabel(QStringLiteral("Non-default Browser (optional):"), general), 3, 0);
  auto* browser = new QHBoxLayout;
  NondefaultBrowserEdit = Edit("NondefaultBrowserEdit", general);
  BrowseBrowserButton = Button("BrowseBrowserButton", QStringLiteral("..."), general);
  browser->addWidget(NondefaultBrowserEdit, 1);
  browser->addWidget(BrowseBrowserButton);
  g->addLayout(browser, 3, 1);
  auto* nearby = new QHBoxLayout;
  CheckBoxSaveNearby =
      Check("CheckBoxSaveNearby", QStringLiteral("Save subsequent packet(s):"), false, general);
  acNumberEditSubequents = new QSpinBox(general);
  acNumberEditSubequents->setObjectName(QStringLiteral("acNumberEditSubequents"));
  acNumberEditSubequents->setRange(0, 1000000);
  acNumberEditSubequents->setValue(25);
  nearby->addWidget(CheckBoxSaveNearby);
  nearby->addWidget(acNumberEditSubequents);
  nearby->addStretch(1);
  g->addLayout(nearby, 4, 0);
  CheckBoxAlsoFindAll = Check("CheckBoxAlsoFindAll",
                              QStringLiteral("\"Also Find\" text not restricted to url filter"),
                              true, general);
  g->addWidget(CheckBoxAlsoFindAll, 4, 1);
  g->addWidget(PlainLabel(QStringLiteral("Auto Detect Adapter - URL to fetch and test:"), general), 5, 0);
  EditAutoDetectURL = Edit("EditAutoDetectURL", general);
  EditAutoDetectURL->setText(QString::fromLatin1(kDefaultDetectUrl));
  g->addWidget(EditAutoDetectURL, 5, 1);
  g->addWidget(PlainLabel(QStringLiteral("Auto Detect Adapter - string to look for:"), general), 6, 0);
  EditAutoDetectLookString = Edit("EditAutoDetectLookString", general);
  EditAutoDetectLookString->setText(QStringLiteral("search"));
  g->addWidget(EditAutoDetectLookString, 6, 1);
  v->addWidget(general);

  auto* sniffing = new QGroupBox(QStringLiteral(" Network Sniffing Options "), tab);
  sniffing->setObjectName(QStringLiteral("GroupBoxSniffing"));
  auto* s = new QGridLayout(sniffing);
  s->addWidget(PlainLabel(QStringLiteral("Sniffing Engine Driver"), sniffing), 0, 0);
  SniffingEngine_ComboBox = new QComboBox(sniffing);
  SniffingEngine_ComboBox->setObjectName(QStringLiteral("SniffingEngine_ComboBox"));
  SniffingEngine_ComboBox->addItem(QStringLiteral("WinPcap"));
  s->addWidget(SniffingEngine_ComboBox, 0, 1);
  s->addWidget(PlainLabel(QStringLiteral("Network Adapter"), sniffing), 1, 0);
  ComAdapter = new QComboBox(sniffing);
  ComAdapter->setObjectName(QStringLiteral("ComAdapter"));
  ComAdapter->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
  ComAdapter->setMinimumContentsLength(30);
  s->addWidget(ComAdapter, 1, 1);
  ButtonAutoDetermineNetwork = Button("ButtonAutoDetermineNetwork",
                                      QStringLiteral("Auto Determine Network Adapter Now"), sniffing);
  s->addWidget(ButtonAutoDetermineNetwork, 2, 1);
  SniffFilterIPBox = Check("SniffFilterIP", QStringLiteral("Only scan this computer (non-promiscuous)"),
                        true, sniffing);
  s->addWidget(SniffFilterIPBox, 3, 1);
  v->addWidget(sniffing);

  auto* note = new QPlainTextEdit(tab);
  note->setObjectName(QStringLiteral("LinkListNote"));
  note->setReadOnly(true);
  note->setPlainText(QStringLiteral(
      "The items below will appear in the URL Results context menu, and tell Linkvane how to "
      "launch \nyour 3rd party applications.  Right-click in the box to modify them."));
  note->setMaximumHeight(3 * note->fontMetrics().height() + 12);
  v->addWidget(note);
  LinkList = new QTreeWidget(tab);
  LinkList->setObjectName(QStringLiteral("LinkList"));
  LinkList->setHeaderLabels(
      {QStringLiteral("Menu Text"), QStringLiteral("System Command"), QStringLiteral("Arguments")});
  LinkList->setRootIsDecorated(false);
  v->addWidget(LinkList, 1);

  // Boxes that only carry stored values.
  CheckBoxManualBrowser = Check("CheckBoxManualBrowser", QString(), true, tab);
  DebugCheckBox = Check("DebugCheckBox", QString(), false, tab);
  CheckBoxMinimizeToTray = Check("CheckBoxMinimizeToTray", QString(), false, tab);
  for (QCheckBox* c : {CheckBoxManualBrowser, DebugCheckBox, CheckBoxMinimizeToTray}) c->hide();
  return tab;
}

QWidget* TMainForm::BuildPatternsTab() {
  auto* tab = new QWidget;
  tab->setObjectName(QStringLiteral("TabSheetPatterns"));
  auto* v = new QVBoxLayout(tab);
  PatternList = new QTreeWidget(tab);
  PatternList->setObjectName(QStringLiteral("PatternList"));
  PatternList->setHeaderLabels({QStringLiteral("Protocol Name"), QStringLiteral("Filter Category"),
                                QStringLiteral("Regular Expression"),
                                QStringLiteral("Display String")});
  v->addWidget(PatternList);
  return tab;
}

QWidget* TMainForm::BuildZarvoTab() {
  auto* tab = new QWidget;
  tab->setObjectName(QStringLiteral("TabSheetZarvo"));
  auto* v = new QVBoxLayout(tab);
  auto* memo = new QPlainTextEdit(tab);
  memo->setObjectName(QStringLiteral("MemoZarvoOptions"));
  memo->setReadOnly(true);
  memo->setPlainText(QStringLiteral(
      "Quavio devices on your network are normally found automatically. A firewall that blocks "
      "the UPnP broadcasts, or UPnP switched off on this computer, can prevent that. You can "
      "then enter the address of your device, and optionally a name for it, here."));
  memo->setMaximumHeight(5 * memo->fontMetrics().height() + 12);
  v->addWidget(memo);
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
  CheckBoxEnableCustomZarvo = Check("CheckBoxEnableCustomZarvo",
                                    QStringLiteral("Enable this manually specified device"), false, manual);
  m->addRow(CheckBoxEnableCustomZarvo);
  acIPEditCustomZarvo = Edit("acIPEditCustomZarvo", manual);
  // Dotted IPv4 only, as typed; a stored value is shown as it is.
  acIPEditCustomZarvo->setValidator(new QRegularExpressionValidator(
      QRegularExpression(QStringLiteral(
          "((25[0-5]|2[0-4][0-9]|1[0-9][0-9]|[1-9]?[0-9])\\.){3}(25[0-5]|2[0-4][0-9]|1[0-9][0-9]|[1-9]?[0-9])")),
      acIPEditCustomZarvo));
  m->addRow(PlainLabel(QStringLiteral("IP Adress of Zarvo Quavio Device"), manual), acIPEditCustomZarvo);
  acEditCustomZarvoName = Edit("acEditCustomZarvoName", manual);
  m->addRow(PlainLabel(QStringLiteral("Custom Name of Device"), manual), acEditCustomZarvoName);
  m->addRow(PlainLabel(QStringLiteral("After changing these values, choose \"Re-scan\" in the "
                                      "Quavio menu."),
                       manual));
  v->addWidget(manual);
  v->addStretch(1);
  return tab;
}

void TMainForm::BuildMenus() {
  QMenuBar* bar = menuBar();
  bar->setObjectName(QStringLiteral("MainMenu"));
  QMenu* file = bar->addMenu(QStringLiteral("&File"));
  file->setObjectName(QStringLiteral("FileMenu"));
  AlwaysonTopMenuItem = Item(file, "AlwaysonTopMenuItem", QStringLiteral("Always on &Top"));
  AlwaysonTopMenuItem->setCheckable(true);
  AdvancedModeItem = Item(file, "AdvancedModeItem", QStringLiteral("&Advanced Mode"));
  AdvancedModeItem->setCheckable(true);
  QMenu* exportMenu = file->addMenu(QStringLiteral("Export"));
  exportMenu->setObjectName(QStringLiteral("ExportMenu"));
  SaveSelectedUrls =
      Item(exportMenu, "SaveSelectedUrls", QStringLiteral("Save Selected URLs to File (just urls).."));
  SaveAllUrls = Item(exportMenu, "SaveAllUrls", QStringLiteral("Save All URLs to a File (just urls).."));
  SaveSelectedtablelinestofile1 = Item(exportMenu, "SaveSelectedtablelinestofile1",
                                       QStringLiteral("Save Selected table lines to file.."));
  SaveAllURLStoFilejusttheurls1 =
      Item(exportMenu, "SaveAllURLStoFilejusttheurls1", QStringLiteral("Save Entire table to file.."));
  FileSearchTool1 = Item(file, "FileSearchTool1", QStringLiteral("Perform a URL Search on &Files"));
  file->addSeparator();
  ExitwithoutSavingChanges1 =
      Item(file, "ExitwithoutSavingChanges1", QStringLiteral("Exit without Saving Changes"));
  FileExitItem = Item(file, "FileExitItem", QStringLiteral("E&xit"));

  FavoriteWebsiteItem = bar->addMenu(QStringLiteral("Favorite &Websites"));
  FavoriteWebsiteItem->setObjectName(QStringLiteral("FavoriteWebsiteItem"));
  EditFavoritesItem = Item(FavoriteWebsiteItem, "EditFavoritesItem", Q(Msg::SEditFavorites));
  ZarvoSelectorMenu = bar->addMenu(QStringLiteral("&Quavio Devices"));
  ZarvoSelectorMenu->setObjectName(QStringLiteral("ZarvoSelectorMenu"));
  QAction* rescan =
      Item(ZarvoSelectorMenu, "RescanforZarvoDevices", QStringLiteral("&Re-scan for Quavio Devices"));
  connect(rescan, &QAction::triggered, this, [this] {
    Guard("RescanforZarvoDevicesClick", [this] { RescanforZarvoDevicesClick(); });
  });
  ZarvoSelectorMenu->menuAction()->setVisible(false);
  NetworkAdapterMenu = bar->addMenu(QStringLiteral("Network Adapter"));
  NetworkAdapterMenu->setObjectName(QStringLiteral("NetworkAdapterMenu"));
  Item(NetworkAdapterMenu, "AutoDetermineAdapterItem",
       QStringLiteral("Auto Determine Network Adapter Now"));
  LanguagesMenuItem = bar->addMenu(QStringLiteral("&Languages"));
  LanguagesMenuItem->setObjectName(QStringLiteral("LanguagesMenuItem"));
  QMenu* help = bar->addMenu(QStringLiteral("&Help"));
  help->setObjectName(QStringLiteral("HelpMenu"));
  HelpContentsItem = Item(help, "HelpContentsItem", QStringLiteral("Help Table of &Contents"));
  VisitWebsiteZarvoForum = Item(help, "VisitWebsiteZarvoForum", QStringLiteral("Vist Tunekite Forum"));
  VisitForumItem = Item(help, "VisitForumItem", QStringLiteral("Visit Discussion/Help Forum"));
  CheckforUpdatesOnlineItem =
      Item(help, "CheckforUpdatesOnlineItem", QStringLiteral("Check for &Updates Online"));

  connect(AlwaysonTopMenuItem, &QAction::triggered, this, [this](bool on) {
    Guard("AlwaysonTopMenuItemClick", [&] {
      SetMainTopmost(on);
      if (startupFinished_) MarkSettingsChanged();
    });
  });
  connect(AdvancedModeItem, &QAction::triggered, this,
          [this] { Guard("AdvancedModeItemClick", [this] { AdvancedModeItemClick(); }); });
  connect(ExitwithoutSavingChanges1, &QAction::triggered, this, [this] {
    Guard("ExitwithoutSavingChanges1Click", [this] {
      settings_.AutoSave = false;
      settings_.SettingsChanged = false;
      close();
    });
  });
  connect(FileExitItem, &QAction::triggered, this, [this] { Guard("FileExit", [this] { close(); }); });
  connect(HelpContentsItem, &QAction::triggered, this, [this] {
    Guard("HelpContents", [this] {
      const QString helpFile = Q(programFolder_) + QStringLiteral("Tunekite.html");
      if (QFileInfo::exists(helpFile))
        OpenWithDesktop(QUrl::fromLocalFile(helpFile), S(helpFile));
      else
        TellNotOpened(S(helpFile));
    });
  });
  connect(VisitForumItem, &QAction::triggered, this,
          [this] { Guard("VisitForumItemClick", [this] { OpenUrlInBrowser(forumPageUrl_); }); });
  connect(VisitWebsiteZarvoForum, &QAction::triggered, this,
          [this] { Guard("VisitWebsiteZarvoForum", [this] { OpenUrlInBrowser(forumPageUrl_); }); });
  connect(CheckforUpdatesOnlineItem, &QAction::triggered, this,
          [this] { Guard("CheckforUpdatesOnlineItemClick", [this] { LaunchUpdateCheck("-show"); }); });
}

void TMainForm::BuildResultsPopup() {
  resultsView_->BuildResultsPopup();
  const ResultsView& v = *resultsView_;
  connect(v.ClearAllURLsShown, &QAction::triggered, this,
          [this] { Guard("UrlClearList", [this] { ClearAllResults(); }); });
  connect(v.PlaythisURLontheZarvo, &QAction::triggered, this, [this] {
    Guard("PlaythisURLontheZarvoClick", [this] { PlaythisURLontheZarvoClick(); });
  });
  connect(v.StorethisURLinaZarvoPreset, &QAction::triggered, this, [this] {
    Guard("ButtonZarvoStorePresetClick", [this] { ButtonZarvoStorePresetClick(); });
  });
  connect(v.TestZarvoCompatibility, &QAction::triggered, this, [this] {
    Guard("TestZarvoCompatibilityClick", [this] { TestZarvoCompatibilityClick(); });
  });
}

void TMainForm::BuildTray() {
  if (!QSystemTrayIcon::isSystemTrayAvailable()) return;
  tray_ = new QSystemTrayIcon(windowIcon(), this);
  tray_->setObjectName(QStringLiteral("acTrayIcon"));
  tray_->setToolTip(QString::fromLatin1(kProductName));
  trayMenu_ = new QMenu(this);
  QAction* show = trayMenu_->addAction(QString::fromLatin1(kProductName));
  QAction* help = trayMenu_->addAction(QStringLiteral("&Help"));
  QAction* exit = trayMenu_->addAction(QStringLiteral("&Exit"));
  connect(show, &QAction::triggered, this, [this] { Guard("TrayShow", [this] { BringToFront(); }); });
  connect(help, &QAction::triggered, HelpContentsItem, &QAction::trigger);
  connect(exit, &QAction::triggered, this, [this] { Guard("FileExit", [this] { close(); }); });
  tray_->setContextMenu(trayMenu_);
  connect(tray_, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason r) {
    if (r == QSystemTrayIcon::Trigger || r == QSystemTrayIcon::DoubleClick)
      Guard("TrayActivated", [this] { BringToFront(); });
  });
}

void TMainForm::ConnectOptions() {
  auto display = [this] { Guard("ChangeOptionDisplay", [this] { ChangeOptionDisplay(); }); };
  connect(FilterComboBox, qOverload<int>(&QComboBox::activated), this, display);
  connect(KeywordFilterEdit, &QLineEdit::textChanged, this, display);
  connect(EditMustContainString, &QLineEdit::textChanged, this, display);
  connect(RemoveDuplicates, &QCheckBox::toggled, this, display);
  connect(CheckBoxDiscardFilteredUrls, &QCheckBox::toggled, this, display);
  connect(CheckBoxAlsoFindAll, &QCheckBox::toggled, this, display);
  connect(QuickSearchString, &QLineEdit::textChanged, this,
          [this] { Guard("QuickSearchStringChange", [this] { MarkSettingsChanged(); }); });

  auto general = [this] { Guard("ChangeOptionGeneral", [this] { ChangeOptionGeneral(); }); };
  connect(EditAutoDetectURL, &QLineEdit::textChanged, this, general);
  connect(EditAutoDetectLookString, &QLineEdit::textChanged, this, general);

  auto sniffer = [this] { Guard("ChangeOptionSniffer", [this] { ChangeOptionSniffer(); }); };
  for (QCheckBox* c : {SniffFilterIPBox, CheckBoxAutoDetermineAdapter, CheckBoxCheckUpdatesStartup,
                       CheckBoxStartupSearch})
    connect(c, &QCheckBox::toggled, this, sniffer);
  connect(ComAdapter, qOverload<int>(&QComboBox::activated), this, sniffer);

  auto marker = [this] { Guard("ChangeOption", [this] { MarkSettingsChanged(); }); };
  for (QCheckBox* c : {ClearSearch, CheckBoxSaveNearby, CheckBoxZarvoTesting, CheckBoxEnableCustomZarvo,
                       CheckBoxManualBrowser, CheckBoxMinimizeToTray})
    connect(c, &QCheckBox::toggled, this, marker);
  for (QLineEdit* e : {NondefaultBrowserEdit, acIPEditCustomZarvo, acEditCustomZarvoName})
    connect(e, &QLineEdit::textChanged, this, marker);
  connect(acNumberEditSubequents, qOverload<int>(&QSpinBox::valueChanged), this, marker);
  connect(SniffingEngine_ComboBox, qOverload<int>(&QComboBox::activated), this, [this] {
    Guard("SniffingEngine_ComboBoxChange", [this] {
      // Choosing the engine in use again changes nothing; a running search
      // keeps its monitor and reopens its adapter instead.
      const std::string engine = S(SniffingEngine_ComboBox->currentText());
      if (engine == sniffingEngineName_ || sniffingEngineName_.empty()) return;
      MarkSettingsChanged();
      if (state_.Searching) {
        if (activeSession_) activeSession_->SnifferOptionsChanged = true;
        return;
      }
      sniffingEngineName_ = engine;
      OpenSniffingEngine();
    });
  });
  connect(ButtonZarvoPlayUrl, &QPushButton::clicked, this, [this] {
    Guard("PlaythisURLontheZarvoClick", [this] { PlaythisURLontheZarvoClick(); });
  });
  connect(ButtonZarvoStorePreset, &QPushButton::clicked, this, [this] {
    Guard("ButtonZarvoStorePresetClick", [this] { ButtonZarvoStorePresetClick(); });
  });
  connect(ButtonZarvoViewPresets, &QPushButton::clicked, this, [this] {
    Guard("ButtonZarvoViewPresetsClick", [this] { ButtonZarvoViewPresetsClick(); });
  });
  auto custom = [this] { Guard("MarkCustomDeviceChanged", [this] { MarkCustomDeviceChanged(); }); };
  connect(CheckBoxEnableCustomZarvo, &QCheckBox::toggled, this, custom);
  connect(acIPEditCustomZarvo, &QLineEdit::textChanged, this, custom);
  connect(acEditCustomZarvoName, &QLineEdit::textChanged, this, custom);
  connect(MainPageControl, &QTabWidget::currentChanged, this, [this] {
    Guard("TabSheetSearchShow", [this] {
      if (MainPageControl->currentWidget() == TabSheetSearch) TabSheetSearchShow();
    });
  });
  connect(CheckBoxZarvoTesting, &QCheckBox::toggled, this, [this] {
    Guard("CheckBoxZarvoTestingClick", [this] { CheckBoxZarvoTestingClick(); });
  });
  connect(CheckBox_ZarvoIgnoreUrlFromZarvo, &QCheckBox::toggled, this, [this](bool on) {
    Guard("CheckBox_ZarvoIgnoreUrlFromZarvoClick", [&] {
      ignoreUrlsFromDevice_ = on;
      MarkSettingsChanged();
    });
  });

  auto rawView = [this] {
    Guard("ViewPacketsCheckBoxClick", [this] {
      MarkSettingsChanged();
      ApplyDisplayOptions();
      UpdateRawViewPanel();
    });
  };
  connect(ViewPacketsCheckBox, &QCheckBox::toggled, this, rawView);
  connect(CheckBoxAutoShowNewPackets, &QCheckBox::toggled, this, rawView);
  connect(MainPanel, &QSplitter::splitterMoved, this, [this](int pos) {
    Guard("MainPanelSplitterPosChanged", [&] {
      if (!rawView_->acSplitterPanelLower->isVisible() || !startupFinished_) return;
      splitterPosition_ = MainPanel->height() - pos;
      MarkSettingsChanged();
    });
  });

  connect(SniffNetwork, &QPushButton::clicked, this,
          [this] { Guard("DoSniffSearch", [this] { DoSniffSearch(); }); });
  connect(InterruptSearch, &QPushButton::clicked, this,
          [this] { Guard("WantStopSearching", [this] { WantStopSearching(); }); });
  connect(ClearResults, &QPushButton::clicked, this,
          [this] { Guard("UrlClearList", [this] { ClearAllResults(); }); });
  connect(PacketViewer_Pause, &QPushButton::clicked, this,
          [this] { Guard("PacketViewer_PauseClick", [this] { state_.PacketViewer_PauseClick(); }); });
  connect(PacketViewer_ParseOnePacket, &QPushButton::clicked, this, [this] {
    Guard("PacketViewer_ParseOnePacketClick", [this] { state_.PacketViewer_ParseOnePacketClick(); });
  });
  connect(ButtonOpenUrlBrowser, &QPushButton::clicked, this, [this] {
    Guard("ButtonOpenUrlBrowserClick", [this] {
      const std::string url = S(WebAddressEdit->text().trimmed());
      if (!url.empty()) OpenUrlOrFile(url);
    });
  });
}

// ---------------------------------------------------------------------------
// Start-up

void TMainForm::SetupLanguages() { Step("SetupLanguages"); }

void TMainForm::StartupIdentity() {
  Step("StartupIdentity");
  quavioEdition_ = true;
  productName_ = kProductName;
  shortName_ = kProductName;
  supportPageUrl_ = kSupportPage;
  forumPageUrl_ = kForumPage;
  applicationTitle_ = productName_;
  resultsView_->Grid()->setColumnHidden(ResultTableModel::ColZarvo, false);
  CreateZcpManager();
  Step("LoadZarvoLibraries");
  LoadZarvoLibraries();
  ResumeZcpWorker();
  simpleMode_ = true;
}

bool TMainForm::WantsMinimized(const QStringList& arguments) {
  for (const QString& a : arguments)
    if (a.compare(QStringLiteral("/minimized"), Qt::CaseInsensitive) == 0) return true;
  return false;
}

int TMainForm::StartupInitialise(const QStringList& arguments) {
  Step("StartupInitialise");
  versionText_ = kVersionText;
  state_.ParsingPaused = state_.ParseOnePacket = state_.Searching = false;
  state_.StopRequested = state_.CloseAfterStop = state_.ScanBusy = state_.Sniffing = false;
  resultsView_->UpdateRowsTimer().stop();
  splitterPosition_ = 100;
  sniffingEngineName_.clear();
  Step("ApplyQuavioEdition");
  ApplyQuavioEdition();
  Step("ResultList");
  results_ = std::make_unique<ResultStore>(*resultsView_->Model(), *this);
  // Repaints of tested entries are armed on this thread; a notice still queued
  // when the window goes is dropped with it.
  urlTester_ = std::make_unique<UrlTester>(*results_, urlTestFunction_, [this] {
    QMetaObject::invokeMethod(
        this, [this] { resultsView_->ArmUpdateRows(); }, Qt::QueuedConnection);
  });
  urlTester_->Start();
  SyncFilterOptions();
  Step("SetupWorkingDirectories");
  if (!SetupWorkingDirectories()) return 1;
  Step("DeleteExcerptFiles");
  DeleteExcerptFiles(workingDirectory_);
  Step("EndSearch");
  state_.EndSearch();
  SniffingEngine_ComboBox->setCurrentIndex(0);
  Step("SettingsInitialize");
  settings_.Initialize(settingsFolder_, productName_, kCopyright, productName_, versionText_, "1",
                       ".cfg", "");
  sniffingEngineName_ = S(SniffingEngine_ComboBox->currentText());
  Step("OpenSniffingEngine");
  OpenSniffingEngine();
  settings_.ProcessCommandLine(S(arguments.join(QLatin1Char(' '))), true);
  Step("LoadSettings");
  settings_.LoadDefaultFile();
  setWindowTitle(Q(settings_.GetTitle()));
  ClearAllResults();
  UpdateRawViewPanel();
  if (quavioEdition_) SelectFilterEntry(kQuavioCompatible);
  if (simpleMode_) {
    QuickSearchString->clear();
    KeywordFilterEdit->clear();
    EditMustContainString->clear();
  }
  ApplyDisplayOptions();
  Step("ApplyUserMode");
  ApplyUserMode();
  timerStartSniff_.stop();
  startupFinished_ = true;
  if (FilterComboBox->currentIndex() < 0) SelectFilterEntry(kMultimedia);
  SyncFilterOptions();
  // The loading ran the change handlers; what it read counts as unchanged.
  settings_.SettingsChanged = false;
  Step("StartSniffTimer");
  timerStartSniff_.start();
  if (quavioEdition_) {
    Step("RescanforZarvoDevices");
    RescanforZarvoDevices();
    StartUrlTesterIfTicked();
  }
  if (!portableMode_) WriteUpdaterRedirectFile();
  if (CheckBoxCheckUpdatesStartup->isChecked()) {
    Step("LaunchUpdateCheck");
    LaunchUpdateCheck("-shownew -nothingexit -dontofferzerevivizpage -silenterror");
  }
  return -1;
}

bool TMainForm::SetupWorkingDirectories() {
  std::string folder;
  bool portable = false;
  QZ_GetConfigDirectory(programFolder_, folder, true, shortName_, "Zedevido/" + shortName_,
                        portable);
  portableMode_ = portable;
  settingsFolder_ = folder;
  QZ_AddTrailingBackslash(settingsFolder_);
  QZ_CopyFileToConfigDir(programFolder_, "Settings.ini", settingsFolder_, true);
  QZ_CopyFolderTree("workingdir", settingsFolder_, "");
  workingDirectory_ = settingsFolder_ + "workingdir";
  // It holds raw traffic: private to the user.
  std::string error;
  std::error_code ec;
  if (!std::filesystem::is_directory(workingDirectory_, ec) ||
      !MakePrivateFolder(workingDirectory_, error)) {
    Message(LoadMessage(Msg::SERRORWorkingDirec1) + " '" + workingDirectory_ + "' " +
            LoadMessage(Msg::SCouldNotBeCreated));
    return false;
  }
  return true;
}

void TMainForm::OpenSniffingEngine() {
  if (monitor_) monitor_->Close();
  if (sniffingEngineName_ == "Distinct") {
    distinctMonitor_ = std::make_unique<TVuxNetMonitor>();
    monitor_ = distinctMonitor_.get();
  } else {
    if (sniffingEngineName_ != "WinPcap")
      Message(LoadMessage(Msg::SERRORUnknownNetwo1) + " '" + sniffingEngineName_ + "'. ");
    monitor_ = pcapMonitor_.get();
  }
  monitor_->Open();
  std::vector<std::string> items;
  monitor_->FillAdapterComboBox(items, false);
  ComAdapter->clear();
  for (const std::string& item : items) ComAdapter->addItem(Q(item));
  if (ComAdapter->count() > 0) ComAdapter->setCurrentIndex(0);
}

void TMainForm::ShowAtStart(bool minimized) {
  if (minimized) {
    if (tray_) {
      tray_->show();
      return;  // hidden in the tray until its icon is used
    }
    showMinimized();
    return;
  }
  if (tray_) tray_->show();
  show();
}

void TMainForm::BringToFront() {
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
    if (shutDown_) {
      mayClose = true;
      return;
    }
    // A play or a store on the stack still uses what the shutdown frees.
    if (quavioBusy_) {
      closeAfterQuavio_ = true;
      return;
    }
    state_.ParsingPaused = false;
    state_.ParseOnePacket = false;
    if (state_.Searching) {
      state_.CloseAfterStop = true;
      WantStopSearching();
      finder_.Aborted = true;
      return;
    }
    if (QueryCloseSave()) {
      ShutdownMain();
      mayClose = true;
    }
  });
  if (mayClose) {
    if (tray_) tray_->hide();
    event->accept();
    emit Closed();
  } else {
    event->ignore();
  }
}

bool TMainForm::QueryCloseSave() {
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
  if (shutDown_) return;
  shutDown_ = true;
  Step("ShutdownMain");
  timerStartSniff_.stop();
  resultsView_->UpdateRowsTimer().stop();
  if (state_.Searching) {
    // Only reached when the window goes while a search is still on the stack.
    WantStopSearching();
    finder_.Aborted = true;
  }
  if (monitor_) monitor_->Close();
  // No excerpt is written after the files are gone.
  if (activeSession_) activeSession_->FlushExcerpts();
  if (!workingDirectory_.empty()) DeleteExcerptFiles(workingDirectory_);
  ClearAllResults();
  // Every thread ends before what it uses is freed.
  Step("StopUrlTester");
  StopUrlTester();
  UnloadZarvoLibraries();
  Step("StopZcpWorker");
  StopZcpWorker();
  Step("FreeResultList");
  if (!state_.Searching) results_.reset();
}

// ---------------------------------------------------------------------------
// The device-firm libraries and the URL tester

void TMainForm::CreateZcpManager() {
  if (!zcpManager_) zcpManager_ = std::make_unique<ZarvoZcpManager>(formNotifier_);
}

void TMainForm::ResumeZcpWorker() {
  if (zcpManager_ && !zcpWorker_) zcpWorker_ = std::make_unique<ZarvoZcpWorker>(zcpManager_.get());
}

void TMainForm::StopZcpWorker() {
  // The worker ends (emptying its queue) before the manager it runs goes.
  zcpWorker_.reset();
  zcpManager_.reset();
}

void TMainForm::LoadZarvoLibraries() {
  SetZarvoLibraryNotifier(&formNotifier_);
  LoadZarvoTestUrl(true);
  // A missing discovery library is reported now; every scan loads it afresh.
  LoadZarvoDiscover(true);
}

void TMainForm::UnloadZarvoLibraries() {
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

void TMainForm::StartUrlTesterIfTicked() {
  if (urlTester_) urlTester_->EnableAfterStartup(CheckBoxZarvoTesting->isChecked());
}

void TMainForm::StopUrlTester() {
  // Waits for the test in progress, which the library bounds by its time-outs;
  // one that outlasts the limit is left to itself.
  if (urlTester_ && !urlTester_->Stop(urlTesterStopLimit_)) urlTesterAbandoned_ = true;
}

void TMainForm::PauseUrlTester() {
  if (urlTester_) urlTester_->Pause();
}

void TMainForm::ResumeUrlTester() { CheckBoxZarvoTestingClick(); }

void TMainForm::CheckBoxZarvoTestingClick() {
  if (urlTester_) urlTester_->SetAutomatic(CheckBoxZarvoTesting->isChecked());
}

void TMainForm::TestZarvoCompatibilityClick() {
  const int64_t row = SelectedResultRow();
  if (row < 0 || row >= resultsView_->Model()->RowCount() || !urlTester_) return;
  const TResultEntry* e = resultsView_->Model()->EntryOfRow(row);
  if (!e) return;
  urlTester_->RequestTest(e);
}

// ---------------------------------------------------------------------------
// Quavio devices

void TMainForm::RescanforZarvoDevicesClick() {
  deviceSettingsChanged_ = false;
  if (timerZarvoGrabDeviceNames_.isActive()) return;  // the names are about to be read
  timerZarvoScanForDeviceChange_.setInterval(kScanFirstMs);
  StartDeviceScan();
}

void TMainForm::StartDeviceScan() {
  timerZarvoScanForDeviceChange_.stop();
  if (UseCustomDeviceOnly() == 0) {
    ShowDeviceImage("search");
    LabelZarvoDeviceInfo->setText(Q(Msg::SLookingForZarvoDev));
    LabelCurrentZarvo->clear();
  }
  SetZarvoSettingsFolder(settingsFolder_);
  deviceManager_.Init();
  deviceScanStartTime_ = 0;
  timerZarvoScanForDeviceChange_.start();
}

void TMainForm::TimerZarvoScanForDeviceChangeTimer() {
  const int64_t now = std::chrono::duration_cast<std::chrono::seconds>(
                          std::chrono::system_clock::now().time_since_epoch())
                          .count();
  if (deviceScanStartTime_ == 0) {
    deviceScanStartTime_ = now;
  } else if (timerZarvoScanForDeviceChange_.interval() < 10000 && now - deviceScanStartTime_ > 10) {
    timerZarvoScanForDeviceChange_.setInterval(kScanSlowMs);
  }
  if (!deviceManager_.WaitForDeviceChange()) {
    if (timerZarvoScanForDeviceChange_.interval() <= kScanFirstMs)
      timerZarvoScanForDeviceChange_.setInterval(kScanPollMs);
    return;
  }
  timerZarvoScanForDeviceChange_.stop();
  deviceScanStartTime_ = 0;
  LabelZarvoDeviceInfo->setText(Q(LoadMessage(Msg::SFoundZarvoDevices) + "\r\n" +
                                  LoadMessage(Msg::SRetrievingInfo)));
  timerZarvoGrabDeviceNames_.start();
}

void TMainForm::TimerZarvoGrabDeviceNamesTimer() {
  timerZarvoGrabDeviceNames_.stop();
  if (const ZarvoDevice* d = deviceManager_.Selected())
    settings_.LastDeviceSerialNumber = d->GetSerial();
  deviceManager_.Rescan();
  const int n = AddCustomDevice();
  deviceManager_.Shutdown();
  if (n == 1) {
    LabelZarvoDeviceInfo->setText(Q(Msg::SFoundYourZarvoDevi));
  } else if (n > 1) {
    LabelZarvoDeviceInfo->setText(Q(Num(n) + " " + LoadMessage(Msg::SZarvosFound) + ". " +
                                    LoadMessage(Msg::SCurrentDevice) + ":"));
  } else {
    LabelZarvoDeviceInfo->setText(Q(Msg::SNoZarvoDevicesFoun));
  }
  deviceManager_.SelectBySerial(settings_.LastDeviceSerialNumber);
  ShowCurrentDevice();
  BuildDeviceMenu();
}

int TMainForm::UseCustomDeviceOnly() {
  if (const ZarvoDevice* d = deviceManager_.Selected())
    settings_.LastDeviceSerialNumber = d->GetSerial();
  deviceManager_.Clear();
  const int n = AddCustomDevice();
  if (n == 0) return 0;
  deviceManager_.SelectBySerial(settings_.LastDeviceSerialNumber);
  ShowCurrentDevice();
  LabelZarvoDeviceInfo->setText(Q(Msg::SUsingQuavio));
  BuildDeviceMenu();
  return n;
}

int TMainForm::AddCustomDevice() {
  const int count = static_cast<int>(deviceManager_.Devices().size());
  if (!CheckBoxEnableCustomZarvo->isChecked()) return count;
  // Listed whatever was typed: the control link refuses, with a message, an
  // address it cannot use.
  const std::string address = S(acIPEditCustomZarvo->text().trimmed());
  if (address.empty()) return count;  // nothing typed: no device
  for (const ZarvoDevice& d : deviceManager_.Devices())
    if (d.GetAddress() == address) return count;
  deviceManager_.AppendDevice().Set(S(acEditCustomZarvoName->text()), address,
                                    LoadMessage(Msg::SCustomDevice), "0");
  return count + 1;
}

void TMainForm::ShowCurrentDevice() {
  if (deviceManager_.SelectedIndex() < 0 && !deviceManager_.Devices().empty())
    deviceManager_.Select(0);
  std::string text;
  if (const ZarvoDevice* d = deviceManager_.Selected()) {
    text = d->GetName() + "\r\n" + d->GetModel() + "\r\n" + d->GetAddress();
    currentDeviceAddress_ = d->GetAddress();
    ShowDeviceImage(d->GetModel());
    if (zcpManager_) zcpManager_->Open(d->GetAddress(), d->GetPort());
    settings_.LastDeviceSerialNumber = d->GetSerial();
  } else {
    text = LoadMessage(Msg::SNoZarvoDeviceFound) + "\r\n" + LoadMessage(Msg::STryForcingARestar);
    ShowDeviceImage("");
    currentDeviceAddress_ = "notfound";
  }
  LabelCurrentZarvo->setText(Q(text));
}

void TMainForm::ShowDeviceImage(const std::string& model) {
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
      QStyle::SP_MediaVolume,  QStyle::SP_MediaPlay,      QStyle::SP_DriveCDIcon,
      QStyle::SP_ComputerIcon, QStyle::SP_MessageBoxWarning, QStyle::SP_BrowserReload};
  deviceImageIndex_ = index;
  ZarvoImage->setPixmap(style()->standardIcon(kPictures[static_cast<size_t>(index)]).pixmap(48, 48));
}

namespace {
// Menu captions treat "&" as a mnemonic mark; device texts are shown as they are.
QString MenuText(const std::string& text) {
  QString q = Q(text);
  q.replace(QLatin1Char('&'), QStringLiteral("&&"));
  return q;
}
}  // namespace

void TMainForm::BuildDeviceMenu() {
  ZarvoSelectorMenu->clear();
  const auto& devices = deviceManager_.Devices();
  for (size_t i = 0; i < devices.size(); ++i) {
    const ZarvoDevice& d = devices[i];
    QAction* item = ZarvoSelectorMenu->addAction(
        MenuText(d.GetName() + " - " + d.GetModel() + " (" + d.GetAddress() + ")"));
    item->setStatusTip(Q(Msg::SSelectThisZarvoDev));
    item->setData(static_cast<qlonglong>(i));
    item->setCheckable(true);
    item->setChecked(static_cast<int64_t>(i) == deviceManager_.SelectedIndex());
    connect(item, &QAction::triggered, this, [this, item] {
      Guard("ZarvoDeviceSelectClick", [&] { ZarvoDeviceSelectClick(item); });
    });
  }
  ZarvoSelectorMenu->addSeparator();
  QAction* rescan = ZarvoSelectorMenu->addAction(Q(Msg::SReScanForZarvoDe));
  rescan->setObjectName(QStringLiteral("RescanforZarvoDevices"));
  rescan->setStatusTip(Q(Msg::SBroadcastNetworkMe));
  connect(rescan, &QAction::triggered, this, [this] {
    Guard("RescanforZarvoDevicesClick", [this] { RescanforZarvoDevicesClick(); });
  });
}

void TMainForm::ZarvoDeviceSelectClick(QAction* item) {
  bool ok = false;
  const qlonglong i = item ? item->data().toLongLong(&ok) : -1;
  if (ok) deviceManager_.Select(i);
  ShowCurrentDevice();
  // Deferred: the clicked item is deleted by the rebuild.
  QMetaObject::invokeMethod(this, [this] { BuildDeviceMenu(); }, Qt::QueuedConnection);
}

void TMainForm::MarkCustomDeviceChanged() {
  if (startupFinished_) deviceSettingsChanged_ = true;
}

void TMainForm::TabSheetSearchShow() {
  if (deviceSettingsChanged_) RescanforZarvoDevicesClick();
}

// ---------------------------------------------------------------------------
// Play, store preset and the device pages

namespace {
std::string NoDeviceText(Msg first) {
  return LoadMessage(first) + "\r\n\r\n " + LoadMessage(Msg::STryUsingTheZarvo);
}

std::string TrimControls(std::string_view t) {
  auto weak = [](char c) { return static_cast<unsigned char>(c) <= ' '; };
  while (!t.empty() && weak(t.front())) t.remove_prefix(1);
  while (!t.empty() && weak(t.back())) t.remove_suffix(1);
  return std::string(t);
}

// Sets a flag for the action and runs `done` when it ends, however it ends.
struct BusyScope {
  BusyScope(bool& flag, std::function<void()> done) : flag_(flag), done_(std::move(done)) {
    flag_ = true;
  }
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

std::string TMainForm::HostOfUrl(const std::string& url) {
  const std::string_view u(url);
  std::string head, rest;
  const size_t slashes = u.find("//");
  if (slashes == std::string_view::npos) {
    head = TrimControls(u);
  } else {
    head = TrimControls(u.substr(0, slashes));
    rest = TrimControls(u.substr(slashes + 2));
  }
  if (rest.empty()) rest = head;
  const size_t slash = rest.find('/');
  return slash == std::string::npos ? TrimControls(rest) : TrimControls(std::string_view(rest).substr(0, slash));
}

bool TMainForm::SelectedUrlForQuavio(Msg noDeviceText, std::string& url) {
  if (!deviceManager_.Selected()) {
    Message(NoDeviceText(noDeviceText));
    return false;
  }
  const int64_t row = SelectedResultRow();
  const TResultEntry* e = row >= 0 ? EntryOfRow(row) : nullptr;
  if (!e || !results_) {
    ShowSelectEntryNotice();
    return false;
  }
  std::lock_guard<std::mutex> lock(results_->ResultLock());
  url = e->DisplayUrl;
  return true;
}

void TMainForm::PlaythisURLontheZarvoClick() {
  std::string url;
  if (SelectedUrlForQuavio(Msg::SYouHaveToLocateA, url)) PlayUrlOnQuavio(url);
}

bool TMainForm::PlayUrlOnQuavio(const std::string& url) {
  // The device is being talked to and events are processed meanwhile: a second
  // click must not start another exchange inside the first.
  if (quavioBusy_) return false;
  BusyScope busy(quavioBusy_, [this] { EndQuavioAction(); });
  bool ok = false;
  if (zcpManager_) {
    const std::string sending = LoadMessage(Msg::SSendingCommandToZ);
    SetStatusText(sending + ": " + url);
    infoForm_->ShowInfo(Q(sending + ":\r\n " + url), false);
    // Showing it ran events; the manager may have gone meanwhile.
    ok = zcpManager_ && zcpManager_->PlayUrl(url);
  }
  SetStatusText((ok ? LoadMessage(Msg::SPlayingOnZarvo) : LoadMessage(Msg::SERRORFailedToPla)) + ": " +
                url);
  if (infoForm_->isVisible()) infoForm_->hide();
  return ok;
}

void TMainForm::ButtonZarvoStorePresetClick() {
  std::string url;
  if (!SelectedUrlForQuavio(Msg::SYouHaveToLocateA2, url) || quavioBusy_) return;
  const std::string name = HostOfUrl(url);
  std::string plain;
  for (size_t i = 0; i < url.size();) {
    if (url.compare(i, 5, "&amp;") == 0) {
      plain += '&';
      i += 5;
    } else {
      plain += url[i++];
    }
  }
  presetDialog_->Prepare(Q(name), Q(plain));
  // The dialog runs events too.
  BusyScope busy(quavioBusy_, [this] { EndQuavioAction(); });
  if (presetDialogRunner_(*presetDialog_) != QDialog::Accepted) return;
  infoForm_->ShowInfo(Q(LoadMessage(Msg::SSettingZarvoPreset) + "\r\n " + LoadMessage(Msg::SPleaseWait)),
                      false);
  const bool ok = StorePresetOnQuavio(S(presetDialog_->SlotText()), S(presetDialog_->acEditName->text()),
                                      S(presetDialog_->acEditURL->text()));
  if (infoForm_->isVisible()) {
    infoForm_->ShowInfo(
        ok ? Q(LoadMessage(Msg::SSuccess1) + "\r\n " + LoadMessage(Msg::SZarvoPresetUpdated))
           : Q(LoadMessage(Msg::SError) + "\r\n " + LoadMessage(Msg::SZarvoPresetCouldNo)),
        true);
  }
}

void TMainForm::EndQuavioAction() {
  // A close asked for while the device was talked to comes now.
  if (std::exchange(closeAfterQuavio_, false))
    QMetaObject::invokeMethod(this, [this] { close(); }, Qt::QueuedConnection);
}

bool TMainForm::StorePresetOnQuavio(const std::string& slot, const std::string& name,
                                    const std::string& url) {
  const bool ok = zcpManager_ && zcpManager_->StorePreset(slot, name, url);
  if (!ok) Message(LoadMessage(Msg::SERRORFailedToSet));
  return ok;
}

void TMainForm::ButtonZarvoViewPresetsClick() {
  if (!deviceManager_.Selected()) {
    Message(NoDeviceText(Msg::SYouHaveToLocateA1));
    return;
  }
  const std::string page = deviceManager_.GetPresetsPageUrl();
  if (!page.empty()) OpenUrlInBrowser(page);
}

void TMainForm::ButtonZarvoViewMainClick() {
  if (!deviceManager_.Selected()) return;
  const std::string page = deviceManager_.GetDevicePageUrl();
  if (!page.empty()) OpenUrlInBrowser(page);
}

void TMainForm::DeviceImageClicked() {
  if (!deviceManager_.Selected()) {
    RescanforZarvoDevicesClick();
    return;
  }
  ButtonZarvoViewMainClick();
}

void TMainForm::ClearAllResults() {
  rawView_->Clear();
  if (results_) {
    PauseUrlTester();
    results_->ClearAllResults();  // removes the rows under the lock
    ResumeUrlTester();
  } else {
    resultsView_->Model()->RemoveAllRows();
  }
  UpdateClearButton(false);
  applicationTitle_ = productName_;
  if (tray_) tray_->setToolTip(Q(applicationTitle_));
  if (activeSession_) activeSession_->FlushExcerpts();
  if (!workingDirectory_.empty()) DeleteExcerptFiles(workingDirectory_);
}

// ---------------------------------------------------------------------------
// Modes and options

void TMainForm::MarkSettingsChanged() {
  if (startupFinished_) settings_.SettingsChanged = true;
}

void TMainForm::SelectFilterEntry(int index) {
  if (index >= 0 && index < FilterComboBox->count()) FilterComboBox->setCurrentIndex(index);
}

FilterOptions TMainForm::ReadFilterOptions() const {
  FilterOptions o;
  o.Filter = static_cast<ProtocolFilter>(FilterComboBox->currentIndex());
  o.RemoveDuplicates = RemoveDuplicates->isChecked();
  o.AlsoFindAll = CheckBoxAlsoFindAll->isChecked();
  o.ExclusionText = S(KeywordFilterEdit->text());
  o.MustContainText = S(EditMustContainString->text());
  o.DiscardFiltered = CheckBoxDiscardFilteredUrls->isChecked();
  return o;
}

void TMainForm::SyncFilterOptions() {
  if (results_) results_->SetOptions(ReadFilterOptions());
}

void TMainForm::ChangeOptionDisplay() {
  SyncFilterOptions();
  if (!startupFinished_) return;
  MarkSettingsChanged();
  if (results_) results_->RefilterAllEntries();
  ApplyDisplayOptions();
}

void TMainForm::ChangeOptionGeneral() {
  if (!startupFinished_) return;
  MarkSettingsChanged();
  ApplyDisplayOptions();
}

void TMainForm::ChangeOptionSniffer() {
  if (!startupFinished_) return;
  MarkSettingsChanged();
  if (activeSession_) activeSession_->SnifferOptionsChanged = true;
}

void TMainForm::ApplyDisplayOptions() {
  discardFiltered_ = CheckBoxDiscardFilteredUrls->isChecked();
  if (EditAutoDetectURL->text().isEmpty() || EditAutoDetectLookString->text().isEmpty()) {
    adapterTestUrl_ = kBuiltInTestUrl;
    adapterTestLookString_ = kBuiltInLookString;
  } else {
    adapterTestUrl_ = S(EditAutoDetectURL->text());
    adapterTestLookString_ = S(EditAutoDetectLookString->text());
  }
}

void TMainForm::ApplyQuavioEdition() {
  ZarvoControlPanel->setVisible(true);
  PanelZarvoLower->setVisible(true);
  if (FilterComboBox->count() < 5) FilterComboBox->addItem(QStringLiteral("Quavio Compatible URLs"));
  SelectFilterEntry(kQuavioCompatible);
  resultsView_->ApplyQuavioEdition();
  ZarvoSelectorMenu->menuAction()->setVisible(true);
}

void TMainForm::ApplyUserMode() {
  const bool advanced = !simpleMode_;
  AdvancedModeItem->setChecked(advanced);
  ProtocolPanel->setVisible(advanced);
  PanelLower->setVisible(advanced);
  PacketViewer_Pause->setVisible(advanced);
  PacketViewer_ParseOnePacket->setVisible(advanced);
  for (QAction* a : {SaveSelectedUrls, SaveAllUrls, FileSearchTool1, ExitwithoutSavingChanges1,
                     EditFavoritesItem})
    a->setVisible(advanced);
  resultsView_->ApplyUserMode(advanced);
  FavoriteWebsiteItem->menuAction()->setVisible(advanced);
  MainPageControl->setTabVisible(MainPageControl->indexOf(TabSheetOptions), advanced);
  MainPageControl->setTabVisible(MainPageControl->indexOf(TabSheetZarvo), advanced);
  MainPageControl->tabBar()->setVisible(advanced);
  MainPageControl->setCurrentWidget(TabSheetSearch);
  if (simpleMode_) {
    SelectFilterEntry(kQuavioCompatible);
    KeywordFilterEdit->clear();
    SyncFilterOptions();
    timerStartSniff_.start();
  }
  UpdateRawViewPanel();
}

void TMainForm::AdvancedModeItemClick() {
  if (!startupFinished_) {
    AdvancedModeItem->setChecked(!simpleMode_);
    return;
  }
  simpleMode_ = !AdvancedModeItem->isChecked();
  MarkSettingsChanged();
  ApplyUserMode();
}

void TMainForm::UpdateRawViewPanel() {
  CheckBoxAutoShowNewPackets->setEnabled(ViewPacketsCheckBox->isChecked());
  if (!ViewPacketsCheckBox->isChecked() || simpleMode_) {
    rawView_->acSplitterPanelLower->setVisible(false);
    return;
  }
  rawView_->acSplitterPanelLower->setVisible(true);
  const int total = std::max(MainPanel->height(), 130 + splitterPosition_);
  const int upper = std::max(130, total - splitterPosition_);
  MainPanel->setSizes({upper, std::max(0, total - upper)});
}

void TMainForm::SetMainTopmost(bool on) {
  if (AlwaysonTopMenuItem->isChecked() != on) AlwaysonTopMenuItem->setChecked(on);
  if (windowFlags().testFlag(Qt::WindowStaysOnTopHint) == on) return;
  const bool wasVisible = isVisible();
  setWindowFlag(Qt::WindowStaysOnTopHint, on);
  if (wasVisible) show();  // changing the flag hides the window
}

void TMainForm::ShowHint(const QString& hint) {
  if (state_.Searching) return;
  const QString status = StatusLineText->text();
  if (status.startsWith(Q(Msg::SSaved))) return;
  if (hint.isEmpty() && status.startsWith(Q(Msg::SProcessed))) return;
  if (S(hint) == lastHint_) return;
  StatusLineText->setText(hint);
  lastHint_ = S(hint);
}

QString TMainForm::StatusText() const { return StatusLineText->text(); }

void TMainForm::SetStatusText(const std::string& text) { StatusLineText->setText(Q(text)); }

bool TMainForm::event(QEvent* e) {
  if (e->type() == QEvent::StatusTip) {
    const auto* tip = static_cast<QStatusTipEvent*>(e);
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

void TMainForm::moveEvent(QMoveEvent* e) { QMainWindow::moveEvent(e); }

bool TMainForm::eventFilter(QObject* watched, QEvent* e) {
  if (watched == ZarvoImage && e->type() == QEvent::MouseButtonRelease) {
    // The release ending a double click is no second click.
    if (!std::exchange(imageDoubleClicked_, false))
      Guard("ZarvoImageClick", [this] { DeviceImageClicked(); });
    return true;
  }
  if (watched == ZarvoImage && e->type() == QEvent::MouseButtonDblClick) {
    imageDoubleClicked_ = true;
    return true;
  }
  return QMainWindow::eventFilter(watched, e);
}

// ---------------------------------------------------------------------------
// The results table

int64_t TMainForm::SelectedResultRow() const { return resultsView_->SelectedResultRow(); }

const TResultEntry* TMainForm::EntryOfRow(int64_t row) const {
  return resultsView_->EntryOfRow(row);
}

void TMainForm::ShowSelectEntryNotice() { resultsView_->ShowSelectEntryNotice(); }

bool TMainForm::RawViewShowing() const { return rawView_->RawViewShowing(); }

void TMainForm::ShowEntryExcerpt(const TResultEntry& entry) { rawView_->ShowEntryExcerpt(entry); }

void TMainForm::OpenUrlOrFile(const std::string& text) {
  std::string url = text;
  if (url.rfind("www.", 0) == 0 || url.rfind("WWW.", 0) == 0) url = "http://" + url;
  OpenUrlInBrowser(url);
}

void TMainForm::OpenUrlInBrowser(const std::string& url) {
  // Captured text never reaches a file or an unknown scheme handler.
  const QUrl launchable = LaunchableUrl(url);
  if (!launchable.isValid()) {
    Message(LoadMessage(Msg::SUnknownUrlFormat) + " '" + url + "'");
    return;
  }
  const QString browser = NondefaultBrowserEdit->text().trimmed();
  if (!browser.isEmpty()) {
    const QFileInfo info(browser);
    if (!info.isFile() || !info.isExecutable()) {
      Message(LoadMessage(Msg::SPleaseChangeYourN));
      return;
    }
    if (!QProcess::startDetached(browser, {launchable.toString(QUrl::FullyEncoded)}))
      TellNotOpened(url);
    return;
  }
  OpenWithDesktop(launchable, url);
}

void TMainForm::OpenWithDesktop(const QUrl& url, const std::string& shown) {
  // The desktop reports a missing browser only on standard error.
  if (!urlOpener_(url)) TellNotOpened(shown);
}

void TMainForm::TellNotOpened(const std::string& what) {
  Message(LoadMessage(Msg::SNoProgramOnThisC) + " '" + what + "'.");
}

int TMainForm::ProtocolFilterIndex() { return FilterComboBox->currentIndex(); }

bool TMainForm::QuavioDeviceSelected() { return deviceManager_.Selected() != nullptr; }

void TMainForm::PlaySelectedOnQuavio() { PlaythisURLontheZarvoClick(); }

// ---------------------------------------------------------------------------
// Searches

void TMainForm::DoSniffSearch() {
  if (state_.Searching || !monitor_ || !results_) return;
  SyncFilterOptions();
  SniffSession session(*this, state_, *monitor_, finder_);
  activeSession_ = &session;
  struct Reset {
    TMainForm* f;
    ~Reset() { f->activeSession_ = nullptr; }
  } reset{this};
  session.RealDoSniffSearch(false);
}

void TMainForm::TimerStartSniffTimer() {
  if (simpleMode_) {
    if (!isVisible()) return;  // keeps ticking until the window shows
    timerStartSniff_.stop();
    StartSniffFromTimer();
    return;
  }
  timerStartSniff_.stop();
  if (CheckBoxStartupSearch->isChecked()) StartSniffFromTimer();
}

void TMainForm::StartSniffFromTimer() {
  if (!state_.Sniffing)
    DoSniffSearch();
  else
    state_.ParsingPaused = false;
}

void TMainForm::WantStopSearching() { state_.WantStopSearching(); }

// ---------------------------------------------------------------------------
// Hosts

bool TMainForm::AddResultEntry(const std::string& url, const std::string& label, int64_t start,
                               int64_t end, const std::string& description, bool isUrl,
                               TDateTime timestamp, const std::string& peer, bool alsoFindHit) {
  if (!results_) return false;
  return results_->AddResultEntry(url, label, start, end, description, isUrl, timestamp, peer,
                                  alsoFindHit);
}

int64_t TMainForm::ExcerptStartOffset(int64_t firstHitStart) {
  return ::ExcerptStartOffset(firstHitStart);
}

void TMainForm::SetSearchButtons(bool searching) {
  SniffNetwork->setEnabled(!searching);
  InterruptSearch->setEnabled(searching);
}

void TMainForm::SetInterruptEnabled(bool enabled) { InterruptSearch->setEnabled(enabled); }

void TMainForm::SetPacketViewerButtons(bool parseOneEnabled, bool pauseEnabled) {
  PacketViewer_ParseOnePacket->setEnabled(parseOneEnabled);
  PacketViewer_Pause->setEnabled(pauseEnabled);
}

void TMainForm::SetPauseCaption(const std::string& caption) { PacketViewer_Pause->setText(Q(caption)); }

bool TMainForm::ClearSearchTicked() { return ClearSearch->isChecked(); }

void TMainForm::CloseMainWindow() {
  // The search is still on the stack: close once it has unwound.
  QMetaObject::invokeMethod(this, [this] { close(); }, Qt::QueuedConnection);
}

int TMainForm::AdapterItemCount() { return ComAdapter->count(); }

std::string TMainForm::AdapterText() { return S(ComAdapter->currentText()); }

bool TMainForm::SniffFilterIP() { return SniffFilterIPBox->isChecked(); }

bool TMainForm::AutoShowPackets() {
  return ViewPacketsCheckBox->isChecked() && CheckBoxAutoShowNewPackets->isChecked();
}

std::string TMainForm::AlsoFindKeywords() { return S(QuickSearchString->text()); }

int32_t TMainForm::SaveSubsequentCount() {
  if (!CheckBoxSaveNearby->isChecked()) return 0;
  return std::max(1, acNumberEditSubequents->value());
}

std::string TMainForm::TakeUrlToOpenOnCapture() {
  std::string url;
  url.swap(urlToOpenOnCapture_);
  return url;
}

void TMainForm::ShowMessage(const std::string& text) { Message(text); }

void TMainForm::ShowAttention(const std::string& text) {
  Message(text, LoadMessage(Msg::SAttention));
}

void TMainForm::ShowOptionsTab() {
  if (!MainPageControl->isTabVisible(MainPageControl->indexOf(TabSheetOptions))) {
    AdvancedModeItem->setChecked(true);
    simpleMode_ = false;
    MarkSettingsChanged();
    ApplyUserMode();
    MainPageControl->setTabVisible(MainPageControl->indexOf(TabSheetOptions), true);
  }
  MainPageControl->setCurrentWidget(TabSheetOptions);
}

void TMainForm::AdapterConfirmed() { NetworkAdapterMenu->menuAction()->setVisible(false); }

void TMainForm::ShowRawPacket(std::vector<uint8_t> frame) { rawView_->ShowRawPacket(frame); }

void TMainForm::FlushExcerpts() {
  if (activeSession_) activeSession_->FlushExcerpts();
}

void TMainForm::StopAutoShowPackets() {
  if (CheckBoxAutoShowNewPackets->isChecked()) CheckBoxAutoShowNewPackets->setChecked(false);
}

void TMainForm::TickDiscardFiltered() { CheckBoxDiscardFilteredUrls->setChecked(true); }

void TMainForm::SetTitleRowCount(int64_t rows) {
  applicationTitle_ = productName_ + " (" + Num(rows) + ")";
  if (tray_) tray_->setToolTip(Q(applicationTitle_));
}

void TMainForm::UpdateClearButton(bool hasEntries) { ClearResults->setEnabled(hasEntries); }
