// The replay harness over a small capture: the listed entries, their excerpt
// files, and the finder's reports before the filters.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "SniffFixture.h"

namespace {

using frames::kA;
using frames::kB;
using frames::TcpFrame;
using frames::Text;

struct Outcome {
  int status = -1;  // the exit status
  std::string out;
};

// Standard output, followed by standard error when asked for.
Outcome Execute(const std::string& args, bool withErrors) {
  const std::string cmd = std::string(TK_REPLAY_PATH) + " " + args + (withErrors ? " 2>&1" : "");
  Outcome o;
  if (FILE* p = popen(cmd.c_str(), "r")) {
    char buf[4096];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) o.out.append(buf, n);
    const int status = pclose(p);
    o.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  return o;
}

std::string RunReplay(const std::string& args) {
  Outcome o = Execute(args, false);
  EXPECT_EQ(o.status, 0) << args;
  return o.out;
}

std::vector<std::vector<std::string>> Rows(const std::string& text) {
  std::vector<std::vector<std::string>> rows;
  std::istringstream in(text);
  std::string line;
  while (std::getline(in, line)) {
    std::vector<std::string> cells;
    std::string cell;
    std::istringstream l(line);
    while (std::getline(l, cell, '\t')) cells.push_back(cell);
    rows.push_back(cells);
  }
  return rows;
}

TEST(Replay, ListsTheEntriesWithExcerptsThatHoldTheirUrls) {
  const std::string page =
      "HTTP/1.1 200 OK\r\nContent-Type: text/html\r\n\r\n<a "
      "href=\"http://radio.example/live.pls\">x</a>"
      "<a href=\"http://ex.com/page.html\">y</a> rtsp://media.example/ch1.rm ";
  frames::CaptureFile capture(
      DLT_EN10MB,
      frames::CaptureFile::Of(
          {TcpFrame(kA, kB, Text("GET /index.html HTTP/1.1\r\nHost: www.site.example\r\n\r\n")),
           TcpFrame(kB, kA, Text(page), 80, 40000)}));
  TempFolder dir;
  const std::string excerpts = dir.path() + "/work";
  const auto rows =
      Rows(RunReplay("--filter 1 --keep-excerpts " + excerpts + " " + capture.path()));
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[0][0], "000003");  // the request and its host line were filtered out
  EXPECT_EQ(rows[0][1], "http://radio.example/live.pls");
  EXPECT_EQ(rows[1][1], "rtsp://media.example/ch1.rm");
  for (const auto& r : rows) {
    ASSERT_EQ(r.size(), 7u);
    EXPECT_EQ(r[3], "10.0.0.1");
    EXPECT_FALSE(r[2].empty());
    const std::string file = ReadFile(excerpts + "/" + r[4]);
    const size_t offset = std::stoul(r[5]);
    const size_t end = std::stoul(r[6]);
    ASSERT_LE(end, file.size());
    EXPECT_EQ(file.substr(offset, end - offset), r[1]);
  }

  // Before the filters: every URL the finder reported, the request joined to its host.
  const std::string before = RunReplay("--before-filters " + capture.path());
  EXPECT_EQ(before,
            "http://www.site.example/index.html\nwww.site.example\nhttp://radio.example/live.pls\n"
            "http://ex.com/page.html\nrtsp://media.example/ch1.rm\n");
}

// This computer (kB) asks the server address kA on port 80 from a port of its own.
frames::Bytes Ask(uint16_t port, const std::string& text) {
  return TcpFrame(kB, kA, Text(text), port, 80);
}
frames::Bytes Answer(uint16_t port, const std::string& text) {
  return TcpFrame(kA, kB, Text(text), 80, port);
}

TEST(Replay, ParallelConnectionsToOneServerKeepTheirOwnHostsAndPages) {
  // This computer (kB) asks one server address (kA) for pages of two sites over
  // two connections at once; the replies come back interleaved.
  frames::CaptureFile capture(
      DLT_EN10MB, frames::CaptureFile::Of({
                      Ask(41001, "GET /news/today.html HTTP/1.1\r\nHost: one.example\r\n\r\n"),
                      Ask(41002, "GET /radio/list.html HTTP/1.1\r\nHost: two.example\r\n\r\n"),
                      Answer(41002, "HTTP/1.1 200 OK\r\n\r\n<a href=\"live.m3u\">live</a> "),
                      Answer(41001, "HTTP/1.1 200 OK\r\n\r\n<a href=\"../a.mp3\">a</a> "),
                      Answer(41002, "<location>http://two.example/album.opus</location>\r\n"),
                      Answer(41001, "<a href=\"//cdn.example/b.ogg\">b</a>\r\n"),
                  }));
  EXPECT_EQ(RunReplay("--before-filters " + capture.path()),
            "http://one.example/news/today.html\nhttp://two.example/radio/list.html\n"
            "http://two.example/radio/live.m3u\nhttp://one.example/a.mp3\n"
            "http://two.example/album.opus\nhttp://cdn.example/b.ogg\n");
}

