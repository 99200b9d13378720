#pragma once
// The background URL tester: a worker thread that walks the result list, takes
// one entry at a time, asks the test library whether a Quavio can play its URL
// and stores the outcome in the entry. The window repaints changed rows on its
// own thread; the tester never touches a widget.
//
// Every field it shares with the window (its own flags, the entries' test
// fields, the list) is read and written under the result store's lock. The
// lock is never held while the test function runs, so a test may take long;
// the window pauses the tester around clearing and refiltering, and a result
// whose test began before such a pause is dropped: the entry may be gone.
//
// Stop waits for the test in progress, up to a limit. With the device-firm
// test library a test is bounded by its own time-outs (a deadline over the
// whole test, 15 s by default); a test function that never returns is
// abandoned at the limit: the thread is detached and, when the test returns
// at last, touches nothing but a control block it shares with the tester.
//
// Lock order: the control block's mutex before the store's lock. The tester
// thread holds the control mutex all the time except while the test function
// runs; the GUI thread takes it only in Stop, never with the store's lock held.

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "player/ZarvoLibraries.h"
#include "results/ResultList.h"

class UrlTester {
 public:
  using TestFunction = std::function<TestUrlResult(const std::string& url)>;
  // Called on the tester thread, without the lock, after entries were marked
  // Changed; the window arms its repaint from it (by posting to its thread).
  using ChangedNotice = std::function<void()>;

  // Pause after a pass that found nothing, while automatic testing is on.
  static constexpr int kIdlePollMs = 250;
  // Threshold before start-up has finished: no entry qualifies.
  static constexpr int32_t kThresholdNone = 2;
  // Stop without a limit (so does any limit of a year or more).
  static constexpr std::chrono::milliseconds kNoLimit = std::chrono::milliseconds::max();

  UrlTester(ResultStore& store, TestFunction test, ChangedNotice changed);
  ~UrlTester();
  UrlTester(const UrlTester&) = delete;
  UrlTester& operator=(const UrlTester&) = delete;

  // The text and support value (1, -1 or 0) of a result code.
  struct ResultText {
    std::string text;
    int32_t support = 0;
  };
  static ResultText TestResultText(TestUrlResult code);

  // Starts the thread (once).
  void Start();
  // Pauses, asks the thread to end, wakes it and waits up to `limit` for it,
  // including the test in progress. True when the thread has ended; false when
  // it was abandoned (see above), from then on at every call. Outside a test
  // the thread holds the control mutex, so the limit can be overrun by the
  // time it takes to reach a test or its end (an idle poll at most).
  bool Stop(std::chrono::milliseconds limit = kNoLimit);

  // The check box: automatic testing on (threshold 0) or off (1). Does
  // nothing until EnableAfterStartup was called.
  void SetAutomatic(bool on);
  void EnableAfterStartup(bool automaticOn);
  // A test asked for by hand. The entry is looked up in the list under the
  // lock; false (and nothing done) when it is not there.
  bool RequestTest(const TResultEntry* wanted);
  // Around clearing and refiltering the list (GUI thread). Pause does not wait
  // for a running test; its result is dropped.
  void Pause();
  void Resume();

  // For tests.
  int32_t Threshold();
  bool Paused();

 private:
  // Shared by the tester and its thread; outlives whichever goes first.
  struct Control {
    explicit Control(TestFunction fn) : test(std::move(fn)) {}
    const TestFunction test;
    std::mutex mutex;
    std::condition_variable ended;
    // Guarded by mutex.
    bool abandoned = false;
    bool finished = false;
  };

  // Entered and left with the control mutex held (`hold`). False when the
  // tester was abandoned meanwhile: then nothing of it may be touched.
  bool Run(std::stop_token stop, std::unique_lock<std::mutex>& hold);
  // Entered with the store's lock held; returns with it released. Releases
  // the control mutex around the test function.
  bool TestEntry(std::unique_lock<std::mutex>& lock, std::unique_lock<std::mutex>& hold,
                 TResultEntry& entry);
  // Caller holds the lock.
  void WakeLocked();
  void WaitForWake(std::unique_lock<std::mutex>& lock, std::stop_token& stop);

  ResultStore& store_;
  ChangedNotice changed_;
  std::shared_ptr<Control> control_;
  bool started_ = false;    // GUI thread only
  bool abandoned_ = false;  // GUI thread only
  bool automatic_ = true;
  bool startupFinished_ = false;
  // Guarded by the store's lock.
  int32_t threshold_ = kThresholdNone;
  bool testInterrupted_ = false;
  bool paused_ = false;
  bool woken_ = false;
  // Counts pauses: a test whose generation changed while it ran is dropped.
  uint64_t generation_ = 0;
  // No entry below this index qualifies: a pass starts here, not at 0, so
  // testing a long list does not hold the lock for a walk over all of it.
  // Back to 0 whenever an earlier entry may qualify again (a request, a
  // lower threshold, a pause around clearing or refiltering).
  int32_t firstCandidate_ = 0;
  std::condition_variable_any wake_;
  std::jthread thread_;
};
