#pragma once
// What every area of the main window asks of the window itself.

#include <functional>

class WindowAreaHost {
 public:
  virtual ~WindowAreaHost() = default;
  // Runs a slot body; an exception is shown instead of leaving the slot.
  virtual void Guard(const char* where, const std::function<void()>& body) = 0;
  virtual void MarkSettingsChanged() = 0;
  virtual bool IsStartupFinished() const = 0;
};
