#pragma once
// The search controls: the protocol panel (filter, exclusion, "Also Find:",
// "Must Contain:" and the search buttons) and the page-scan row with the raw
// view's two boxes.

#include <QObject>

#include <string>

#include "app/SettingKeys.h"
#include "app/WindowArea.h"

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLineEdit;
class QPushButton;
class QWidget;
struct FilterOptions;

// What the search controls ask of the window.
class SearchPanelHost : public WindowAreaHost {
 public:
  // A result filter changed: the list is filtered again.
  virtual void ChangeOptionDisplay() = 0;
  virtual void DoSniffSearch() = 0;
  virtual void WantStopSearching() = 0;
  virtual void ClearAllResults() = 0;
  virtual void PacketViewer_PauseClick() = 0;
  virtual void PacketViewer_ParseOnePacketClick() = 0;
  // "View raw packet contents" or "Auto show new packets" was toggled.
  virtual void RawViewOptionsChanged() = 0;
};

class SearchPanel : public QObject {
 public:
  SearchPanel(SearchPanelHost& host, QObject* parent);

  QGroupBox* BuildProtocolPanel(QWidget* parent);
  QWidget* BuildPageScanRow(QWidget* parent);
  void ConnectControls();

  // Chooses a protocol filter entry; an index the box lacks changes nothing.
  void SelectFilterEntry(int index);
  void SetSearchButtons(bool searching);
  void SetPacketViewerButtons(bool parseOneEnabled, bool pauseEnabled);
  // "View raw packet contents" and "Auto show new packets" both ticked.
  bool AutoShowPackets() const;
  void SetInterruptEnabled(bool enabled);
  void SetPauseCaption(const std::string& caption);
  void UpdateClearButton(bool hasEntries);
  // The "also find" keywords of the quick search box.
  std::string AlsoFindKeywords() const;
  // Its part of the result filters: protocol, exclusion and must-contain.
  void ReadFilterOptions(FilterOptions& o) const;
  // The settings keys of these controls.
  SettingKeyList SettingKeys();

  // Controls, named as their objectName.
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
  QWidget* PanelPageScan = nullptr;
  QLineEdit* WebAddressEdit = nullptr;
  QPushButton* ButtonDownloadWebpage = nullptr;
  QPushButton* ButtonOpenUrlBrowser = nullptr;
  QCheckBox* ViewPacketsCheckBox = nullptr;
  QCheckBox* CheckBoxAutoShowNewPackets = nullptr;

 private:
  SearchPanelHost& host_;
};
