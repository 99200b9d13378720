#pragma once
// Keeps a test from hanging on a FIFO. Code that opens a FIFO the wrong way
// waits for a peer for ever; after a grace period the guard keeps opening
// the FIFOs from the other side and draining them until it is destroyed, so
// such a fault fails the test (Intervened()) instead of hanging the suite.

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

class FifoGuard {
 public:
  explicit FifoGuard(std::vector<std::string> fifos,
                     std::chrono::seconds grace = std::chrono::seconds(20))
      : fifos_(std::move(fifos)) {
    // A writer that loses its reader must get an error, not a fatal signal.
    oldPipe_ = ::signal(SIGPIPE, SIG_IGN);
    thread_ = std::thread([this, grace] { Run(grace); });
  }
  ~FifoGuard() {
    {
      std::lock_guard lock(mutex_);
      stop_ = true;
    }
    cv_.notify_all();
    thread_.join();
    ::signal(SIGPIPE, oldPipe_);
  }
  FifoGuard(const FifoGuard&) = delete;
  FifoGuard& operator=(const FifoGuard&) = delete;

  // True when the guard had to open a FIFO to let the code go on.
  bool Intervened() const { return intervened_; }

 private:
  void Run(std::chrono::seconds grace) {
    std::unique_lock lock(mutex_);
    if (cv_.wait_for(lock, grace, [this] { return stop_; })) return;
    while (!stop_) {
      for (const std::string& fifo : fifos_) {
        // Read and write at once: releases a blocked reader and a blocked writer.
        const int fd = ::open(fifo.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0) continue;
        intervened_ = true;
        char buf[65536];
        while (::read(fd, buf, sizeof buf) > 0) {
        }
        ::close(fd);
      }
      cv_.wait_for(lock, std::chrono::milliseconds(50), [this] { return stop_; });
    }
  }

  std::vector<std::string> fifos_;
  std::atomic<bool> intervened_{false};
  std::mutex mutex_;
  std::condition_variable cv_;
  bool stop_ = false;
  std::thread thread_;
  sighandler_t oldPipe_ = SIG_DFL;
};
