#pragma once
// The seam through which core code keeps the window alive during long work on
// the GUI thread. The GUI installs its pump; tests install fakes.

#include <cstdint>

class EventPump {
 public:
  virtual ~EventPump() = default;
  virtual bool IsGuiThread() const = 0;
  // Processes all pending window events.
  virtual void ProcessPendingEvents() = 0;
};

// Not owned. Null means no GUI: every sleep is plain.
void SetEventPump(EventPump* pump);
EventPump* GetEventPump();

// Waits; on the GUI thread and when asked, in 100 ms steps with events processed
// between them. Always true.
bool QZ_SleepWithMessages(int32_t milliseconds, bool pumpMessages);

// |a - b| of two day-counted date-time values, in milliseconds.
double AbsTimeDifferenceMs(double a, double b);
