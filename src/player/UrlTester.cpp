#include "player/UrlTester.h"

#include <chrono>
#include <utility>

#include "foundation/Prjconst.h"

UrlTester::UrlTester(ResultStore& store, TestFunction test, ChangedNotice changed)
    : store_(store),
      changed_(std::move(changed)),
      control_(std::make_shared<Control>(std::move(test))) {}

UrlTester::~UrlTester() { Stop(); }

UrlTester::ResultText UrlTester::TestResultText(TestUrlResult code) {
  struct Row {
    Msg text;
    int32_t support;
  };
  static constexpr Row kRows[] = {
      {Msg::SSupported, 1},
      {Msg::SFailure, -1},
      {Msg::SFailedToFetchUrls, -1},
      {Msg::SFailedToConnectTo, -1},
      {Msg::SFailedToReadData, -1},
      {Msg::SUnsupportedCodecWm, -1},
      {Msg::SUnsupportedCodecWm1, -1},
      {Msg::SUnsupportedCodecWm2, -1},
      {Msg::SUnsupportedCodecAA, -1},
      {Msg::SUnsupportedCodecAA1, -1},
      {Msg::SUnsupportedCodecOt, -1},
      {Msg::SUnsupportedCodecMP3, -1},
      {Msg::SUnsupportedCodecOgg, -1},
      {Msg::SUnsupportedCodecReal, -1},
      {Msg::SNotAStreamingURL, -1},
      {Msg::SServerCanTStream, -1},
      {Msg::SNotTested, 0},
  };
  constexpr int count = static_cast<int>(sizeof(kRows) / sizeof(kRows[0]));
  if (code < 0 || code >= count) return {LoadMessage(Msg::SUnknown), 0};
  const Row& r = kRows[code];
  return {LoadMessage(r.text), r.support};
}

void UrlTester::Start() {
  if (started_) return;
  started_ = true;
  // The thread keeps its own share of the control block: once abandoned it
  // has nothing else left to use.
  thread_ = std::jthread([this, control = control_](std::stop_token stop) {
    std::unique_lock<std::mutex> hold(control->mutex);
    // Abandoned before it got going, or inside a test: `this` may be gone.
    if (!control->abandoned) Run(std::move(stop), hold);
    control->finished = true;
    control->ended.notify_all();
  });
}

namespace {
// Longer limits wait without one (and cannot overflow the clock).
constexpr std::chrono::milliseconds kLongestLimit = std::chrono::hours(24 * 365);
}  // namespace

bool UrlTester::Stop(std::chrono::milliseconds limit) {
  if (abandoned_) return false;
  if (!thread_.joinable()) return true;
  const auto start = std::chrono::steady_clock::now();
  {
    std::lock_guard<std::mutex> lock(store_.ResultLock());
    paused_ = true;
    testInterrupted_ = true;
    ++generation_;
  }
  thread_.request_stop();  // wakes the condition wait through the stop token
  {
    std::unique_lock<std::mutex> hold(control_->mutex);
    const auto finished = [this] { return control_->finished; };
    if (limit >= kLongestLimit) {
      control_->ended.wait(hold, finished);
    } else if (!control_->ended.wait_until(hold, start + limit, finished)) {
      // Only reachable while the test function runs, or before the thread
      // took the mutex at all: it holds it at every other point.
      control_->abandoned = true;
      abandoned_ = true;
    }
  }
  if (abandoned_) {
    thread_.detach();
    return false;
  }
  thread_.join();
  return true;
}

void UrlTester::EnableAfterStartup(bool automaticOn) {
  startupFinished_ = true;
  SetAutomatic(automaticOn);
}

void UrlTester::SetAutomatic(bool on) {
  automatic_ = on;
  if (!startupFinished_) return;
  std::lock_guard<std::mutex> lock(store_.ResultLock());
  threshold_ = on ? 0 : 1;
  firstCandidate_ = 0;
  if (on) {
    store_.TesterWorkPending = true;
    WakeLocked();
  }
}

