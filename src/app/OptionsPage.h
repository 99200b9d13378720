#pragma once
// The "General Options" tab (general, sniffing and launch options) and the
// pattern list, with the change handlers of their controls.

#include <QObject>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "app/SettingKeys.h"
#include "app/WindowArea.h"

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QSpinBox;
class QTreeWidget;
class QVBoxLayout;
class QWidget;
struct FilterOptions;

// What the options ask of the window.
class OptionsPageHost : public WindowAreaHost {
 public:
  // A result filter changed: the list is filtered again.
  virtual void ChangeOptionDisplay() = 0;
  // A capture option changed: a running search reopens its adapter.
  virtual void SnifferOptionsChanged() = 0;
  virtual void SniffingEngineChosen(const std::string& engine) = 0;
};

class OptionsPage : public QObject {
 public:
  OptionsPage(OptionsPageHost& host, QObject* parent);

  QWidget* BuildOptionsTab();
  QWidget* BuildPatternsTab();
  void ConnectOptions();
  void ChangeOptionGeneral();
  void ChangeOptionSniffer();
  // Takes the adapter test's address and text from their boxes.
  void ApplyDisplayOptions();

  const std::string& AdapterTestUrl() const { return adapterTestUrl_; }
  const std::string& AdapterTestLookString() const { return adapterTestLookString_; }

  // What the search asks of the options.
  void SetAdapterItems(const std::vector<std::string>& items);
  int AdapterItemCount() const;
  std::string AdapterText() const;
  bool SniffFilterIP() const;
  bool ClearSearchTicked() const;
  bool StartupSearchTicked() const;
  // Bytes kept after a hit: 0 when "save nearby" is off, else at least 1.
  int32_t SaveSubsequentCount() const;
  void TickDiscardFiltered();
  // Its part of the result filters: duplicates, "also find" and discarding.
  void ReadFilterOptions(FilterOptions& o) const;
  // The settings keys of these controls.
  SettingKeyList SettingKeys();

  // Controls, named as their objectName.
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
  QLabel* NetworkAdapterLabel = nullptr;
  QComboBox* ComAdapter = nullptr;
  QPushButton* ButtonAutoDetermineNetwork = nullptr;
  QCheckBox* SniffFilterIPBox = nullptr;  // objectName "SniffFilterIP"
  QTreeWidget* LinkList = nullptr;
  QCheckBox* CheckBoxManualBrowser = nullptr;
  QCheckBox* DebugCheckBox = nullptr;
  QCheckBox* CheckBoxMinimizeToTray = nullptr;
  QTreeWidget* PatternList = nullptr;

 private:
  // The options tab's sections, top to bottom.
  QGroupBox* BuildGeneralBox(QWidget* tab);
  QGroupBox* BuildSniffingBox(QWidget* tab);
  // The launch list with its note above it, into v.
  void BuildLinkList(QWidget* tab, QVBoxLayout* v);
  // Widens the launch list's columns that are too narrow for their captions.
  void FitLinkColumns();

  OptionsPageHost& host_;
  std::string adapterTestUrl_;
  std::string adapterTestLookString_;
};