TEST(Replay, AUrlCutBetweenTwoSegmentsIsFoundWholeWhenAnotherConnectionCameBetween) {
  frames::CaptureFile capture(
      DLT_EN10MB, frames::CaptureFile::Of({
                      Answer(41001, "HTTP/1.1 200 OK\r\n\r\n<a href=\"http://cdn.example/media/tr"),
                      Answer(41002, "HTTP/1.1 200 OK\r\n\r\nsee http://two.example/live.pls\r\n"),
                      Answer(41001, "ack1.mp3\">one</a> and http://cdn.example/b.ogg\r\n"),
                  }));
  EXPECT_EQ(RunReplay("--before-filters " + capture.path()),
            "http://two.example/live.pls\nhttp://cdn.example/media/track1.mp3\n"
            "http://cdn.example/b.ogg\n");
}

TEST(Replay, ACaptureThatCannotBeReadOrIsCutFailsWithAPlainMessage) {
  const std::string url = "http://radio.example/live.pls";
  const std::vector<frames::Bytes> packets = {
      TcpFrame(kA, kB, Text("see " + url + " and more\r\n")),
      TcpFrame(kB, kA, Text("HTTP/1.1 200 OK\r\n\r\n" + std::string(400, 'x')), 80, 40000)};
  TempFolder dir;
  const std::string text = dir.path() + "/notes.txt";
  {
    std::ofstream out(text);
    out << "not a capture\n";
  }
  frames::CaptureFile cut(DLT_EN10MB, frames::CaptureFile::Of(packets));
  std::filesystem::resize_file(cut.path(), std::filesystem::file_size(cut.path()) - 100);
  // A link type the capture library cannot filter: open, but not to be read.
  // Its writer refuses such a type, so the header's field is changed after.
  const frames::CaptureFile unknownLink(DLT_EN10MB, frames::CaptureFile::Of(packets));
  {
    std::fstream file(unknownLink.path(), std::ios::in | std::ios::out | std::ios::binary);
    const uint32_t linkType = 12345;  // in the writer's byte order, as its magic number
    file.seekp(20);
    file.write(reinterpret_cast<const char*>(&linkType), sizeof linkType);
  }
  struct Case {
    std::string path;
    int status;
    std::string says;
    bool listed;  // the URL before the damage is listed
  } cases[] = {
      {dir.path() + "/missing.pcap", 1,
       "tk-replay: cannot read " + dir.path() + "/missing.pcap: No such file or directory\n",
       false},
      {dir.path(), 1,
       "tk-replay: cannot read " + dir.path() +
           ": not a capture file (neither a regular file nor a named pipe)\n",
       false},
      {text, 1, "tk-replay: cannot read " + text + ": unknown file format\n", false},
      {unknownLink.path(), 1,
       "tk-replay: cannot read " + unknownLink.path() + ": unknown data link type 12345", false},
      {cut.path(), 3,
       "tk-replay: " + cut.path() +
           " is truncated or damaged: only what lies before that point was replayed (truncated "
           "dump file",
       true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    const Outcome o = Execute(c.path, true);
    EXPECT_EQ(o.status, c.status);
    EXPECT_NE(o.out.find(c.says), std::string::npos) << o.out;
    // What could not be read is said once, by the tool, not first as an adapter's failure.
    if (c.status == 1) {
      EXPECT_EQ(o.out.rfind(c.says, 0), 0u) << o.out;
      EXPECT_EQ(o.out.find('\n'), o.out.size() - 1) << o.out;
    }
    EXPECT_EQ(o.out.find(url) != std::string::npos, c.listed) << o.out;
  }
}

TEST(Replay, ACaptureFromANamedPipeWithAWriterIsReplayed) {
  const std::string url = "http://radio.example/live.pls";
  frames::CaptureFile capture(
      DLT_EN10MB, frames::CaptureFile::Of({TcpFrame(kA, kB, Text("see " + url + " ok\r\n"))}));
  TempFolder dir;
  const std::string fifo = dir.path() + "/capture.fifo";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  const std::string bytes = ReadFile(capture.path());
  // The writer comes once the tool reads (a writer's open fails while nobody reads).
  std::thread writer([&] {
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    int fd = -1;
    while (fd < 0 && std::chrono::steady_clock::now() < giveUp) {
      fd = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
      if (fd < 0) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    if (fd < 0) return;
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    EXPECT_EQ(::write(fd, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
    ::close(fd);
  });
  const Outcome o = Execute("--before-filters " + fifo, true);
  writer.join();
  EXPECT_EQ(o.status, 0);
  EXPECT_EQ(o.out, url + "\n");
}

}  // namespace
