/*
 * Runs update checks for a window. LaunchUpdateCheck either starts the updater tool or hands the
 * request to StartBuiltInCheck. StartBuiltInCheck works out the outcome on a jthread and posts it
 * back with a queued call to Finish on the controller's thread. Finish joins the worker, shows the
 * outcome through the UpdateUi, emits CheckFinished and then starts the waiting request, if there
 * is one. WhatsNewWindowUi is the UpdateUi used when none is given, and it creates its dialog on
 * first use.
 */
#include "app/UpdateCheckController.h"

#include <QMessageBox>
#include <QMetaObject>
#include <QString>
#include <QWidget>

#include <exception>

#include "app/WhatsNewDialog.h"

namespace {
QString Q(const std::string& text) { return QString::fromStdString(text); }
}  // namespace

WhatsNewWindowUi::~WhatsNewWindowUi() { delete dialog_; }

void WhatsNewWindowUi::ShowUpToDate(const std::string& title, const std::string& text) {
  // owner_ is a QPointer, so it yields null once the owner window is destroyed, and the box is
  // then made without a parent.
  auto* box = new QMessageBox(QMessageBox::Information, Q(title), Q(text), QMessageBox::Ok, owner_);
  box->setTextFormat(Qt::PlainText);
  // open() returns at once, so the box deletes itself when closed rather than being deleted here.
  box->setAttribute(Qt::WA_DeleteOnClose);
  box->open();
}

void WhatsNewWindowUi::ShowWhatsNew(const std::string& programPage, const std::string& updaterPage,
                                    const std::string& title, const std::string& headline,
                                    const std::string& text) {
  // The dialog is created once and reused by later checks; it has no parent, so the destructor
  // deletes it.
  if (dialog_ == nullptr) dialog_ = new WhatsNewDialog(nullptr);
  dialog_->ShowWhatsNewDialog(Q(programPage), Q(updaterPage), Q(title), Q(headline), Q(text));
}

UpdateCheckController::UpdateCheckController(QWidget* owner, UpdateUi* ui,
                                             BuiltInCheckSettings settings)
    : QObject(owner), ui_(ui), settings_(std::move(settings)) {
  // When no UpdateUi is supplied, the controller owns a WhatsNewWindowUi and ui_ points into it.
  if (ui_ == nullptr) {
    ownUi_ = std::make_unique<WhatsNewWindowUi>(owner);
    ui_ = ownUi_.get();
  }
  // The check's limits point at cancel_, which is how the destructor stops a running download.
  settings_.limits.cancel = &cancel_;
}

UpdateCheckController::~UpdateCheckController() {
  // A download in progress ends at once; its result is dropped with us.
  cancel_ = true;
  worker_.reset();
}

void UpdateCheckController::CloseWindows() {
  if (ownUi_ && ownUi_->Dialog() != nullptr) ownUi_->Dialog()->CloseDialog();
}

bool UpdateCheckController::LaunchUpdateCheck(const std::string& options) {
  return ::LaunchUpdateCheck(options,
                             [this](const UpdateCheckRequest& r) { StartBuiltInCheck(r); });
}

void UpdateCheckController::StartBuiltInCheck(const UpdateCheckRequest& request) {
  // Only one worker runs at a time. A request that arrives meanwhile overwrites any earlier
  // waiting one, so only the latest request waits.
  if (worker_) {
    pending_ = request;
    return;
  }
  worker_.emplace([this, request] {
    // Only the decision runs here; no widget is touched off the GUI thread.
    UpdateCheckOutcome outcome;
    // If DecideUpdateCheck throws, outcome stays default-constructed and Finish is still posted,
    // so worker_ is cleared in every case.
    try {
      outcome = DecideUpdateCheck(request.name, request.scanFolder, request.title, request.options,
                                  settings_);
    } catch (const std::exception&) {
      // Out of memory or the like: the check ends without a window.
    }
    // The call is queued with this as its context, so Finish runs on the controller's thread after
    // the worker lambda has returned.
    QMetaObject::invokeMethod(
        this, [this, outcome = std::move(outcome)] { Finish(outcome); }, Qt::QueuedConnection);
  });
}

void UpdateCheckController::Finish(const UpdateCheckOutcome& outcome) {
  worker_.reset();  // the worker has posted its last word: joins at once
  ShowUpdateCheckOutcome(outcome, *ui_);
  emit CheckFinished();
  if (pending_) {
    // The request is copied out before pending_ is reset. worker_ is already empty, so
    // StartBuiltInCheck starts it at once.
    const UpdateCheckRequest next = *pending_;
    pending_.reset();
    StartBuiltInCheck(next);
  }
}
