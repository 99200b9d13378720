#pragma once
// What every area of the main window asks of the window itself, and the one
// way the areas connect a control to a slot.

#include <QObject>

#include <functional>

class WindowAreaHost {
 public:
  virtual ~WindowAreaHost() = default;
  // Runs a slot body; an exception is shown instead of leaving the slot.
  virtual void Guard(const char* where, const std::function<void()>& body) = 0;
  virtual void MarkSettingsChanged() = 0;
  virtual bool IsStartupFinished() const = 0;
};

// Connects signal to body, run under guard.Guard(where, ...), so no exception
// leaves the slot; where names the slot in the message that shows it.
template <typename GuardOwner, typename Sender, typename Signal, typename Body>
QMetaObject::Connection ConnectGuarded(GuardOwner& guard, const Sender* sender, Signal signal,
                                       const QObject* context, const char* where, Body body) {
  return QObject::connect(sender, signal, context,
                          [&guard, where, body] { guard.Guard(where, body); });
}
