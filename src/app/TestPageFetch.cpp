#include "app/TestPageFetch.h"

#include <QMetaObject>

#include <chrono>
#include <exception>

#include "foundation/HttpFetch.h"

TestPageFetch::TestPageFetch(QObject* parent) : QObject(parent) {}

TestPageFetch::~TestPageFetch() {
  // The workers end soon once cancelled; their reports are dropped with us.
  CancelAll();
  jobs_.clear();
}

void TestPageFetch::CancelAll() {
  for (const auto& job : jobs_) job->cancel = true;
}

void TestPageFetch::Start(const std::string& url, std::function<void(bool ok)> done) {
  CancelAll();
  const uint64_t generation = ++generation_;
  done_ = std::move(done);
  auto job = std::make_unique<Job>();
  Job* const j = job.get();
  jobs_.push_back(std::move(job));
  j->worker = std::jthread([this, j, url, generation] {
    HttpFetchOptions options;
    options.connectTimeout = std::chrono::seconds(5);
    options.totalTimeout = std::chrono::seconds(15);
    // The page is not read: a long one is cut, not refused.
    options.maxBytes = 256 * 1024;
    options.keepCappedBody = true;
    options.cancel = &j->cancel;
    bool ok = false;
    try {
      ok = HttpFetch(url, options).ok;
    } catch (const std::exception&) {
      // out of memory or the like: a failed fetch
    }
    QMetaObject::invokeMethod(
        this, [this, j, generation, ok] { Ended(j, generation, ok); }, Qt::QueuedConnection);
  });
}

void TestPageFetch::Abort() {
  ++generation_;
  done_ = nullptr;
  CancelAll();
}

void TestPageFetch::Ended(Job* job, uint64_t generation, bool ok) {
  for (auto it = jobs_.begin(); it != jobs_.end(); ++it) {
    if (it->get() != job) continue;
    jobs_.erase(it);  // its worker has posted its last word: joins at once
    break;
  }
  if (generation != generation_ || !done_) return;
  auto done = std::move(done_);
  done_ = nullptr;
  done(ok);
}
