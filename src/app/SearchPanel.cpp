/*
 * Builds the search panel's widgets and connects them to SearchPanelHost. BuildProtocolPanel and
 * BuildPageScanRow create and store the controls, and they must run before ConnectControls,
 * SettingKeys or any setter or getter, because those use the stored widget pointers. User changes
 * flow out to the host, most of them through its Guard. Button states flow back in through the
 * setters that SearchController calls. ReadFilterOptions and the getters hand the current control
 * values to a search.
 */
#include "app/SearchPanel.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPalette>
#include <QPushButton>

#include "app/FormHelpers.h"
#include "app/WidgetBinding.h"
#include "results/ResultList.h"

using namespace formkit;

SearchPanel::SearchPanel(SearchPanelHost& host, QObject* parent) : QObject(parent), host_(host) {}

QGroupBox* SearchPanel::BuildProtocolPanel(QWidget* parent) {
  ProtocolPanel = new QGroupBox(parent);
  ProtocolPanel->setObjectName(QStringLiteral("ProtocolPanel"));
  auto* grid = new QGridLayout(ProtocolPanel);
  grid->addWidget(PlainLabel(QStringLiteral("Protocol Filter:"), ProtocolPanel), 0, 0);
  grid->addWidget(
      PlainLabel(QStringLiteral("Exclusion Filter (reject matching urls):"), ProtocolPanel), 0, 1);
  grid->addWidget(PlainLabel(QStringLiteral("Also Find:"), ProtocolPanel), 0, 2);
  grid->addWidget(PlainLabel(QStringLiteral("Must Contain:"), ProtocolPanel), 0, 3);
  FilterComboBox = new QComboBox(ProtocolPanel);
  FilterComboBox->setObjectName(QStringLiteral("FilterComboBox"));
  // ReadFilterOptions casts the selected position straight to ProtocolFilter, so these items must
  // stay in the order of that enum.
  FilterComboBox->addItems({QStringLiteral("Show All"), QStringLiteral("Multimedia URLs"),
                            QStringLiteral("Multimedia URLs (simplify some)"),
                            QStringLiteral("Multimedia URLs (simplify all)")});
  KeywordFilterEdit = Edit("KeywordFilterEdit", ProtocolPanel);
  {
    // Red text marks the exclusion filter, whose matches are rejected.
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
  // These buttons start disabled; SetSearchButtons, SetPacketViewerButtons and UpdateClearButton
  // turn them on later.
  InterruptSearch->setEnabled(false);
  ClearResults->setEnabled(false);
  PacketViewer_Pause->setEnabled(false);
  PacketViewer_ParseOnePacket->setEnabled(false);
  for (QPushButton* b : {SniffNetwork, InterruptSearch, ClearResults, PacketViewer_Pause,
                         PacketViewer_ParseOnePacket})
    buttons->addWidget(b);
  buttons->addStretch(1);
  // The button row spans all four filter columns below the edits.
  grid->addLayout(buttons, 2, 0, 1, 4);
  return ProtocolPanel;
}

QWidget* SearchPanel::BuildPageScanRow(QWidget* parent) {
  PanelPageScan = new QWidget(parent);
  PanelPageScan->setObjectName(QStringLiteral("PanelPageScan"));
  auto* ps = new QGridLayout(PanelPageScan);
  // Zero margins keep this row lined up with its neighbours in the parent layout.
  ps->setContentsMargins(0, 0, 0, 0);
  ps->addWidget(PlainLabel(QStringLiteral("Manually Scan a URL:"), PanelPageScan), 0, 0);
  WebAddressEdit = Edit("WebAddressEdit", PanelPageScan);
  ps->addWidget(WebAddressEdit, 0, 1);
  ButtonDownloadWebpage =
      Button("ButtonDownloadWebpage", QStringLiteral("&Download"), PanelPageScan);
  ButtonOpenUrlBrowser =
      Button("ButtonOpenUrlBrowser", QStringLiteral("&Open in Browser"), PanelPageScan);
  ps->addWidget(ButtonDownloadWebpage, 0, 2);
  ps->addWidget(ButtonOpenUrlBrowser, 0, 3);
  auto* checks = new QHBoxLayout;
  ViewPacketsCheckBox = Check("ViewPacketsCheckBox", QStringLiteral("View raw packet contents"),
                              false, PanelPageScan);
  // Auto-show starts ticked but raw view does not, so AutoShowPackets answers false until raw view
  // is ticked.
  CheckBoxAutoShowNewPackets = Check("CheckBoxAutoShowNewPackets",
                                     QStringLiteral("Auto show new packets"), true, PanelPageScan);
  checks->addWidget(ViewPacketsCheckBox);
  checks->addWidget(CheckBoxAutoShowNewPackets);
  checks->addStretch(1);
  ps->addLayout(checks, 1, 0, 1, 4);
  return PanelPageScan;
}

void SearchPanel::ConnectControls() {
  // The three filter controls share one handler, and the two edits call it on every keystroke, not
  // only when editing is finished.
  auto display = [this] {
    host_.Guard("ChangeOptionDisplay", [this] { host_.ChangeOptionDisplay(); });
  };
  // QComboBox::activated fires only for a user choice, so setting the position through
  // SelectFilterEntry does not redo the display.
  connect(FilterComboBox, qOverload<int>(&QComboBox::activated), this, display);
  connect(KeywordFilterEdit, &QLineEdit::textChanged, this, display);
  connect(EditMustContainString, &QLineEdit::textChanged, this, display);
  // Changing the also-find text only marks the settings as changed and does not redo the display.
  ConnectGuarded(host_, QuickSearchString, &QLineEdit::textChanged, this, "QuickSearchStringChange",
                 [this] { host_.MarkSettingsChanged(); });
  auto rawView = [this] {
    host_.Guard("ViewPacketsCheckBoxClick", [this] { host_.RawViewOptionsChanged(); });
  };
  connect(ViewPacketsCheckBox, &QCheckBox::toggled, this, rawView);
  connect(CheckBoxAutoShowNewPackets, &QCheckBox::toggled, this, rawView);
  ConnectGuarded(host_, SniffNetwork, &QPushButton::clicked, this, "DoSniffSearch",
                 [this] { host_.DoSniffSearch(); });
  ConnectGuarded(host_, InterruptSearch, &QPushButton::clicked, this, "WantStopSearching",
                 [this] { host_.WantStopSearching(); });
  ConnectGuarded(host_, ClearResults, &QPushButton::clicked, this, "UrlClearList",
                 [this] { host_.ClearAllResults(); });
  ConnectGuarded(host_, PacketViewer_Pause, &QPushButton::clicked, this, "PacketViewer_PauseClick",
                 [this] { host_.PacketViewer_PauseClick(); });
  ConnectGuarded(host_, PacketViewer_ParseOnePacket, &QPushButton::clicked, this,
                 "PacketViewer_ParseOnePacketClick",
                 [this] { host_.PacketViewer_ParseOnePacketClick(); });
  // The page-scan row's buttons are driven by the page and file scans.
}

void SearchPanel::SelectFilterEntry(int index) {
  // A position outside the list is ignored and the current choice stays.
  if (index >= 0 && index < FilterComboBox->count()) FilterComboBox->setCurrentIndex(index);
}

void SearchPanel::SetSearchButtons(bool searching) {
  // Start and stop are always opposite here; SetInterruptEnabled can change stop on its own.
  SniffNetwork->setEnabled(!searching);
  InterruptSearch->setEnabled(searching);
}

void SearchPanel::SetPacketViewerButtons(bool parseOneEnabled, bool pauseEnabled) {
  PacketViewer_ParseOnePacket->setEnabled(parseOneEnabled);
  PacketViewer_Pause->setEnabled(pauseEnabled);
}

bool SearchPanel::AutoShowPackets() const {
  // Both boxes must be ticked: with auto-show ticked and raw view unticked the answer is false.
  return ViewPacketsCheckBox->isChecked() && CheckBoxAutoShowNewPackets->isChecked();
}

void SearchPanel::SetInterruptEnabled(bool enabled) { InterruptSearch->setEnabled(enabled); }

void SearchPanel::SetPauseCaption(const std::string& caption) {
  PacketViewer_Pause->setText(Q(caption));
}

void SearchPanel::UpdateClearButton(bool hasEntries) { ClearResults->setEnabled(hasEntries); }

std::string SearchPanel::AlsoFindKeywords() const { return S(QuickSearchString->text()); }

void SearchPanel::ReadFilterOptions(FilterOptions& o) const {
  // Position 0, "Show All", gives the first ProtocolFilter value, and so on up to position 3.
  o.Filter = static_cast<ProtocolFilter>(FilterComboBox->currentIndex());
  o.ExclusionText = S(KeywordFilterEdit->text());
  o.MustContainText = S(EditMustContainString->text());
}

SettingKeyList SearchPanel::SettingKeys() {
  using namespace binding;
  using settingkeys::kMainSection;
  // Each entry binds one control to the main settings section under its own number.
  return {
      CheckBoxKey(4, ViewPacketsCheckBox, kMainSection),
      CheckBoxKey(5, CheckBoxAutoShowNewPackets, kMainSection),
      ComboKey(8, FilterComboBox, kMainSection, false),
      TextKey(9, QuickSearchString, kMainSection),
      TextKey(10, KeywordFilterEdit, kMainSection),
      TextKey(11, EditMustContainString, kMainSection),
  };
}
