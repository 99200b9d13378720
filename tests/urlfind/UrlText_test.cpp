/*
 * Checks the URL text helpers: cutting a URL around a keyword hit, searching for patterns,
 * lowercasing, classifying URLs by the media table, finding extensions, joining relative URLs and
 * simplifying them. Table cases fix exact outputs. Random buffers, built from the fragments the
 * rules react to, compare ExtractUrlAtKeyword and FindPattern with the plain:: versions.
 * PatternSet is checked against a brute-force search for every instruction-set choice. The
 * media-table tests loop over kMediaWords, so each new row is checked as well. The extractor reads
 * keywords from a lowered copy and copies the URL from the raw bytes, so the helpers build both.
 */
#include "urlfind/UrlText.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <random>
#include <string>
#include <vector>

#include "urlfind/MediaTable.h"
#include "urlfind/PatternScan.h"
#include "urlfind/PlainScan.h"

namespace {

// Outcome of one ExtractUrlAtKeyword call: start is its return value, -1 when there is no URL,
// together with the URL and note it wrote.
struct Cut {
  int64_t start;
  std::string url;
  std::string note;
};

// Lowers only ASCII A-Z, one byte at a time, so every offset in the copy matches the raw text.
// Bytes from 0x80 up stay as they are.
std::vector<uint8_t> Lower(const std::string& s) {
  std::vector<uint8_t> out(s.begin(), s.end());
  for (uint8_t& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<uint8_t>(c + 32);
  }
  return out;
}

// Cuts at the first hit of pattern in text; checks that the reported start
// points at the URL's own bytes.
Cut CutAt(const std::string& text, const std::string& pattern, size_t from = 0) {
  const std::vector<uint8_t> lo = Lower(text);
  const std::string lowered(lo.begin(), lo.end());
  // The search runs over the lowered text, so patterns must be given in lower case. The from
  // argument lets a test pick a later hit.
  const size_t hit = lowered.find(pattern, from);
  // A missing pattern fails the test, but the test goes on. npos then reaches the extractor as -1,
  // which it answers with -1.
  EXPECT_NE(hit, std::string::npos) << text;
  Cut c;
  // Keywords are matched in the lowered buffer. The URL is copied from the raw bytes, so it keeps
  // its case, as the HREF row shows.
  c.start = ExtractUrlAtKeyword(pattern, lo.data(), static_cast<int64_t>(text.size()),
                                static_cast<int64_t>(hit),
                                reinterpret_cast<const uint8_t*>(text.data()), c.url, c.note);
  if (c.start >= 0) {
    // The returned URL must be exactly the raw bytes at the returned offset. A start that is
    // shifted, or that points before skipped bytes, fails here.
    EXPECT_EQ(text.substr(static_cast<size_t>(c.start), c.url.size()), c.url) << text;
  }
  return c;
}

// One table row: the text, the lowered keyword to cut at its first hit, the expected URL and the
// expected note.
struct ExtractCase {
  std::string text;
  std::string pattern;
  std::string url;  // "" = none
  std::string note;
};

// Lets gtest name a failing row by its keyword and text instead of dumping the struct's bytes.
void PrintTo(const ExtractCase& c, std::ostream* os) {
  *os << c.pattern << " in " << ::testing::PrintToString(c.text);
}

class ExtractTable : public ::testing::TestWithParam<ExtractCase> {};

TEST_P(ExtractTable, CutsTheUrlAroundTheHit) {
  const ExtractCase& c = GetParam();
  const Cut cut = CutAt(c.text, c.pattern);
  // The note is only compared when a URL is expected.
  if (c.url.empty()) {
    EXPECT_EQ(cut.start, -1) << c.text;
    EXPECT_EQ(cut.url, "");
  } else {
    EXPECT_EQ(cut.url, c.url) << c.text;
    EXPECT_EQ(cut.note, c.note) << c.text;
  }
}

// Prefix lengths used below. After a line break, 25 bytes before "://" give no URL and 24 bytes
// do. At the very start of the buffer, 25 bytes still give a URL.
const std::string k25(25, 'q');
const std::string k24(24, 'q');

// Each row cuts at the first hit. An href counts only inside an <a tag whose earlier attributes
// hold no '>' and are not too long: a 100-byte title passes and a 600-byte one fails. Unquoted
// href values give nothing. A URL ends at control bytes, high bytes, &quot, CR, a comma and a
// trailing slash. A trailing " rtsp/1.0" version word is cut off. An OPTIONS request line gives
// nothing, while DESCRIBE gives its URL.
INSTANTIATE_TEST_SUITE_P(
    Texts, ExtractTable,
    ::testing::Values(
        ExtractCase{"x <a href='http://h/x.mp3'> y", " href", "http://h/x.mp3", "href"},
        ExtractCase{"x <link href='x.css'> y", " href", "", ""},
        ExtractCase{"x <a href=x.htm> y", " href", "", ""},
        // Other attributes may stand between "<a" and its link, however long.
        ExtractCase{"<a class=\"fn\" href=\"struct.Iter.html\">", " href", "struct.Iter.html",
                    "href"},
        ExtractCase{"<A\nCLASS=x TITLE=\"" + std::string(100, 't') + "\" HREF='/y.mp3'>", " href",
                    "/y.mp3", "href"},
        ExtractCase{"<link rel=\"stylesheet\" href=\"x.css\">", " href", "", ""},
        ExtractCase{"<area shape=\"rect\" href=\"y.mp3\">", " href", "", ""},
        ExtractCase{"<a title=\"1 > 2\" href=\"y.mp3\">", " href", "", ""},
        ExtractCase{"<a title=\"" + std::string(600, 't') + "\" href=\"y.mp3\">", " href", "", ""},
        ExtractCase{"x <A HREF = \"Http://H/X.MP3\">", " href", "Http://H/X.MP3", "href"},
        ExtractCase{" href='http://h/x.mp3'", " href", "", ""},
        ExtractCase{"see http://h/a.mp3 and more", "://", "http://h/a.mp3", ""},
        ExtractCase{"GET /radio/x.pls HTTP/1.0\r\n", "get /", "GET /radio/x.pls", ""},
        ExtractCase{"\r\nOPTIONS rtsp://h/x RTSP/1.0\r\n", "://", "", ""},
        // The request word of an OPTIONS request also counts at the very start.
        ExtractCase{"OPTIONS rtsp://h/x RTSP/1.0\r\n", "://", "", ""},
        ExtractCase{"\r\nDESCRIBE rtsp://h/x RTSP/1.0\r\n", "://", "rtsp://h/x", ""},
        ExtractCase{"http://h/dir/\r\nnext", "://", "http://h/dir", ""},
        ExtractCase{"http://h/x&quot;more", "://", "http://h/x", ""},
        ExtractCase{"a href: see x, url=http://h/y, url=z", "://", "http://h/y", ""},
        ExtractCase{"PLAY rtsp://h/a.rm rtsp/1.0", "://", "rtsp://h/a.rm", ""},
        ExtractCase{"ftp://h/file\x01tail", "://", "ftp://h/file", ""},
        ExtractCase{"mms://h/live\xe9tail", "://", "mms://h/live", ""},
        ExtractCase{"file c:\\\\dir\\\\a.mp3\"", ":\\\\", "c:\\\\dir\\\\a.mp3", ""},
        ExtractCase{"go to www.radio.test, then", "www.", "www.radio.test", ""},
        ExtractCase{"\r\n" + k25 + "://h/x\r\n", "://", "", ""},
        ExtractCase{"\r\n" + k24 + "://h/x\r\n", "://", k24 + "://h/x", ""},
        ExtractCase{k25 + "://h/x\r\n", "://", k25 + "://h/x", ""},
        ExtractCase{"x://", "://", "x:", ""}, ExtractCase{"http://h/a\rb", "://", "http://h/a", ""},
        // Angle brackets end a URL: XML playlists, feeds, pages.
        ExtractCase{"<location>http://live.example/album.opus</location>", "://",
                    "http://live.example/album.opus", ""},
        ExtractCase{"<link>http://feed.example/ep1.mp3</link>\n", "://",
                    "http://feed.example/ep1.mp3", ""},
        ExtractCase{"see <www.radio.example/live>.", "www.", "www.radio.example/live", ""},
        ExtractCase{"<a href=\"http://h/x.mp3>\">", " href", "http://h/x.mp3", "href"},
        // A run across blanks that reaches another hit stops at its first blank:
        // the words before the next URL are running text.
        ExtractCase{
            "www.radio.example/weekend for more. Tune in at http://relay.example/news.flac\r\n",
            "www.", "www.radio.example/weekend", ""},
        ExtractCase{"http://h/My Music/a song\twww.other.example/b\r\n", "://", "http://h/My", ""},
        ExtractCase{"http://h/a b and get /c HTTP/1.0\r\n", "://", "http://h/a", ""},
        ExtractCase{"ftp://h/x y zwww.q", "://", "ftp://h/x", ""},
        ExtractCase{"GET /a b www.c.example/d HTTP/1.0\r\n", "get /", "GET /a", ""},
        // Without a later hit, or with one not preceded by a blank, the run stays.
        ExtractCase{"http://h/My Music/a song\r\n", "://", "http://h/My Music/a song", ""},
        ExtractCase{"http://h/x?u=http://y/z a\r\n", "://", "http://h/x?u=http://y/z a", ""},
        // An apostrophe stands in a URL a double quote opened; elsewhere it ends it, and a
        // URL never ends in one.
        ExtractCase{"<a href=\"/doc/Cow%3C'a,+str%3E.html#impl\">", " href",
                    "/doc/Cow%3C'a,+str%3E.html#impl", "href"},
        ExtractCase{"{\"url\": \"http://h/Rock_'n'_Roll.mp3\"}", "://",
                    "http://h/Rock_'n'_Roll.mp3", ""},
        ExtractCase{"<a href=\"http://h/x'\">", " href", "http://h/x", "href"},
        ExtractCase{"<a href='http://h/it's.mp3'>", " href", "http://h/it", "href"},
        ExtractCase{"StreamTitle='x';StreamUrl='http://h/a.mp3';", "://", "http://h/a.mp3", ""},
        ExtractCase{"see http://h/it's.mp3 now", "://", "http://h/it", ""},
        ExtractCase{"title=\"at http://h/it's.mp3\"", "://", "http://h/it", ""}));

// The cap holds even with no end byte in sight: 1000 more bytes after the host still give exactly
// 599 bytes from offset 0.
TEST(ExtractUrlAtKeyword, NeverLongerThan599Characters) {
  const std::string text = "http://h/" + std::string(1000, 'a');
  const Cut cut = CutAt(text, "://");
  EXPECT_EQ(cut.start, 0);
  EXPECT_EQ(cut.url.size(), 599u);
}

TEST(ExtractUrlAtKeyword, UrlAtTheVeryStartAndEnd) {
  // A hit at offset 0 and a URL that runs to the buffer's last byte both need no byte before or
  // after them.
  EXPECT_EQ(CutAt("http://h/a.mp3", "://").url, "http://h/a.mp3");
  EXPECT_EQ(CutAt("www.h.test", "www.").url, "www.h.test");
  // The cut itself keeps short words; the finder drops them later.
  const Cut atEnd = CutAt("tail www.", "www.");
  EXPECT_EQ(atEnd.url, "www");
  EXPECT_EQ(atEnd.start, 5);
}

TEST(ExtractUrlAtKeyword, StartSkipsControlBytesAtTheFrontOfALink) {
  // The quote walk stops at the control byte; the URL's offset is that of its
  // first kept byte.
  const Cut cut = CutAt("<a href=\"\x0bhttp://h/x.mp3\">", " href");
  EXPECT_EQ(cut.url, "http://h/x.mp3");
  // The opening quote is at offset 8 and the vertical tab at 9, so the first kept byte is at 10.
  EXPECT_EQ(cut.start, 10);
}

TEST(ExtractUrlAtKeyword, ZeroByteBeforeTheUrlHidesTheRtspVersionCut) {
  // The version search begins at the zero byte and so finds nothing.
  std::string text("x\0http://h/a rtsp/1.0 b", 24);
  EXPECT_EQ(CutAt(text, "://").url, "http://h/a rtsp/1.0 b");
  // With a blank in place of the zero byte, the " rtsp/1.0" version word is found and cut off.
  text[1] = ' ';
  EXPECT_EQ(CutAt(text, "://").url, "http://h/a");
}

TEST(ExtractUrlAtKeyword, IndexesOutsideTheBufferGiveNoUrl) {
  const std::string text = "http://h/x";
  const std::vector<uint8_t> lo = Lower(text);
  std::string url = "junk", note = "junk";
  const auto* raw = reinterpret_cast<const uint8_t*>(text.data());
  // Each call is refused with -1: a negative hit, a hit at the buffer length, an href hit too near
  // the end for the keyword to fit, and a null lowered buffer.
  EXPECT_EQ(ExtractUrlAtKeyword("://", lo.data(), 10, -1, raw, url, note), -1);
  EXPECT_EQ(ExtractUrlAtKeyword("://", lo.data(), 10, 10, raw, url, note), -1);
  EXPECT_EQ(ExtractUrlAtKeyword(" href", lo.data(), 10, 8, raw, url, note), -1);
  EXPECT_EQ(ExtractUrlAtKeyword("://", nullptr, 10, 4, raw, url, note), -1);
  // The URL argument is left empty after these refused calls and no longer holds "junk".
  EXPECT_EQ(url, "");
}

// Random buffers made of the fragments the rules care about.
std::string Soup(std::mt19937& rng, size_t fragments) {
  // The fragments hold each keyword, quotes, request and version words, line ends, a zero byte,
  // control and high bytes, and a 20-byte run of one letter. Random joins of them land on rule
  // edges often.
  static const std::vector<std::string> kFragments = {
      "http://",   "://",    "www.",  " href", "<a",       "<a href='",
      "=\"",       "'",      "\"",    "get /", "GET /",    " HTTP/1.1",
      " http/",    ".mp3 ",  ".com",  ".pls?", "options ", "OPTIONS ",
      " rtsp/1.0", ", url=", "\r\n",  "\r",    "\n",       std::string(1, '\0'),
      "\x01",      "\xff",   "\t",    " ",     "  ",       "/",
      "\\",        ":\\\\",  "&quot", "abc",   "Radio",    "x",
      "a",         ".",      ",",     "?",     "=",        "qqqqqqqqqqqqqqqqqqqq",
      "h",         "1234",   "mp3",   "rtsp"};
  std::uniform_int_distribution<size_t> pick(0, kFragments.size() - 1);
  std::string s;
  for (size_t i = 0; i < fragments; ++i) s += kFragments[pick(rng)];
  return s;
}

TEST(ExtractUrlAtKeyword, AgreesWithThePlainCutAtEveryPatternHit) {
  const std::vector<std::string> patterns = {" href", ":\\\\", "://", "www.", "get /"};
  // A fixed seed builds the same 400 buffers on every run, so a failure can be repeated.
  std::mt19937 rng(20261214);
  int compared = 0;
  for (int round = 0; round < 400; ++round) {
    // Buffer sizes grow from 20 to 219 fragments and wrap every 200 rounds.
    const std::string text = Soup(rng, 20 + round % 200);
    const std::vector<uint8_t> lo = Lower(text);
    const auto* raw = reinterpret_cast<const uint8_t*>(text.data());
    const int64_t n = static_cast<int64_t>(text.size());
    for (const std::string& pat : patterns) {
      // Every hit is tried, not just the first, so overlapping and repeated keywords are compared
      // too.
      for (int64_t at = plain::Find(lo.data(), n, pat, 0); at >= 0;
           at = plain::Find(lo.data(), n, pat, at + 1)) {
        std::string u1, n1, u2, n2;
        const int64_t r1 = ExtractUrlAtKeyword(pat, lo.data(), n, at, raw, u1, n1);
        const int64_t r2 = plain::Extract(pat, lo.data(), n, at, raw, u2, n2);
        // Stops at the first disagreement and reports the pattern and offset where the two
        // versions split.
        ASSERT_EQ(r1, r2) << "pattern " << pat << " at " << at;
        ASSERT_EQ(u1, u2);
        ASSERT_EQ(n1, n2);
        ++compared;
      }
    }
  }
  // Fails if the fragments seldom formed a keyword, since the loop would then pass while comparing
  // almost nothing.
  EXPECT_GT(compared, 1000);
}

TEST(FindPattern, AgreesWithAPlainSearchAtEveryStart) {
  std::mt19937 rng(7);
  // An alphabet of just the pattern bytes makes partial and overlapping matches frequent.
  std::uniform_int_distribution<int> byte(0, 3);
  for (int round = 0; round < 200; ++round) {
    std::vector<uint8_t> data(static_cast<size_t>(1 + round % 70));
    for (uint8_t& b : data) b = static_cast<uint8_t>("ab:/"[byte(rng)]);
    for (std::string pat : {"a", "ab", "://", "ab:/a", "b"}) {
      const int64_t n = static_cast<int64_t>(data.size());
      // Starts run from -1 to n+1, so both versions must also agree on starts before the buffer
      // and past its end.
      for (int64_t start = -1; start <= n + 1; ++start) {
        ASSERT_EQ(urlfind_detail::FindPattern(data.data(), n,
                                              reinterpret_cast<const uint8_t*>(pat.data()),
                                              static_cast<int64_t>(pat.size()), start),
                  plain::Find(data.data(), n, pat, start));
      }
    }
  }
}

TEST(LowerCopy, LowersAsciiLettersOnlyAtEveryLengthAndByte) {
  std::vector<uint8_t> in(300);
  // i*7+3 wraps modulo 256, and because 7 is odd, every byte value appears among the 300 inputs.
  for (size_t i = 0; i < in.size(); ++i) in[i] = static_cast<uint8_t>(i * 7 + 3);
  for (size_t n = 0; n <= in.size(); ++n) {
    // A 0xEE byte after the n output bytes catches any write past the length. At n = 0 nothing at
    // all may be written.
    std::vector<uint8_t> out(n + 1, 0xEE);
    urlfind_detail::LowerCopy(in.data(), out.data(), static_cast<int64_t>(n));
    for (size_t i = 0; i < n; ++i) {
      const uint8_t c = in[i];
      ASSERT_EQ(out[i], c >= 'A' && c <= 'Z' ? c + 32 : c) << n << " " << i;
    }
    ASSERT_EQ(out[n], 0xEE) << "wrote past the end at length " << n;
  }
}

using Isa = urlfind_detail::PatternSet::Isa;
using SetHit = urlfind_detail::PatternSet::Hit;

// A pattern text, and whether only its earliest position is wanted instead of every hit.
struct SetPattern {
  std::string text;
  bool firstOnly;
};

// What PatternSet::FindAll must answer, the plain way.
void PlainFindAll(const std::vector<SetPattern>& patterns, const std::vector<uint8_t>& data,
                  std::vector<SetHit>& hits, std::vector<int64_t>& first) {
  const int64_t n = static_cast<int64_t>(data.size());
  hits.clear();
  first.assign(patterns.size(), -1);
  // Positions are walked in order, and patterns in id order at each position. Hits therefore come
  // sorted by position and then by id, the order FindAll is compared in.
  for (int64_t pos = 0; pos < n; ++pos) {
    for (size_t k = 0; k < patterns.size(); ++k) {
      // A pattern counts at pos only when plain::Find's first hit from pos is pos itself.
      if (plain::Find(data.data(), n, patterns[k].text, pos) != pos) continue;
      if (!patterns[k].firstOnly) {
        hits.push_back({pos, static_cast<int32_t>(k)});
      } else if (first[k] < 0) {
        first[k] = pos;
      }
    }
  }
}

// Compares every block width with the plain search over data.
void ExpectSameMatches(const std::vector<SetPattern>& patterns, const std::vector<uint8_t>& data,
                       const std::string& what) {
  urlfind_detail::PatternSet set;
  for (size_t k = 0; k < patterns.size(); ++k) {
    // Ids are the pattern indexes. Duplicate texts, as in sets 1 and 2, get separate ids, and each
    // must be reported.
    ASSERT_TRUE(set.Add(patterns[k].text, static_cast<int32_t>(k), patterns[k].firstOnly));
  }
  std::vector<SetHit> want;
  std::vector<int64_t> wantFirst;
  PlainFindAll(patterns, data, want, wantFirst);
  std::vector<uint8_t> padded(data);
  // FindAll gets kPadding zero bytes past the data while n stays data.size(). No match may be
  // reported beyond the data.
  padded.resize(data.size() + urlfind_detail::PatternSet::kPadding, 0);
  // Every instruction-set choice, kBest included, must give the same hits and first positions as
  // the plain search.
  for (Isa isa : {Isa::kScalar, Isa::kSse2, Isa::kAvx2, Isa::kBest}) {
    std::vector<SetHit> got{{-5, -5}};  // cleared first
    // first is not initialized here, so FindAll must write each entry that is compared for this
    // set.
    std::array<int64_t, urlfind_detail::PatternSet::kMaxPatterns> first;
    set.FindAll(padded.data(), static_cast<int64_t>(data.size()), got, first, isa);
    ASSERT_EQ(got.size(), want.size()) << what << " isa " << static_cast<int>(isa);
    for (size_t i = 0; i < got.size(); ++i) {
      ASSERT_EQ(got[i].pos, want[i].pos) << what << " hit " << i;
      ASSERT_EQ(got[i].id, want[i].id) << what << " hit " << i;
    }
    for (size_t k = 0; k < patterns.size(); ++k) {
      ASSERT_EQ(first[k], wantFirst[k]) << what << " first of " << patterns[k].text;
    }
  }
}

// The built-in patterns and base URL texts, with keywords that equal,
// contain or overlap them, one byte long and of the longest kind.
const std::vector<std::vector<SetPattern>>& PatternSets() {
  // Set 0 is the built-in keyword list. Set 1 adds duplicates, prefixes, suffixes, one-byte
  // patterns and an 80-byte pattern, the longest Add accepts. Set 2 packs nested runs of one
  // letter, one of them firstOnly, with a pair of 0xFF bytes.
  static const std::vector<std::vector<SetPattern>> kSets = {
      {{" href", false},
       {":\\\\", false},
       {"://", false},
       {"www.", false},
       {"get /", false},
       {"content-base", true},
       {"\r\nhost: ", true}},
      {{" href", false},
       {":\\\\", false},
       {"://", false},
       {"www.", false},
       {"get /", false},
       {"www.", false},
       {"://", false},
       {"http://", false},
       {"w", false},
       {"ww", false},
       {"et /", false},
       {"e", false},
       {"content-base", true},
       {"\r\nhost: ", true},
       {"host", true},
       {std::string(80, 'w'), false}},
      {{"a", false}, {"a", false}, {"aa", true}, {"aaa", false}, {"\xff\xff", false}},
  };
  return kSets;
}

TEST(PatternSet, SameMatchesAsAPlainSearchAtEveryShortLength) {
  // No pattern holds the uppercase letters, so they only break matches. 0xFF pairs with set 2's
  // pattern. Random data built this way forms partial matches often.
  const std::string alphabet = " hrefw.:/\\gtcon-bas\r\nAHW\xff";
  for (size_t set = 0; set < PatternSets().size(); ++set) {
    for (unsigned seed : {1u, 2u, 3u, 4u}) {
      std::mt19937 rng(seed);
      std::vector<uint8_t> data;
      // Every length from 0 through 70, the empty buffer included.
      for (size_t n = 0; n <= 70; ++n) {
        data.resize(n);
        for (uint8_t& b : data) b = static_cast<uint8_t>(alphabet[rng() % alphabet.size()]);
        ExpectSameMatches(PatternSets()[set], data,
                          "set " + std::to_string(set) + " seed " + std::to_string(seed) +
                              " length " + std::to_string(n));
      }
    }
  }
}

TEST(PatternSet, MatchesAtEveryPlaceAroundTheBlockEdgesAndTheEnd) {
  for (size_t set = 0; set < PatternSets().size(); ++set) {
    for (const SetPattern& p : PatternSets()[set]) {
      for (size_t at = 0; at <= 100; ++at) {
        // The pattern ending at the buffer end, one byte before it, and cut off by it.
        for (int64_t tail : {0, 1, -1}) {
          // The pattern is written at each offset 0 to 100 into 'z' filler. With tail -1 its last
          // byte falls outside the buffer, so only shorter patterns may match there.
          const int64_t n = static_cast<int64_t>(at + p.text.size()) + tail;
          std::vector<uint8_t> data(static_cast<size_t>(n), 'z');
          for (size_t i = 0; i < p.text.size() && at + i < data.size(); ++i) {
            data[at + i] = static_cast<uint8_t>(p.text[i]);
          }
          ExpectSameMatches(PatternSets()[set], data, p.text + " at " + std::to_string(at));
        }
      }
    }
  }
}

TEST(PatternSet, DenseMatchesInALongBuffer) {
  std::string text;
  while (text.size() < 5000) text += "www.a://b get / href\r\nhost: content-base :\\\\ wwwww";
  ExpectSameMatches(PatternSets()[1], std::vector<uint8_t>(text.begin(), text.end()), "dense");
}

TEST(PatternSet, RefusesPatternsItCannotSearch) {
  urlfind_detail::PatternSet set;
  // Empty patterns, patterns over 80 bytes and any pattern past kMaxPatterns are refused. The same
  // text under many ids is accepted.
  EXPECT_FALSE(set.Add("", 0, false));
  EXPECT_FALSE(set.Add(std::string(81, 'x'), 0, false));
  for (int32_t k = 0; k < urlfind_detail::PatternSet::kMaxPatterns; ++k) {
    EXPECT_TRUE(set.Add("x", k, false));
  }
  EXPECT_FALSE(set.Add("x", 99, false));
  // A refused Add leaves the size unchanged.
  EXPECT_EQ(set.Size(), urlfind_detail::PatternSet::kMaxPatterns);
}

// A URL, the note its cut gave it, the simple-mode flag, and the description ClassifyUrl must
// return.
struct ClassifyCase {
  std::string url;
  std::string note;
  bool simple;
  std::string description;
};

class ClassifyTable : public ::testing::TestWithParam<ClassifyCase> {};

TEST_P(ClassifyTable, Describes) {
  const ClassifyCase& c = GetParam();
  EXPECT_EQ(ClassifyUrl(c.url, c.note, c.simple), c.description) << c.url;
}

INSTANTIATE_TEST_SUITE_P(
    Urls, ClassifyTable,
    ::testing::Values(ClassifyCase{"http://h/a.mp3", "", true, "AudioMedia http file"},
                      ClassifyCase{"rtsp://h/a.rm", "", true, "RealMedia rtsp stream"},
                      ClassifyCase{"mms://h/live", "", true, "WindowsMedia mms stream"},
                      ClassifyCase{"pnm://h/x", "", true, "RealMedia pnm stream"},
                      ClassifyCase{"http://h/page.xyz", "", true, "http xyz file"},
                      ClassifyCase{"http://h/", "", true, "http"},
                      ClassifyCase{"write to mailto:me@h.test", "href", false, "mailto"},
                      ClassifyCase{"c://x", "", true, "Local"},
                      ClassifyCase{"http://h/a.mp3", "href", false, "AudioMedia http file (href)"},
                      ClassifyCase{"http://h/a.mp3", "href", true, "AudioMedia http file"},
                      ClassifyCase{"/x.mp3", "href", false, "AudioMedia  file (href)"},
                      ClassifyCase{"HTTP://h/a.MP3", "", true, "http MP3 file"},
                      ClassifyCase{"x reflector:1", "", true, "Reflector stream"},
                      ClassifyCase{"rtmp://h/a.flv", "", true, "FlashMedia rtmp stream"},
                      ClassifyCase{"www.h.test", "", true, ""},
                      // The first "://" names the kind, whatever colons come before or after.
                      ClassifyCase{"h:8000/go?to=http://x/a.mp3", "", true, "h:8000/go?to=http"},
                      ClassifyCase{"http://h:8000/a.ogg", "", true, "AudioMedia http file"},
                      ClassifyCase{"http://h/send?to=mailto:me@h.test", "", true, "mailto"},
                      ClassifyCase{"http://h/MAILTO:me", "", true, "http"}));

TEST(UrlFileExtension, FindsTheExtensionOfThePathOnly) {
  EXPECT_EQ(UrlFileExtension("http://radio.test/a.mp3"), "mp3");
  // Dots in the host give no extension: only the path after the host counts.
  EXPECT_EQ(UrlFileExtension("http://radio.test"), "");
  EXPECT_EQ(UrlFileExtension("www.radio.test"), "");
  // The extension ends at '-', as it does at '?' below.
  EXPECT_EQ(UrlFileExtension("http://radio.test/a.mp3-x"), "mp3");
  // The case is kept here, while MediaTypeOfExtension matches case-exactly, so "MP3" names no
  // family.
  EXPECT_EQ(UrlFileExtension("http://radio.test/a.MP3"), "MP3");
  EXPECT_EQ(MediaTypeOfExtension("MP3"), "");
  EXPECT_EQ(UrlFileExtension("http://h/a.pls?x=1"), "pls");
  EXPECT_EQ(UrlFileExtension(""), "");
}

TEST(MediaTypeOfExtension, NamesEachFamily) {
  // One extension per family, plus a non-media extension and an empty one, which both give "".
  const std::vector<std::pair<std::string, std::string>> rows = {{"rm", "RealMedia"},
                                                                 {"smil", "RealMedia"},
                                                                 {"asx", "WindowsMedia"},
                                                                 {"mp4", "QuicktimeMedia"},
                                                                 {"divx", "MpegMedia"},
                                                                 {"aac", "AudioMedia"},
                                                                 {"rtmpts", "FlashMedia"},
                                                                 {"3gp", "VideoMedia"},
                                                                 {"txt", ""},
                                                                 {"", ""}};
  for (const auto& [ext, family] : rows) EXPECT_EQ(MediaTypeOfExtension(ext), family) << ext;
}

// The extensions come from the media table itself: a new row is checked
// without a copy of the table here.
TEST(MediaTypeOfExtension, EveryListedExtensionAndNoNearMiss) {
  std::vector<std::string> listed;
  // The list is built from the rows marked as extensions, so the near-miss checks below can skip
  // texts that are themselves listed.
  for (const MediaWord& w : kMediaWords) {
    if ((w.uses & media_use::kExtension) != 0) listed.emplace_back(w.text);
  }
  ASSERT_FALSE(listed.empty());
  for (const MediaWord& w : kMediaWords) {
    const std::string e(w.text);
    if ((w.uses & media_use::kExtension) == 0) {
      // A word of the table that is no extension names no family.
      if (std::find(listed.begin(), listed.end(), e) == listed.end()) {
        EXPECT_EQ(MediaTypeOfExtension(e), "") << e;
      }
      continue;
    }
    const std::string family(MediaFamilyName(w.family));
    ASSERT_FALSE(family.empty()) << e;
    EXPECT_EQ(MediaTypeOfExtension(e), family) << e;
    // A byte more, a byte less, another letter case, a zero byte inside.
    for (const std::string& miss :
         {e + "x", e.substr(0, e.size() - 1), std::string(1, '\0') + e, e + std::string(1, '\0')}) {
      // A near miss that is itself a listed extension is skipped, since it names its own family.
      if (std::find(listed.begin(), listed.end(), miss) != listed.end()) continue;
      EXPECT_EQ(MediaTypeOfExtension(miss), "") << e << " / " << miss;
    }
    std::string upper = e;
    for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    // Matching is case-exact: an upper-cased form must name no family. Words that upper-casing
    // leaves unchanged are skipped.
    if (upper != e) {
      EXPECT_EQ(MediaTypeOfExtension(upper), "") << upper;
    }
  }
  EXPECT_EQ(MediaTypeOfExtension("rtmptsx"), "");  // longer than any listed one
  EXPECT_EQ(MediaTypeOfExtension("mpegmpeg"), "");
}

// One row per word, and every row says what it is to whom.
TEST(MediaTable, RowsAreWhole) {
  // Rows are compared by text, so a second row with the same word fails the count check.
  std::vector<std::string_view> seen;
  for (const MediaWord& w : kMediaWords) {
    SCOPED_TRACE(std::string(w.text));
    EXPECT_FALSE(w.text.empty());
    EXPECT_EQ(std::count(seen.begin(), seen.end(), w.text), 0);
    seen.push_back(w.text);
    // Every row has some use. A row used as an extension or as a scheme family needs a family, and
    // a scheme family also requires the stream-scheme use.
    EXPECT_NE(w.uses, 0);
    if ((w.uses & (media_use::kExtension | media_use::kSchemeFamily)) != 0) {
      EXPECT_NE(w.family, MediaFamily::kNone);
    }
    if ((w.uses & media_use::kSchemeFamily) != 0) {
      EXPECT_NE(w.uses & media_use::kStreamScheme, 0);
    }
  }
}

// The finder names URLs by the table's rows: extension, stream scheme and the
// family of a stream scheme without an extension.
TEST(ClassifyUrl, FollowsTheMediaTable) {
  for (const MediaWord& w : kMediaWords) {
    const std::string text(w.text);
    const std::string family(MediaFamilyName(w.family));
    SCOPED_TRACE(text);
    if ((w.uses & media_use::kExtension) != 0) {
      // Every extension row names its family for a plain http file.
      EXPECT_EQ(ClassifyUrl("http://h/a." + text, "", true), family + " http file");
    }
    if ((w.uses & media_use::kStreamScheme) == 0) continue;
    // A stream scheme with a media extension takes the extension's family. With a non-media
    // extension no family is named.
    EXPECT_EQ(ClassifyUrl(text + "://h/a.mp3", "", true), "AudioMedia " + text + " stream");
    EXPECT_EQ(ClassifyUrl(text + "://h/a.txt", "", true), text + " txt stream");
    // Without an extension, the scheme's own family is named when the row gives one. Otherwise the
    // description is the bare scheme.
    if ((w.uses & media_use::kSchemeFamily) != 0) {
      EXPECT_EQ(ClassifyUrl(text + "://h/a", "", true), family + " " + text + " stream");
    } else {
      EXPECT_EQ(ClassifyUrl(text + "://h/a", "", true), text);
    }
  }
  // For ftp the description says "file", and without an extension it is just the scheme.
  EXPECT_EQ(ClassifyUrl("ftp://h/a.mp3", "", true), "AudioMedia ftp file");
  EXPECT_EQ(ClassifyUrl("ftp://h/a", "", true), "ftp");
}

struct JoinCase {
  std::string base;
  std::string ref;
  std::string url;
};

TEST(JoinRelativeUrl, JoinsAsABrowserDoes) {
  // Dot segments are resolved in the path only, for relative, root-relative and scheme-relative
  // references alike. A scheme-relative reference keeps the base's scheme.
  const std::vector<JoinCase> cases = {
      {"http://h/pages/", "x.mp3", "http://h/pages/x.mp3"},
      {"http://h/pages/", "../x.mp3", "http://h/x.mp3"},
      {"http://h/a/b/", "./c/../../d.pls", "http://h/a/d.pls"},
      {"http://h/pages/", "/root.mp3", "http://h/root.mp3"},
      {"http://h/pages/", "/a/./b/../c.mp3", "http://h/a/c.mp3"},
      {"http://h/pages/", "//cdn.example/live/x.aac", "http://cdn.example/live/x.aac"},
      {"https://h/", "//cdn.example/./a/../x.aac", "https://cdn.example/x.aac"},
      {"http://h/pages/", "//cdn.example", "http://cdn.example"},
      // ".." never climbs above the host.
      {"http://h/", "../../x.mp3", "http://h/x.mp3"},
      {"http://h/a/", "..", "http://h/"},
      {"http://h/a/", ".", "http://h/a/"},
      // The base's last segment is not a folder.
      {"rtsp://h/movie.rm", "track1", "rtsp://h/track1"},
      {"http://h:8000", "x.mp3", "http://h:8000/x.mp3"},
      // Query and fragment are kept as they are.
      {"http://h/d/", "x.php?u=../y#a/./b", "http://h/d/x.php?u=../y#a/./b"},
      {"http://h/d/?q", "?other", "http://h/d/?other"},
      // A fragment alone names a place in the page itself, query and all.
      {"http://h/d/page.html", "#top", "http://h/d/page.html#top"},
      {"http://h/d/page.php?id=3", "#top", "http://h/d/page.php?id=3#top"},
      {"http://h/d/page.php?id=3", "?id=4", "http://h/d/page.php?id=4"},
      {"http://h/d/", "..x/.y", "http://h/d/..x/.y"},
  };
  for (const JoinCase& c : cases) {
    EXPECT_EQ(JoinRelativeUrl(c.base, c.ref), c.url) << c.base << " + " << c.ref;
  }
}

struct SimplifyCase {
  std::string url;
  int level;
  std::string result;
};

class SimplifyTable : public ::testing::TestWithParam<SimplifyCase> {};

TEST_P(SimplifyTable, Shortens) {
  const SimplifyCase& c = GetParam();
  EXPECT_EQ(SimplifyUrl(c.url, c.level), c.result) << c.url << " level " << c.level;
}

// Level 0 cuts the path after a media extension and drops a last segment that starts with "audio".
// Level 1 removes a cloakport parameter, with its '&', or with a '?' that would be left bare.
// Level 2 drops the query and any trailing '/', '.' and '-' bytes, and "//" keeps one '/'. Level 3
// keeps the path after the extension but still drops "/audio".
INSTANTIATE_TEST_SUITE_P(
    Levels, SimplifyTable,
    ::testing::Values(SimplifyCase{"http://h/a.mp3/extra/part", 0, "http://h/a.mp3"},
                      SimplifyCase{"http://h/live/audio", 0, "http://h/live"},
                      SimplifyCase{"http://h/live/audiox", 0, "http://h/live"},
                      SimplifyCase{"http://h/live/other", 0, "http://h/live/other"},
                      SimplifyCase{"http://h/a.rm?cloakport=80&x=1", 0,
                                   "http://h/a.rm?cloakport=80&x=1"},
                      SimplifyCase{"http://h/a.rm?cloakport=80&x=1", 1, "http://h/a.rm?x=1"},
                      SimplifyCase{"http://h/a.rm?cloakport=80", 1, "http://h/a.rm"},
                      SimplifyCase{"http://h/a.rm?cloakport=80&", 1, "http://h/a.rm"},
                      SimplifyCase{"http://h/a.mp3?x=1", 2, "http://h/a.mp3"},
                      SimplifyCase{"http://h/dir/", 2, "http://h/dir"},
                      SimplifyCase{"http://h/a-b.-/", 2, "http://h/a-b"},
                      SimplifyCase{"//", 2, "/"}, SimplifyCase{"", 2, ""},
                      SimplifyCase{"http://h/a.mp3/x/audio", 3, "http://h/a.mp3/x"}));

}  // namespace
