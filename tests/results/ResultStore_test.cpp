// The filter pipeline: which entries get rows, what the rows show, and the
// limits of the list, driven through a fake table and window.

#include <gtest/gtest.h>

#include <cctype>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "FakeRows.h"
#include "foundation/Prjconst.h"
#include "results/ResultList.h"
#include "urlfind/UrlText.h"

namespace {

// A fixed time, so timestamps are stable. FormatResultTimestamp renders it as "Mar 5, 07:08:09".
const TDateTime kWhen = TDateTime::FromParts(2026, 3, 5, 7, 8, 9);

// The defaults describe a non-multimedia HTML URL found at offsets 10 to 20 of PacketFile1.dat.
// Tests override only the fields they need.
struct Report {
  std::string url;
  std::string protocol = "http html file";
  bool isUrl = true;
  bool alsoFind = false;
  std::string label = "/work/w/PacketFile1.dat";
  int64_t start = 10;
  int64_t end = 20;
};

class ResultStoreTest : public ::testing::Test {
 protected:
  // The fake window gets a pointer back to the store only after the store is built from it.
  ResultStoreTest() : store(rows, host) { host.store = &store; }

  bool Add(const Report& r) {
    return store.AddResultEntry(r.url, r.label, r.start, r.end, r.protocol, r.isUrl, kWhen,
                                "1.2.3.4", r.alsoFind);
  }
  bool Add(const std::string& url, const std::string& protocol = "http html file") {
    Report r;
    r.url = url;
    r.protocol = protocol;
    return Add(r);
  }
  // SetOptions alone applies only to later reports. RefilterAllEntries makes the existing entries
  // and rows follow the new options as well.
  void Set(const FilterOptions& o) {
    store.SetOptions(o);
    store.RefilterAllEntries();
  }
  // The default view with "Discard Filtered URLs" ticked.
  void SetMultimediaDiscarding() {
    FilterOptions o;
    o.Filter = ProtocolFilter::Multimedia;
    o.DiscardFiltered = true;
    Set(o);
  }

