// The background URL tester against a result store without a window, with a
// fake test function that can be held inside a test.

#include "player/UrlTester.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "foundation/DateTime.h"
#include "player/ZarvoLibraries.h"

namespace {

using namespace std::chrono_literals;

class Rows : public ResultRows {
 public:
  void BeginUpdate() override {}
  void EndUpdate() override {}
  void RemoveAllRows() override { count_ = 0; }
  int64_t AppendRow(const TResultEntry&) override { return count_++; }
  int64_t RowCount() const override { return count_; }
  void FillRow(int64_t, const ResultCells&) override {}

 private:
  int64_t count_ = 0;
};

class Host : public ResultsHost {
 public:
  void WantStopSearching() override {}
  void ShowMessage(const std::string&) override {}
  void TickDiscardFiltered() override {}
  void SetTitleRowCount(int64_t) override {}
  void UpdateClearButton(bool) override {}
  void PauseUrlTester() override {
    if (tester) tester->Pause();
  }
  void ResumeUrlTester() override {
    if (tester) tester->Resume();
  }
  UrlTester* tester = nullptr;
};

// A test function whose calls can be held until released.
class FakeTest {
 public:
  TestUrlResult operator()(const std::string& url) {
    std::unique_lock<std::mutex> lock(m_);
    calls_.push_back(url);
    cv_.notify_all();
    cv_.wait(lock, [this] { return !hold_; });
    ++returned_;
    return code_;
  }
  void Hold() {
    std::lock_guard<std::mutex> lock(m_);
    hold_ = true;
  }
  void Release() {
    std::lock_guard<std::mutex> lock(m_);
    hold_ = false;
    cv_.notify_all();
  }
  void SetCode(TestUrlResult code) {
    std::lock_guard<std::mutex> lock(m_);
    code_ = code;
  }
  bool WaitForCalls(size_t n) {
    std::unique_lock<std::mutex> lock(m_);
    return cv_.wait_for(lock, 5s, [&] { return calls_.size() >= n; });
  }
  std::vector<std::string> Calls() {
    std::lock_guard<std::mutex> lock(m_);
    return calls_;
  }
  size_t Returned() {
    std::lock_guard<std::mutex> lock(m_);
    return returned_;
  }

 private:
  std::mutex m_;
  std::condition_variable cv_;
  std::vector<std::string> calls_;
  bool hold_ = false;
  size_t returned_ = 0;
  TestUrlResult code_ = 0;
};

// A test function's hold that it owns jointly with whoever copies the
// function: it stays valid after the tester and the fixture are gone, and
// expires only when the last copy of the function has been freed.
class Gate {
 public:
  TestUrlResult Pass() {
    std::unique_lock<std::mutex> lock(m_);
    entered_ = true;
    cv_.notify_all();
    cv_.wait(lock, [this] { return open_; });
    return 0;
  }
  bool WaitEntered() {
    std::unique_lock<std::mutex> lock(m_);
    return cv_.wait_for(lock, 5s, [this] { return entered_; });
  }
  void Open() {
    std::lock_guard<std::mutex> lock(m_);
    open_ = true;
    cv_.notify_all();
  }

 private:
  std::mutex m_;
  std::condition_variable cv_;
  bool entered_ = false;
  bool open_ = false;
};

// True once every copy of what `watch` points to is gone.
bool WaitExpired(const std::weak_ptr<void>& watch) {
  const auto until = std::chrono::steady_clock::now() + 5s;
  while (!watch.expired()) {
    if (std::chrono::steady_clock::now() > until) return false;
    std::this_thread::sleep_for(5ms);
  }
  return true;
}

struct Status {
  int32_t state = -1;
  int32_t support = 0;
  int32_t code = 0;
  std::string text;
};

class UrlTesterTest : public ::testing::Test {
 protected:
  UrlTesterTest() : store_(rows_, host_) {}

  void SetUp() override {
    MakeTester([this](const std::string& url) { return fake_(url); });
  }
  void TearDown() override {
    fake_.Release();
    tester_.reset();
  }

  void MakeTester(UrlTester::TestFunction fn) {
    tester_.reset();
    tester_ = std::make_unique<UrlTester>(store_, std::move(fn), [this] { ++notices_; });
    host_.tester = tester_.get();
    tester_->Start();
  }

