/*
 * Lets core code that runs long on the GUI thread keep the window responsive by processing Qt
 * events, at most once every 10 ms and never from another thread.
 */
#include "app/QtEventPump.h"

#include <QCoreApplication>
#include <QThread>

bool QtEventPump::IsGuiThread() const {
  const QCoreApplication* app = QCoreApplication::instance();
  return app && QThread::currentThread() == app->thread();
}

void QtEventPump::ProcessPendingEvents() {
  if (!IsGuiThread()) return;
  const auto now = std::chrono::steady_clock::now();
  if (now - last_ < std::chrono::milliseconds(10)) return;
  last_ = now;
  QCoreApplication::processEvents();
}