  FakeRows rows;
  FakeResultsHost host;
  ResultStore store;
};

// Entries share the texts they carry alike; each still reads its own label's
// parts, description and peer as reports change between and within scans.
TEST_F(ResultStoreTest, EachEntryKeepsItsOwnLabelDescriptionAndPeer) {
  struct Case {
    std::string label, protocol, peer, folder, file;
  };
  // Equal labels and descriptions repeat across reports, and the first and last cases are
  // identical. The label is split into folder and file at the last slash or backslash; "song.mp3"
  // has no folder part.
  const std::vector<Case> cases = {
      {"/work/w/PacketFile1.dat", "AudioMedia http file", "1.2.3.4", "/work/w/", "PacketFile1.dat"},
      {"/work/w/PacketFile1.dat", "html http file", "1.2.3.4", "/work/w/", "PacketFile1.dat"},
      {"/work/w/PacketFile2.dat", "AudioMedia http file", "5.6.7.8", "/work/w/", "PacketFile2.dat"},
      {"/other/PacketFile2.dat", "AudioMedia http file", "5.6.7.8", "/other/", "PacketFile2.dat"},
      {"song.mp3", "", "song.mp3", "", "song.mp3"},
      {"C:\\music\\song.mp3", "RealMedia", "", "C:\\music\\", "song.mp3"},
      {"/work/w/PacketFile1.dat", "AudioMedia http file", "1.2.3.4", "/work/w/", "PacketFile1.dat"},
  };
  for (size_t i = 0; i < cases.size(); ++i) {
    const Case& c = cases[i];
    // Each case gets a distinct URL, so no entry is taken as a repeat of another.
    store.AddResultEntry("http://host/" + std::to_string(i), c.label, 1, 2, c.protocol, true, kWhen,
                         c.peer, false);
  }
  ASSERT_EQ(store.ResultCount(), static_cast<int32_t>(cases.size()));
  for (size_t i = 0; i < cases.size(); ++i) {
    const TResultEntry& e = *store.Entry(static_cast<int32_t>(i));
    EXPECT_EQ(e.FilePath, cases[i].folder) << i;
    EXPECT_EQ(e.FileName, cases[i].file) << i;
    EXPECT_EQ(e.Protocol, cases[i].protocol) << i;
    EXPECT_EQ(e.SourceIP, cases[i].peer) << i;
  }
}

// Thousands of entries, every other one discarded at once: the kept ones keep
// their places, texts and the rows that point at them.
TEST_F(ResultStoreTest, KeptEntriesStayInPlaceWhileOthersComeAndGo) {
  SetMultimediaDiscarding();
  constexpr int kReports = 5000;
  // Even-numbered reports are AudioMedia and pass the Multimedia filter; odd ones are HTML and are
  // discarded. That leaves 2500 entries, and entry i holds the URL of report 2*i.
  for (int i = 0; i < kReports; ++i)
    Add("http://host/" + std::to_string(i), i % 2 ? "html http file" : "AudioMedia http file");
  ASSERT_EQ(store.ResultCount(), kReports / 2);
  ASSERT_EQ(rows.rows.size(), static_cast<size_t>(kReports / 2));
  for (int32_t i = 0; i < store.ResultCount(); ++i) {
    const TResultEntry* e = store.Entry(i);
    EXPECT_EQ(e->Index, i);
    EXPECT_EQ(e->Url, "http://host/" + std::to_string(2 * i));
    // Row i must point at entry i, because every kept entry has a row and the entries stay in
    // order.
    EXPECT_EQ(rows.rows[static_cast<size_t>(i)], e);
  }
  // Reading one past the last entry throws rather than returning a stale entry.
  EXPECT_THROW(store.Entry(store.ResultCount()), std::out_of_range);
}

// URLs of every length read back whole, across the list's rooms of text and
// with turned-down lines (whose text is given back) between them.
TEST_F(ResultStoreTest, UrlsOfAnyLengthReadBackWholeBetweenTurnedDownLines) {
  FilterOptions o;
  o.DiscardFiltered = true;
  o.MustContainText = "keep";
  Set(o);
  std::vector<std::string> kept;
  for (int i = 0; i < 60; ++i) {
    const size_t length = i % 3 == 0 ? 100000 : i % 3 == 1 ? 20 : 300000;
    std::string url = (i % 2 ? "www.keep" : "http://keep") + std::to_string(i) + "/";
    url.append(length, static_cast<char>('a' + i % 26));
    Report line;
    line.url = std::string(length, 'x') + " dropped";
    line.isUrl = false;
    // Non-URL lines pass the protocol filter, but this one lacks "keep", so the Must Contain list
    // refuses it.
    EXPECT_FALSE(Add(line));
    EXPECT_TRUE(Add(url));
    kept.push_back(url);
  }
  ASSERT_EQ(store.ResultCount(), static_cast<int32_t>(kept.size()));
  for (size_t i = 0; i < kept.size(); ++i) {
    const TResultEntry* e = store.Entry(static_cast<int32_t>(i));
    // EXPECT_TRUE is used instead of EXPECT_EQ so that a failure does not print strings of
    // hundreds of kilobytes.
    EXPECT_TRUE(e->Url == kept[i]) << "entry " << i;
    EXPECT_EQ(e->DisplayUrl(), AddHttpPrefix(kept[i])) << "entry " << i;
  }
}

// While filtered URLs are discarded, a repeated report gets the answer its
// first one got, and only that: another description, the Also Find mark or new
// options may let the same URL through.
TEST_F(ResultStoreTest, ARepeatedReportIsFilteredAsItsFirstWas) {
  FilterOptions o;
  o.Filter = ProtocolFilter::Multimedia;
  o.AlsoFindAll = true;
  o.DiscardFiltered = true;
  Set(o);
  Report page;
  page.url = "http://host/live";
  // Traced: the HTML page is refused twice. The same URL described as AudioMedia is kept, and so
  // is the plain page carrying the Also Find mark under AlsoFindAll. The unmarked page is then
  // refused again. After switching to ShowAll it is kept, which makes three entries.
  EXPECT_FALSE(Add(page));
  EXPECT_FALSE(Add(page));
  Report media = page;
  media.protocol = "AudioMedia http file";
  EXPECT_TRUE(Add(media));
  Report marked = page;
  marked.alsoFind = true;
  EXPECT_TRUE(Add(marked));
  EXPECT_FALSE(Add(page));
  o.Filter = ProtocolFilter::ShowAll;
  Set(o);
  EXPECT_TRUE(Add(page));
  EXPECT_EQ(store.ResultCount(), 3);
}

// Thousands of turned-down reports (megabytes of remembered keys): each repeat
// is turned down again, and none shadows a report that differs from it only
// in its description or in a few letters of its URL.
TEST_F(ResultStoreTest, ManyTurnedDownReportsShadowNoOtherReport) {
  SetMultimediaDiscarding();
  constexpr int kPages = 12000;
  // Each URL is long and ends in "?session=" followed by 40 copies of one letter, so the
  // remembered keys take real room. Index 0 and index 26 differ only in their digits.
  auto url = [](int i) {
    return "http://host.example/a/long/path/that/makes/every/key/take/room/page" +
           std::to_string(i) + "?session=" + std::string(40, static_cast<char>('a' + i % 26));
  };
  for (int round = 0; round < 2; ++round)
    for (int i = 0; i < kPages; ++i) ASSERT_FALSE(Add(url(i))) << i;
  EXPECT_EQ(store.ResultCount(), 0);
  // Every seventh page is sent twice more: once described as AudioMedia, and once with "mp3"
  // appended to its query. Both are kept. Indices 0, 7, ..., 11998 give (12000 + 6) / 7 = 1715
  // pages and 3430 entries.
  for (int i = 0; i < kPages; i += 7) {
    ASSERT_TRUE(Add(url(i), "AudioMedia http file")) << i;
    ASSERT_TRUE(Add(url(i) + "mp3")) << i;  // a query naming mp3 is multimedia
  }
  EXPECT_EQ(store.ResultCount(), 2 * ((kPages + 6) / 7));
}

TEST(ResultHelpers, HttpPrefixMultimediaAndQuavioTests) {
  // A prefix is added only when the URL has no scheme.
  EXPECT_EQ(AddHttpPrefix("host/a.mp3"), "http://host/a.mp3");
  EXPECT_EQ(AddHttpPrefix("rtsp://host/a"), "rtsp://host/a");

  struct Case {
    std::string url, protocol;
    bool multimedia, quavio;
  };
  // Multimedia is chosen either when the description contains "Media" or "stream" (case-sensitive)
  // or when the part after "?" contains "mp3" or "MP3". Flash results are multimedia but not
  // Quavio candidates. An empty URL with an HTML description is neither.
  const std::vector<Case> cases = {
      {"http://h/a", "RealMedia rtsp stream", true, true},
      {"http://h/a", "html http file", false, false},
      {"http://h/a", "Some Media", true, true},  // "Media" anywhere
      {"http://h/a", "livestream", true, true},  // "stream" anywhere
      {"http://h/a", "MEDIA", false, false},     // case-sensitive
      {"http://h/x.php?f=a.MP3", "php http file", true, true},
      {"http://h/x.php?f=a.mp3", "php http file", true, true},
      {"http://h/x.php?f=a.Mp3", "php http file", false, false},
      {"http://h/a.mp3/x.php", "php http file", false, false},  // only after the "?"
      {"http://h/a.swf", "Flash .swf file", true, false},
      {"rtmp://h/a", "FlashMedia rtmp stream", true, false},
      {"", "html file", false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.url + " / " + c.protocol);
    EXPECT_EQ(IsMultimediaUrl(c.url, c.protocol), c.multimedia);
    EXPECT_EQ(IsQuavioCandidate(c.url, c.protocol), c.quavio);
    // An entry's flags, fixed when it is made, follow the same rules.
    const TResultEntry entry(c.url, "/w/", "PacketFile1.dat", c.protocol, 0, 1, kWhen, 0, true,
                             "1.2.3.4", false);
    EXPECT_EQ(entry.IsMultimedia, c.multimedia);
    EXPECT_EQ(entry.IsQuavioCandidate, c.quavio);
  }
}

TEST(ResultHelpers, KeywordListsAreCutAtBarsFirstThenSemicolons) {
  using V = std::vector<std::string>;
  // Bars cut the list when one follows the first character: "a;b|c" gives "a;b" and "c". Otherwise
  // the list is cut at semicolons; a separator in first place does not cut, as ";abc" and "|a;b"
  // show. Blanks inside items are kept, and a trailing empty item is dropped.
  EXPECT_EQ(CutKeywordList("mp3;ogg"), (V{"mp3", "ogg"}));
  EXPECT_EQ(CutKeywordList("mp3; ogg"), (V{"mp3", " ogg"}));
  EXPECT_EQ(CutKeywordList("a;b|c"), (V{"a;b", "c"}));
  EXPECT_EQ(CutKeywordList(";abc"), (V{";abc"}));
  EXPECT_EQ(CutKeywordList("|a;b"), (V{"|a", "b"}));
  EXPECT_EQ(CutKeywordList(" x \t| y "), (V{"x", " y "}));
  EXPECT_EQ(CutKeywordList("a|"), (V{"a"}));
  EXPECT_EQ(CutKeywordList(""), V{});
}

TEST(ResultHelpers, TimestampText) {
  // Abbreviated month, unpadded day and 24-hour time, with no year.
  EXPECT_EQ(FormatResultTimestamp(kWhen), "Mar 5, 07:08:09");
  EXPECT_EQ(FormatResultTimestamp(TDateTime::FromParts(2026, 12, 31, 23, 59, 58)),
            "Dec 31, 23:59:58");
}

TEST_F(ResultStoreTest, EntryFieldsAndRowCells) {
  Report r;
  // Start and end are both 7, which gives End -1. The "/extra" tail leaves the cell's URL but
  // stays in Url.
  r.url = "http://host/song.mp3/extra";
  r.protocol = "AudioMedia http file";
  r.start = 7;
  r.end = 7;
  ASSERT_TRUE(Add(r));
  const TResultEntry& e = *store.Entry(0);
  EXPECT_EQ(e.FileName, "PacketFile1.dat");
  EXPECT_EQ(e.FilePath, "/work/w/");
  EXPECT_EQ(e.Offset, 7);
  EXPECT_EQ(e.End, -1);
  EXPECT_EQ(e.Index, 0);
  // A new entry waits for the tester (TestState 1) with no result yet (TestResultCode -1). Its row
  // is the first one.
  EXPECT_EQ(e.TestState, 1);
  EXPECT_EQ(e.SupportResult, 0);
  EXPECT_EQ(e.TestResultCode, -1);
  EXPECT_EQ(e.CachedRow, 0);
  EXPECT_TRUE(e.IsMultimedia);
  ASSERT_EQ(rows.cells.size(), 1u);
  const ResultCells& c = rows.cells[0];
  // The Index cell is one-based and zero-padded to six digits, while Index itself is 0.
  EXPECT_EQ(c.Index, "000001");
  EXPECT_EQ(c.Timestamp, "Mar 5, 07:08:09");
  EXPECT_EQ(c.Url, "http://host/song.mp3");  // the tail step applies at level 0
  EXPECT_EQ(c.Protocol, "AudioMedia http file");
  EXPECT_EQ(c.SourceIP, "1.2.3.4");
  EXPECT_EQ(c.Entry, &e);
  EXPECT_FALSE(c.SupportGreen);
  EXPECT_TRUE(store.TesterWorkPending);
  // One title update, carrying the count 1, and the clear button is switched on once.
  EXPECT_EQ(host.titles, (std::vector<int64_t>{1}));
  EXPECT_EQ(host.clearButtonOn, 1);

  store.Entry(0)->SupportResult = 1;
  store.Entry(0)->StatusText = "Supported";
  // MakeCells builds cells from an entry alone. With SupportResult 1, the support cell turns green
  // and shows StatusText.
  const ResultCells again = ResultStore::MakeCells(*store.Entry(0), 0);
  EXPECT_TRUE(again.SupportGreen);
  EXPECT_EQ(again.Support, "Supported");
}

// The store fills every row from one reused set of texts: nothing of a row
// may show in the next.
TEST_F(ResultStoreTest, EveryRowHoldsOnlyItsOwnEntrysTexts) {
  // Three entries with different lengths and fields: a long multimedia URL marked supported, a
  // short domain, and a keyword line with no support text.
  ASSERT_TRUE(Add("http://a-rather-long-host.example/path/to/a/song.mp3?cloakport=8080",
                  "AudioMedia http file"));
  ASSERT_TRUE(Add("x.example", "domain"));
  Report keyword;
  keyword.url = "Keyword line";
  keyword.isUrl = false;
  keyword.protocol = "Keyword mp3";
  ASSERT_TRUE(Add(keyword));
  store.Entry(0)->SupportResult = 1;
  store.Entry(0)->StatusText = "Supported";
  for (ProtocolFilter f : {ProtocolFilter::ShowAll, ProtocolFilter::MultimediaSimplifyAll}) {
    FilterOptions o;
    o.Filter = f;
    Set(o);
    // The domain result is not multimedia, so under MultimediaSimplifyAll only the long URL and
    // the keyword line get rows.
    ASSERT_EQ(rows.cells.size(), f == ProtocolFilter::ShowAll ? 3u : 2u);
    for (size_t row = 0; row < rows.cells.size(); ++row) {
      SCOPED_TRACE(row);
      const ResultCells& c = rows.cells[row];
      // Each stored row must equal cells built from scratch for its entry at the current level.
      const ResultCells fresh = ResultStore::MakeCells(*c.Entry, store.SimplifyLevel());
      EXPECT_EQ(c.Index, fresh.Index);
      EXPECT_EQ(c.Timestamp, fresh.Timestamp);
      EXPECT_EQ(c.Url, fresh.Url);
      EXPECT_EQ(c.Protocol, fresh.Protocol);
      EXPECT_EQ(c.Support, fresh.Support);
      EXPECT_EQ(c.SupportGreen, fresh.SupportGreen);
      EXPECT_EQ(c.SourceIP, fresh.SourceIP);
    }
    EXPECT_EQ(rows.cells.back().Support, "");
    EXPECT_FALSE(rows.cells.back().SupportGreen);
  }
}

TEST_F(ResultStoreTest, EntryFlagsAndTimesFollowEachReport) {
  struct Case {
    const char* url;
    const char* protocol;
  } cases[] = {
      {"http://h/a.mp3", "AudioMedia http file"},  {"http://h/a.swf", "FlashMedia .swf file"},
      {"http://h/p.html?x=mp3", "html http file"}, {"rtsp://h/live", "RealMedia rtsp stream"},
      {"http://h/p.html", "html http file"},
  };
  const TDateTime first = TDateTime::FromParts(2026, 1, 2, 3, 4, 5);
  const TDateTime second = TDateTime::FromParts(2026, 11, 12, 13, 14, 15);
  int n = 0;
  for (const auto& c : cases) {
    // The first two reports carry one time and the rest another, so the timestamp cells show
    // whether each row kept its own report's time.
    const TDateTime when = n++ < 2 ? first : second;
    store.AddResultEntry(c.url, "/w/PacketFile1.dat", 1, 5, c.protocol, true, when, "1.2.3.4",
                         false);
  }
  for (int i = 0; i < store.ResultCount(); ++i) {
    SCOPED_TRACE(cases[i].url);
    const TResultEntry& e = *store.Entry(i);
    EXPECT_EQ(e.IsMultimedia, IsMultimediaUrl(e.Url, e.Protocol));
    EXPECT_EQ(e.IsQuavioCandidate, IsQuavioCandidate(e.Url, e.Protocol));
    EXPECT_EQ(rows.cells.at(static_cast<size_t>(i)).Timestamp,
              i < 2 ? "Jan 2, 03:04:05" : "Nov 12, 13:14:15");
  }
  // The .swf report is multimedia but not a Quavio candidate.
  EXPECT_FALSE(store.Entry(1)->IsQuavioCandidate);
  EXPECT_TRUE(store.Entry(1)->IsMultimedia);
}

TEST_F(ResultStoreTest, ProtocolFilterEntries) {
  struct Item {
    Report r;
    // Shown under Show All, Multimedia, Simplify some, Simplify all, Quavio.
    std::array<bool, 5> shown;
  };
  auto url = [](std::string u, std::string p) {
    Report r;
    r.url = std::move(u);
    r.protocol = std::move(p);
    return r;
  };
  Report keyword = url("radio keyword line", "Keyword");
  keyword.isUrl = false;
  Report alsoFind = url("http://h/page.html", "html http file");
  alsoFind.alsoFind = true;
  // The Also Find page is shown under any filter only when AlsoFindAll is set; the other items
  // depend on the filter alone.
  const std::vector<Item> items = {
      {url("http://h/a.mp3", "AudioMedia http file"), {true, true, true, true, true}},
      {url("http://h/page.html", "html http file"), {true, false, false, false, false}},
      {url("http://h/x.php?f=a.mp3", "php http file"), {true, true, true, true, true}},
      {url("http://h/a.swf", "Flash .swf file"), {true, true, true, true, false}},
      {keyword, {true, true, true, true, true}},
      {alsoFind, {true, false, false, false, false}},
  };
  for (int f = 0; f < 5; ++f) {
    for (bool alsoFindAll : {false, true}) {
      FakeRows localRows;
      FakeResultsHost localHost;
      // Each filter gets a fresh store, so earlier reports cannot make these ones repeats.
      ResultStore s(localRows, localHost);
      FilterOptions o;
      o.Filter = static_cast<ProtocolFilter>(f);
      o.AlsoFindAll = alsoFindAll;
      s.SetOptions(o);
      for (const auto& it : items) {
        const bool expected = it.shown[static_cast<size_t>(f)] || (alsoFindAll && it.r.alsoFind);
        EXPECT_EQ(s.AddResultEntry(it.r.url, it.r.label, 0, 1, it.r.protocol, it.r.isUrl, kWhen, "",
                                   it.r.alsoFind),
                  expected)
            << "filter " << f << " alsoFindAll " << alsoFindAll << " " << it.r.url;
      }
      // Nothing is discarded here, so every report stays as an entry, whether or not it got a row.
      EXPECT_EQ(s.ResultCount(), static_cast<int32_t>(items.size()));
    }
  }
}

TEST_F(ResultStoreTest, SimplifyLevelFollowsTheFilterAndShapesDisplayUrlAndCell) {
  // QuavioCompatible simplifies like SimplifySome. None, ShowAll and Multimedia leave URLs as
  // reported.
  const std::vector<std::pair<ProtocolFilter, int>> levels = {
      {ProtocolFilter::None, 0},
      {ProtocolFilter::ShowAll, 0},
      {ProtocolFilter::Multimedia, 0},
      {ProtocolFilter::MultimediaSimplifySome, 1},
      {ProtocolFilter::MultimediaSimplifyAll, 2},
      {ProtocolFilter::QuavioCompatible, 1}};
  for (const auto& [f, level] : levels) {
    FilterOptions o;
    o.Filter = f;
    store.SetOptions(o);
    // The level follows SetOptions at once, without a refilter.
    EXPECT_EQ(store.SimplifyLevel(), level);
  }

  ASSERT_TRUE(Add("rtsp://host/a.rm?cloakport=8080,554", "RealMedia rtsp stream"));
  ASSERT_TRUE(Add("host/a.mp3?x=1", "AudioMedia http file"));
  Report kw;
  kw.url = "text?x=1 mp3";
  kw.isUrl = false;
  ASSERT_TRUE(Add(kw));
  EXPECT_EQ(store.Entry(1)->DisplayUrl(), "http://host/a.mp3?x=1");

  FilterOptions some;
  some.Filter = ProtocolFilter::MultimediaSimplifySome;
  Set(some);
  // At level 1 the cloakport query is dropped from the rtsp URL, and the row's cell shows the same
  // text.
  EXPECT_EQ(store.Entry(0)->DisplayUrl(), "rtsp://host/a.rm");
  EXPECT_EQ(rows.cells.at(0).Url, "rtsp://host/a.rm");

  FilterOptions all;
  all.Filter = ProtocolFilter::MultimediaSimplifyAll;
  Set(all);
  // Level 2 also drops an http URL's query.
  EXPECT_EQ(store.Entry(1)->DisplayUrl(), "http://host/a.mp3");
  EXPECT_EQ(store.Entry(2)->DisplayUrl(),
            "http://text?x=1 mp3");  // keyword lines are not simplified
}

TEST_F(ResultStoreTest, ExclusionAndMustContainLists) {
  struct Case {
    std::string exclusion, must, url;
    bool shown;
  };
  // As the cases show, an Exclusion item starting with "-" hides a URL containing it. Plain items
  // require at least one of them to appear, ignoring letter case, and blank items are skipped.
  // Must Contain items keep their blanks, and an empty one matches nothing.
  const std::vector<Case> cases = {
      {"-ads", "", "http://host/ads/a.mp3", false},
      {"-ads", "", "http://host/a.mp3", true},
      {"radio;-ads", "", "http://host/radio/a.mp3", true},
      {"radio;-ads", "", "http://host/radio/ads.mp3", false},
      {"radio;-ads", "", "http://host/a.mp3", false},
      {"Radio", "", "http://host/RADIO.pls", true},
      {"Radio", "", "http://host/a.mp3", false},
      {"-", "", "http://host/a.mp3", false},  // a lone "-" is a plain item
      {"-", "", "http://host/a-b.mp3", true},
      {"x| |y", "", "http://host/a.mp3", false},  // an item without text sets no condition
      {"x| |y", "", "http://host/y.mp3", true},
      {"", "mp3; ogg", "http://host/a.mp3?f= ogg", true},
      {"", "mp3; ogg", "http://host/a.mp3?f=ogg", false},  // the second item keeps its blank
      {"", "MP3|HOST", "http://host/A.mp3", true},
      {"", " ;mp3", "http://host/a.mp3", false},  // an empty item is found nowhere
      {"", "a| ", "http://host/a.mp3", false},
  };
  for (const auto& c : cases) {
    FakeRows localRows;
    FakeResultsHost localHost;
    ResultStore s(localRows, localHost);
    FilterOptions o;
    o.ExclusionText = c.exclusion;
    o.MustContainText = c.must;
    s.SetOptions(o);
    // A fresh store and an AudioMedia description for each case, so only the two lists decide the
    // answer.
    EXPECT_EQ(s.AddResultEntry(c.url, "f", 0, 1, "AudioMedia http file", true, kWhen, "", false),
              c.shown)
        << "exclusion '" << c.exclusion << "' must '" << c.must << "' url " << c.url;
  }
}

TEST_F(ResultStoreTest, KeywordsMatchTheSimplifiedTextWithoutTheAddedPrefix) {
  FilterOptions o;
  o.Filter = ProtocolFilter::MultimediaSimplifyAll;
  o.ExclusionText = "http";
  store.SetOptions(o);
  // "host/a.mp3" lacks "http", which is the only plain Exclusion item, so it is refused.
  EXPECT_FALSE(Add("host/a.mp3", "AudioMedia http file"));  // "http://" is added only to DisplayUrl
  o.ExclusionText = "-x=1";
  store.SetOptions(o);
  // At level 2 the query "?x=1" is gone before the lists are applied, so the excluded "x=1" is not
  // found.
  EXPECT_TRUE(
      Add("http://host/a.mp3?x=1", "AudioMedia http file"));  // the query went with simplifying
}

TEST_F(ResultStoreTest, DuplicatesGetNoRowAndStayUnlessDiscarded) {
  FilterOptions o;
  o.RemoveDuplicates = true;
  store.SetOptions(o);
  EXPECT_TRUE(Add("http://h/a.mp3"));
  // The repeat still becomes an entry, but without a row (CachedRow -1), until duplicates are
  // discarded.
  EXPECT_FALSE(Add("http://h/a.mp3"));
  EXPECT_FALSE(Add("h/a.mp3"));  // the same once the prefix is added
  EXPECT_EQ(store.ResultCount(), 3);
  EXPECT_EQ(rows.RowCount(), 1);
  EXPECT_EQ(store.Entry(1)->CachedRow, -1);

  Report kw;
  kw.url = "http://h/a.mp3";
  kw.isUrl = false;
  EXPECT_TRUE(Add(kw));  // keyword lines are never duplicates

  o.DiscardFiltered = true;
  store.SetOptions(o);
  // Once DiscardFiltered is set, the duplicate is not stored. The next entry then takes Index 4,
  // so indices stay contiguous.
  EXPECT_FALSE(Add("http://h/a.mp3"));
  EXPECT_EQ(store.ResultCount(), 4);
  EXPECT_TRUE(Add("http://h/b.mp3"));
  EXPECT_EQ(store.Entry(4)->Index, 4);

  // Without the box, duplicates are listed.
  o.RemoveDuplicates = false;
  Set(o);
  // The refilter gives rows to all five entries: three a.mp3 entries, the keyword line and b.mp3.
  EXPECT_EQ(rows.RowCount(), 5);
}

TEST_F(ResultStoreTest, DuplicatesCompareWithTheDisplayUrlsOfTheLastFiltering) {
  FilterOptions show;
  show.RemoveDuplicates = true;
  FilterOptions all = show;
  all.Filter = ProtocolFilter::MultimediaSimplifyAll;
  store.SetOptions(show);
  ASSERT_TRUE(Add("http://h/a.mp3?x=1", "AudioMedia http file"));
  ASSERT_TRUE(Add("http://h/a.mp3?x=2", "AudioMedia http file"));
  Set(all);
  EXPECT_EQ(rows.Urls(), (std::vector<std::string>{"http://h/a.mp3"}));
  // The later entry is rejected, the earlier keeps its row.
  EXPECT_EQ(store.Entry(0)->CachedRow, 0);
  EXPECT_EQ(store.Entry(1)->CachedRow, -1);
  EXPECT_FALSE(Add("http://h/a.mp3", "AudioMedia http file"));
  // Back at level 0 the three displays differ again, so each gets a row and a new x=3 is not a
  // repeat.
  Set(show);
  EXPECT_EQ(rows.RowCount(), 3);
  EXPECT_TRUE(Add("http://h/a.mp3?x=3", "AudioMedia http file"));
}

// The pipeline with its hash set against the plain quadratic reading, over a
// random sequence of reports and filter changes.
TEST(ResultStoreModel, SameAnswersAsComparingWithEveryEarlierEntry) {
  struct RefEntry {
    std::string url, protocol;
    bool isUrl;
    std::string display;
    bool row = false;
  };
  struct Model {
    std::vector<RefEntry> list;
    FilterOptions o;
    int Level() const {
      switch (o.Filter) {
        case ProtocolFilter::MultimediaSimplifySome:
        case ProtocolFilter::QuavioCompatible: return 1;
        case ProtocolFilter::MultimediaSimplifyAll: return 2;
        default: return 0;
      }
    }
    // Each entry's display is compared with every earlier entry's display, whether or not that
    // entry has a row. Non-URL lines always pass the protocol test. Must Contain and Exclusion are
    // applied here as single lowercase items.
    bool Filter(RefEntry& e, size_t position) {
      const std::string text = e.isUrl && Level() > 0 ? SimplifyUrl(e.url, Level()) : e.url;
      e.display = AddHttpPrefix(text);
      e.row = false;
      if (e.isUrl && o.RemoveDuplicates)
        for (size_t j = 0; j < position; ++j)
          if (list[j].display == e.display) return false;
      const bool pass =
          !e.isUrl || o.Filter == ProtocolFilter::ShowAll ||
          (o.Filter == ProtocolFilter::QuavioCompatible && IsQuavioCandidate(e.url, e.protocol)) ||
          (o.Filter != ProtocolFilter::QuavioCompatible && IsMultimediaUrl(e.url, e.protocol));
      // Must Contain and Exclusion look at the shaped text, letter case aside.
      std::string lowered = text;
      for (char& c : lowered) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
      const bool kept =
          pass &&
          (o.MustContainText.empty() || lowered.find(o.MustContainText) != std::string::npos) &&
          (o.ExclusionText.empty() || lowered.find(o.ExclusionText.substr(1)) == std::string::npos);
      e.row = kept;
      return kept;
    }
    bool Add(RefEntry e) {
      const bool shown = Filter(e, list.size());
      // A refused report is kept as an entry only when filtered URLs are not being discarded.
      if (shown || !o.DiscardFiltered) list.push_back(e);
      return shown;
    }
    void Refilter() {
      bool previous = false;
      for (size_t i = 0; i < list.size(); ++i) {
        // A "[see above]" line is refiltered only when the entry before it got a row. Otherwise it
        // loses its row, and so does a run of such lines.
        if (previous || list[i].url.find("[see above]") == std::string::npos) {
          previous = Filter(list[i], i);
        } else {
          list[i].row = false;
        }
      }
    }
  };

  const std::vector<std::pair<std::string, std::string>> pool = {
      {"http://h/a.mp3?x=1", "AudioMedia http file"},
      {"http://h/a.mp3?x=2", "AudioMedia http file"},
      {"http://h/a.mp3", "AudioMedia http file"},
      {"h/a.mp3", "AudioMedia http file"},
      {"http://h/live/", "html http file"},
      {"http://h/live", "html http file"},
      {"rtsp://h/a.rm?cloakport=8080,554", "RealMedia rtsp stream"},
      {"rtsp://h/a.rm", "RealMedia rtsp stream"},
      {"http://h/a.swf?u=1", "Flash .swf file"},
      {"http://h/a.swf", "Flash .swf file"},
      {"[see above]", "see above"},
      {"a keyword line", "Keyword"}};
  // A fixed seed, so a failing step can be reproduced.
  std::mt19937 rng(12345);
  for (int round = 0; round < 20; ++round) {
    FakeRows rows;
    FakeResultsHost host;
    ResultStore store(rows, host);
    Model model;
    for (int step = 0; step < 300; ++step) {
      // Picks 0 to 6 add a report, 7 and 8 change the options and refilter, and 9 changes the
      // options without refiltering, so existing rows must stay as they were.
      const auto pick = rng() % 10;
      if (pick < 7) {
        const auto& [url, protocol] = pool[rng() % pool.size()];
        // "[see above]" and the keyword line are the only non-URL lines. "h/a.mp3" counts as a URL
        // despite having no scheme.
        const bool isUrl = url.find("://") != std::string::npos || url == "h/a.mp3";
        const bool shown = store.AddResultEntry(url, "f", 0, 1, protocol, isUrl, kWhen, "", false);
        ASSERT_EQ(shown, model.Add({url, protocol, isUrl, "", false})) << "step " << step;
      } else {
        FilterOptions o;
        o.Filter = static_cast<ProtocolFilter>(rng() % 5);
        o.RemoveDuplicates = rng() % 3 != 0;
        o.DiscardFiltered = rng() % 4 == 0;
        if (rng() % 4 == 0) o.MustContainText = "mp3";
        if (rng() % 4 == 0) o.ExclusionText = "-x=2";
        model.o = o;
        store.SetOptions(o);
        if (pick < 9) {
          model.Refilter();
          store.RefilterAllEntries();
        }
      }
      ASSERT_EQ(store.ResultCount(), static_cast<int32_t>(model.list.size()));
      int64_t row = 0;
      for (size_t i = 0; i < model.list.size(); ++i) {
        const TResultEntry& e = *store.Entry(static_cast<int32_t>(i));
        ASSERT_EQ(e.DisplayUrl(), model.list[i].display) << "step " << step << " entry " << i;
        ASSERT_EQ(e.CachedRow != -1, model.list[i].row) << "step " << step << " entry " << i;
        if (model.list[i].row) {
          // Rows are numbered in entry order with no gaps, so the store's row count must equal the
          // number of shown entries.
          ASSERT_EQ(e.CachedRow, row++);
        }
      }
      ASSERT_EQ(rows.RowCount(), row);
    }
  }
}

TEST_F(ResultStoreTest, SeeAboveRowsFollowTheEntryBeforeThemOnRefiltering) {
  Add("http://h/a.mp3", "AudioMedia http file");
  Report see;
  see.url = "[see above]";
  see.protocol = "see above";
  see.isUrl = false;
  Add(see);
  Add("http://h/page.html", "html http file");
  Add(see);
  EXPECT_EQ(rows.RowCount(), 4);

  FilterOptions o;
  o.Filter = ProtocolFilter::Multimedia;
  Set(o);
  // Entry 1 follows the shown a.mp3 and keeps its row. Entry 3 follows the hidden page and loses
  // it.
  EXPECT_EQ(rows.Urls(), (std::vector<std::string>{"http://h/a.mp3", "[see above]"}));
  EXPECT_EQ(store.Entry(3)->CachedRow, -1);
  // A new report is filtered on its own.
  EXPECT_TRUE(Add(see));
  // The rebuild is done as one table update, with the fake window paused and resumed once.
  EXPECT_EQ(rows.updates, 1);  // one table update for the rebuild
  EXPECT_EQ(host.pauses, 1);
  EXPECT_EQ(host.resumes, 1);
}

TEST_F(ResultStoreTest, RefilterWithoutRowsKeepsTheTitle) {
  Add("http://h/page.html");
  host.titles.clear();
  FilterOptions o;
  o.Filter = ProtocolFilter::Multimedia;
  Set(o);
  EXPECT_EQ(rows.RowCount(), 0);
  // A refilter that leaves no rows sends no title. When the rows come back, the title carries 1
  // again.
  EXPECT_TRUE(host.titles.empty());
  o.Filter = ProtocolFilter::ShowAll;
  Set(o);
  EXPECT_EQ(host.titles, (std::vector<int64_t>{1}));
}

TEST_F(ResultStoreTest, ClearingFreesEveryEntryAndRow) {
  Add("http://h/a.mp3");
  FilterOptions o;
  o.RemoveDuplicates = true;
  store.SetOptions(o);
  // Adding an entry leaves tester work pending. Clearing must drop it along with the entries.
  ASSERT_TRUE(store.TesterWorkPending);
  store.ClearAllResults();
  EXPECT_EQ(store.ResultCount(), 0);
  EXPECT_EQ(rows.RowCount(), 0);
  EXPECT_EQ(host.clearButtonOff, 1);
  EXPECT_FALSE(store.TesterWorkPending);  // nothing left for the tester
  EXPECT_TRUE(Add("http://h/a.mp3"));     // no duplicate of a cleared entry
  // Indices restart at 0 after clearing.
  EXPECT_EQ(store.Entry(0)->Index, 0);
}

// The list is filled to its limit once; each test copies nothing, so the
// fixture's store is filled per test.
class ResultCapTest : public ResultStoreTest {
 protected:
  // The pages are not multimedia, so they become entries without rows. The options are then reset
  // to their defaults so that later test reports get rows.
  void Fill(int32_t n) {
    FilterOptions o;
    o.Filter = ProtocolFilter::Multimedia;  // rows only for what the test adds
    store.SetOptions(o);
    for (int32_t i = 0; i < n; ++i) Add("http://h/page" + std::to_string(i) + ".html");
    ASSERT_EQ(store.ResultCount(), n);
    ASSERT_EQ(rows.RowCount(), 0);
    store.SetOptions(FilterOptions{});
  }
};

TEST_F(ResultCapTest, TheEntryAt89999StopsTheSearchAndLaterReportsAreRefused) {
  // The list is one short of kCapEntry, so last.mp3 fills it without a stop. The next report
  // brings the count to kMaxEntries, puts the message text in the last row and stops the search
  // once.
  Fill(ResultStore::kCapEntry - 1);
  EXPECT_TRUE(Add("http://h/last.mp3"));
  EXPECT_EQ(host.stops, 0);
  EXPECT_TRUE(Add("http://h/capped.mp3"));
  EXPECT_EQ(store.ResultCount(), ResultStore::kMaxEntries);
  EXPECT_EQ(rows.cells.back().Url, LoadMessage(Msg::STooManyURLsFound));
  EXPECT_EQ(host.stops, 1);
  EXPECT_EQ(host.messages, (std::vector<std::string>{LoadMessage(Msg::SErrorTooManyURLs)}));

  // Beyond the cap, reports are refused and DiscardFiltered is ticked through the window only
  // once.
  EXPECT_FALSE(Add("http://h/more.mp3"));
  EXPECT_EQ(store.ResultCount(), ResultStore::kMaxEntries);
  EXPECT_EQ(host.discardTicks, 1);
  EXPECT_TRUE(store.Options().DiscardFiltered);
  EXPECT_FALSE(Add("http://h/more2.mp3"));
  EXPECT_EQ(host.discardTicks, 1);  // already ticked
  EXPECT_EQ(host.stops, 1);
}

TEST_F(ResultCapTest, ACappedEntryThatIsDiscardedLeavesTheCountAt89999) {
  Fill(ResultStore::kCapEntry);
  FilterOptions o;
  o.Filter = ProtocolFilter::Multimedia;
  o.DiscardFiltered = true;
  store.SetOptions(o);
  // The page is refused by the filter and discarded, so the count stays at kCapEntry. Because
  // DiscardFiltered was already on, nothing is ticked, yet each report stops the search.
  EXPECT_FALSE(Add("http://h/page.html"));
  EXPECT_EQ(store.ResultCount(), ResultStore::kCapEntry);
  EXPECT_FALSE(Add("http://h/page2.html"));
  EXPECT_EQ(host.stops, 2);  // each report went through the cap again
  EXPECT_EQ(host.discardTicks, 0);
}

TEST_F(ResultStoreTest, TheTesterReadsEntriesUnderTheLockWhileRowsAreRebuilt) {
  for (int i = 0; i < 200; ++i)
    Add("http://h/a" + std::to_string(i) + ".mp3", "AudioMedia http file");
  std::atomic<bool> done{false};
  // While holding ResultLock, the tester thread marks each entry that has a row and is still
  // waiting to be tested.
  std::thread tester([&] {
    while (!done) {
      std::lock_guard guard(store.ResultLock());
      for (int32_t i = 0; i < store.ResultCount(); ++i) {
        TResultEntry* e = store.Entry(i);
        if (e->CachedRow != -1 && e->TestState == 1) {
          e->TestState = 0;
          e->StatusText = "done";
          e->Changed = true;
        }
      }
    }
  });
  // The main thread switches filter and exclusion each round and adds one report while the tester
  // runs.
  for (int round = 0; round < 50; ++round) {
    FilterOptions o;
    o.Filter = round % 2 ? ProtocolFilter::Multimedia : ProtocolFilter::ShowAll;
    o.ExclusionText = round % 3 ? "" : "a1";
    Set(o);
    Add("http://h/b" + std::to_string(round) + ".mp3", "AudioMedia http file");
  }
  done = true;
  tester.join();
  // Nothing is discarded, so the 200 first reports and one report per round make 250.
  EXPECT_EQ(store.ResultCount(), 250);
}

}  // namespace
