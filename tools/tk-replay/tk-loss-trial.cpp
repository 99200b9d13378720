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
#include "ReplayHost.h"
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

// The window's side of a search, as tk-replay plays it.
class TrialHost : public ReplayHost {
 public:
  Listing reported;  // every URL reported, as fetched

  bool SimpleMode() override { return true; }
  std::string AlsoFindKeywords() override { return {}; }
  std::string SupportForumAddress() override { return {}; }
  void SetStatusText(const std::string&) override {}
  void ShowMessage(const std::string& text) override { std::fprintf(stderr, "%s\n", text.c_str()); }

 protected:
  void Reported(const std::string& url) override { reported.insert(coverage::AsFetched(url)); }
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
  FileFeed monitor(capture);
  monitor.MaxPacketsPerCall = 160;
  monitor.state = &host->state;
  host->capture = &monitor;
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

  void Add(const Tally& o) {
    trials += o.trials;
    stray += o.stray;
    for (int v = 0; v < 2; ++v) {
      inventedTrials[v] += o.inventedTrials[v];
      invented[v] += o.invented[v];
      cut[v] += o.cut[v];
      lostTrials[v] += o.lostTrials[v];
      lost[v] += o.lost[v];
    }
  }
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

// One trial: the traffic of trialSeed replayed whole and with one server segment dropped.
bool Trial(const loss::Kind& kind, uint64_t trialSeed, const std::string& work,
           const std::string& keep, size_t examples, Tally& tally) {
  gen::Rng rng(trialSeed * 0x9E3779B97F4A7C15ULL + 1);
  const loss::Traffic t = loss::Generate(kind, rng);
  if (t.segments.empty()) return true;
  const loss::Segment& drop = t.segments[rng.Below(static_cast<uint32_t>(t.segments.size()))];
  const std::string whole = work + "/whole.pcap", lossy = work + "/lossy.pcap";
  if (!WriteCapture(whole, t.frames, SIZE_MAX) || !WriteCapture(lossy, t.frames, drop.frame))
    return false;
  ++tally.trials;
  const std::string label = "seed " + std::to_string(trialSeed);
  const size_t before = tally.inventedTrials[0] + tally.inventedTrials[1];
  const std::string excerpts = work + "/excerpts";
  for (int view = 0; view < 2; ++view)
    Compare(Replay(whole, excerpts, view == 0), Replay(lossy, excerpts, view == 0), t, drop.place,
            view, tally, examples, label);
  if (!keep.empty() && tally.inventedTrials[0] + tally.inventedTrials[1] > before) {
    std::error_code ec;
    std::filesystem::copy_file(lossy,
                               keep + "/" + kind.name + "-" + std::to_string(trialSeed) + ".pcap",
                               std::filesystem::copy_options::overwrite_existing, ec);
  }
  return true;
}

void PrintRow(const char* name, const Tally& t) {
  std::printf("%-22s %6zu | %6zu %6zu %13zu | %6zu %6zu %13zu | %8zu %8zu | %8zu %8zu | %zu\n",
              name, t.trials, t.inventedTrials[0], t.invented[0], t.cut[0], t.inventedTrials[1],
              t.invented[1], t.cut[1], t.lostTrials[0], t.lost[0], t.lostTrials[1], t.lost[1],
              t.stray);
  std::fflush(stdout);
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
  Tally all[2];  // HTML, text
  for (size_t k = 0; k < std::size(loss::kKinds); ++k) {
    const loss::Kind& kind = loss::kKinds[k];
    if (std::string(kind.name).find(only) == std::string::npos) continue;
    Tally tally;
    for (size_t i = 0; i < trials; ++i)
      if (!Trial(kind, seed * 1000003 + k * 100003 + i, work, keep, examples, tally)) {
        std::fprintf(stderr, "tk-loss-trial: cannot write in %s\n", work.c_str());
        return 1;
      }
    PrintRow(kind.name, tally);
    all[kind.body == loss::Body::Text].Add(tally);
    tallies.emplace_back(kind.name, std::move(tally));
  }
  if (all[0].trials) PrintRow("html, all framings", all[0]);
  if (all[1].trials) PrintRow("text, all framings", all[1]);
  for (const auto& [name, tally] : tallies) {
    if (!tally.examples.empty()) std::printf("\n%s, invented:\n", name.c_str());
    for (const std::string& e : tally.examples) std::printf("  %s\n", e.c_str());
    if (!tally.lostExamples.empty()) std::printf("\n%s, lost away:\n", name.c_str());
    for (const std::string& e : tally.lostExamples) std::printf("  %s\n", e.c_str());
  }
  std::filesystem::remove_all(work, ec);
  return 0;
}