  // A candidate when the description names a stream kind.
  TResultEntry* Add(const std::string& url, bool candidate) {
    store_.AddResultEntry(url, "/tmp/x.bin", 0, 10, candidate ? "HTTP .mp3" : "HTTP", true,
                          TDateTime(), "127.0.0.1", false);
    TResultEntry* e = store_.Entry(store_.ResultCount() - 1);
    EXPECT_EQ(e->IsQuavioCandidate, candidate) << url;
    return e;
  }

  Status StatusOf(const TResultEntry* e) {
    std::lock_guard<std::mutex> lock(store_.ResultLock());
    return {e->TestState, e->SupportResult, e->TestResultCode, e->StatusText};
  }

  // Waits until the tester has taken up the work flagged last (a pass clears
  // the flag under the lock that it holds until it has chosen, and marked,
  // its entry or none).
  bool WaitForPass() {
    const auto until = std::chrono::steady_clock::now() + 5s;
    for (;;) {
      {
        std::lock_guard<std::mutex> lock(store_.ResultLock());
        if (!store_.TesterWorkPending) return true;
      }
      if (std::chrono::steady_clock::now() > until) return false;
      std::this_thread::sleep_for(5ms);
    }
  }

  // Stops the tester while the fake holds a test, then lets the test go:
  // whether that test had returned when Stop did.
  bool StopWaitedForTheTest(std::chrono::milliseconds limit) {
    auto stopped = std::async(std::launch::async, [this, limit] {
      const bool ended = tester_->Stop(limit);
      return ended && fake_.Returned() == 1;
    });
    const auto until = std::chrono::steady_clock::now() + 5s;
    while (!tester_->Paused() && std::chrono::steady_clock::now() < until)  // Stop has begun
      std::this_thread::sleep_for(1ms);
    fake_.Release();
    return stopped.wait_for(10s) == std::future_status::ready && stopped.get();
  }

  bool WaitForText(const TResultEntry* e, const std::string& text) {
    const auto until = std::chrono::steady_clock::now() + 5s;
    while (std::chrono::steady_clock::now() < until) {
      if (StatusOf(e).text == text) return true;
      std::this_thread::sleep_for(5ms);
    }
    return false;
  }

