#pragma once
// Fetches the adapter detection's test page on a worker thread and reports
// its end on the GUI thread. Only the request matters (its traffic proves the
// adapter): the page itself is dropped.

#include <QObject>

#include <atomic>
#include <cstdint>
#include <functional>
#include <list>
#include <memory>
#include <string>
#include <thread>

class TestPageFetch : public QObject {
 public:
  explicit TestPageFetch(QObject* parent = nullptr);
  ~TestPageFetch() override;

  // Starts a fetch; done(ok) runs on this object's thread once it ends. A
  // fetch still running is superseded: its report never comes.
  void Start(const std::string& url, std::function<void(bool ok)> done);
  // Ends the running fetch; its report never comes.
  void Abort();
  // Fetches whose worker has not ended yet.
  int Running() const { return static_cast<int>(jobs_.size()); }

 private:
  struct Job {
    std::atomic<bool> cancel{false};
    std::jthread worker;
  };
  void CancelAll();
  void Ended(Job* job, uint64_t generation, bool ok);

  std::list<std::unique_ptr<Job>> jobs_;
  uint64_t generation_ = 0;
  std::function<void(bool)> done_;
};
