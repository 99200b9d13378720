// End to end on the loopback adapter: the window sniffs `lo` while the test
// serves a page with stream links and two playlists on 127.0.0.1 and fetches
// them; the found URLs appear as rows whose excerpt files hold their bytes.

#include <QCheckBox>
#include <QComboBox>
#include <QTimer>

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <pcap/pcap.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <thread>

#include "Fd.h"
#include "FormFixture.h"
#include "app/ResultTableModel.h"
#include "capture/VuxNetMonitor.h"

namespace {

using apptest::FormFixture;
using apptest::ReadFile;

// Empty when lo can be captured, else the reason.
std::string LoopbackCaptureProblem() {
  // Creates a capture handle on "lo" and activates it, which is where missing rights show up. If
  // creation fails, pcap's error buffer is returned. Once the handle exists it is closed on every
  // path, so the probe holds no capture open when the window starts its own.
  char err[PCAP_ERRBUF_SIZE] = {};
  pcap_t* p = pcap_create("lo", err);
  if (!p) return err;
  const int rc = pcap_activate(p);
  std::string problem;
  // pcap_activate returns a negative value for errors and a positive one for warnings. Only errors
  // become a problem, so an activation with a warning still lets the test run. The text reads as
  // "status: detail".
  if (rc < 0) problem = pcap_statustostr(rc) + std::string(": ") + pcap_geterr(p);
  pcap_close(p);
  return problem;
}

// A small HTTP server on 127.0.0.1 with fixed pages; stops by itself.
class PageServer {
 public:
  PageServer() : listen_(socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0)) {
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = 0;
    const int one = 1;
    setsockopt(listen_.get(), SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    if (bind(listen_.get(), reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) return;
    socklen_t len = sizeof a;
    // Port 0 was only a request; the kernel's chosen port is known only after this call.
    getsockname(listen_.get(), reinterpret_cast<sockaddr*>(&a), &len);
    port_ = ntohs(a.sin_port);
    listen(listen_.get(), 8);
    // The thread starts last, after port_ and the listening socket are ready. It captures this, so
    // the object must not be destroyed before the destructor's join.
    thread_ = std::thread([this] { Run(); });
  }
  // Run checks stop_ on every pass and waits at most 50 ms for a connection. The join therefore
  // ends after that wait, or after the connection being served at the time finishes.
  ~PageServer() {
    stop_ = true;
    if (thread_.joinable()) thread_.join();
  }
  int Port() const { return port_; }
  // Pages may be added while the server thread already runs, so pages_ is changed only under m_.
  // Adding the same path again replaces the earlier page.
  void Add(const std::string& path, const std::string& type, const std::string& body) {
    std::lock_guard<std::mutex> lock(m_);
    pages_[path] = {type, body};
  }

 private:
  // Serves one connection at a time until stop_ is set or 40 seconds pass, so the thread ends even
  // if nobody stops it. It reads until the blank line after the headers, until 16384 bytes, until
  // 2 seconds pass with no data, or until the peer closes. Request bodies are ignored.
  void Run() {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(40);
    while (!stop_ && std::chrono::steady_clock::now() < deadline) {
      pollfd p{listen_.get(), POLLIN, 0};
      if (poll(&p, 1, 50) <= 0) continue;
      Fd c(accept4(listen_.get(), nullptr, nullptr, SOCK_CLOEXEC));
      if (c.get() < 0) continue;
      std::string request;
      char buf[2048];
      while (request.find("\r\n\r\n") == std::string::npos && request.size() < 16384) {
        pollfd q{c.get(), POLLIN, 0};
        if (poll(&q, 1, 2000) <= 0) break;
        const ssize_t n = recv(c.get(), buf, sizeof buf, 0);
        if (n <= 0) break;
        request.append(buf, static_cast<size_t>(n));
      }
      // The path is the text between the first two spaces of the request line: "GET /index.html
      // HTTP/1.1" gives "/index.html". Without two spaces the path is "", which no page has, so
      // the answer is the 404.
      const size_t sp1 = request.find(' ');
      const size_t sp2 = request.find(' ', sp1 + 1);
      const std::string path = sp1 == std::string::npos || sp2 == std::string::npos
                                   ? ""
                                   : request.substr(sp1 + 1, sp2 - sp1 - 1);
      // These values are the 404 reply; they are replaced only when the path was registered with
      // Add.
      std::string type = "text/plain", body = "not found", status = "404 Not Found";
      {
        // Type and body are copied under the lock, so the send below runs without holding m_ while
        // Add may be called.
        std::lock_guard<std::mutex> lock(m_);
        auto it = pages_.find(path);
        if (it != pages_.end()) {
          type = it->second.first;
          body = it->second.second;
          status = "200 OK";
        }
      }
      // Content-Length and Connection: close let Fetch read to the end of the stream and then cut
      // at the blank line.
      const std::string response = "HTTP/1.1 " + status + "\r\nContent-Type: " + type +
                                   "\r\nContent-Length: " + std::to_string(body.size()) +
                                   "\r\nConnection: close\r\n\r\n" + body;
      // MSG_NOSIGNAL makes a client that already went away produce an error return instead of a
      // SIGPIPE that would end the test process.
      send(c.get(), response.data(), response.size(), MSG_NOSIGNAL);
    }
  }

  // The listening socket; declared first, so it is destroyed after the explicit join in the
  // destructor.
  Fd listen_;
  // Stays 0 when bind failed.
  int port_ = 0;
  // Written on the test thread and read on the server thread, hence atomic.
  std::atomic<bool> stop_{false};
  std::mutex m_;
  // Maps a request path to its content type and body.
  std::map<std::string, std::pair<std::string, std::string>> pages_;
  std::thread thread_;
};

// Fetches a path from 127.0.0.1:port; the body, or "" on failure.
std::string Fetch(int port, const std::string& path) {
  // Sends one GET with Connection: close and reads until the peer closes, recv fails, or 3 seconds
  // pass without data. It then returns all bytes after the first blank line. A failed connect, or
  // a reply without a header end, gives "", the same as an empty body.
  Fd s(socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  a.sin_port = htons(static_cast<uint16_t>(port));
  if (connect(s.get(), reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) return {};
  const std::string request = "GET " + path +
                              " HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port) +
                              "\r\nConnection: close\r\n\r\n";
  send(s.get(), request.data(), request.size(), MSG_NOSIGNAL);
  std::string response;
  char buf[4096];
  for (;;) {
    pollfd q{s.get(), POLLIN, 0};
    // Without this timeout, a server that kept the connection open would block the client thread
    // for good.
    if (poll(&q, 1, 3000) <= 0) break;
    const ssize_t n = recv(s.get(), buf, sizeof buf, 0);
    if (n <= 0) break;
    response.append(buf, static_cast<size_t>(n));
  }
  const size_t body = response.find("\r\n\r\n");
  // The + 4 skips the "\r\n\r\n" that ends the headers.
  return body == std::string::npos ? "" : response.substr(body + 4);
}

// The adapter box's item for lo, -1 when there is none.
int LoopbackItem(const QComboBox& adapters) {
  // Items are matched by their ending " - lo", and the first match wins.
  for (int i = 0; i < adapters.count(); ++i)
    if (adapters.itemText(i).endsWith(QStringLiteral(" - lo"))) return i;
  return -1;
}

class LiveSniffTest : public FormFixture {};

// The test skips instead of failing when lo cannot be captured. This keeps it usable on machines
// without capture rights.
TEST_F(LiveSniffTest, StreamUrlsFetchedOverLoopbackAppearWithTheirExcerpts) {
  const std::string problem = LoopbackCaptureProblem();
  if (!problem.empty()) GTEST_SKIP() << "no capture rights on lo (" << problem << ")";

  // The server starts before the window, so it is listening by the time the capture binds.
  PageServer server;
  ASSERT_GT(server.Port(), 0);
  const std::string base = "http://127.0.0.1:" + std::to_string(server.Port());
  const std::string mp3 = base + "/radio/stream.mp3";
  const std::string m3u = base + "/lists/station.m3u";
  const std::string pls = base + "/lists/station.pls";
  // The rtsp URL is never requested. It appears only as text inside the page, so its row shows
  // that the page body itself is scanned.
  const std::string rtsp = "rtsp://127.0.0.1:8554/live/channel.sdp";
  // One and two appear only inside the playlists, so their rows show that playlist bodies fetched
  // over the wire are parsed.
  const std::string one = base + "/streams/one.mp3";
  const std::string two = base + "/streams/two.mp3";
  server.Add("/index.html", "text/html",
             "<html><body><h1>Radio</h1>\n<a href=\"" + mp3 + "\">listen</a>\n<a href=\"" + m3u +
                 "\">m3u</a>\n<a href=\"" + pls + "\">pls</a>\n<p>Studio feed: " + rtsp +
                 " </p>\n</body></html>\n");
  server.Add("/lists/station.m3u", "audio/x-mpegurl", "#EXTM3U\n#EXTINF:-1,One\n" + one + "\n");
  server.Add(
      "/lists/station.pls", "audio/x-scpls",
      "[playlist]\nNumberOfEntries=1\nFile1=" + two + "\nTitle1=Two\nLength1=-1\nVersion=2\n");

  // Start returns -1 for a start that ran through. The failure test below expects 1.
  ASSERT_EQ(Start(), -1);
  TMainForm& f = *form_;
  const int lo = LoopbackItem(*f.Options().ComAdapter);
  if (lo < 0) GTEST_SKIP() << "no adapter named lo is listed";
  // The adapter is set by hand and automatic detection is unticked, so the search does not pick
  // another adapter.
  f.Options().ComAdapter->setCurrentIndex(lo);
  f.Options().CheckBoxAutoDetermineAdapter->setChecked(false);  // chosen by hand
  // Show All is chosen and activated as a user would do it, so the result list does not filter out
  // any of the six URLs.
  f.SearchPane().FilterComboBox->setCurrentIndex(0);            // Show All
  emit f.SearchPane().FilterComboBox->activated(0);
  f.findChild<QCheckBox*>(QStringLiteral("SniffFilterIP"))->setChecked(false);
  f.show();

  // Fetch once capture runs; stop once every URL has its row (or after a
  // generous limit, when the checks below tell what is missing).
  std::atomic<bool> fetched{false};
  // Client thread, bodies and lock are shared by the timer slot and the fetching thread. All of
  // them outlive both, because the thread is joined before the checks.
  std::thread client;
  std::set<std::string> bodies;
  std::mutex bodiesLock;
  QElapsedTimer clock;
  clock.start();
  // Collects the URL of every row and is true only when all six expected URLs are among them.
  auto allFound = [&] {
    std::set<std::string> found;
    for (int64_t r = 0; r < f.ResultsPane().Model()->RowCount(); ++r)
      if (const TResultEntry* e = f.ResultsPane().Model()->EntryOfRow(r))
        found.insert(e->Url.str());
    for (const std::string& url : {mp3, m3u, pls, rtsp, one, two})
      if (!found.count(url)) return false;
    return true;
  };
  // DoSniffSearch returns only when the search ends. This timer fires while the search runs: it
  // starts the fetches and asks for the stop.
  QTimer driver;
  driver.setInterval(50);
  QObject::connect(&driver, &QTimer::timeout, [&] {
    TVuxNetMonitor* monitor = f.Searches().Monitor();
    // The client starts once, on the first tick after the monitor reports Bound, so the fetched
    // traffic is captured.
    if (!client.joinable() && monitor && monitor->Bound()) {
      client = std::thread([&] {
        for (const char* path : {"/index.html", "/lists/station.m3u", "/lists/station.pls"}) {
          const std::string body = Fetch(server.Port(), path);
          std::lock_guard<std::mutex> lock(bodiesLock);
          bodies.insert(body);
        }
        fetched = true;
      });
    }
    // The search ends when all rows are there after the fetches, or after 60 seconds. In that case
    // the checks below report what is missing.
    if ((fetched && allFound()) || clock.elapsed() > 60000) {
      driver.stop();
      f.WantStopSearching();
    }
  });
  driver.start();
  f.Searches().DoSniffSearch();
  driver.stop();
  // Joined before bodies and fetched are read on this thread.
  if (client.joinable()) client.join();
  // If fetched is false, the monitor never bound. The first message, if any, tells why.
  ASSERT_TRUE(fetched) << "capture never started; messages: "
                       << (messages_.empty() ? "" : messages_.front().first);
  // Three different bodies show that every fetch got an answer. Two failed fetches would both give
  // "" and count once.
  EXPECT_EQ(bodies.size(), 3u);
  // The streamed text is evaluated only when the expectation fails, so front() is read only when
  // messages_ is not empty.
  EXPECT_TRUE(messages_.empty()) << messages_.front().first;
  EXPECT_FALSE(f.Searches().Search().Searching);

  // Every expected URL has a row with its protocol, remote address and excerpt.
  f.ResultsPane().Model()->FlushPendingRows();
  // Keyed by URL; emplace keeps the first row when a URL was found twice.
  std::map<std::string, const TResultEntry*> rows;
  for (int64_t r = 0; r < f.ResultsPane().Model()->RowCount(); ++r)
    if (const TResultEntry* e = f.ResultsPane().Model()->EntryOfRow(r))
      rows.emplace(e->Url.str(), e);
  for (const std::string& url : {mp3, m3u, pls, rtsp, one, two}) {
    auto it = rows.find(url);
    ASSERT_NE(it, rows.end()) << url << " has no row";
    const TResultEntry& e = *it->second;
    // The model row is taken from the entry, because the map's order says nothing about row order.
    const int64_t row = f.ResultsPane().RowOfEntry(e);
    EXPECT_EQ(f.ResultsPane().Model()->CellText(row, ResultTableModel::ColSourceIp),
              QStringLiteral("127.0.0.1"))
        << url;
    EXPECT_FALSE(f.ResultsPane().Model()->CellText(row, ResultTableModel::ColProtocol).isEmpty())
        << url;
    // The excerpt file holds captured bytes; Offset and End mark the URL inside it. The two
    // assertions keep substr inside the file's size.
    const std::string excerpt = ReadFile(e.FilePath.str() + e.FileName.str());
    ASSERT_GT(e.End, e.Offset) << url;
    ASSERT_LE(e.End, static_cast<int64_t>(excerpt.size())) << url;
    EXPECT_EQ(excerpt.substr(static_cast<size_t>(e.Offset), static_cast<size_t>(e.End - e.Offset)),
              url);
  }
  // rows[rtsp] and rows[one] exist here, because the loop above asserted a row for every URL.
  EXPECT_NE(rows[rtsp]->Protocol.str().find("rtsp"), std::string::npos) << rows[rtsp]->Protocol;
  EXPECT_NE(rows[one]->Protocol.str().find("Media"), std::string::npos) << rows[one]->Protocol;
  // The end report names the adapter and the URLs found.
  EXPECT_TRUE(f.StatusText().endsWith(QStringLiteral(" - lo."))) << f.StatusText().toStdString();
}

// Closing while the live search runs must be refused, end the search, and close the window once
// DoSniffSearch has returned.
TEST_F(LiveSniffTest, ClosingDuringALiveSearchStopsItAndClosesAfterwards) {
  const std::string problem = LoopbackCaptureProblem();
  if (!problem.empty()) GTEST_SKIP() << "no capture rights on lo (" << problem << ")";
  ASSERT_EQ(Start(), -1);
  TMainForm& f = *form_;
  const int lo = LoopbackItem(*f.Options().ComAdapter);
  if (lo < 0) GTEST_SKIP() << "no adapter named lo is listed";
  f.Options().ComAdapter->setCurrentIndex(lo);
  f.Options().CheckBoxAutoDetermineAdapter->setChecked(false);  // chosen by hand
  f.show();
  bool closed = false;
  bool refused = false;
  QObject::connect(&f, &TMainForm::Closed, [&] { closed = true; });
  QElapsedTimer clock;
  clock.start();
  QTimer driver;
  driver.setInterval(50);
  QObject::connect(&driver, &QTimer::timeout, [&] {
    TVuxNetMonitor* monitor = f.Searches().Monitor();
    // The close is tried as soon as the capture is bound, or after 20 seconds so that the test
    // cannot hang.
    if ((monitor && monitor->Bound()) || clock.elapsed() > 20000) {
      driver.stop();
      refused = !f.close();  // inside the search: refused, the search is asked to stop
    }
  });
  driver.start();
  // Returns once the refused close has asked the search to stop.
  f.Searches().DoSniffSearch();
  EXPECT_TRUE(refused);
  EXPECT_FALSE(f.Searches().Search().Searching);
  // Right after the search returns, the deferred close has not run yet. It needs the event loop,
  // which WaitFor gives it.
  EXPECT_FALSE(f.IsShutDown());  // not while the search was still on the stack
  ASSERT_TRUE(apptest::WaitFor([&] { return closed; }));
  EXPECT_TRUE(f.IsShutDown());
  EXPECT_FALSE(f.isVisible());
  EXPECT_TRUE(messages_.empty()) << messages_.front().first;
}

}  // namespace
