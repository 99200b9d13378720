// What one lost segment does to the listing. Each trial generates ordinary
// web traffic from its own seed (indented HTML pages or plain-text station
// lists, as chunked, sized or close-delimited replies in 1,448-byte segments),
// drops one server segment at random, and replays the capture with and
// without the loss through the sniff session as tk-replay does, both before
// the filters and in the default view (Multimedia URLs, duplicates removed,
// filtered discarded). Counted per kind of traffic:
//   invented   listed with the loss, neither written nor listed without it
//              ("cut" when it is a proper prefix of a URL written)
//   lost away  listed without the loss, not with it, and written somewhere
//              the dropped segment does not touch (lie in, cross or abut; a
//              relative link's text counts with its href=")
// A trial's seed is printed with its examples; --keep saves the lossy
// captures of trials that invent URLs, to be replayed with tk-replay.

#include <pcap/pcap.h>
#include <unistd.h>

#include <charconv>
#include <cstdio>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "GenFrames.h"
#include "LossTraffic.h"
#include "PcapWriter.h"
#include "UrlCoverage.h"
#include "capture/VuxPcapNetMonitor.h"
#include "foundation/Text.h"
#include "results/ResultList.h"
#include "sniff/Excerpt.h"
#include "sniff/SniffSession.h"
#include "urlfind/FinderHost.h"
#include "urlfind/UrlVuxFileFinder.h"

namespace {

using Listing = std::set<std::string>;
using loss::Place;

// Reads the file at full speed; at its end the search is asked to stop.
class TrialMonitor : public TVuxPcapFileNetMonitor {
 public:
  using TVuxPcapFileNetMonitor::TVuxPcapFileNetMonitor;
  SearchState* state = nullptr;
  bool ended = false;
  void TakeTimeToProcess() override {
    if (PacketsBuffered() > 2000 || BytesBuffered() > kMaxBufferedBytes / 4) return;
    const int64_t before = PacketsReceived();
    TVuxPcapFileNetMonitor::TakeTimeToProcess();
    if (PacketsReceived() == before && !ended) {
      ended = true;
      if (state) state->WantStopSearching();
    }
  }
};

// The window's side of a search, as tk-replay plays it.
class TrialHost : public SniffHost, public FinderHost, public ResultsHost, public ResultRows {
 public:
  TrialHost() : state(*this), store(*this, *this) {}

  SearchState state;
  ResultStore store;
  TrialMonitor* monitor = nullptr;
  std::string adapter;
  std::string workDir;
  bool beforeFilters = false;
  Listing reported;  // every URL reported, as fetched
  std::vector<const TResultEntry*> rows;

