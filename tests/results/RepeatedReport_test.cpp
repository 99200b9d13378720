// Reports the finder makes again and again: a report the list turned down
// without an entry is answered from the finder's table, and every change that
// may give it another answer is honoured.

#include <gtest/gtest.h>

#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "FakeRows.h"
#include "results/ResultList.h"
#include "urlfind/TurnedDownReports.h"
#include "urlfind/UrlVuxFileFinder.h"

namespace {

const TDateTime kWhen = TDateTime::FromParts(2026, 3, 5, 7, 8, 9);

// The finder's host as the window is: reports go to the result list.
class StoreHost : public FinderHost {
 public:
  explicit StoreHost(ResultStore& store) : store_(store) {}
  int reports = 0;
  bool simple = true;
  std::string adapterTestUrl = "http://adapter.test/probe.htm";

  bool AddResultEntry(const std::string& url, const std::string& label, int64_t start, int64_t end,
                      const std::string& description, bool isUrl, TDateTime timestamp,
                      const std::string& peer, bool alsoFindHit) override {
    ++reports;
    return store_.AddResultEntry(url, label, start, end, description, isUrl, timestamp, peer,
                                 alsoFindHit);
  }
  uint64_t TurnedDownStamp() override { return store_.TurnedDownStamp(); }
  int64_t ExcerptStartOffset(int64_t) override { return 0; }
  bool StopRequested() override { return false; }
  bool SimpleMode() override { return simple; }
  std::string AdapterTestUrl() override { return adapterTestUrl; }
  void SetStatusText(const std::string&) override {}
  std::string TimeFilterText() override { return {}; }
  std::string SizeFilterText() override { return {}; }

 private:
  ResultStore& store_;
};

class RepeatedReport : public ::testing::Test {
 public:
  RepeatedReport() : store(rows, results), host(store) {
    results.store = &store;
    // The default view.
    FilterOptions o;
    o.Filter = ProtocolFilter::Multimedia;
    o.RemoveDuplicates = true;
    o.DiscardFiltered = true;
    Set(o);
    finder.Reset();
    finder.SetSearchKeywords("");
  }
  void Set(const FilterOptions& o) {
    store.SetOptions(o);
    store.RefilterAllEntries();
  }
  // data as a file's one chunk: no URL is cut by its end.
  int64_t Scan(const std::string& data) {
    const int64_t n = static_cast<int64_t>(data.size());
    return finder
        .ScanBuffer({.buffer = reinterpret_cast<const uint8_t*>(data.data()),
                     .length = n,
                     .label = label,
                     .total = n,
                     .quiet = true,
                     .timestamp = kWhen,
                     .isFile = true,
                     .peer = peer})
        .count;
  }

