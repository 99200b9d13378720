#include "app/AppMain.h"

#include <QApplication>
#include <QMessageBox>

#include <exception>

#include "app/MainForm.h"
#include "app/QtEventPump.h"
#include "app/SingleInstance.h"

int RunTunekite(QApplication& app, const std::string& programFolder) {
  QApplication::setApplicationName(QStringLiteral("Tunekite"));
  const QStringList arguments = QApplication::arguments().mid(1);

  // A running copy comes to the front; this one ends before anything else starts.
  SingleInstance instance(QStringLiteral("tunekite"));
  if (!instance.Acquire()) return 0;

  ScopedEventPump pump;
  TMainForm form(programFolder);
  QObject::connect(&instance, &SingleInstance::ActivationRequested, &form,
                   [&form] { form.BringToFront(); });
  try {
    form.SetupLanguages();
    form.StartupIdentity();
    const int exitCode = form.StartupInitialise(arguments);
    if (exitCode >= 0) return exitCode;
    form.ShowAtStart(TMainForm::WantsMinimized(arguments));
    // Hidden in the tray the program runs on; only the window's own close ends it.
    QApplication::setQuitOnLastWindowClosed(false);
    QObject::connect(&form, &TMainForm::Closed, &app, &QApplication::quit, Qt::QueuedConnection);
    QApplication::exec();
  } catch (const std::exception& e) {
    form.ShutdownMain();
    QMessageBox::critical(nullptr, QStringLiteral("Tunekite"), QString::fromStdString(e.what()));
  } catch (...) {
    form.ShutdownMain();
    QMessageBox::critical(nullptr, QStringLiteral("Tunekite"), QStringLiteral("Programming Error"));
  }
  form.ShutdownMain();
  return 0;
}
