/*
 * Downloads a page on its own thread and saves it as a private file; only the most recently
 * started download may write. Start and the destructor bump current_ under mutex_ and cancel older
 * jobs. Run fetches, then checks its id and writes under the same lock, and reports through done_
 * on the worker thread.
 */
#include "results/PageDownload.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

bool WritePrivateFile(const std::string& path, const std::string& data, std::string& error) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) {
    error = std::strerror(errno);
    return false;
  }
  // The open's mode applies only to a new file; fchmod makes a truncated existing one 0600 too.
  bool ok = ::fchmod(fd, 0600) == 0;
  std::size_t done = 0;
  while (ok && done < data.size()) {
    const ssize_t n = ::write(fd, data.data() + done, data.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      ok = false;
      break;
    }
    done += static_cast<std::size_t>(n);
  }
  if (!ok) error = std::strerror(errno);
  if (::close(fd) != 0 && ok) {
    ok = false;
    error = std::strerror(errno);
  }
  return ok;
}

PageDownloader::PageDownloader(Done done, HttpFetchOptions options)
    : done_(std::move(done)), options_(std::move(options)) {}

PageDownloader::~PageDownloader() {
  std::list<Job> jobs;
  {
    std::lock_guard lock(mutex_);
    ++current_;
    for (Job& j : jobs_) j.cancel = true;
    jobs.swap(jobs_);
  }
  // Joined outside the lock because Run takes mutex_ before writing; current_ was bumped first, so
  // none of them writes.
  for (Job& j : jobs)
    if (j.thread.joinable()) j.thread.join();
}

HttpFetchOptions PageDownloader::RequestOptions() {
  HttpFetchOptions o;
  o.userAgent =
      "Mozilla/5.0 (Windows; U; Windows NT 5.1; en-US; rv:1.8.1.9) Gecko/20071025 Firefox/2.0.0.9";
  o.direct = true;
  o.noCache = true;
  o.bufferSize = 30000;
  o.maxBytes = kMaxBytes;
  o.keepCappedBody = false;
  o.connectTimeout = std::chrono::seconds(15);
  o.totalTimeout = std::chrono::minutes(5);
  o.lowSpeedTime = std::chrono::seconds(30);
  o.lowSpeedBytes = 1;
  return o;
}

uint64_t PageDownloader::Start(const std::string& url, const std::string& file) {
  std::lock_guard lock(mutex_);
  const uint64_t id = ++current_;
  // Finished jobs are joined and dropped; running ones are only asked to stop, and kept until a
  // later Start or the destructor.
  for (auto it = jobs_.begin(); it != jobs_.end();) {
    if (it->finished) {
      if (it->thread.joinable()) it->thread.join();
      it = jobs_.erase(it);
    } else {
      it->cancel = true;
      ++it;
    }
  }
  // jobs_ is a list, so the job's address, which the thread holds, survives other jobs being added
  // or erased.
  Job& job = jobs_.emplace_back();
  job.thread = std::thread([this, &job, id, url, file] { Run(job, id, url, file); });
  return id;
}

bool PageDownloader::IsCurrent(uint64_t id) const {
  std::lock_guard lock(mutex_);
  return id == current_;
}

void PageDownloader::Run(Job& job, uint64_t id, const std::string& url, const std::string& file) {
  HttpFetchOptions options = options_;
  options.cancel = &job.cancel;
  HttpFetchResult r = HttpFetch(url, options);
  bool ok = r.ok;
  std::string error = r.error;
  if (ok) {
    // Only the latest download writes the file.
    std::lock_guard lock(mutex_);
    // Holding the lock through the write keeps a newer Start from taking over between the check
    // and the write.
    if (id != current_) {
      ok = false;
      error = "cancelled";
    } else {
      ok = WritePrivateFile(file, r.body, error);
    }
  }
  if (done_) done_(id, ok, error, ok ? r.finalUrl : std::string());
  // Set after done_, so Start reaps the job only once its callback has run.
  job.finished = true;
}