  FakeRows rows;
  FakeResultsHost results;
  ResultStore store;
  StoreHost host;
  UrlVuxFileFinder finder{host};
  const std::string label = "/work/w/page.dat";
  const std::string peer = "page.dat";
};

const std::string kTwoPages = " http://h.example/page.html  http://h.example/page.html ";
const std::string kTwoStreams = " http://h.example/a.mp3  http://h.example/a.mp3 ";

std::string PageOf(const std::string& host) {
  return "HTTP/1.1 200 OK\r\nHost: " + host + "\r\n\r\n<a href=\"live.mp3\">a</a> <a href=\"live.mp3\">b</a> ";
}

TEST_F(RepeatedReport, ATurnedDownReportAsksTheListOnce) {
  std::string data;
  for (int i = 0; i < 5; ++i) data += kTwoStreams + kTwoPages;
  EXPECT_EQ(Scan(data), 20);
  // The first of each is asked, and the second stream (a duplicate).
  EXPECT_EQ(host.reports, 3);
  EXPECT_EQ(rows.Urls(), std::vector<std::string>{"http://h.example/a.mp3"});
}

struct ChangeCase {
  std::string name;
  std::string first;   // scanned twice: the answers are known
  std::function<void(RepeatedReport&)> change;
  std::string second;
  std::vector<std::string> rows;  // after the second scan
  int32_t entries;
  int64_t secondCount;  // URLs the second scan reports
};

void PrintTo(const ChangeCase& c, std::ostream* os) { *os << c.name; }

class RepeatedReportChange : public RepeatedReport,
                             public ::testing::WithParamInterface<ChangeCase> {};

TEST_P(RepeatedReportChange, IsAnsweredAsIfNew) {
  const ChangeCase& c = GetParam();
  Scan(c.first);
  Scan(c.first);
  c.change(*this);
  EXPECT_EQ(Scan(c.second), c.secondCount);
  EXPECT_EQ(rows.Urls(), c.rows);
  EXPECT_EQ(store.ResultCount(), c.entries);
}

const auto kNothing = [](RepeatedReport&) {};

std::vector<ChangeCase> ChangeCases() {
  return {
        ChangeCase{"SameLinkUnderAnotherBase", PageOf("one.example"), kNothing,
                   PageOf("two.example"),
                   {"http://one.example/live.mp3", "http://two.example/live.mp3"}, 2, 2},
        ChangeCase{"SameLinkUnderTheSameBase", PageOf("one.example"), kNothing,
                   PageOf("one.example"), {"http://one.example/live.mp3"}, 1, 2},
        ChangeCase{"FilterChanged", kTwoPages,
                   [](RepeatedReport& f) {
                     FilterOptions o = f.store.Options();
                     o.Filter = ProtocolFilter::ShowAll;
                     f.Set(o);
                   },
                   kTwoPages, {"http://h.example/page.html"}, 1, 2},
        ChangeCase{"DuplicatesKept",
                   kTwoStreams,
                   [](RepeatedReport& f) {
                     FilterOptions o = f.store.Options();
                     o.RemoveDuplicates = false;
                     f.Set(o);
                   },
                   kTwoStreams,
                   {"http://h.example/a.mp3", "http://h.example/a.mp3", "http://h.example/a.mp3"},
                   3, 2},
        ChangeCase{"FilteredKept", kTwoPages,
                   [](RepeatedReport& f) {
                     FilterOptions o = f.store.Options();
                     o.DiscardFiltered = false;
                     f.Set(o);
                   },
                   kTwoPages, {}, 2, 2},
        ChangeCase{"ResultsCleared", kTwoStreams,
                   [](RepeatedReport& f) { f.store.ClearAllResults(); }, kTwoStreams,
                   {"http://h.example/a.mp3"}, 1, 2},
        ChangeCase{"AdapterTestUrlNamed", kTwoPages,
                   [](RepeatedReport& f) { f.host.adapterTestUrl = "http://h.example/page.html"; },
                   kTwoPages, {}, 0, 0},
        ChangeCase{"MakerHostNamed", kTwoPages,
                   [](RepeatedReport& f) { f.finder.MakerWebHost = "http://h.example/page.html"; },
                   kTwoPages, {}, 0, 0}};
}

std::string CaseName(const ::testing::TestParamInfo<ChangeCase>& param) { return param.param.name; }

INSTANTIATE_TEST_SUITE_P(Changes, RepeatedReportChange, ::testing::ValuesIn(ChangeCases()), CaseName);


TEST_F(RepeatedReport, TheListsCapIsReachedByARepeatedReport) {
  Scan(kTwoPages);
  Scan(kTwoPages);
  // Up to one entry short of the cap.
  for (int32_t i = store.ResultCount(); i < ResultStore::kCapEntry; ++i)
    store.AddResultEntry("http://s.example/" + std::to_string(i) + ".mp3", label, 0, 1,
                         "AudioMedia file", true, kWhen, peer, false);
  ASSERT_EQ(store.ResultCount(), ResultStore::kCapEntry);
  Scan(kTwoPages);
  EXPECT_EQ(results.stops, 2);
  EXPECT_FALSE(results.messages.empty());
}

TEST(TurnedDownReportsTable, StaysWithinItsBytesAndAnswersAfterStartingOver) {
  TurnedDownReports table;
  table.Validate(1, "", "");
  std::string key(2000, 'u');
  for (int i = 0; i < 20000; ++i) {
    key.replace(0, 8, std::to_string(10000000 + i));
    table.Add(key, TurnedDownReports::Hash(key));
    ASSERT_LE(table.Bytes(), TurnedDownReports::kMaxKeyBytes +
                                 TurnedDownReports::kMaxSlots * 16);
    ASSERT_TRUE(table.Holds(key, TurnedDownReports::Hash(key)));
  }
  table.Validate(2, "", "");
  EXPECT_FALSE(table.Holds(key, TurnedDownReports::Hash(key)));
}

}  // namespace
