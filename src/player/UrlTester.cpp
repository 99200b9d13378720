#include "player/UrlTester.h"

#include <chrono>
#include <utility>

#include "foundation/Prjconst.h"

UrlTester::UrlTester(ResultStore& store, TestFunction test, ChangedNotice changed)
    : store_(store), test_(std::move(test)), changed_(std::move(changed)) {}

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
  thread_ = std::jthread([this](std::stop_token stop) { Run(std::move(stop)); });
}

void UrlTester::Stop() {
  if (!thread_.joinable()) return;
  {
    std::lock_guard<std::mutex> lock(store_.ResultLock());
    paused_ = true;
    testInterrupted_ = true;
    ++generation_;
  }
  thread_.request_stop();  // wakes the condition wait through the stop token
  thread_.join();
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

void UrlTester::Run(std::stop_token stop) {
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
    for (int32_t i = 0; i < count; ++i) {
      TResultEntry* e = store_.Entry(i);
      if (e->CachedRow >= 0 && e->TestState > threshold_) {
        chosen = e;
        break;
      }
    }
    if (chosen == nullptr || stop.stop_requested()) {
      lock.unlock();
      continue;
    }
    TestEntry(lock, *chosen);  // returns with the lock released
  }
}

void UrlTester::TestEntry(std::unique_lock<std::mutex>& lock, TResultEntry& entry) {
  testInterrupted_ = false;
  const uint64_t generation = generation_;
  const std::string url = entry.Url;
  entry.TestResultCode = 0;
  entry.StatusText = LoadMessage(Msg::STesting1);
  TestUrlResult code = kTestUrlNotTested;
  if (entry.TestState > 1 || entry.IsQuavioCandidate) {
    entry.TestState = 2;
    entry.Changed = true;
    lock.unlock();
    if (changed_) changed_();
    code = test_ ? test_(url) : kTestUrlNotLoaded;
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
}
