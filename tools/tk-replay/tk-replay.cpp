// Replays a capture file through the sniff session the window uses (file-fed
// monitor at full speed, gathering buffer, URL finder, filter pipeline and
// excerpt files in a private temporary working folder) and prints the listed
// entries, one per line:
//   index <TAB> URL <TAB> protocol <TAB> remote address <TAB> excerpt file <TAB> offset <TAB> end
// Tabs, line ends and backslashes inside a field are written as \t, \n, \r, \\.

#include <sys/resource.h>

#include <charconv>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <string>
#include <vector>

#include "capture/VuxPcapNetMonitor.h"
#include "results/Excerpt.h"
#include "results/ResultList.h"
#include "results/SniffSession.h"
#include "urlfind/FinderHost.h"
#include "urlfind/UrlVuxFileFinder.h"

namespace {

void Usage() {
  std::fputs(
      "usage: tk-replay [options] capture.pcap\n"
      "  --before-filters      list every URL the finder reports, one per line, instead of the\n"
      "                        entries (no filters, no entry limit)\n"
      "  --filter N            protocol filter entry 0-4 (0 Show All, 1 Multimedia URLs,\n"
      "                        2 simplify some, 3 simplify all, 4 Quavio Compatible URLs)\n"
      "  --remove-duplicates   --discard-filtered   --also-find-all\n"
      "  --exclude TEXT        exclusion filter     --must-contain TEXT\n"
      "  --also-find TEXT      Also Find keywords   --advanced (advanced-mode texts)\n"
      "  --keep-excerpts DIR   write the excerpt files to DIR and keep them\n"
      "  --stats               summary on standard error\n",
      stderr);
}

std::string Field(const std::string& s) {
  std::string out;
  out.reserve(s.size());
  for (char c : s) {
    switch (c) {
      case '\t': out += "\\t"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\\': out += "\\\\"; break;
      default: out.push_back(c);
    }
  }
  return out;
}

std::string Decimal(int64_t v) {
  char buf[24];
  auto [end, ec] = std::to_chars(buf, buf + sizeof buf, v);
  (void)ec;
  return std::string(buf, end);
}

// Reads the file at full speed; at its end the search is asked to stop.
class ReplayMonitor : public TVuxPcapFileNetMonitor {
 public:
  using TVuxPcapFileNetMonitor::TVuxPcapFileNetMonitor;
  SearchState* state = nullptr;
  bool ended = false;

  void TakeTimeToProcess() override {
    // The loop takes at most 160 packets a pass; reading ahead further would
    // only fill the queue to its limit.
    if (PacketsBuffered() > 2000) return;
    const int64_t before = PacketsReceived();
    TVuxPcapFileNetMonitor::TakeTimeToProcess();
    if (PacketsReceived() == before && !ended) {
      ended = true;
      if (state) state->WantStopSearching();
    }
  }
};

class Replay : public SniffHost, public FinderHost, public ResultsHost, public ResultRows {
 public:
  Replay() : state(*this), store(*this, *this) {}

  SearchState state;
  ResultStore store;
  ReplayMonitor* monitor = nullptr;
  std::string adapter;
  std::string workDir;
  std::string alsoFind;
  bool simple = true;
  bool beforeFilters = false;
  std::vector<std::string> reported;  // every URL, in report order
  int64_t reports = 0;
  std::vector<const TResultEntry*> rows;

  // SearchHost
  void SetSearchButtons(bool) override {}
  void SetInterruptEnabled(bool) override {}
  void SetPacketViewerButtons(bool, bool) override {}
  void SetPauseCaption(const std::string&) override {}
  bool ClearSearchTicked() override { return false; }
  void ClearAllResults() override {}
  void CloseMainWindow() override {}
  // SniffHost
  int AdapterItemCount() override { return monitor ? monitor->AdapterCount() : 0; }
  std::string AdapterText() override { return adapter; }
  bool SniffFilterIP() override { return false; }
  bool SimpleMode() override { return simple; }
  bool IgnoreUrlsFromDevice() override { return false; }
  std::string CurrentDeviceAddress() override { return {}; }
  bool AutoShowPackets() override { return false; }
  std::string AlsoFindKeywords() override { return alsoFind; }
  int32_t SaveSubsequentCount() override { return 0; }
  std::string SniffingEngineName() override { return "libpcap"; }
  std::string WorkingDirectory() override { return workDir; }
  std::string SupportForumAddress() override { return "https://www.zedevido.com/forum"; }
  std::string TakeUrlToOpenOnCapture() override { return {}; }
  void OpenUrlInBrowser(const std::string&) override {}
  void SetStatusText(const std::string& text) override { status = text; }
  void ShowMessage(const std::string& text) override { std::fprintf(stderr, "%s\n", text.c_str()); }
  void ShowAttention(const std::string& text) override { ShowMessage(text); }
  void ShowOptionsTab() override {}
  void AdapterConfirmed() override {}
  void ShowRawPacket(std::vector<uint8_t>) override {}
  // FinderHost
  bool AddResultEntry(const std::string& url, const std::string& label, int64_t start, int64_t end,
                      const std::string& description, bool isUrl, TDateTime timestamp,
                      const std::string& peer, bool alsoFindHit) override {
    ++reports;
    if (beforeFilters) {
      if (isUrl) reported.push_back(url);
      return true;
    }
    return store.AddResultEntry(url, label, start, end, description, isUrl, timestamp, peer,
                                alsoFindHit);
  }
  int64_t ExcerptStartOffset(int64_t first) override { return ::ExcerptStartOffset(first); }
  bool StopRequested() override { return state.FinderStopRequested(); }
  std::string AdapterTestUrl() override { return {}; }
  std::string TimeFilterText() override { return {}; }
  std::string SizeFilterText() override { return {}; }
  // ResultsHost
  void WantStopSearching() override { state.WantStopSearching(); }
  void TickDiscardFiltered() override {
    FilterOptions o = store.Options();
    o.DiscardFiltered = true;
    store.SetOptions(o);
    store.RefilterAllEntries();
  }
  void SetTitleRowCount(int64_t) override {}
  void UpdateClearButton(bool) override {}
  // ResultRows
  void BeginUpdate() override {}
  void EndUpdate() override {}
  void RemoveAllRows() override { rows.clear(); }
  int64_t AppendRow(const TResultEntry& entry) override {
    rows.push_back(&entry);
    return static_cast<int64_t>(rows.size()) - 1;
  }
  int64_t RowCount() const override { return static_cast<int64_t>(rows.size()); }
  void FillRow(int64_t, const ResultCells&) override {}

