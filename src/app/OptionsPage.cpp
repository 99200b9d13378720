/*
 * Builds the options tab and the pattern tab in code, connects each control's change signal to the
 * handler its group needs, and gives the search and the settings store the controls' values.
 * BuildOptionsTab must run before ConnectOptions, and both build methods must run before
 * SettingKeys, because those use the control pointers the builders fill in. Each change reaches
 * the host through its Guard. Result filters make the list filter again, capture options go to the
 * sniffer, and the remaining controls only mark the settings as changed. ApplyDisplayOptions keeps
 * a copy of the adapter test's address and look string and falls back to a built-in pair when
 * either box is empty.
 */
#include "app/OptionsPage.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <algorithm>

#include "app/FormHelpers.h"
#include "app/WidgetBinding.h"
#include "foundation/IniFile.h"
#include "results/ResultList.h"

using namespace formkit;

namespace {
// The built-in address and look string form one pair, used together whenever either box on the tab
// is empty.
constexpr const char* kBuiltInTestUrl = "http://www.zedevido.com/WebsiteOnlineTestFile.txt";
constexpr const char* kBuiltInLookString = "IsWebSiteReachable";
// A widely reachable page over plain http whose request line holds the look
// string, so the request itself proves the adapter.
constexpr const char* kDefaultDetectUrl = "http://www.google.com/search?q=tunekite&hl=en";
}  // namespace

// No widgets are made here: every control pointer stays null until the build methods run.
OptionsPage::OptionsPage(OptionsPageHost& host, QObject* parent) : QObject(parent), host_(host) {}

QWidget* OptionsPage::BuildOptionsTab() {
  auto* tab = new QWidget;
  tab->setObjectName(QStringLiteral("TabSheetOptions"));
  auto* v = new QVBoxLayout(tab);
  v->addWidget(BuildGeneralBox(tab));
  v->addWidget(BuildSniffingBox(tab));
  // The launch list goes in last and takes the stretch, so it gets the height the two boxes leave
  // over.
  BuildLinkList(tab, v);
  // Boxes that only carry stored values.
  CheckBoxManualBrowser = Check("CheckBoxManualBrowser", QString(), true, tab);
  DebugCheckBox = Check("DebugCheckBox", QString(), false, tab);
  CheckBoxMinimizeToTray = Check("CheckBoxMinimizeToTray", QString(), false, tab);
  // Hidden, but these three still appear in SettingKeys, so their values are read from and written
  // to the settings file.
  for (QCheckBox* c : {CheckBoxManualBrowser, DebugCheckBox, CheckBoxMinimizeToTray}) c->hide();
  return tab;
}

QGroupBox* OptionsPage::BuildGeneralBox(QWidget* tab) {
  auto* general = new QGroupBox(QStringLiteral(" General Options "), tab);
  general->setObjectName(QStringLiteral("GroupBoxGeneral"));
  auto* g = new QGridLayout(general);
  CheckBoxCheckUpdatesStartup = Check(
      "CheckBoxCheckUpdatesStartup", QStringLiteral("Check for updates at startup"), true, general);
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
  // The range runs from 0 to 1000000 with 25 as the default; SaveSubsequentCount raises a 0 to 1
  // while the box is ticked.
  acNumberEditSubequents = new QSpinBox(general);
  acNumberEditSubequents->setObjectName(QStringLiteral("acNumberEditSubequents"));
  acNumberEditSubequents->setRange(0, 1000000);
  acNumberEditSubequents->setValue(25);
  nearby->addWidget(CheckBoxSaveNearby);
  nearby->addWidget(acNumberEditSubequents);
  nearby->addStretch(1);
  g->addLayout(nearby, 4, 0);
  CheckBoxAlsoFindAll =
      Check("CheckBoxAlsoFindAll",
            QStringLiteral("\"Also Find\" text not restricted to url filter"), true, general);
  g->addWidget(CheckBoxAlsoFindAll, 4, 1);
  g->addWidget(PlainLabel(QStringLiteral("Auto Detect Adapter - URL to fetch and test:"), general),
               5, 0);
  EditAutoDetectURL = Edit("EditAutoDetectURL", general);
  // The default look string "search" occurs in the default address, so the default pair matches
  // its own request.
  EditAutoDetectURL->setText(QString::fromLatin1(kDefaultDetectUrl));
  g->addWidget(EditAutoDetectURL, 5, 1);
  g->addWidget(PlainLabel(QStringLiteral("Auto Detect Adapter - string to look for:"), general), 6,
               0);
  EditAutoDetectLookString = Edit("EditAutoDetectLookString", general);
  EditAutoDetectLookString->setText(QStringLiteral("search"));
  g->addWidget(EditAutoDetectLookString, 6, 1);
  return general;
}

