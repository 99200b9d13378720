// Reports the finder makes again and again, through the result list: every
// change that may give a report another answer is honoured.

#include <gtest/gtest.h>

#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "FakeRows.h"
#include "results/ResultList.h"
#include "urlfind/UrlVuxFileFinder.h"

namespace {

// One fixed time is passed to every scan, so the entries never depend on the clock at the moment
// the test runs.
const TDateTime kWhen = TDateTime::FromParts(2026, 3, 5, 7, 8, 9);

// The finder's host as the window is: reports go to the result list.
class StoreHost : public FinderHost {
 public:
  // The host holds a reference, so the store must outlive it. Rig declares store before host, so
  // the store is built first and destroyed last.
  explicit StoreHost(ResultStore& store) : store_(store) {}
  // Counts every report the finder passes on, whether or not the store then accepts it.
  int reports = 0;
  // Returned by SimpleMode. The SimpleModeLeft case clears it between the two scans to change how
  // a request line is described.
  bool simple = true;
  // Returned by AdapterTestUrl. The AdapterTestUrlNamed case sets it to the URL the pages hold,
  // and after that the second scan reports nothing.
  std::string adapterTestUrl = "http://adapter.test/probe.htm";

  // Hands each report to the store unchanged and returns the store's answer, so the finder sees
  // the same acceptance or refusal the window would give it.
  bool AddResultEntry(const std::string& url, const std::string& label, int64_t start, int64_t end,
                      const std::string& description, bool isUrl, TDateTime timestamp,
                      const std::string& peer, bool alsoFindHit) override {
    ++reports;
    return store_.AddResultEntry(url, label, start, end, description, isUrl, timestamp, peer,
                                 alsoFindHit);
  }
  // The remaining hooks are fixed: offset 0, never stop, no status, and empty time and size
  // filters. Only simple and adapterTestUrl vary between cases.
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

// The result list and a finder that reports to it.
struct Rig {
  // Members are built in declaration order: rows, results, store (from both), host (from store),
  // then finder (from host). The store pointer in results is set afterwards, which closes the loop
  // from the fake window back to the store.
  Rig() : store(rows, results), host(store) {
    results.store = &store;
    // The default view.
    FilterOptions o;
    // Multimedia filter, duplicates removed and filtered URLs discarded. Set also refilters,
    // although the list is still empty here.
    o.Filter = ProtocolFilter::Multimedia;
    o.RemoveDuplicates = true;
    o.DiscardFiltered = true;
    Set(o);
    // The finder is reset and given an empty keyword list after the view is set, so each test's
    // first scan starts from this state.
    finder.Reset();
    finder.SetSearchKeywords("");
  }
  void Set(const FilterOptions& o) {
    store.SetOptions(o);
    store.RefilterAllEntries();
  }
  // data as a file's one chunk: no URL is cut by its end.
  int64_t Scan(const std::string& data) {
    // length and total are both the data's size, so the finder treats the buffer as the whole file
    // in a single chunk.
    const int64_t n = static_cast<int64_t>(data.size());
    // Returns the count of URLs the finder reported for this chunk. IsAnsweredAsIfNew compares it
    // with secondCount.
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

// The fixture derives from Rig, so each test gets a fresh store, host and finder from Rig's
// constructor.
class RepeatedReport : public ::testing::Test, public Rig {};

// Each string holds the same URL twice, so one scan reports it twice. The page is not multimedia;
// the .mp3 stream is.
const std::string kTwoPages = " http://h.example/page.html  http://h.example/page.html ";
const std::string kTwoStreams = " http://h.example/a.mp3  http://h.example/a.mp3 ";

// A page whose base names a folder (itself a URL reported): its relative
// links are joined to it.
std::string PageIn(const std::string& base, const std::string& link = "live.mp3") {
  const std::string a = "<a href=\"" + link + "\">";
  return "HTTP/1.1 200 OK\r\nContent-Base: \"" + base + "index.html\"\r\n\r\n" + a + "a</a> " + a +
         "b</a> ";
}

// The same absolute links in pages of two hosts.
std::string PageWithWholeLinksOf(const std::string& host) {
  // The links are absolute, so the Host header should not change them. Only live.mp3 passes the
  // Multimedia filter, which leaves one row although each scan reports two URLs.
  return "HTTP/1.1 200 OK\r\nHost: " + host +
         "\r\n\r\n<a href=\"http://s.example/live.mp3\">a</a> "
         "<a href=\"http://s.example/page.html\">b</a> ";
}

const std::string kRequest = "GET /live.mp3 HTTP/1.1\r\nHost: h.example\r\n\r\n";

std::string PageOf(const std::string& host) {
  return "HTTP/1.1 200 OK\r\nHost: " + host +
         "\r\n\r\n<a href=\"live.mp3\">a</a> <a href=\"live.mp3\">b</a> ";
}

// One case of IsAnsweredAsIfNew: first is scanned twice, change is applied, then second is scanned
// once and the results are checked.
struct ChangeCase {
  std::string name;
  std::string first;  // scanned twice: the answers are known
  std::function<void(Rig&)> change;
  std::string second;
  std::vector<std::string> rows;  // after the second scan
  // Entries in the store after the second scan, counting those that have no row.
  int32_t entries;
  int64_t secondCount;                             // URLs the second scan reports
  std::function<void(Rig&)> before = [](Rig&) {};  // before the first scan
};

// gtest prints a case through PrintTo, so failure messages show the case name instead of the
// struct's bytes.
void PrintTo(const ChangeCase& c, std::ostream* os) { *os << c.name; }

class RepeatedReportChange : public RepeatedReport,
                             public ::testing::WithParamInterface<ChangeCase> {};

// The first text is scanned twice so that any answer the store keeps for a repeated report is
// already in place before the change.
TEST_P(RepeatedReportChange, IsAnsweredAsIfNew) {
  const ChangeCase& c = GetParam();
  c.before(*this);
  Scan(c.first);
  Scan(c.first);
  c.change(*this);
  EXPECT_EQ(Scan(c.second), c.secondCount);
  EXPECT_EQ(rows.Urls(), c.rows);
  EXPECT_EQ(store.ResultCount(), c.entries);
}

// Used where the only difference between the scans is the text of the second one.
const auto kNothing = [](Rig&) {};

// The same link text under other bases.
std::vector<ChangeCase> JoinCases() {
  // In SameLinkUnderTheSameBase, both scans resolve to the same URL. The second scan still reports
  // 2, but as duplicates the reports are discarded, which leaves one entry. In the two folder
  // cases, secondCount is 3: the base URL plus the two joined links.
  return {ChangeCase{"SameLinkUnderAnotherBase",
                     PageOf("one.example"),
                     kNothing,
                     PageOf("two.example"),
                     {"http://one.example/live.mp3", "http://two.example/live.mp3"},
                     2,
                     2},
          ChangeCase{"SameLinkUnderTheSameBase",
                     PageOf("one.example"),
                     kNothing,
                     PageOf("one.example"),
                     {"http://one.example/live.mp3"},
                     1,
                     2},
          ChangeCase{"SameLinkUnderAnotherFolder",
                     PageIn("http://h.example/a/"),
                     kNothing,
                     PageIn("http://h.example/b/"),
                     {"http://h.example/a/live.mp3", "http://h.example/b/live.mp3"},
                     2,
                     3},
          ChangeCase{"SameRootLinkUnderAnotherHost",
                     PageIn("http://one.example/a/", "/live.mp3"),
                     kNothing,
                     PageIn("http://two.example/a/", "/live.mp3"),
                     {"http://one.example/live.mp3", "http://two.example/live.mp3"},
                     2,
                     3},
          ChangeCase{"SameWholeLinksUnderAnotherBase",
                     PageWithWholeLinksOf("one.example"),
                     kNothing,
                     PageWithWholeLinksOf("two.example"),
                     {"http://s.example/live.mp3"},
                     1,
                     2}};
}

// Starts with the join cases and appends the cases that change the host, finder or options between
// scans.
std::vector<ChangeCase> ChangeCases() {
  std::vector<ChangeCase> cases = JoinCases();
  for (ChangeCase& c : std::vector<ChangeCase>{
           // A request line in simple mode is described as "GET" alone: no media.
           ChangeCase{"SimpleModeLeft",
                      kRequest,
                      [](Rig& f) { f.host.simple = false; },
                      kRequest,
                      {"http://h.example/live.mp3"},
                      1,
                      1},
           // A URL holding an "Also Find" word passes the protocol filter.
           ChangeCase{"AlsoFindWordAdded",
                      kTwoPages,
                      [](Rig& f) { f.finder.SetSearchKeywords("page"); },
                      kTwoPages,
                      {"http://h.example/page.html"},
                      1,
                      2,
                      [](Rig& f) {
                        // AlsoFindAll is set before the first scan, so the keyword set in change
                        // is the only thing that differs between the scans.
                        FilterOptions o = f.store.Options();
                        o.AlsoFindAll = true;
                        f.Set(o);
                      }},
           ChangeCase{"FilterChanged",
                      kTwoPages,
                      [](Rig& f) {
                        // ShowAll lets page.html through. Duplicate removal still leaves one row,
                        // although the scan reports the URL twice.
                        FilterOptions o = f.store.Options();
                        o.Filter = ProtocolFilter::ShowAll;
                        f.Set(o);
                      },
                      kTwoPages,
                      {"http://h.example/page.html"},
                      1,
                      2},
           ChangeCase{
               "DuplicatesKept",
               kTwoStreams,
               [](Rig& f) {
                 // The first scans leave one a.mp3 entry. Without duplicate removal, the second
                 // scan adds two more, each with a row: three rows and three entries.
                 FilterOptions o = f.store.Options();
                 o.RemoveDuplicates = false;
                 f.Set(o);
               },
               kTwoStreams,
               {"http://h.example/a.mp3", "http://h.example/a.mp3", "http://h.example/a.mp3"},
               3,
               2},
           ChangeCase{"FilteredKept",
                      kTwoPages,
                      [](Rig& f) {
                        // The first scans leave nothing, because the pages were discarded. Now the
                        // second scan's two reports are kept as entries without rows: no rows, two
                        // entries.
                        FilterOptions o = f.store.Options();
                        o.DiscardFiltered = false;
                        f.Set(o);
                      },
                      kTwoPages,
                      {},
                      2,
                      2},
           ChangeCase{"ResultsCleared",
                      kTwoStreams,
                      [](Rig& f) { f.store.ClearAllResults(); },
                      kTwoStreams,
                      {"http://h.example/a.mp3"},
                      1,
                      2},
           ChangeCase{"AdapterTestUrlNamed",
                      kTwoPages,
                      [](Rig& f) { f.host.adapterTestUrl = "http://h.example/page.html"; },
                      kTwoPages,
                      {},
                      0,
                      0},
           ChangeCase{"MakerHostNamed",
                      kTwoPages,
                      [](Rig& f) { f.finder.MakerWebHost = "http://h.example/page.html"; },
                      kTwoPages,
                      {},
                      0,
                      0}})
    cases.push_back(std::move(c));
  // The parameter list holds the five join cases followed by the eight change cases.
  return cases;
}

// gtest uses each case's name as its test name, so the names must be unique and made of letters
// and digits, as these are.
std::string CaseName(const ::testing::TestParamInfo<ChangeCase>& param) { return param.param.name; }

INSTANTIATE_TEST_SUITE_P(Changes, RepeatedReportChange, ::testing::ValuesIn(ChangeCases()),
                         CaseName);

// With the default view, the two scans of kTwoPages leave no entries, so the loop starts from
// zero.
TEST_F(RepeatedReport, TheListsCapIsReachedByARepeatedReport) {
  Scan(kTwoPages);
  Scan(kTwoPages);
  // Up to one entry short of the cap.
  for (int32_t i = store.ResultCount(); i < ResultStore::kCapEntry; ++i)
    store.AddResultEntry("http://s.example/" + std::to_string(i) + ".mp3", label, 0, 1,
                         "AudioMedia file", true, kWhen, peer, false);
  ASSERT_EQ(store.ResultCount(), ResultStore::kCapEntry);
  // Both reports of the page meet a full list. The store stops the search once for each report,
  // which gives two stops and at least one message.
  Scan(kTwoPages);
  EXPECT_EQ(results.stops, 2);
  EXPECT_FALSE(results.messages.empty());
}

}  // namespace
