#pragma once
// The manual page download: one URL fetched on a worker thread into a private
// file. A new download supersedes the one before it: that one is cancelled,
// never writes the file and reports itself as not current.

#include <atomic>
#include <cstdint>
#include <functional>
#include <list>
#include <mutex>
#include <string>
#include <thread>

#include "foundation/HttpFetch.h"

class PageDownloader {
 public:
  // Pages larger than this are no pages (a stream pasted into the box).
  static constexpr std::size_t kMaxBytes = 16 * 1024 * 1024;

  // Called on the worker thread once a download has ended; error is empty on
  // success, pageUrl is the address the page came from after redirects.
  using Done = std::function<void(uint64_t id, bool ok, const std::string& error,
                                  const std::string& pageUrl)>;

  explicit PageDownloader(Done done, HttpFetchOptions options = RequestOptions());
  // Cancels what still runs and waits for it.
  ~PageDownloader();
  PageDownloader(const PageDownloader&) = delete;
  PageDownloader& operator=(const PageDownloader&) = delete;

  // The request as browsers of its time sent it: fresh, direct, bounded.
  static HttpFetchOptions RequestOptions();

  // Starts fetching url into file (created 0600); returns the download's id.
  uint64_t Start(const std::string& url, const std::string& file);
  // True while id is the latest download.
  bool IsCurrent(uint64_t id) const;

 private:
  struct Job {
    std::atomic<bool> cancel{false};
    std::atomic<bool> finished{false};
    std::thread thread;
  };
  void Run(Job& job, uint64_t id, const std::string& url, const std::string& file);

  Done done_;
  HttpFetchOptions options_;
  mutable std::mutex mutex_;
  uint64_t current_ = 0;
  std::mutex writeMutex_;  // taken by the workers only
  std::list<Job> jobs_;
};

// Replaces path with a new file of mode 0600 holding data. A link, FIFO,
// device or folder in its place is left alone and fails the write.
bool WritePrivateFile(const std::string& path, const std::string& data, std::string& error);
