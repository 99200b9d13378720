/*
 * Runs each page download on its own thread, tracked in jobs_ under mutex_, with current_ as the
 * id of the latest. Start reaps finished jobs and cancels unfinished ones. Run fetches, writes the
 * file only while its id is still current, and then calls done_. The destructor cancels every job
 * and joins its thread.
 */
#include "search/PageDownload.h"

#include "foundation/OwnFiles.h"

bool WritePrivateFile(const std::string& path, const std::string& data, std::string& error) {
  // Written beside and renamed into place: opening the name itself could
  // wait for ever on a FIFO put there.
  return ReplaceFileText(path, data, true, &error, LinkUse::kRefuse);
}

PageDownloader::PageDownloader(Done done, HttpFetchOptions options)
    : done_(std::move(done)), options_(std::move(options)) {}

PageDownloader::~PageDownloader() {
  std::list<Job> jobs;
  {
    std::lock_guard lock(mutex_);
    // Bumping current_ makes any job past its fetch fail IsCurrent, so none writes the file while
    // the object goes away.
    ++current_;
    for (Job& j : jobs_) j.cancel = true;
    // Threads are joined outside the lock, because each worker takes mutex_ in IsCurrent.
    jobs.swap(jobs_);
  }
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
  // Every earlier id stops being current here, before its job is cancelled.
  const uint64_t id = ++current_;
  for (auto it = jobs_.begin(); it != jobs_.end();) {
    if (it->finished) {
      if (it->thread.joinable()) it->thread.join();
      it = jobs_.erase(it);
    } else {
      it->cancel = true;
      ++it;
    }
  }
  // std::list keeps the job's address fixed while other jobs are erased, which the thread's
  // reference to it needs.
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
    // Only the latest download writes the file. Writes follow one another;
    // the lock the window takes is never held across the write.
    std::lock_guard write(writeMutex_);
    // Holding writeMutex_ across the check and the write means a newer job's write waits and then
    // lands after this one.
    if (!IsCurrent(id)) {
      ok = false;
      error = "cancelled";
    } else {
      ok = WritePrivateFile(file, r.body, error);
    }
  }
  // finalUrl is passed only on success; done_ runs on this worker thread.
  if (done_) done_(id, ok, error, ok ? r.finalUrl : std::string());
  // Set last, so Start reaps a job only after its callback has returned.
  job.finished = true;
}
