#pragma once
// Runs the update check for the window: the hand-off or the built-in check,
// whose downloads run on a worker thread; what it found is shown on the GUI
// thread through an UpdateUi. One check at a time; a request that comes while
// one runs is run after it.

#include <QObject>
#include <QPointer>

#include <atomic>
#include <memory>
#include <optional>
#include <string>
#include <thread>

#include "update/BuiltInCheck.h"
#include "update/UpdaterHandOff.h"

class QWidget;
class WhatsNewDialog;

// The real windows: the up-to-date box and the What's-New dialog.
class WhatsNewWindowUi : public UpdateUi {
 public:
  explicit WhatsNewWindowUi(QWidget* owner) : owner_(owner) {}
  ~WhatsNewWindowUi() override;
  void ShowUpToDate(const std::string& title, const std::string& text) override;
  void ShowWhatsNew(const std::string& programPage, const std::string& updaterPage,
                    const std::string& title, const std::string& headline,
                    const std::string& text) override;
  WhatsNewDialog* Dialog() const { return dialog_; }

 private:
  QPointer<QWidget> owner_;
  WhatsNewDialog* dialog_ = nullptr;  // owned; no owner window
};

class UpdateCheckController : public QObject {
  Q_OBJECT
 public:
  // ui is not owned; null shows the real windows owned by owner.
  explicit UpdateCheckController(QWidget* owner, UpdateUi* ui = nullptr,
                                 BuiltInCheckSettings settings = {});
  ~UpdateCheckController() override;

  // True when the updater tool was started; otherwise the built-in check runs
  // in the background and false is returned at once.
  bool LaunchUpdateCheck(const std::string& options);
  void StartBuiltInCheck(const UpdateCheckRequest& request);
  bool Running() const { return worker_.has_value(); }
  // Closes the What's-New dialog, as when the main window closes.
  void CloseWindows();

 signals:
  // A built-in check ended and what it found was shown.
  void CheckFinished();

 private:
  void Finish(const UpdateCheckOutcome& outcome);

  std::unique_ptr<WhatsNewWindowUi> ownUi_;
  UpdateUi* ui_ = nullptr;
  BuiltInCheckSettings settings_;
  std::atomic<bool> cancel_{false};
  std::optional<std::jthread> worker_;
  std::optional<UpdateCheckRequest> pending_;
};