  void SetSearchButtons(bool) override {}
  void SetInterruptEnabled(bool) override {}
  void SetPacketViewerButtons(bool, bool) override {}
  void SetPauseCaption(const std::string&) override {}
  bool ClearSearchTicked() override { return false; }
  void ClearAllResults() override {}
  void CloseMainWindow() override {}
  int AdapterItemCount() override { return monitor ? monitor->AdapterCount() : 0; }
  std::string AdapterText() override { return adapter; }
  bool SniffFilterIP() override { return false; }
  bool SimpleMode() override { return true; }
  bool IgnoreUrlsFromDevice() override { return false; }
  std::string CurrentDeviceAddress() override { return {}; }
  bool AutoShowPackets() override { return false; }
  std::string AlsoFindKeywords() override { return {}; }
  int32_t SaveSubsequentCount() override { return 0; }
  std::string SniffingEngineName() override { return "libpcap"; }
  const std::string& WorkingDirectory() override { return workDir; }
  std::string SupportForumAddress() override { return {}; }
  std::string TakeUrlToOpenOnCapture() override { return {}; }
  void OpenUrlInBrowser(const std::string&) override {}
  void SetStatusText(const std::string&) override {}
  void ShowMessage(const std::string& text) override { std::fprintf(stderr, "%s\n", text.c_str()); }
  void ShowAttention(const std::string& text) override { ShowMessage(text); }
  void ShowOptionsTab() override {}
  void AdapterConfirmed() override {}
  void ShowRawPacket(std::vector<uint8_t>) override {}
  bool AddResultEntry(const std::string& url, const std::string& label, int64_t start, int64_t end,
                      const std::string& description, bool isUrl, TDateTime timestamp,
                      const std::string& peer, bool alsoFindHit) override {
    if (beforeFilters) {
      if (isUrl) reported.insert(coverage::AsFetched(url));
      return true;
    }
    return store.AddResultEntry(url, label, start, end, description, isUrl, timestamp, peer,
                                alsoFindHit);
  }
  uint64_t TurnedDownStamp() override { return beforeFilters ? 0 : store.TurnedDownStamp(); }
  int64_t ExcerptStartOffset(int64_t first) override { return ::ExcerptStartOffset(first); }
  bool StopRequested() override { return state.FinderStopRequested(); }
  std::string AdapterTestUrl() override { return {}; }
  std::string TimeFilterText() override { return {}; }
  std::string SizeFilterText() override { return {}; }
  void WantStopSearching() override { state.WantStopSearching(); }
  void StopSearchingOnError() override { state.StopSearchingOnError(); }
  void TickDiscardFiltered() override {
    FilterOptions o = store.Options();
    o.DiscardFiltered = true;
    store.SetOptions(o);
    store.RefilterAllEntries();
  }
  void SetTitleRowCount(int64_t) override {}
  void UpdateClearButton(bool) override {}
  void BeginUpdate() override {}
  void EndUpdate() override {}
  void RemoveAllRows() override { rows.clear(); }
  int64_t AppendRow(const TResultEntry& entry) override {
    rows.push_back(&entry);
    return static_cast<int64_t>(rows.size()) - 1;
  }
  int64_t RowCount() const override { return static_cast<int64_t>(rows.size()); }
  void FillRow(int64_t, const ResultCells&) override {}
};

// Writes the frames, leaving out frame number skip, as an Ethernet capture.
bool WriteCapture(const std::string& path, const std::vector<gen::Bytes>& frames, size_t skip) {
  pcap_t* dead = pcap_open_dead(DLT_EN10MB, 262144);
  pcap_dumper_t* dumper = dead ? pcap_dump_open(dead, path.c_str()) : nullptr;
  if (!dumper) {
    if (dead) pcap_close(dead);
    return false;
  }
  gen::Writer out(dumper);
  for (size_t i = 0; i < frames.size(); ++i)
    if (i != skip) out.Put(frames[i]);
  pcap_dump_close(dumper);
  pcap_close(dead);
  return true;
}

// The URLs listed over a capture: every report, or the default view's entries.
Listing Replay(const std::string& capture, const std::string& workDir, bool beforeFilters) {
  auto host = std::make_unique<TrialHost>();
  host->workDir = workDir;
  host->beforeFilters = beforeFilters;
  FilterOptions options;
  options.Filter = ProtocolFilter::Multimedia;
  options.RemoveDuplicates = true;
  options.DiscardFiltered = true;
  host->store.SetOptions(options);
  TrialMonitor monitor(capture);
  monitor.MaxPacketsPerCall = 160;
  monitor.state = &host->state;
  host->monitor = &monitor;
  if (!monitor.Open()) return {};
  host->adapter = monitor.get_adapterdescription_long(0);
  UrlVuxFileFinder finder(*host);
  SniffSession session(*host, host->state, monitor, finder);
  session.RealDoSniffSearch(false);
  // The excerpt files are not looked at; left, they would pile up trial after trial.
  std::error_code ec;
  for (const auto& f : std::filesystem::directory_iterator(workDir, ec))
    std::filesystem::remove(f.path(), ec);
  if (beforeFilters) return std::move(host->reported);
  Listing listed;
  ResultCells c;
  for (const TResultEntry* e : host->rows) {
    ResultStore::MakeCells(*e, host->store.SimplifyLevel(), c);
    listed.insert(coverage::AsFetched(c.Url));
  }
  return listed;
}

// Where a written URL lies clear of the loss, so the capture still shows it; null if nowhere.
const Place* ClearOfLoss(const std::vector<Place>& places, const Place& dropped) {
  for (const Place& p : places)
    if (!p.server || p.conn != dropped.conn || p.to < dropped.from || p.from > dropped.to)
      return &p;
  return nullptr;
}

bool CutFromWritten(const std::string& url, const loss::Truth& truth) {
  for (const auto& [written, places] : truth)
    if (written.size() > url.size() && written.compare(0, url.size(), url) == 0) return true;
  return false;
}

struct Tally {
  size_t trials = 0;
  size_t inventedTrials[2] = {}, invented[2] = {}, cut[2] = {};
  size_t lostTrials[2] = {}, lost[2] = {};
  size_t stray = 0;  // listed without the loss yet never written: the truth is short
  std::vector<std::string> examples;
  std::vector<std::string> lostExamples;
};

std::string Where(const loss::Place& p) {
  return "connection " + std::to_string(p.conn) + " bytes " + std::to_string(p.from) + "-" +
         std::to_string(p.to);
}

void Compare(const Listing& whole, const Listing& lossy, const loss::Traffic& t,
             const loss::Place& dropped, int view, Tally& tally, size_t keepExamples,
             const std::string& label) {
  size_t invented = 0, lost = 0;
  // One example of each sort a trial, so that they show different trials.
  for (const std::string& url : lossy) {
    if (t.truth.contains(url) || whole.contains(url)) continue;
    const bool cut = CutFromWritten(url, t.truth);
    if (cut) ++tally.cut[view];
    if (invented++ == 0 && tally.examples.size() < keepExamples)
      tally.examples.push_back(label + (view ? " default view" : " before filters") +
                               (cut ? " (cut): " : ": ") + url);
  }
  for (const std::string& url : whole) {
    const auto w = t.truth.find(url);
    if (w == t.truth.end()) {
      if (view == 0 && tally.stray++ < keepExamples)
        tally.examples.push_back(label + " listed without the loss, never written: " + url);
      continue;
    }
    const Place* clear = lossy.contains(url) ? nullptr : ClearOfLoss(w->second, dropped);
    if (!clear) continue;
    if (lost++ == 0 && view == 0 && tally.lostExamples.size() < keepExamples)
      tally.lostExamples.push_back(label + ": " + url +
                                   (clear->server ? " at " + Where(*clear) : " (request)") +
                                   ", dropped " + Where(dropped));
  }
  tally.invented[view] += invented;
  tally.inventedTrials[view] += invented > 0;
  tally.lost[view] += lost;
  tally.lostTrials[view] += lost > 0;
}

void Usage() {
  std::fputs(
      "usage: tk-loss-trial [--trials N] [--seed S] [--kind K] [--examples N]\n"
      "  --trials N    trials per kind of traffic (600)\n"
      "  --seed S      first seed; trial i of a kind uses its own seed from S\n"
      "  --kind K      only the kinds whose name holds K (html, text, chunked, ...)\n"
      "  --examples N  invented URLs shown per kind (5)\n"
      "  --keep DIR    keep the lossy captures of trials that invent URLs, for tk-replay\n",
      stderr);
}

uint64_t Number(const char* s) {
  uint64_t v = 0;
  const std::string t = s;
  const bool hex = t.size() > 2 && t[0] == '0' && (t[1] == 'x' || t[1] == 'X');
  std::from_chars(t.data() + (hex ? 2 : 0), t.data() + t.size(), v, hex ? 16 : 10);
  return v;
}

}  // namespace

