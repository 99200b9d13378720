#pragma once
// Writes excerpt files on worker threads. The sniff loop runs on the GUI
// thread; creating thousands of small files there would hold the window and
// the scan for as long as the disk takes. Each file gets its own copy of the
// bytes; failures are collected for the loop to report on its next pass.

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

class ExcerptWriter {
 public:
  // Bytes waiting to be written before Write waits for the workers.
  static constexpr int64_t kMaxPendingBytes = 16 * 1024 * 1024;

  explicit ExcerptWriter(int threads = DefaultThreads(), int64_t maxPendingBytes = kMaxPendingBytes);
  // Writes what is queued, then ends the workers.
  ~ExcerptWriter();
  ExcerptWriter(const ExcerptWriter&) = delete;
  ExcerptWriter& operator=(const ExcerptWriter&) = delete;

  // Half the processors, at least one and at most four.
  static int DefaultThreads();

  // Queues data[0, size) for path (created 0600, a leftover truncated).
  void Write(const std::string& path, const uint8_t* data, int64_t size);
  // Returns once every queued file is written (or has failed).
  void Drain();
  // Whether a failure waits to be taken; cheap enough for every pass.
  bool HasFailures() const;
  // The paths that could not be written since the last call, in the order found.
  std::vector<std::string> TakeFailures();
  int Threads() const { return threads_; }

 private:
  struct Job {
    std::string path;
    std::vector<uint8_t> bytes;
  };
  void Work();
  void Failed(const std::string& path);

  const int threads_;
  const int64_t maxPending_;
  std::mutex mutex_;
  std::condition_variable work_;  // a job was queued or the workers must end
  std::condition_variable done_;  // a job finished
  std::deque<Job> queue_;
  int64_t pendingBytes_ = 0;  // queued and being written
  int64_t busy_ = 0;          // jobs taken and not yet finished
  bool ending_ = false;
  std::vector<std::string> failures_;
  std::atomic<bool> hasFailures_{false};
  std::vector<std::thread> workers_;  // started with the first queued file
};

// Creates path 0600 (a leftover of that name is truncated and made so; a link
// in its place is not followed) and writes every byte. False when the file
// cannot be made, a byte does not reach it or the close fails.
bool WriteExcerptFile(const std::string& path, const uint8_t* data, int64_t size);
