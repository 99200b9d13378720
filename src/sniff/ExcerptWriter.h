#pragma once
// Writes excerpt files on worker threads. The sniff loop runs on the GUI
// thread; creating thousands of small files there would hold the window and
// the scan for as long as the disk takes. Each file gets its own copy of the
// bytes; failures are collected for the loop to report on its next pass.
// Files are handed to the workers in batches, so the loop seldom takes a lock
// or wakes a thread.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

class ExcerptWriter {
 public:
  // Bytes waiting to be written before Submit waits for the workers.
  static constexpr int64_t kMaxPendingBytes = 16 * 1024 * 1024;
  // A batch goes to the workers once it holds this many files or bytes.
  static constexpr size_t kBatchFiles = 64;
  static constexpr int64_t kBatchBytes = 512 * 1024;
  // SubmitDue hands a smaller batch over once its first file waited this long.
  static constexpr std::chrono::milliseconds kBatchAge{100};

  explicit ExcerptWriter(int threads = DefaultThreads(),
                         int64_t maxPendingBytes = kMaxPendingBytes);
  // Writes what is queued, then ends the workers.
  ~ExcerptWriter();
  ExcerptWriter(const ExcerptWriter&) = delete;
  ExcerptWriter& operator=(const ExcerptWriter&) = delete;

  // Half the processors, at least one and at most four.
  static int DefaultThreads();

  // Queues data[0, size) for path (created 0600, a leftover truncated). Only
  // the thread that owns the writer calls Write, Submit and Drain.
  void Write(const std::string& path, const uint8_t* data, int64_t size);
  // Hands the files queued so far to the workers.
  void Submit();
  // Submit, when the oldest file queued has waited kBatchAge.
  void SubmitDue();
  // Returns once every queued file is written (or has failed).
  void Drain();
  // Whether a failure waits to be taken; cheap enough for every pass.
  bool HasFailures() const;
  // The paths that could not be written since the last call, in the order found.
  std::vector<std::string> TakeFailures();
  int Threads() const { return threads_; }

 private:
  // One batch keeps its files' bytes and names in two reused blocks, so the
  // loop and the workers do not take turns at the allocator for every file.
  struct Job {
    size_t path = 0;  // offset of the zero-terminated name in paths
    size_t data = 0;  // offset of the bytes in bytes
    size_t size = 0;
  };
  struct Batch {
    std::vector<Job> jobs;
    std::vector<uint8_t> bytes;
    std::string paths;
    std::chrono::steady_clock::time_point started;  // when the first job came
  };
  static constexpr size_t kSpareBatches = 8;
  void Work();

  const int threads_;
  const int64_t maxPending_;
  Batch batch_;  // the owner's, not yet handed over
  std::mutex mutex_;
  std::condition_variable work_;  // a batch was queued or the workers must end
  std::condition_variable done_;  // a batch was finished
  std::deque<Batch> queue_;
  std::vector<Batch> spares_;  // emptied batches, their blocks kept
  int64_t pendingBytes_ = 0;   // handed over and not yet written
  int64_t busy_ = 0;           // batches taken and not yet finished
  int idle_ = 0;               // workers waiting for a batch
  bool ending_ = false;
  std::vector<std::string> failures_;
  std::atomic<bool> hasFailures_{false};
  std::vector<std::thread> workers_;  // started with the first batch
};

// Creates path 0600 (a leftover of that name is truncated and made so; a link
// in its place is not followed) and writes every byte. False when the file
// cannot be made, a byte does not reach it or the close fails.
bool WriteExcerptFile(const char* path, const uint8_t* data, int64_t size);
inline bool WriteExcerptFile(const std::string& path, const uint8_t* data, int64_t size) {
  return WriteExcerptFile(path.c_str(), data, size);
}
