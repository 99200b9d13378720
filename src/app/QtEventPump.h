#pragma once
// The GUI's event pump for core code that runs long on the GUI thread. Pending
// events are processed at most every 10 ms, so a tight loop spends its time
// working rather than polling an empty queue.

#include <chrono>

#include "foundation/EventPump.h"

class QtEventPump : public EventPump {
 public:
  bool IsGuiThread() const override;
  void ProcessPendingEvents() override;

 private:
  std::chrono::steady_clock::time_point last_{};
};

// Installs one pump for the life of the object.
class ScopedEventPump {
 public:
  ScopedEventPump() { SetEventPump(&pump_); }
  ~ScopedEventPump() { SetEventPump(nullptr); }
  ScopedEventPump(const ScopedEventPump&) = delete;
  ScopedEventPump& operator=(const ScopedEventPump&) = delete;

 private:
  QtEventPump pump_;
};
