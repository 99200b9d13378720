#pragma once
// The network adapter's area: the detection command and its window, the
// "Network Adapter" menu, the adapter box's handler and the test page's fetch.
// The detection itself runs in the sniff loop (AdapterDetection).

#include <QObject>

#include <memory>
#include <string>

#include "app/NetworkDetectionForm.h"
#include "app/SettingKeys.h"
#include "app/TestPageFetch.h"
#include "app/WindowArea.h"
#include "sniff/AdapterDetection.h"

class MainMenus;
class OptionsPage;
class QWidget;
class SearchController;

// What the area asks of the window.
class NetworkAdapterDetectorHost : public WindowAreaHost {
 public:
  virtual void SetStatusText(const std::string& text) = 0;
  virtual void SetMainTopmost(bool on) = 0;
  // Switches to advanced mode when the options tab is hidden, then shows it.
  virtual void ShowOptionsTab() = 0;
};

class NetworkAdapterDetector : public QObject,
                               public DetectionHost,
                               public NetworkDetectionFormHost {
 public:
  NetworkAdapterDetector(NetworkAdapterDetectorHost& host, QWidget* window,
                         SearchController& searches, OptionsPage& options, MainMenus& menus);
  ~NetworkAdapterDetector() override;

  // The detection command: inside a running traffic search, or a search of
  // its own; while another search runs, once that one has ended.
  bool AutodetectAdapter();
  // The device picture's click: detects while no adapter was confirmed.
  void AutodetectAdapterUnlessConfirmed();
  // byHand: a choice in the adapter box; else the settings were loaded.
  void ChangeOptionSnifferAdapter(bool byHand);
  // keys, with ChangeOptionSnifferAdapter run after key 36 is loaded.
  SettingKeyList AfterKey36(SettingKeyList keys);

  AdapterDetection& Detection() { return detection_; }
  TNetworkDetectionForm& Form() { return *form_; }
  TestPageFetch& Fetch() { return fetch_; }
  bool AdapterComboFocused() const { return adapterComboFocused_; }

  // DetectionHost.
  int EngineItemCount() override;
  int EngineIndex() override;
  void SetEngineIndex(int index) override;
  int AdapterItemCount() override;
  int AdapterIndex() override;
  void SetAdapterIndex(int index) override;
  std::string AdapterText() override;
  std::string SniffingEngineName() override;
  bool AutoDetermineAdapterTicked() override;
  std::string AdapterTestUrl() override;
  std::string AdapterTestLookString() override;
  void StartTestFetch(const std::string& url) override;
  void AbortTestFetch() override { fetch_.Abort(); }
  void ShowTesting(const std::string& adapter) override { form_->ShowTesting(adapter); }
  void ShowSuccess(const std::string& description) override { form_->ShowSuccess(description); }
  void ShowFailure() override { form_->ShowFailure(); }
  bool DetectionWindowVisible() override;
  void ShowNetworkAdapterMenu(bool visible) override;
  void SetStatusText(const std::string& text) override { host_.SetStatusText(text); }

  // NetworkDetectionFormHost.
  void Guard(const char* where, const std::function<void()>& body) override {
    host_.Guard(where, body);
  }
  void MarkSettingsChanged() override { host_.MarkSettingsChanged(); }
  bool IsStartupFinished() const override { return host_.IsStartupFinished(); }
  void ButtonAutoDetermineNetworkClick() override { AutodetectAdapter(); }
  void WantStopSearching() override;
  void MainLeavesTopmost() override;
  void AlwaysonTopMenuItemClick() override;
  void ShowAdvancedOptions() override { host_.ShowOptionsTab(); }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  NetworkAdapterDetectorHost& host_;
  QWidget* window_;
  SearchController& searches_;
  OptionsPage& options_;
  MainMenus& menus_;
  AdapterDetection detection_;
  TestPageFetch fetch_;
  std::unique_ptr<TNetworkDetectionForm> form_;
  bool adapterComboFocused_ = false;
  bool detectionQueued_ = false;
};