QGroupBox* OptionsPage::BuildSniffingBox(QWidget* tab) {
  auto* sniffing = new QGroupBox(QStringLiteral(" Network Sniffing Options "), tab);
  sniffing->setObjectName(QStringLiteral("GroupBoxSniffing"));
  auto* s = new QGridLayout(sniffing);
  s->addWidget(PlainLabel(QStringLiteral("Sniffing Engine Driver"), sniffing), 0, 0);
  SniffingEngine_ComboBox = new QComboBox(sniffing);
  SniffingEngine_ComboBox->setObjectName(QStringLiteral("SniffingEngine_ComboBox"));
  // This is the only engine item; SniffingEngineChosen receives the chosen item's text.
  SniffingEngine_ComboBox->addItem(QStringLiteral("WinPcap"));
  s->addWidget(SniffingEngine_ComboBox, 0, 1);
  NetworkAdapterLabel =
      PlainLabel(QStringLiteral("Network Adapter"), sniffing, "NetworkAdapterLabel");
  s->addWidget(NetworkAdapterLabel, 1, 0);
  ComAdapter = new QComboBox(sniffing);
  ComAdapter->setObjectName(QStringLiteral("ComAdapter"));
  // The box's width is set by a minimum of 30 characters and not by its longest adapter name, so
  // long names do not widen the tab.
  ComAdapter->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
  ComAdapter->setMinimumContentsLength(30);
  s->addWidget(ComAdapter, 1, 1);
  ButtonAutoDetermineNetwork = Button(
      "ButtonAutoDetermineNetwork", QStringLiteral("Auto Determine Network Adapter Now"), sniffing);
  s->addWidget(ButtonAutoDetermineNetwork, 2, 1);
  SniffFilterIPBox = Check(
      "SniffFilterIP", QStringLiteral("Only scan this computer (non-promiscuous)"), true, sniffing);
  s->addWidget(SniffFilterIPBox, 3, 1);
  return sniffing;
}

void OptionsPage::BuildLinkList(QWidget* tab, QVBoxLayout* v) {
  auto* note = new QPlainTextEdit(tab);
  note->setObjectName(QStringLiteral("LinkListNote"));
  note->setReadOnly(true);
  note->setPlainText(QStringLiteral(
      "The items below will appear in the URL Results context menu, and tell Linkvane how to "
      "launch \nyour 3rd party applications.  Right-click in the box to modify them."));
  // The note is three text lines high plus 12 pixels for the frame.
  note->setMaximumHeight(3 * note->fontMetrics().height() + 12);
  v->addWidget(note);
  LinkList = new QTreeWidget(tab);
  LinkList->setObjectName(QStringLiteral("LinkList"));
  LinkList->setHeaderLabels(
      {QStringLiteral("Menu Text"), QStringLiteral("System Command"), QStringLiteral("Arguments")});
  LinkList->setRootIsDecorated(false);
  v->addWidget(LinkList, 1);
  // The default width cuts "System Command"; a language switch re-titles them.
  FitLinkColumns();
  // headerDataChanged fires when the captions change, for example after a language switch, so the
  // columns are fitted again to the new captions.
  connect(LinkList->model(), &QAbstractItemModel::headerDataChanged, this,
          [this] { FitLinkColumns(); });
}

