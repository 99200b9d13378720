#include "app/AppMain.h"

#include <QApplication>
#include <QMessageBox>

#include <exception>

#include "app/MainForm.h"
#include "app/QtEventPump.h"
#include "app/SingleInstance.h"
#include "foundation/Qzutils.h"

namespace {

void ShowError(const std::string& text) {
  QMessageBox box(QMessageBox::Critical, QStringLiteral("Tunekite"), QString::fromStdString(text),
                  QMessageBox::Ok);
  box.setTextFormat(Qt::PlainText);
  box.exec();
}

std::string Describe(const std::exception_ptr& error) {
  try {
    std::rethrow_exception(error);
  } catch (const std::exception& e) {
    return std::string("Programming Error: ") + e.what();
  } catch (...) {
    return "Programming Error";
  }
}

}  // namespace

int RunStartup(TMainForm& form, const QStringList& arguments,
               const std::function<void(const std::string&)>& showError) {
  std::exception_ptr error;
  try {
    form.SetupLanguages();
    form.StartupIdentity();
    return form.StartupInitialise(arguments);
  } catch (...) {
    error = std::current_exception();
  }
  form.ShutdownMain();
  showError(Describe(error));
  return 0;
}

int RunTunekite(QApplication& app, const std::string& programFolder) {
  // Relative names (key file, help page) are the program folder's, not those of
  // the folder the program was started from.
  QZ_SetCurrentDirToExeDir();
  QApplication::setApplicationName(QStringLiteral("Tunekite"));
  const QStringList arguments = QApplication::arguments().mid(1);

  // A running copy comes to the front; this one ends before anything else starts.
  SingleInstance instance(QStringLiteral("tunekite"));
  if (!instance.Acquire()) return 0;

  ScopedEventPump pump;
  TMainForm form(programFolder);
  QObject::connect(&instance, &SingleInstance::ActivationRequested, &form,
                   [&form] { form.BringToFront(); });
  const int exitCode = RunStartup(form, arguments, ShowError);
  if (exitCode >= 0) return exitCode;
  try {
    form.ShowAtStart(TMainForm::WantsMinimized(arguments));
    // Hidden in the tray the program runs on; only the window's own close ends it.
    QApplication::setQuitOnLastWindowClosed(false);
    QObject::connect(&form, &TMainForm::Closed, &app, &QApplication::quit, Qt::QueuedConnection);
    QApplication::exec();
  } catch (...) {
    const std::string text = Describe(std::current_exception());
    form.ShutdownMain();
    ShowError(text);
  }
  form.ShutdownMain();
  return 0;
}
