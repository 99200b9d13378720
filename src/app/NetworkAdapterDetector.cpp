/*
 * Connects adapter detection to the options page, the menus and the search controller. The
 * detection object reads and sets the engine and adapter boxes through this object, starts test
 * fetches and shows its progress form, and every request to detect an adapter goes through
 * AutodetectAdapter. The constructor registers detection_ with the controller and the destructor
 * withdraws it, so the controller never holds the pointer past this object's life. An event filter
 * tracks focus on the adapter box, because only a choice made there by hand clears the
 * auto-determine tick.
 */
#include "app/NetworkAdapterDetector.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QLabel>
#include <QMenu>
#include <QPalette>
#include <QPushButton>
#include <QWidget>

#include "app/FormHelpers.h"
#include "app/MainMenus.h"
#include "app/OptionsPage.h"
#include "app/SearchController.h"
#include "capture/VuxNetMonitor.h"
#include "foundation/IniFile.h"

using namespace formkit;

NetworkAdapterDetector::NetworkAdapterDetector(NetworkAdapterDetectorHost& host, QWidget* window,
                                               SearchController& searches, OptionsPage& options,
                                               MainMenus& menus)
    : QObject(window),
      host_(host),
      window_(window),
      searches_(searches),
      options_(options),
      menus_(menus),
      detection_(*this),
      fetch_(this),
      form_(std::make_unique<TNetworkDetectionForm>(*this, window)) {
  searches_.SetDetection(&detection_);
  ShowNetworkAdapterMenu(false);  // offered only after a detection failed
  // Both menu items and the options page button share one handler, so they behave alike, including
  // the queuing in AutodetectAdapter.
  for (QAction* item :
       {menus_.AutodetectBestNetworkAdapterforSniffingURLs, menus_.AutoDetermineAdapterItem})
    ConnectGuarded(host_, item, &QAction::triggered, this,
                   "AutodetectBestNetworkAdapterforSniffingURLsClick",
                   [this] { AutodetectAdapter(); });
  ConnectGuarded(host_, options_.ButtonAutoDetermineNetwork, &QPushButton::clicked, this,
                 "ButtonAutoDetermineNetworkClick", [this] { AutodetectAdapter(); });
  // The box's own change handler marks the settings and reopens the adapter.
  connect(options_.ComAdapter, qOverload<int>(&QComboBox::activated), this, [this] {
    // activated fires only when a user picks an entry, not on setCurrentIndex, so SetAdapterIndex
    // and loaded settings never pass true here.
    host_.Guard("ChangeOptionSnifferAdapter", [this] { ChangeOptionSnifferAdapter(true); });
  });
  options_.ComAdapter->installEventFilter(this);
  // The window's filter serves only to hide the detection form together with the window.
  window_->installEventFilter(this);
}

NetworkAdapterDetector::~NetworkAdapterDetector() {
  searches_.SetDetection(nullptr);
  window_->removeEventFilter(this);
  options_.ComAdapter->removeEventFilter(this);
}

bool NetworkAdapterDetector::eventFilter(QObject* watched, QEvent* event) {
  if (watched == options_.ComAdapter) {
    if (event->type() == QEvent::FocusIn) adapterComboFocused_ = true;    // ComAdapterEnter
    if (event->type() == QEvent::FocusOut) adapterComboFocused_ = false;  // ComAdapterExit
  } else if (watched == window_ && event->type() == QEvent::Hide) {
    form_->hide();
  }
  // Events are only watched, never consumed; each one goes on to the base filter.
  return QObject::eventFilter(watched, event);
}

bool NetworkAdapterDetector::AutodetectAdapter() {
  // The form appears before any branch, so every request gives feedback even when the work is only
  // queued.
  form_->ShowTesting("");
  SearchState& search = searches_.Search();
  // A sniffing search already has an open capture, so detection runs inside it instead of starting
  // another.
  if (search.Sniffing) {
    detection_.StartInSearch();
    return true;
  }
  if (search.Searching) {
    // A file search or page scan holds the one-search gate.
    if (!detectionQueued_) {
      // The flag lets only one deferred run wait at a time, and pressing again while it waits only
      // shows the form once more. It is cleared before the run, so a request made during the run
      // can queue again.
      detectionQueued_ = true;
      searches_.RunWhenIdle([this] {
        detectionQueued_ = false;
        if (!searches_.RealDoSniffSearch(true)) form_->HideDetection();
      });
    }
    return true;
  }
  // Never started (no adapter listed): the notice says why, not this window.
  if (!searches_.RealDoSniffSearch(true)) form_->HideDetection();
  // The answer is always true; a search that did not start only hides the form.
  return true;
}

void NetworkAdapterDetector::AutodetectAdapterUnlessConfirmed() {
  // Once detection_ has marked the adapter confirmed, this asks for nothing.
  if (!detection_.AdapterConfirmed) AutodetectAdapter();
}