int main(int argc, char** argv) {
  size_t trials = 600;
  size_t examples = 5;
  uint64_t seed = 37;
  std::string only;
  std::string keep;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (i + 1 >= argc || a.size() < 3 || a[0] != '-') {
      Usage();
      return 2;
    }
    const char* v = argv[++i];
    if (a == "--trials") {
      trials = Number(v);
    } else if (a == "--seed") {
      seed = Number(v);
    } else if (a == "--kind") {
      only = v;
    } else if (a == "--examples") {
      examples = Number(v);
    } else if (a == "--keep") {
      keep = v;
    } else {
      Usage();
      return 2;
    }
  }
  std::error_code ec;
  std::string work = (std::filesystem::temp_directory_path(ec) / "tk-loss-trial-XXXXXX").string();
  if (!mkdtemp(work.data())) {
    std::perror("tk-loss-trial: working folder");
    return 1;
  }
  const std::string excerpts = work + "/excerpts";
  std::string error;
  if (!MakePrivateFolder(excerpts, error)) {
    std::fprintf(stderr, "tk-loss-trial: %s: %s\n", excerpts.c_str(), error.c_str());
    return 1;
  }
  if (!keep.empty()) std::filesystem::create_directories(keep, ec);

  std::printf("loss trial: one server segment of %zu bytes dropped per trial, seed %llu\n",
              loss::kMss, static_cast<unsigned long long>(seed));
  std::printf("%-22s %6s | %-27s | %-27s | %-17s | %-17s |\n", "", "", "invented, before filters",
              "invented, default view", "lost away, before", "lost away, default");
  std::printf("%-22s %6s | %6s %6s %13s | %6s %6s %13s | %8s %8s | %8s %8s | %s\n", "kind",
              "trials", "trials", "URLs", "of them cut", "trials", "URLs", "of them cut", "trials",
              "URLs", "trials", "URLs", "stray");
  std::vector<std::pair<std::string, Tally>> tallies;
  for (size_t k = 0; k < std::size(loss::kKinds); ++k) {
    const loss::Kind& kind = loss::kKinds[k];
    if (std::string(kind.name).find(only) == std::string::npos) continue;
    Tally tally;
    for (size_t i = 0; i < trials; ++i) {
      const uint64_t trialSeed = seed * 1000003 + k * 100003 + i;
      gen::Rng rng(trialSeed * 0x9E3779B97F4A7C15ull + 1);
      const loss::Traffic t = loss::Generate(kind, rng);
      if (t.segments.empty()) continue;
      const loss::Segment& drop = t.segments[rng.Below(static_cast<uint32_t>(t.segments.size()))];
      const std::string whole = work + "/whole.pcap", lossy = work + "/lossy.pcap";
      if (!WriteCapture(whole, t.frames, SIZE_MAX) || !WriteCapture(lossy, t.frames, drop.frame)) {
        std::fprintf(stderr, "tk-loss-trial: cannot write %s\n", work.c_str());
        return 1;
      }
      ++tally.trials;
      const std::string label = "seed " + std::to_string(trialSeed);
      const size_t before = tally.inventedTrials[0] + tally.inventedTrials[1];
      for (int view = 0; view < 2; ++view)
        Compare(Replay(whole, excerpts, view == 0), Replay(lossy, excerpts, view == 0), t,
                drop.place, view, tally, examples, label);
      if (!keep.empty() && tally.inventedTrials[0] + tally.inventedTrials[1] > before)
        std::filesystem::copy_file(lossy, keep + "/" + kind.name + "-" + label.substr(5) + ".pcap",
                                   std::filesystem::copy_options::overwrite_existing, ec);
    }
    std::printf("%-22s %6zu | %6zu %6zu %13zu | %6zu %6zu %13zu | %8zu %8zu | %8zu %8zu | %zu\n",
                kind.name, tally.trials, tally.inventedTrials[0], tally.invented[0], tally.cut[0],
                tally.inventedTrials[1], tally.invented[1], tally.cut[1], tally.lostTrials[0],
                tally.lost[0], tally.lostTrials[1], tally.lost[1], tally.stray);
    std::fflush(stdout);
    tallies.emplace_back(kind.name, std::move(tally));
  }
  for (const auto& [name, tally] : tallies) {
    if (!tally.examples.empty()) std::printf("\n%s, invented:\n", name.c_str());
    for (const std::string& e : tally.examples) std::printf("  %s\n", e.c_str());
    if (!tally.lostExamples.empty()) std::printf("\n%s, lost away:\n", name.c_str());
    for (const std::string& e : tally.lostExamples) std::printf("  %s\n", e.c_str());
  }
  std::filesystem::remove_all(work, ec);
  return 0;
}
