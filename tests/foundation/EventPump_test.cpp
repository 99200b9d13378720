/*
 * Tests QZ_SleepWithMessages, which waits a number of milliseconds and calls the installed
 * EventPump's ProcessPendingEvents once per step, but only when asked and only on the GUI thread.
 * A counting pump installed through SetEventPump records those calls. AbsTimeDifferenceMs is
 * checked as well.
 */
#include "foundation/EventPump.h"

#include <gtest/gtest.h>

#include <chrono>

namespace {

class CountingPump : public EventPump {
 public:
  bool gui = true;
  int calls = 0;
  bool IsGuiThread() const override { return gui; }
  void ProcessPendingEvents() override { ++calls; }
};

// The guard installs the pump for one scope and clears it on exit, so no later test sees a pump
// whose object is gone.
struct PumpGuard {
  explicit PumpGuard(EventPump* p) { SetEventPump(p); }
  ~PumpGuard() { SetEventPump(nullptr); }
};

// Measures the wait with the steady clock and fails the test if the sleep reports false.
int64_t TimedMs(int32_t ms, bool pump) {
  const auto t0 = std::chrono::steady_clock::now();
  EXPECT_TRUE(QZ_SleepWithMessages(ms, pump));
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() -
                                                               t0)
      .count();
}

}  // namespace

TEST(SleepWithMessages, StepsOfHundredMillisecondsOnTheGuiThread) {
  // Each step sleeps 100 ms and the wait also ends once the clock says the time
  // has passed, so a slow machine may take fewer steps, never more.
  struct Case {
    int32_t ms;
    int minSteps;
    int maxSteps;
  } cases[] = {{0, 0, 0}, {1, 1, 1}, {100, 1, 1}, {101, 1, 2}, {250, 1, 3}};
  for (const auto& c : cases) {
    CountingPump pump;
    PumpGuard guard(&pump);
    const int64_t took = TimedMs(c.ms, true);
    EXPECT_GE(pump.calls, c.minSteps) << c.ms << " ms";
    EXPECT_LE(pump.calls, c.maxSteps) << c.ms << " ms";
    EXPECT_GE(took, c.ms) << c.ms << " ms";
  }
}

TEST(SleepWithMessages, NeverPumpsOffTheGuiThreadOrWhenNotAsked) {
  CountingPump pump;
  PumpGuard guard(&pump);
  TimedMs(150, false);
  pump.gui = false;
  TimedMs(150, true);
  EXPECT_EQ(pump.calls, 0);
}

TEST(SleepWithMessages, WorksWithoutAnyPump) { EXPECT_GE(TimedMs(20, true), 19); }

TEST(SleepWithMessages, AbsTimeDifferenceInMilliseconds) {
  // Half a day is 0.5 × 86,400,000 ms = 43,200,000 ms, the same in either order.
  EXPECT_DOUBLE_EQ(AbsTimeDifferenceMs(1.0, 1.5), 43200000.0);
  EXPECT_DOUBLE_EQ(AbsTimeDifferenceMs(1.5, 1.0), 43200000.0);
}