void NetworkAdapterDetector::ChangeOptionSnifferAdapter(bool byHand) {
  QComboBox* box = options_.ComAdapter;
  QPalette palette = options_.NetworkAdapterLabel->palette();
  // An empty box turns the label red and returns at once, leaving the monitor's adapter and the
  // auto-determine tick as they were.
  if (box->currentText().isEmpty()) {
    palette.setColor(QPalette::WindowText, Qt::red);
    options_.NetworkAdapterLabel->setPalette(palette);
    return;
  }
  // A running search opens the chosen adapter on its next pass; selecting it
  // here would restart the capture and drop what it had queued.
  TVuxNetMonitor* monitor = searches_.Monitor();
  // With no monitor, only the label changes.
  if (monitor && !searches_.Search().Searching) monitor->SelectAdapter(S(box->currentText()));
  palette.setColor(QPalette::WindowText, Qt::black);
  options_.NetworkAdapterLabel->setPalette(palette);
  // Only a choice made on the options page ends the detection at start-up;
  // the box is visible only while that page shows in a visible window.
  if (byHand && box->isVisible() && adapterComboFocused_)
    options_.CheckBoxAutoDetermineAdapter->setChecked(false);
}

// Wraps the load of settings key 36 so that each read also applies the box's text through
// ChangeOptionSnifferAdapter(false): the label is recoloured and an idle monitor selects the
// adapter, but the auto-determine tick stays as loaded. Other keys pass through unchanged, and a
// list without key 36 comes back as given. The new load captures this, so the list must not be
// used after the detector is gone.
SettingKeyList NetworkAdapterDetector::AfterKey36(SettingKeyList keys) {
  for (SettingKey& key : keys) {
    if (key.number != 36) continue;
    key.load = [this, read = key.load](IniFile& ini) {
      read(ini);
      ChangeOptionSnifferAdapter(false);
    };
  }
  return keys;
}

int NetworkAdapterDetector::EngineItemCount() { return options_.SniffingEngine_ComboBox->count(); }

int NetworkAdapterDetector::EngineIndex() {
  return options_.SniffingEngine_ComboBox->currentIndex();
}

// Selection only: the engine in use is not reopened.
void NetworkAdapterDetector::SetEngineIndex(int index) {
  options_.SniffingEngine_ComboBox->setCurrentIndex(index);
}

int NetworkAdapterDetector::AdapterItemCount() { return options_.ComAdapter->count(); }

int NetworkAdapterDetector::AdapterIndex() { return options_.ComAdapter->currentIndex(); }

// setCurrentIndex emits no activated signal, so choosing an adapter here does not run
// ChangeOptionSnifferAdapter.
void NetworkAdapterDetector::SetAdapterIndex(int index) {
  options_.ComAdapter->setCurrentIndex(index);
}

std::string NetworkAdapterDetector::AdapterText() { return options_.AdapterText(); }

std::string NetworkAdapterDetector::SniffingEngineName() { return searches_.SniffingEngineName(); }

bool NetworkAdapterDetector::AutoDetermineAdapterTicked() {
  return options_.CheckBoxAutoDetermineAdapter->isChecked();
}

std::string NetworkAdapterDetector::AdapterTestUrl() { return options_.AdapterTestUrl(); }

std::string NetworkAdapterDetector::AdapterTestLookString() {
  return options_.AdapterTestLookString();
}

void NetworkAdapterDetector::StartTestFetch(const std::string& url) {
  // The fetch result is ignored: detection_.FetchEnded runs whether or not the fetch succeeded.
  fetch_.Start(url, [this](bool) { detection_.FetchEnded(); });
}

bool NetworkAdapterDetector::DetectionWindowVisible() { return form_->isVisible(); }

void NetworkAdapterDetector::ShowNetworkAdapterMenu(bool visible) {
  // Shows or hides the whole menu in the bar; the constructor starts it hidden.
  menus_.NetworkAdapterMenu->menuAction()->setVisible(visible);
}

void NetworkAdapterDetector::WantStopSearching() { searches_.WantStopSearching(); }

void NetworkAdapterDetector::MainLeavesTopmost() {
  // Leaving the band is no change of the user's "Always on Top".
  QAction* onTop = menus_.AlwaysonTopMenuItem;
  // The tick is read before and set back after, so only the window leaves the top band. The menu
  // item, and the "MenuOnTop" value saved from it, keep the user's choice.
  const bool ticked = onTop->isChecked();
  host_.SetMainTopmost(false);
  onTop->setChecked(ticked);
}

void NetworkAdapterDetector::AlwaysonTopMenuItemClick() {
  // Applies the item's tick again, which returns the window to the band the user picked.
  host_.SetMainTopmost(menus_.AlwaysonTopMenuItem->isChecked());
}
