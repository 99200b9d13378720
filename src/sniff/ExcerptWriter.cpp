/*
 * The owning thread packs files into batch_; Submit moves it onto queue_ under mutex_, starting
 * the workers on the first batch and blocking while too many bytes are pending. Each worker takes
 * a batch, writes its files without the lock, then hands the emptied batch back to spares_ for
 * reuse, records failed paths and signals done_. Drain and the destructor both submit first, then
 * wait on what the workers have left to do.
 */
#include "sniff/ExcerptWriter.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <utility>

namespace {

// Every byte or failure (a full disk shows as a short write).
bool WriteAll(int fd, const uint8_t* data, int64_t size) {
  // write may store fewer bytes than asked, so the rest is written again; EINTR retries, and a
  // zero-byte write fails rather than looping forever.
  while (size > 0) {
    const ssize_t n = ::write(fd, data, static_cast<size_t>(size));
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    if (n == 0) return false;
    data += n;
    size -= n;
  }
  return true;
}

}  // namespace

bool WriteExcerptFile(const char* path, const uint8_t* data, int64_t size) {
  // Raw traffic is private to the user.
  int fd = ::open(path, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0 && errno == EEXIST) {
    fd = ::open(path, O_WRONLY | O_TRUNC | O_CLOEXEC | O_NOFOLLOW);
    if (fd >= 0 && ::fchmod(fd, 0600) != 0) {
      ::close(fd);
      return false;
    }
  }
  if (fd < 0) return false;
  // A size of 0 or less writes nothing and succeeds; a positive size with null data fails.
  bool ok = size <= 0 || (data != nullptr && WriteAll(fd, data, size));
  if (::close(fd) != 0) ok = false;
  return ok;
}

ExcerptWriter::ExcerptWriter(int threads, int64_t maxPendingBytes)
    : threads_(std::max(threads, 1)), maxPending_(std::max<int64_t>(maxPendingBytes, 1)) {}

ExcerptWriter::~ExcerptWriter() {
  // The unsent batch is queued first; workers return only once queue_ is empty, so every queued
  // file is written before the joins finish.
  Submit();
  {
    std::lock_guard<std::mutex> lock(mutex_);
    ending_ = true;
  }
  work_.notify_all();
  for (std::thread& t : workers_) t.join();
}

int ExcerptWriter::DefaultThreads() {
  const int n = static_cast<int>(std::thread::hardware_concurrency());
  // Twelve processors give 4, one gives 1, and an unknown count (0) gives 1.
  return std::clamp(n / 2, 1, 4);
}

void ExcerptWriter::Write(const std::string& path, const uint8_t* data, int64_t size) {
  const auto n = static_cast<size_t>(std::max<int64_t>(size, 0));
  if (batch_.jobs.empty()) batch_.started = std::chrono::steady_clock::now();
  // Offsets, not pointers, because both blocks may move as they grow; each name is followed by a
  // zero byte so the worker can pass it as a C string.
  batch_.jobs.push_back(Job{batch_.paths.size(), batch_.bytes.size(), n});
  batch_.paths.append(path).push_back('\0');
  if (n > 0) batch_.bytes.insert(batch_.bytes.end(), data, data + n);
  if (batch_.jobs.size() >= kBatchFiles || static_cast<int64_t>(batch_.bytes.size()) >= kBatchBytes)
    Submit();
}

void ExcerptWriter::Submit() {
  if (batch_.jobs.empty()) return;
  const auto size = static_cast<int64_t>(batch_.bytes.size());
  std::unique_lock<std::mutex> lock(mutex_);
  if (workers_.empty()) {
    workers_.reserve(static_cast<size_t>(threads_));
    for (int i = 0; i < threads_; ++i) workers_.emplace_back([this] { Work(); });
  }
  // A slow disk holds the caller only once a good deal waits.
  done_.wait(lock, [&] { return pendingBytes_ == 0 || pendingBytes_ + size <= maxPending_; });
  pendingBytes_ += size;
  queue_.push_back(std::move(batch_));
  batch_ = Batch{};
  if (!spares_.empty()) {
    // A spare's blocks keep their capacity, so the next batch seldom allocates.
    batch_ = std::move(spares_.back());
    spares_.pop_back();
  }
  // Waking a thread costs the loop more than a file: another worker is woken
  // only when none works or a backlog builds up.
  const bool wake = idle_ > 0 && (busy_ == 0 || queue_.size() >= 2);
  lock.unlock();
  if (wake) work_.notify_one();
}

void ExcerptWriter::SubmitDue() {
  if (!batch_.jobs.empty() && std::chrono::steady_clock::now() - batch_.started >= kBatchAge)
    Submit();
}

void ExcerptWriter::Drain() {
  Submit();
  std::unique_lock<std::mutex> lock(mutex_);
  done_.wait(lock, [&] { return queue_.empty() && busy_ == 0; });
}

bool ExcerptWriter::HasFailures() const { return hasFailures_.load(std::memory_order_acquire); }

std::vector<std::string> ExcerptWriter::TakeFailures() {
  std::lock_guard<std::mutex> lock(mutex_);
  // Cleared under the lock, so a failure a worker records later sets the flag again and is not
  // lost.
  hasFailures_.store(false, std::memory_order_release);
  return std::exchange(failures_, {});
}

void ExcerptWriter::Work() {
  std::unique_lock<std::mutex> lock(mutex_);
  for (;;) {
    // idle_ counts workers waiting here, so Submit knows whether a notify can wake one.
    ++idle_;
    work_.wait(lock, [&] { return ending_ || !queue_.empty(); });
    --idle_;
    // What was queued is written even when the writer is ending.
    if (queue_.empty()) return;
    Batch batch = std::move(queue_.front());
    queue_.pop_front();
    ++busy_;
    lock.unlock();
    std::vector<std::string> failed;
    for (const Job& job : batch.jobs) {
      const char* path = batch.paths.c_str() + job.path;
      if (!WriteExcerptFile(path, batch.bytes.data() + job.data, static_cast<int64_t>(job.size)))
        failed.emplace_back(path);
    }
    const auto bytes = static_cast<int64_t>(batch.bytes.size());
    batch.jobs.clear();
    batch.bytes.clear();
    batch.paths.clear();
    lock.lock();
    // At most kSpareBatches are kept; clear left their blocks allocated for reuse.
    if (spares_.size() < kSpareBatches) spares_.push_back(std::move(batch));
    for (std::string& path : failed) failures_.push_back(std::move(path));
    if (!failed.empty()) hasFailures_.store(true, std::memory_order_release);
    --busy_;
    // pendingBytes_ drops only after the files are written, which releases a Submit waiting on the
    // cap.
    pendingBytes_ -= bytes;
    done_.notify_all();
  }
}
