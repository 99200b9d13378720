// A full result list (90000 entries): rebuilding every row after a filter
// change, and adding the entries one report at a time, with a row sink that
// keeps the cells as a table model would; the same with the URL tester
// working through the list beside the adding.

#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "player/UrlTester.h"
#include "results/ResultList.h"

namespace {

constexpr int kEntries = 90000;

class SinkRows : public ResultRows {
 public:
  std::vector<ResultCells> cells;
  void BeginUpdate() override {}
  void EndUpdate() override {}
  void RemoveAllRows() override { cells.clear(); }
  int64_t AppendRow(const TResultEntry&) override {
    cells.emplace_back();
    return static_cast<int64_t>(cells.size()) - 1;
  }
  int64_t RowCount() const override { return static_cast<int64_t>(cells.size()); }
  void FillRow(int64_t row, const ResultCells& c) override { cells[static_cast<size_t>(row)] = c; }
};

class QuietHost : public ResultsHost {
 public:
  void WantStopSearching() override {}
  void ShowMessage(const std::string&) override {}
  void TickDiscardFiltered() override {}
  void SetTitleRowCount(int64_t) override {}
  void UpdateClearButton(bool) override {}
};

struct Report {
  std::string url, protocol;
};

// Traffic-like reports: pages, media links with queries, streams, repeats.
const std::vector<Report>& Reports() {
  static const std::vector<Report> reports = [] {
    std::vector<Report> out;
    std::mt19937 rng(7);
    for (int i = 0; i < kEntries; ++i) {
      const auto n = std::to_string(rng() % 20000);
      switch (rng() % 6) {
        case 0:
          out.push_back({"http://site" + n + ".example/page" + n + ".html", "html http file"});
          break;
        case 1:
          out.push_back(
              {"http://cdn.example/media/track" + n + ".mp3?sid=" + std::to_string(rng() % 99),
               "AudioMedia http file"});
          break;
        case 2:
          out.push_back({"rtsp://media.example/live/ch" + n + ".rm?cloakport=8080,554",
                         "RealMedia rtsp stream"});
          break;
        case 3:
          out.push_back({"http://radio.example/station" + n + ".pls", "AudioMedia http file"});
          break;
        case 4: out.push_back({"www.site" + n + ".example", "domain/unknown"}); break;
        default: out.push_back({"http://img.example/pic" + n + ".jpg", "jpg http file"}); break;
      }
    }
    return out;
  }();
  return reports;
}

void Fill(ResultStore& store) {
  const TDateTime when = TDateTime::Now();
  for (const Report& r : Reports())
    store.AddResultEntry(r.url, "/tmp/work/PacketFile1.dat", 100, 140, r.protocol, true, when,
                         "93.184.0.1", false);
}

// Arg 0: to "Show All" with duplicates removed; 1: to simplified multimedia
// URLs with keyword lists. Each iteration rebuilds every row.
void BM_RefilterAllEntries(benchmark::State& state) {
  SinkRows rows;
  QuietHost host;
  ResultStore store(rows, host);
  FilterOptions showAll;
  showAll.RemoveDuplicates = true;
  store.SetOptions(showAll);
  Fill(store);
  FilterOptions multimedia = showAll;
  multimedia.Filter = ProtocolFilter::MultimediaSimplifySome;
  multimedia.ExclusionText = "-ads;radio|cdn|live";
  store.SetOptions(state.range(0) == 0 ? showAll : multimedia);
  for (auto _ : state) {
    store.RefilterAllEntries();
    benchmark::DoNotOptimize(rows.cells.data());
  }
  state.counters["entries"] = store.ResultCount();
  state.counters["rows"] = static_cast<double>(rows.RowCount());
}
BENCHMARK(BM_RefilterAllEntries)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// Arg 0: "Show All" with duplicates removed, every report kept. Arg 1: the
// default view (Multimedia URLs, duplicates removed, filtered URLs discarded)
// over 720000 reports, most of them repeats, as busy traffic gives.
void BM_AddResultEntries(benchmark::State& state) {
  const bool defaultView = state.range(0) == 1;
  const int rounds = defaultView ? 8 : 1;
  int64_t rowsShown = 0;
  for (auto _ : state) {
    SinkRows rows;
    QuietHost host;
    auto store = std::make_unique<ResultStore>(rows, host);
    FilterOptions o;
    o.RemoveDuplicates = true;
    if (defaultView) {
      o.Filter = ProtocolFilter::Multimedia;
      o.DiscardFiltered = true;
    }
    store->SetOptions(o);
    for (int r = 0; r < rounds; ++r) Fill(*store);
    rowsShown = rows.RowCount();
    state.PauseTiming();
    store.reset();
    state.ResumeTiming();
  }
  state.counters["rows"] = static_cast<double>(rowsShown);
  state.SetItemsProcessed(state.iterations() * kEntries * rounds);
}
BENCHMARK(BM_AddResultEntries)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// "Show All" with automatic testing on: the time to add every entry and for
// the tester to have gone through all of them. The tester and the adding
// share the result lock, as the sniff loop and the tester do in the window.
void BM_AddResultEntriesWhileTesting(benchmark::State& state) {
  int32_t tested = 0;
  for (auto _ : state) {
    SinkRows rows;
    QuietHost host;
    auto store = std::make_unique<ResultStore>(rows, host);
    UrlTester tester(
        *store, [](const std::string&) { return TestUrlResult{8}; }, nullptr);
    tester.Start();
    tester.EnableAfterStartup(true);
    Fill(*store);
    // Entries are tested in list order: the wait walks the list once in all,
    // so it holds the lock only briefly beside the tester.
    tested = 0;
    for (;;) {
      {
        std::lock_guard<std::mutex> lock(store->ResultLock());
        while (tested < store->ResultCount() && store->Entry(tested)->TestState == 0) ++tested;
        if (tested == store->ResultCount()) break;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    state.PauseTiming();
    tester.Stop();
    store.reset();
    state.ResumeTiming();
  }
  state.counters["tested"] = static_cast<double>(tested);
}
BENCHMARK(BM_AddResultEntriesWhileTesting)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