// Sections only ever grow: each one is set to the larger of its current size and its caption's
// hint. With three columns, c takes 0 and 1, and column 2 is left to fill the rest.
void OptionsPage::FitLinkColumns() {
  QHeaderView* header = LinkList->header();
  // The last column takes the rest of the width.
  for (int c = 0; c + 1 < header->count(); ++c)
    header->resizeSection(c, std::max(header->sectionSize(c), header->sectionSizeHint(c)));
}

QWidget* OptionsPage::BuildPatternsTab() {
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

void OptionsPage::ConnectOptions() {
  auto display = [this] {
    host_.Guard("ChangeOptionDisplay", [this] { host_.ChangeOptionDisplay(); });
  };
  // These three change the result filters, so the host filters the list again.
  connect(RemoveDuplicates, &QCheckBox::toggled, this, display);
  connect(CheckBoxDiscardFilteredUrls, &QCheckBox::toggled, this, display);
  connect(CheckBoxAlsoFindAll, &QCheckBox::toggled, this, display);

  auto general = [this] { host_.Guard("ChangeOptionGeneral", [this] { ChangeOptionGeneral(); }); };
  // Typing in the test boxes goes through ChangeOptionGeneral, which takes a new copy of the
  // address and look string.
  connect(EditAutoDetectURL, &QLineEdit::textChanged, this, general);
  connect(EditAutoDetectLookString, &QLineEdit::textChanged, this, general);

  auto sniffer = [this] { host_.Guard("ChangeOptionSniffer", [this] { ChangeOptionSniffer(); }); };
  for (QCheckBox* c : {SniffFilterIPBox, CheckBoxAutoDetermineAdapter, CheckBoxCheckUpdatesStartup,
                       CheckBoxStartupSearch})
    connect(c, &QCheckBox::toggled, this, sniffer);
  // activated fires only on a user's choice, so SetAdapterItems and loaded settings do not reach
  // the sniffer handler.
  connect(ComAdapter, qOverload<int>(&QComboBox::activated), this, sniffer);

  // Controls whose changes need no immediate action only mark the settings as changed.
  auto marker = [this] { host_.Guard("ChangeOption", [this] { host_.MarkSettingsChanged(); }); };
  for (QCheckBox* c :
       {ClearSearch, CheckBoxSaveNearby, CheckBoxManualBrowser, CheckBoxMinimizeToTray})
    connect(c, &QCheckBox::toggled, this, marker);
  connect(NondefaultBrowserEdit, &QLineEdit::textChanged, this, marker);
  connect(acNumberEditSubequents, qOverload<int>(&QSpinBox::valueChanged), this, marker);
  connect(SniffingEngine_ComboBox, qOverload<int>(&QComboBox::activated), this, [this] {
    host_.Guard("SniffingEngine_ComboBoxChange",
                [this] { host_.SniffingEngineChosen(S(SniffingEngine_ComboBox->currentText())); });
  });
}

void OptionsPage::ChangeOptionGeneral() {
  // Until the host reports that startup is finished, changes do nothing here, so values set while
  // settings load neither mark them changed nor refresh the cached pair.
  if (!host_.IsStartupFinished()) return;
  host_.MarkSettingsChanged();
  ApplyDisplayOptions();
}

void OptionsPage::ChangeOptionSniffer() {
  // The same startup gate applies: settings loading toggles these boxes without reopening the
  // adapter.
  if (!host_.IsStartupFinished()) return;
  host_.MarkSettingsChanged();
  host_.SnifferOptionsChanged();
}

void OptionsPage::ApplyDisplayOptions() {
  // The pair is never mixed. With an address typed and the look string cleared, both built-in
  // values are used; only when both boxes hold text are both taken as typed.
  if (EditAutoDetectURL->text().isEmpty() || EditAutoDetectLookString->text().isEmpty()) {
    adapterTestUrl_ = kBuiltInTestUrl;
    adapterTestLookString_ = kBuiltInLookString;
  } else {
    adapterTestUrl_ = S(EditAutoDetectURL->text());
    adapterTestLookString_ = S(EditAutoDetectLookString->text());
  }
}

void OptionsPage::SetAdapterItems(const std::vector<std::string>& items) {
  // The list is rebuilt from scratch. With no items the box stays empty and its current text is
  // empty too.
  ComAdapter->clear();
  for (const std::string& item : items) ComAdapter->addItem(Q(item));
  // setCurrentIndex does not emit activated, so choosing the first item here does not count as a
  // user's choice.
  if (ComAdapter->count() > 0) ComAdapter->setCurrentIndex(0);
}

int OptionsPage::AdapterItemCount() const { return ComAdapter->count(); }

std::string OptionsPage::AdapterText() const { return S(ComAdapter->currentText()); }

bool OptionsPage::SniffFilterIP() const { return SniffFilterIPBox->isChecked(); }

bool OptionsPage::ClearSearchTicked() const { return ClearSearch->isChecked(); }

bool OptionsPage::StartupSearchTicked() const { return CheckBoxStartupSearch->isChecked(); }

int32_t OptionsPage::SaveSubsequentCount() const {
  // With the box unticked the result is 0 whatever the spin box holds; ticked with 0, it gives 1;
  // ticked with 25, it gives 25.
  if (!CheckBoxSaveNearby->isChecked()) return 0;
  return std::max(1, acNumberEditSubequents->value());
}

void OptionsPage::TickDiscardFiltered() { CheckBoxDiscardFilteredUrls->setChecked(true); }

void OptionsPage::ReadFilterOptions(FilterOptions& o) const {
  // Only these three filter fields come from this page; the caller fills the rest of
  // FilterOptions.
  o.RemoveDuplicates = RemoveDuplicates->isChecked();
  o.AlsoFindAll = CheckBoxAlsoFindAll->isChecked();
  o.DiscardFiltered = CheckBoxDiscardFilteredUrls->isChecked();
}

SettingKeyList OptionsPage::SettingKeys() {
  using namespace binding;
  using settingkeys::kMainSection;
  using settingkeys::kMiscSection;
  // Each key pairs a numeric id with a control and a section; the device panel's keys use ids 32
  // to 36.
  SettingKey debug = CheckBoxKey(23, DebugCheckBox, kMainSection);
  // Debugging never survives a restart.
  debug.load = [this, read = debug.load](IniFile& ini) {
    read(ini);
    DebugCheckBox->setChecked(false);
  };
  return {
      CheckBoxKey(6, RemoveDuplicates, kMainSection),
      CheckBoxKey(12, ClearSearch, kMainSection),
      ComboKey(13, ComAdapter, kMainSection, true),
      CheckBoxKey(14, SniffFilterIPBox, kMainSection),
      ComboKey(15, SniffingEngine_ComboBox, kMainSection, false),
      ListKey(16, PatternList),
      CheckBoxKey(17, CheckBoxDiscardFilteredUrls, kMainSection),
      ListKey(18, LinkList),
      TextKey(19, NondefaultBrowserEdit, kMainSection),
      BoolKey(22, CheckBoxManualBrowser, kMiscSection, "CheckBoxManualBrowser"),
      debug,
      BoolKey(24, CheckBoxAutoDetermineAdapter, kMainSection, "AutoDetermineAdapter"),
      BoolKey(25, CheckBoxCheckUpdatesStartup, kMainSection, "CheckBoxCheckUpdatesStartup"),
      StringKey(37, EditAutoDetectURL, kMiscSection, "EditAutoDetectURL"),
      StringKey(38, EditAutoDetectLookString, kMiscSection, "EditAutoDetectLookString"),
      BoolKey(39, CheckBoxSaveNearby, kMainSection, "CheckBoxSaveNearby"),
      IntegerKey(40, acNumberEditSubequents, kMiscSection, "acNumberEditSubequents"),
      BoolKey(41, CheckBoxMinimizeToTray, kMainSection, "CheckBoxMinimizeToTray"),
      BoolKey(42, CheckBoxStartupSearch, kMainSection, "CheckBoxStartupSearch"),
      BoolKey(43, CheckBoxAlsoFindAll, kMainSection, "CheckBoxAlsoFindAll"),
  };
}
