// The manual page download against servers started here on 127.0.0.1.

#include "search/PageDownload.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <string>

#include "FifoGuard.h"
#include "LoopbackHttpServer.h"
#include "TempDir.h"

namespace {

using namespace std::chrono_literals;

struct Outcome {
  bool ok = false;
  std::string error;
  std::string pageUrl;
};

// Collects what the worker reports.
class Reports {
 public:
  PageDownloader::Done Sink() {
    return [this](uint64_t id, bool ok, const std::string& error, const std::string& pageUrl) {
      std::lock_guard lock(mutex_);
      done_[id] = {ok, error, pageUrl};
      cv_.notify_all();
    };
  }
  Outcome Wait(uint64_t id) {
    std::unique_lock lock(mutex_);
    EXPECT_TRUE(cv_.wait_for(lock, 60s, [&] { return done_.count(id) != 0; })) << "download " << id;
    return done_[id];
  }

 private:
  std::mutex mutex_;
  std::condition_variable cv_;
  std::map<uint64_t, Outcome> done_;
};

std::string Read(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

mode_t Mode(const std::string& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return 0;
  return st.st_mode & 07777;
}

class PageDownloadTest : public ::testing::Test {
 protected:
  void SetUp() override {
    file_ = dir_.path() + "/webpage.htm";
    // An older page with looser rights is replaced by a private one.
    std::ofstream(file_) << "old page";
    ::chmod(file_.c_str(), 0644);
  }
  TempDir dir_;
  std::string file_;
  LoopbackServer server_;
  Reports reports_;
};

TEST_F(PageDownloadTest, WritesThePageIntoAPrivateFile) {
  const std::string page = "<a href=\"http://radio.example/live.mp3\">live</a>";
  server_.Serve("/page.htm", Http("text/html", page));
  PageDownloader d(reports_.Sink());
  const uint64_t id = d.Start(server_.Url("/page.htm"), file_);
  const Outcome o = reports_.Wait(id);
  EXPECT_TRUE(o.ok) << o.error;
  EXPECT_EQ(Read(file_), page);
  EXPECT_EQ(Mode(file_), 0600u);
  EXPECT_TRUE(d.IsCurrent(id));
  EXPECT_EQ(o.pageUrl, server_.Url("/page.htm"));

  // A moved page tells where it came from: its links are relative to that.
  server_.Serve("/moved", Redirect(server_.Url("/dir/page.htm")));
  server_.Serve("/dir/page.htm", Http("text/html", page));
  EXPECT_EQ(reports_.Wait(d.Start(server_.Url("/moved"), file_)).pageUrl,
            server_.Url("/dir/page.htm"));
}

// Failures leave the older file alone: nothing is scanned from them.
TEST_F(PageDownloadTest, FailuresWriteNothing) {
  server_.Serve("/stream",
                Http("audio/mpeg", std::string(64 * 1024, 'x'), Reply::Mode::SendForever));
  server_.Serve("/stall", Reply{Reply::Mode::Stall, "HTTP/1.0 200 OK\r\n\r\n", ""});
  HttpFetchOptions options = PageDownloader::RequestOptions();
  options.lowSpeedTime = 1s;  // the stall ends soon
  PageDownloader d(reports_.Sink(), options);
  for (const std::string& url : {server_.Url("/missing"), server_.Url("/stream"),
                                 server_.Url("/stall"), std::string("file:///etc/hostname")}) {
    const Outcome o = reports_.Wait(d.Start(url, file_));
    EXPECT_FALSE(o.ok) << url;
    EXPECT_FALSE(o.error.empty()) << url;
    EXPECT_EQ(Read(file_), "old page") << url;
  }
}

TEST_F(PageDownloadTest, TheRealCapEndsAnEndlessBody) {
  server_.Serve("/stream",
                Http("audio/mpeg", std::string(256 * 1024, 'x'), Reply::Mode::SendForever));
  PageDownloader d(reports_.Sink());
  const Outcome o = reports_.Wait(d.Start(server_.Url("/stream"), file_));
  EXPECT_FALSE(o.ok);
  EXPECT_NE(o.error.find(std::to_string(PageDownloader::kMaxBytes)), std::string::npos) << o.error;
}

TEST_F(PageDownloadTest, ASecondDownloadSupersedesTheFirst) {
  server_.Serve("/stall", Reply{Reply::Mode::Stall, "HTTP/1.0 200 OK\r\n\r\n", ""});
  server_.Serve("/page.htm", Http("text/html", "second"));
  PageDownloader d(reports_.Sink());
  const uint64_t first = d.Start(server_.Url("/stall"), file_);
  const uint64_t second = d.Start(server_.Url("/page.htm"), file_);
  EXPECT_FALSE(d.IsCurrent(first));
  EXPECT_TRUE(reports_.Wait(second).ok);
  // The stalled transfer is cancelled rather than left to its time-out.
  EXPECT_FALSE(reports_.Wait(first).ok);
  EXPECT_EQ(Read(file_), "second");
}

// What is not a plain file in the page's place is left as it is and the
// download fails: a FIFO must not hold the worker (and with it the window's
// close), a link must not lead the page into another file.
TEST_F(PageDownloadTest, AFifoOrALinkInThePagesPlaceIsLeftAlone) {
  namespace fs = std::filesystem;
  server_.Serve("/page.htm", Http("text/html", "<a href=\"http://radio.example/live.mp3\">"));
  const std::string other = dir_ / "other.txt";
  std::ofstream(other) << "the user's own";
  const std::string fifo = dir_ / "fifo";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  const struct {
    const char* what;
    std::string target;  // empty: a FIFO in the page's place
  } cases[] = {{"fifo", ""},
               {"link to a file", other},
               {"link to a FIFO", fifo},
               {"dangling link", dir_ / "created.txt"}};
  for (const auto& c : cases) {
    fs::remove(file_);
    if (c.target.empty())
      ASSERT_EQ(::mkfifo(file_.c_str(), 0600), 0);
    else
      fs::create_symlink(c.target, file_);
    Outcome o;
    {
      const FifoGuard guard({file_, fifo});
      Reports reports;  // each downloader counts its ids from one
      PageDownloader d(reports.Sink());
      o = reports.Wait(d.Start(server_.Url("/page.htm"), file_));
      EXPECT_FALSE(guard.Intervened()) << c.what << ": the download waited on a FIFO";
    }
    EXPECT_FALSE(o.ok) << c.what;
    EXPECT_FALSE(o.error.empty()) << c.what;
    EXPECT_EQ(c.target.empty() ? fs::is_fifo(fs::symlink_status(file_))
                               : fs::is_symlink(fs::symlink_status(file_)),
              true)
        << c.what;
    EXPECT_EQ(Read(other), "the user's own") << c.what;
    EXPECT_TRUE(fs::is_fifo(fifo)) << c.what;
    EXPECT_FALSE(fs::exists(dir_ / "created.txt")) << c.what;
  }
}

}  // namespace
