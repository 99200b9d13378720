/*
 * Holds the process-wide event pump pointer and provides waits that keep the GUI responsive: on
 * the GUI thread, when asked, the wait is split into 100 ms sleeps with pending events processed
 * after each.
 */
#include "foundation/EventPump.h"

#include <atomic>
#include <chrono>
#include <cmath>
#include <thread>

namespace {
std::atomic<EventPump*> g_pump{nullptr};
}

void SetEventPump(EventPump* pump) { g_pump.store(pump); }
EventPump* GetEventPump() { return g_pump.load(); }

double AbsTimeDifferenceMs(double a, double b) { return std::fabs(a - b) * 86400000.0; }

bool QZ_SleepWithMessages(int32_t milliseconds, bool pumpMessages) {
  using namespace std::chrono;
  EventPump* pump = GetEventPump();
  if (!pumpMessages || pump == nullptr || !pump->IsGuiThread()) {
    if (milliseconds > 0) std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
    return true;
  }
  if (milliseconds <= 0) return true;
  // A steady clock: the wait is not cut short when the wall clock jumps.
  const auto start = steady_clock::now();
  int64_t counted = 0;
  // Stops at whichever limit comes first, measured time or counted steps, so a 250 ms wait takes
  // three steps, about 300 ms.
  for (;;) {
    std::this_thread::sleep_for(100ms);
    pump->ProcessPendingEvents();
    counted += 100;
    const auto elapsed = duration_cast<std::chrono::milliseconds>(steady_clock::now() - start);
    if (elapsed.count() >= milliseconds || counted >= milliseconds) break;
  }
  return true;
}