bool UrlTester::RequestTest(const TResultEntry* wanted) {
  {
    std::lock_guard<std::mutex> lock(store_.ResultLock());
    TResultEntry* found = nullptr;
    for (int32_t i = 0; i < store_.ResultCount() && found == nullptr; ++i)
      if (store_.Entry(i) == wanted) found = store_.Entry(i);
    if (found == nullptr) return false;
    TResultEntry& entry = *found;
    entry.TestResultCode = 0;
    entry.StatusText = LoadMessage(Msg::SWaiting);
    entry.TestState = 2;
    entry.Changed = true;
    firstCandidate_ = 0;
    store_.TesterWorkPending = true;
    WakeLocked();
  }
  if (changed_) changed_();
  return true;
}

void UrlTester::Pause() {
  std::lock_guard<std::mutex> lock(store_.ResultLock());
  paused_ = true;
  testInterrupted_ = true;
  store_.TesterWorkPending = true;
  ++generation_;
  firstCandidate_ = 0;
}

void UrlTester::Resume() { SetAutomatic(automatic_); }

int32_t UrlTester::Threshold() {
  std::lock_guard<std::mutex> lock(store_.ResultLock());
  return threshold_;
}

bool UrlTester::Paused() {
  std::lock_guard<std::mutex> lock(store_.ResultLock());
  return paused_;
}

void UrlTester::WakeLocked() {
  paused_ = false;
  woken_ = true;
  wake_.notify_all();
}

void UrlTester::WaitForWake(std::unique_lock<std::mutex>& lock, std::stop_token& stop) {
  // A wake given while the tester was busy is kept in woken_ and returns at once.
  wake_.wait(lock, stop, [this] { return woken_; });
  woken_ = false;
}

bool UrlTester::Run(std::stop_token stop, std::unique_lock<std::mutex>& hold) {
  std::unique_lock<std::mutex> lock(store_.ResultLock(), std::defer_lock);
  while (!stop.stop_requested()) {
    lock.lock();
    if (paused_) {
      WaitForWake(lock, stop);
      lock.unlock();
      continue;
    }
    if (!store_.TesterWorkPending) {
      if (threshold_ > 0) WaitForWake(lock, stop);
      lock.unlock();
      if (stop.stop_requested()) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(kIdlePollMs));
      continue;
    }
    store_.TesterWorkPending = false;
    TResultEntry* chosen = nullptr;
    const int32_t count = store_.ResultCount();
    // Entries below firstCandidate_ were looked at by an earlier pass and
    // nothing has changed them since (see its reset points).
    int32_t i = firstCandidate_;
    for (; i < count; ++i) {
      TResultEntry* e = store_.Entry(i);
      if (e->CachedRow >= 0 && e->TestState > threshold_) {
        chosen = e;
        break;
      }
    }
    firstCandidate_ = i;
    if (chosen == nullptr || stop.stop_requested()) {
      lock.unlock();
      continue;
    }
    if (!TestEntry(lock, hold, *chosen)) return false;  // returns with the lock released
  }
  return true;
}

bool UrlTester::TestEntry(std::unique_lock<std::mutex>& lock, std::unique_lock<std::mutex>& hold,
                          TResultEntry& entry) {
  testInterrupted_ = false;
  const uint64_t generation = generation_;
  const std::string url = entry.Url.str();
  entry.TestResultCode = 0;
  entry.StatusText = LoadMessage(Msg::STesting1);
  TestUrlResult code = kTestUrlNotTested;
  if (entry.TestState > 1 || entry.IsQuavioCandidate) {
    entry.TestState = 2;
    entry.Changed = true;
    lock.unlock();
    if (changed_) changed_();
    // The control block is the thread's own: it stays valid if Stop gives up
    // on this test, and so does the test function in it.
    Control& control = *control_;
    hold.unlock();
    code = control.test ? control.test(url) : kTestUrlNotLoaded;
    hold.lock();
    if (control.abandoned) return false;
    lock.lock();
  }
  const ResultText result = TestResultText(code);
  bool stored = false;
  if (testInterrupted_ || generation != generation_) {
    // Cleared or refiltered meanwhile: the entry may no longer exist.
    testInterrupted_ = false;
  } else {
    entry.SupportResult = result.support;
    entry.TestResultCode = code;
    entry.StatusText = result.text;
    entry.TestState = 0;
    entry.Changed = true;
    stored = true;
  }
  store_.TesterWorkPending = true;
  lock.unlock();
  if (stored && changed_) changed_();
  return true;
}
