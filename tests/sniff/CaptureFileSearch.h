#pragma once
// A search over a capture file: the loop takes its frames at full speed.

#include <gtest/gtest.h>
#include <pcap/pcap.h>

#include <cstdint>
#include <string>
#include <vector>

#include "SniffFixture.h"
#include "capture/VuxPcapNetMonitor.h"

// A capture file fed to the loop at full speed; its end asks the search to stop.
class FileMonitor : public TVuxPcapFileNetMonitor {
 public:
  using TVuxPcapFileNetMonitor::TVuxPcapFileNetMonitor;
  SearchState* state = nullptr;
  void TakeTimeToProcess() override {
    const int64_t before = PacketsReceived();
    TVuxPcapFileNetMonitor::TakeTimeToProcess();
    if (PacketsReceived() == before && state) state->WantStopSearching();
  }
};

// A search over a capture file, without hand-overs by age.
struct FileSearch {
  explicit FileSearch(const std::string& path)
      : state(host), finder(host), monitor(path), session(host, state, monitor, finder) {
    monitor.state = &state;
    host.state = &state;
    host.workDir = dir.path();
    session.ExcerptThreads = 0;
    session.Clock = [] { return int64_t{0}; };
  }
  bool Run() {
    if (!monitor.Open()) return false;
    host.adapter = monitor.get_adapterdescription_long(0);
    return session.RealDoSniffSearch(false);
  }
  TempFolder dir;
  SniffTestHost host;
  SearchState state;
  RecordingFinder finder;
  FileMonitor monitor;
  SniffSession session;
};

// The URLs a search lists over an Ethernet capture of the frames, in order.
inline std::vector<std::string> UrlsListed(const std::vector<frames::Bytes>& frames) {
  const frames::CaptureFile file(DLT_EN10MB, frames::CaptureFile::Of(frames));
  FileSearch search(file.path());
  EXPECT_TRUE(search.Run());
  std::vector<std::string> urls;
  for (const Hit& h : search.host.hits) urls.push_back(h.url);
  return urls;
}