  Rows rows_;
  Host host_;
  ResultStore store_;
  FakeTest fake_;
  std::atomic<int> notices_{0};
  std::unique_ptr<UrlTester> tester_;
};

TEST(UrlTesterText, CodesMapToTextsAndSupport) {
  // Every code, so that two rows swapped in the program's table show.
  const struct {
    TestUrlResult code;
    const char* text;
    int32_t support;
  } cases[] = {
      {0, "Supported", 1},
      {1, "Failure", -1},
      {2, "Failed to Fetch Urls", -1},
      {3, "Failed to Connect to Server.", -1},
      {4, "Failed to Read Data from Server", -1},
      {5, "Unsupported Codec Wma Lossless", -1},
      {6, "Unsupported Codec Wma Professional", -1},
      {7, "Unsupported Codec Wma Voice", -1},
      {8, "Unsupported Codec AAC", -1},
      {9, "Unsupported Codec AAC Plus", -1},
      {10, "Unsupported Codec Other", -1},
      {11, "Unsupported MP3 File", -1},
      {12, "Unsupported Codec Ogg", -1},
      {13, "Unsupported Codec Real", -1},
      {14, "Not a Streaming URL", -1},
      {15, "Server can't stream http", -1},
      {16, "Not Tested", 0},
      {17, "Unknown", 0},
      {-1, "Unknown", 0},
      {1000, "Unknown", 0},
  };
  for (const auto& c : cases) {
    const UrlTester::ResultText r = UrlTester::TestResultText(c.code);
    EXPECT_EQ(r.text, c.text) << c.code;
    EXPECT_EQ(r.support, c.support) << c.code;
  }
}

TEST_F(UrlTesterTest, NothingIsTestedBeforeStartupHasFinished) {
  TResultEntry* e = Add("http://127.0.0.1/a.mp3", true);
  tester_->RequestTest(e);
  ASSERT_TRUE(WaitForPass());
  EXPECT_TRUE(fake_.Calls().empty());
  EXPECT_EQ(StatusOf(e).text, "waiting..");
  EXPECT_EQ(tester_->Threshold(), UrlTester::kThresholdNone);
}

TEST_F(UrlTesterTest, AutomaticTestsCandidatesInListOrderAndMarksOthersNotTested) {
  fake_.SetCode(8);
  TResultEntry* page = Add("http://127.0.0.1/index.html", false);
  TResultEntry* a = Add("http://127.0.0.1/a.mp3", true);
  TResultEntry* b = Add("http://127.0.0.1/b.mp3", true);
  tester_->EnableAfterStartup(true);
  ASSERT_TRUE(WaitForText(b, "Unsupported Codec AAC"));
  EXPECT_EQ(fake_.Calls(), (std::vector<std::string>{a->Url.str(), b->Url.str()}));
  const Status sp = StatusOf(page);
  EXPECT_EQ(sp.text, "Not Tested");
  EXPECT_EQ(sp.code, kTestUrlNotTested);
  EXPECT_EQ(sp.state, 0);
  const Status sa = StatusOf(a);
  EXPECT_EQ(sa.support, -1);
  EXPECT_EQ(sa.code, 8);
  EXPECT_EQ(sa.state, 0);
  EXPECT_GT(notices_.load(), 0);
  {
    std::lock_guard<std::mutex> lock(store_.ResultLock());
    EXPECT_TRUE(a->Changed);
  }
  // Entries added later are picked up by the polling.
  TResultEntry* c = Add("http://127.0.0.1/c.mp3", true);
  EXPECT_TRUE(WaitForText(c, "Unsupported Codec AAC"));
}

TEST_F(UrlTesterTest, ShowsTestingWhileTheCallRuns) {
  fake_.Hold();
  TResultEntry* a = Add("http://127.0.0.1/a.mp3", true);
  tester_->EnableAfterStartup(true);
  ASSERT_TRUE(fake_.WaitForCalls(1));
  const Status s = StatusOf(a);
  EXPECT_EQ(s.text, "testing..");
  EXPECT_EQ(s.state, 2);
  fake_.Release();
  EXPECT_TRUE(WaitForText(a, "Supported"));
}

TEST_F(UrlTesterTest, ManualModeTestsOnlyRequestedEntriesEvenNonCandidates) {
  fake_.SetCode(14);
  TResultEntry* a = Add("http://127.0.0.1/a.mp3", true);
  TResultEntry* page = Add("http://127.0.0.1/index.html", false);
  tester_->EnableAfterStartup(false);
  EXPECT_EQ(tester_->Threshold(), 1);

  // The pass for this request walks past the untouched candidate before it.
  fake_.Hold();
  tester_->RequestTest(page);
  ASSERT_TRUE(fake_.WaitForCalls(1));
  EXPECT_EQ(StatusOf(page).text, "testing..");
  fake_.Release();
  ASSERT_TRUE(WaitForText(page, "Not a Streaming URL"));
  EXPECT_EQ(fake_.Calls(), std::vector<std::string>{page->Url.str()});
  EXPECT_EQ(StatusOf(a).text, "");

  // A done entry is tested again when asked.
  tester_->RequestTest(page);
  ASSERT_TRUE(fake_.WaitForCalls(2));
  EXPECT_TRUE(WaitForText(page, "Not a Streaming URL"));

  // Switching automatic testing on picks up the rest.
  tester_->SetAutomatic(true);
  EXPECT_TRUE(WaitForText(a, "Not a Streaming URL"));
}

TEST_F(UrlTesterTest, AnEntryWithoutARowWaitsUntilItGetsOne) {
  FilterOptions only;
  only.Filter = ProtocolFilter::QuavioCompatible;
  store_.SetOptions(only);
  TResultEntry* page = Add("http://127.0.0.1/index.html", false);
  ASSERT_EQ(page->CachedRow, -1);
  tester_->EnableAfterStartup(false);
  tester_->RequestTest(page);
  ASSERT_TRUE(WaitForPass());
  EXPECT_TRUE(fake_.Calls().empty());
  store_.SetOptions(FilterOptions{});
  store_.RefilterAllEntries();  // a manual-mode resume does not wake the tester
  tester_->RequestTest(page);
  EXPECT_TRUE(WaitForText(page, "Supported"));
}

TEST_F(UrlTesterTest, ClearingDuringATestDropsTheResult) {
  fake_.Hold();
  Add("http://127.0.0.1/a.mp3", true);
  tester_->EnableAfterStartup(true);
  ASSERT_TRUE(fake_.WaitForCalls(1));
  store_.ClearAllResults();  // frees the entry under test
  fake_.Release();
  // The next entry is tested normally; the freed one was never written
  // (the sanitizer builds would report it).
  TResultEntry* b = Add("http://127.0.0.1/b.mp3", true);
  ASSERT_TRUE(WaitForText(b, "Supported"));
  EXPECT_EQ(fake_.Calls().size(), 2u);
}

TEST_F(UrlTesterTest, RefilteringDuringATestRetestsTheEntry) {
  fake_.Hold();
  fake_.SetCode(3);
  TResultEntry* a = Add("http://127.0.0.1/a.mp3", true);
  tester_->EnableAfterStartup(true);
  ASSERT_TRUE(fake_.WaitForCalls(1));
  store_.RefilterAllEntries();
  fake_.SetCode(0);
  fake_.Release();
  ASSERT_TRUE(WaitForText(a, "Supported"));
  EXPECT_EQ(fake_.Calls().size(), 2u);
  EXPECT_EQ(StatusOf(a).support, 1);
}

TEST_F(UrlTesterTest, ARefilterInManualModeLeavesTheInterruptedEntryTesting) {
  fake_.Hold();
  TResultEntry* page = Add("http://127.0.0.1/index.html", false);
  tester_->EnableAfterStartup(false);
  tester_->RequestTest(page);
  ASSERT_TRUE(fake_.WaitForCalls(1));
  store_.RefilterAllEntries();
  EXPECT_TRUE(tester_->Paused());  // a manual-mode resume does not wake it
  // Stopping waits for the test, whose result is dropped; nothing runs after.
  ASSERT_TRUE(StopWaitedForTheTest(UrlTester::kNoLimit));
  EXPECT_EQ(StatusOf(page).text, "testing..");
  EXPECT_EQ(fake_.Calls().size(), 1u);
  // It qualifies again when asked for.
  MakeTester([this](const std::string& url) { return fake_(url); });
  tester_->EnableAfterStartup(false);
  tester_->RequestTest(page);
  EXPECT_TRUE(WaitForText(page, "Supported"));
}

TEST_F(UrlTesterTest, WithoutTheLibraryEveryCandidateEndsUnknown) {
  ASSERT_FALSE(LoadZarvoTestUrl(false));
  MakeTester(CallTestUrl);
  TResultEntry* a = Add("http://127.0.0.1/a.mp3", true);
  tester_->EnableAfterStartup(true);
  ASSERT_TRUE(WaitForText(a, "Unknown"));
  const Status s = StatusOf(a);
  EXPECT_EQ(s.code, kTestUrlNotLoaded);
  EXPECT_EQ(s.support, 0);
  EXPECT_EQ(s.state, 0);
}

TEST_F(UrlTesterTest, ARequestForAnEntryNotInTheListDoesNothing) {
  TResultEntry* a = Add("http://127.0.0.1/a.mp3", true);
  tester_->EnableAfterStartup(false);
  store_.ClearAllResults();
  EXPECT_FALSE(tester_->RequestTest(a));  // a dangling pointer is only compared
  EXPECT_FALSE(tester_->RequestTest(nullptr));
  // A request that counts is the first thing tested.
  TResultEntry* b = Add("http://127.0.0.1/b.mp3", true);
  EXPECT_TRUE(tester_->RequestTest(b));
  ASSERT_TRUE(WaitForText(b, "Supported"));
  EXPECT_EQ(fake_.Calls(), std::vector<std::string>{b->Url.str()});
}

TEST_F(UrlTesterTest, StopWaitsForTheTestInProgressAndDropsIt) {
  fake_.Hold();
  TResultEntry* a = Add("http://127.0.0.1/a.mp3", true);
  tester_->EnableAfterStartup(true);
  ASSERT_TRUE(fake_.WaitForCalls(1));
  EXPECT_TRUE(StopWaitedForTheTest(UrlTester::kNoLimit));
  EXPECT_EQ(StatusOf(a).text, "testing..");
  EXPECT_EQ(fake_.Calls().size(), 1u);
}

TEST_F(UrlTesterTest, StopEndsAnIdleTesterInEitherMode) {
  tester_->EnableAfterStartup(false);
  const auto t0 = std::chrono::steady_clock::now();
  tester_->Stop();
  tester_->Stop();
  MakeTester([this](const std::string& url) { return fake_(url); });
  tester_->EnableAfterStartup(true);
  tester_->Stop();
  // Generous: the bound is one idle poll, not the test time-outs.
  EXPECT_LT(std::chrono::steady_clock::now() - t0, 3s);
}

TEST_F(UrlTesterTest, AStopWithALimitEndsATestThatReturnsInTime) {
  fake_.Hold();
  TResultEntry* a = Add("http://127.0.0.1/a.mp3", true);
  tester_->EnableAfterStartup(true);
  ASSERT_TRUE(fake_.WaitForCalls(1));
  EXPECT_TRUE(StopWaitedForTheTest(5s));
  EXPECT_TRUE(tester_->Stop(0ms));  // already ended
  EXPECT_EQ(StatusOf(a).text, "testing..");

  // An idle tester ends within the limit too.
  MakeTester([this](const std::string& url) { return fake_(url); });
  tester_->EnableAfterStartup(false);
  EXPECT_TRUE(tester_->Stop(2s));
}

// The tester, its store and its notice live on the heap here and are freed
// while the test still runs: the sanitizer builds report any later touch.
struct Abandonable {
  Abandonable() {
    store = std::make_unique<ResultStore>(*rows, *host);
    tester = std::make_unique<UrlTester>(
        *store, [g = gate](const std::string&) { return g->Pass(); },
        [n = notices.get()] { ++*n; });
    host->tester = tester.get();
  }
  void Free() {
    host->tester = nullptr;
    tester.reset();
    store.reset();
    host.reset();
    rows.reset();
    notices.reset();
  }
  std::shared_ptr<Gate> gate = std::make_shared<Gate>();
  std::unique_ptr<Rows> rows = std::make_unique<Rows>();
  std::unique_ptr<Host> host = std::make_unique<Host>();
  std::unique_ptr<std::atomic<int>> notices = std::make_unique<std::atomic<int>>(0);
  std::unique_ptr<ResultStore> store;
  std::unique_ptr<UrlTester> tester;
};

TEST(UrlTesterAbandon, ATestThatOutlastsTheLimitIsLeftAndTouchesNothingAfterwards) {
  Abandonable t;
  t.tester->Start();
  t.store->AddResultEntry("http://127.0.0.1/a.mp3", "/tmp/x.bin", 0, 10, "HTTP .mp3", true,
                          TDateTime(), "127.0.0.1", false);
  t.tester->EnableAfterStartup(true);
  ASSERT_TRUE(t.gate->WaitEntered());

  const auto t0 = std::chrono::steady_clock::now();
  EXPECT_FALSE(t.tester->Stop(200ms));
  const auto took = std::chrono::steady_clock::now() - t0;
  EXPECT_GE(took, 200ms);
  EXPECT_LT(took, 2s);
  EXPECT_FALSE(t.tester->Stop());  // stays given up; no wait without a limit either

  const std::weak_ptr<Gate> watch = t.gate;
  std::shared_ptr<Gate> gate = std::move(t.gate);
  t.Free();
  gate->Open();
  gate.reset();
  // The thread ends and frees its copy of the test function.
  EXPECT_TRUE(WaitExpired(watch));
}

TEST(UrlTesterAbandon, AStopWithNoTimeRightAfterStartIsSafeEitherWay) {
  for (int i = 0; i < 20; ++i) {
    Abandonable t;
    t.tester->Start();
    t.tester->Stop(0ms);  // may give up before the thread got going
    const std::weak_ptr<Gate> watch = t.gate;
    t.gate.reset();
    t.Free();
    EXPECT_TRUE(WaitExpired(watch)) << i;
  }
}

}  // namespace