  std::string status;
};

}  // namespace

int main(int argc, char** argv) {
  std::string path;
  std::string keepDir;
  bool stats = false;
  FilterOptions options;
  auto replay = std::make_unique<Replay>();
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    auto value = [&]() -> std::string {
      if (i + 1 >= argc) {
        Usage();
        std::exit(2);
      }
      return argv[++i];
    };
    if (a == "--before-filters") {
      replay->beforeFilters = true;
    } else if (a == "--filter") {
      const std::string v = value();
      int n = -1;
      std::from_chars(v.data(), v.data() + v.size(), n);
      if (n < 0 || n > 4) {
        Usage();
        return 2;
      }
      options.Filter = static_cast<ProtocolFilter>(n);
    } else if (a == "--remove-duplicates") {
      options.RemoveDuplicates = true;
    } else if (a == "--discard-filtered") {
      options.DiscardFiltered = true;
    } else if (a == "--also-find-all") {
      options.AlsoFindAll = true;
    } else if (a == "--exclude") {
      options.ExclusionText = value();
    } else if (a == "--must-contain") {
      options.MustContainText = value();
    } else if (a == "--also-find") {
      replay->alsoFind = value();
    } else if (a == "--advanced") {
      replay->simple = false;
    } else if (a == "--keep-excerpts") {
      keepDir = value();
    } else if (a == "--stats") {
      stats = true;
    } else if (a == "-h" || a == "--help") {
      Usage();
      return 0;
    } else if (!a.empty() && a[0] == '-') {
      Usage();
      return 2;
    } else {
      path = a;
    }
  }
  if (path.empty()) {
    Usage();
    return 2;
  }

  std::error_code ec;
  std::string error;
  if (keepDir.empty()) {
    std::string tmpl = (std::filesystem::temp_directory_path(ec) / "tk-replay-XXXXXX").string();
    if (!mkdtemp(tmpl.data())) {
      std::perror("tk-replay: working folder");
      return 1;
    }
    replay->workDir = tmpl;
  } else {
    replay->workDir = keepDir;
  }
  if (!MakePrivateFolder(replay->workDir, error)) {
    std::fprintf(stderr, "tk-replay: working folder %s: %s\n", replay->workDir.c_str(), error.c_str());
    return 1;
  }

  ReplayMonitor monitor(path);
  monitor.MaxPacketsPerCall = 160;
  monitor.state = &replay->state;
  replay->monitor = &monitor;
  if (!monitor.Open()) {
    std::fprintf(stderr, "tk-replay: cannot open %s\n", path.c_str());
    return 1;
  }
  replay->adapter = monitor.get_adapterdescription_long(0);
  replay->store.SetOptions(options);

  UrlVuxFileFinder finder(*replay);
  SniffSession session(*replay, replay->state, monitor, finder);
  const auto t0 = std::chrono::steady_clock::now();
  session.RealDoSniffSearch(false);
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();

  std::string out;
  if (replay->beforeFilters) {
    for (const auto& u : replay->reported) out.append(Field(u)).push_back('\n');
  } else {
    for (const TResultEntry* e : replay->rows) {
      const ResultCells c = ResultStore::MakeCells(*e, replay->store.SimplifyLevel());
      out.append(c.Index).push_back('\t');
      out.append(Field(c.Url)).push_back('\t');
      out.append(Field(c.Protocol)).push_back('\t');
      out.append(Field(c.SourceIP)).push_back('\t');
      out.append(Field(e->FileName)).push_back('\t');
      out.append(Decimal(e->Offset)).push_back('\t');
      out.append(Decimal(e->End)).push_back('\n');
    }
  }
  std::fwrite(out.data(), 1, out.size(), stdout);
  std::fflush(stdout);

  if (stats) {
    rusage ru{};
    getrusage(RUSAGE_SELF, &ru);
    const double mb = static_cast<double>(session.BytesProcessed()) / 1e6;
    std::fprintf(stderr,
                 "packets %lld bytes %lld seconds %.3f MB/s %.1f reports %lld entries %d rows %zu "
                 "excerpts-next %d peak-rss-kb %ld\n%s\n",
                 static_cast<long long>(session.PacketsProcessed()),
                 static_cast<long long>(session.BytesProcessed()), seconds,
                 seconds > 0 ? mb / seconds : 0.0, static_cast<long long>(replay->reports),
                 replay->store.ResultCount(), replay->rows.size(), SniffSession::PacketFileCounter,
                 ru.ru_maxrss, replay->status.c_str());
  }
  if (keepDir.empty()) std::filesystem::remove_all(replay->workDir, ec);
  return 0;
}
