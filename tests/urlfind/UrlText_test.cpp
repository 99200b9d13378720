#include "urlfind/UrlText.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "urlfind/PlainScan.h"

namespace {

struct Cut {
  int64_t start;
  std::string url;
  std::string note;
};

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
  const size_t hit = lowered.find(pattern, from);
  EXPECT_NE(hit, std::string::npos) << text;
  Cut c;
  c.start = ExtractUrlAtKeyword(pattern, lo.data(), static_cast<int64_t>(text.size()),
                                static_cast<int64_t>(hit),
                                reinterpret_cast<const uint8_t*>(text.data()), c.url, c.note);
  if (c.start >= 0) {
    EXPECT_EQ(text.substr(static_cast<size_t>(c.start), c.url.size()), c.url) << text;
  }
  return c;
}

struct ExtractCase {
  std::string text;
  std::string pattern;
  std::string url;  // "" = none
  std::string note;
};

void PrintTo(const ExtractCase& c, std::ostream* os) { *os << c.pattern << " in " << ::testing::PrintToString(c.text); }

class ExtractTable : public ::testing::TestWithParam<ExtractCase> {};

TEST_P(ExtractTable, CutsTheUrlAroundTheHit) {
  const ExtractCase& c = GetParam();
  const Cut cut = CutAt(c.text, c.pattern);
  if (c.url.empty()) {
    EXPECT_EQ(cut.start, -1) << c.text;
    EXPECT_EQ(cut.url, "");
  } else {
    EXPECT_EQ(cut.url, c.url) << c.text;
    EXPECT_EQ(cut.note, c.note) << c.text;
  }
}

const std::string k25(25, 'q');
const std::string k24(24, 'q');

INSTANTIATE_TEST_SUITE_P(
    Texts, ExtractTable,
    ::testing::Values(
        ExtractCase{"x <a href='http://h/x.mp3'> y", " href", "http://h/x.mp3", "href"},
        ExtractCase{"x <link href='x.css'> y", " href", "", ""},
        ExtractCase{"x <a href=x.htm> y", " href", "", ""},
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
        ExtractCase{"x://", "://", "x:", ""},
        ExtractCase{"http://h/a\rb", "://", "http://h/a", ""}));

TEST(ExtractUrlAtKeyword, NeverLongerThan599Characters) {
  const std::string text = "http://h/" + std::string(1000, 'a');
  const Cut cut = CutAt(text, "://");
  EXPECT_EQ(cut.start, 0);
  EXPECT_EQ(cut.url.size(), 599u);
}

TEST(ExtractUrlAtKeyword, UrlAtTheVeryStartAndEnd) {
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
  EXPECT_EQ(cut.start, 10);
}

TEST(ExtractUrlAtKeyword, ZeroByteBeforeTheUrlHidesTheRtspVersionCut) {
  // The version search begins at the zero byte and so finds nothing.
  std::string text("x\0http://h/a rtsp/1.0 b", 24);
  EXPECT_EQ(CutAt(text, "://").url, "http://h/a rtsp/1.0 b");
  text[1] = ' ';
  EXPECT_EQ(CutAt(text, "://").url, "http://h/a");
}

TEST(ExtractUrlAtKeyword, IndexesOutsideTheBufferGiveNoUrl) {
  const std::string text = "http://h/x";
  const std::vector<uint8_t> lo = Lower(text);
  std::string url = "junk", note = "junk";
  const auto* raw = reinterpret_cast<const uint8_t*>(text.data());
  EXPECT_EQ(ExtractUrlAtKeyword("://", lo.data(), 10, -1, raw, url, note), -1);
  EXPECT_EQ(ExtractUrlAtKeyword("://", lo.data(), 10, 10, raw, url, note), -1);
  EXPECT_EQ(ExtractUrlAtKeyword(" href", lo.data(), 10, 8, raw, url, note), -1);
  EXPECT_EQ(ExtractUrlAtKeyword("://", nullptr, 10, 4, raw, url, note), -1);
  EXPECT_EQ(url, "");
}

// Random buffers made of the fragments the rules care about.
std::string Soup(std::mt19937& rng, size_t fragments) {
  static const std::vector<std::string> kFragments = {
      "http://", "://", "www.", " href", "<a", "<a href='", "=\"", "'", "\"", "get /", "GET /",
      " HTTP/1.1", " http/", ".mp3 ", ".com", ".pls?", "options ", "OPTIONS ", " rtsp/1.0",
      ", url=", "\r\n", "\r", "\n", std::string(1, '\0'), "\x01", "\xff", "\t", " ", "  ", "/",
      "\\", ":\\\\", "&quot", "abc", "Radio", "x", "a", ".", ",", "?", "=", "qqqqqqqqqqqqqqqqqqqq",
      "h", "1234", "mp3", "rtsp"};
  std::uniform_int_distribution<size_t> pick(0, kFragments.size() - 1);
  std::string s;
  for (size_t i = 0; i < fragments; ++i) s += kFragments[pick(rng)];
  return s;
}

TEST(ExtractUrlAtKeyword, AgreesWithThePlainCutAtEveryPatternHit) {
  const std::vector<std::string> patterns = {" href", ":\\\\", "://", "www.", "get /"};
  std::mt19937 rng(20261214);
  int compared = 0;
  for (int round = 0; round < 400; ++round) {
    const std::string text = Soup(rng, 20 + round % 200);
    const std::vector<uint8_t> lo = Lower(text);
    const auto* raw = reinterpret_cast<const uint8_t*>(text.data());
    const int64_t n = static_cast<int64_t>(text.size());
    for (const std::string& pat : patterns) {
      for (int64_t at = plain::Find(lo.data(), n, pat, 0); at >= 0;
           at = plain::Find(lo.data(), n, pat, at + 1)) {
        std::string u1, n1, u2, n2;
        const int64_t r1 = ExtractUrlAtKeyword(pat, lo.data(), n, at, raw, u1, n1);
        const int64_t r2 = plain::Extract(pat, lo.data(), n, at, raw, u2, n2);
        ASSERT_EQ(r1, r2) << "pattern " << pat << " at " << at;
        ASSERT_EQ(u1, u2);
        ASSERT_EQ(n1, n2);
        ++compared;
      }
    }
  }
  EXPECT_GT(compared, 1000);
}

TEST(FindPattern, AgreesWithAPlainSearchAtEveryStart) {
  std::mt19937 rng(7);
  std::uniform_int_distribution<int> byte(0, 3);
  for (int round = 0; round < 200; ++round) {
    std::vector<uint8_t> data(static_cast<size_t>(1 + round % 70));
    for (uint8_t& b : data) b = static_cast<uint8_t>("ab:/"[byte(rng)]);
    for (std::string pat : {"a", "ab", "://", "ab:/a", "b"}) {
      const int64_t n = static_cast<int64_t>(data.size());
      for (int64_t start = -1; start <= n + 1; ++start) {
        ASSERT_EQ(urlfind_detail::FindPattern(data.data(), n,
                                              reinterpret_cast<const uint8_t*>(pat.data()),
                                              static_cast<int64_t>(pat.size()), start),
                  plain::Find(data.data(), n, pat, start));
      }
    }
  }
}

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
                      ClassifyCase{"www.h.test", "", true, ""}));

TEST(UrlFileExtension, FindsTheExtensionOfThePathOnly) {
  EXPECT_EQ(UrlFileExtension("http://radio.test/a.mp3"), "mp3");
  EXPECT_EQ(UrlFileExtension("http://radio.test"), "");
  EXPECT_EQ(UrlFileExtension("www.radio.test"), "");
  EXPECT_EQ(UrlFileExtension("http://radio.test/a.mp3-x"), "mp3");
  EXPECT_EQ(UrlFileExtension("http://radio.test/a.MP3"), "MP3");
  EXPECT_EQ(MediaTypeOfExtension("MP3"), "");
  EXPECT_EQ(UrlFileExtension("http://h/a.pls?x=1"), "pls");
  EXPECT_EQ(UrlFileExtension(""), "");
}

TEST(MediaTypeOfExtension, NamesEachFamily) {
  const std::vector<std::pair<std::string, std::string>> rows = {
      {"rm", "RealMedia"},      {"smil", "RealMedia"},    {"asx", "WindowsMedia"},
      {"mp4", "QuicktimeMedia"}, {"divx", "MpegMedia"},   {"aac", "AudioMedia"},
      {"rtmpts", "FlashMedia"}, {"3gp", "VideoMedia"},    {"txt", ""},
      {"", ""}};
  for (const auto& [ext, family] : rows) EXPECT_EQ(MediaTypeOfExtension(ext), family) << ext;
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

INSTANTIATE_TEST_SUITE_P(
    Levels, SimplifyTable,
    ::testing::Values(SimplifyCase{"http://h/a.mp3/extra/part", 0, "http://h/a.mp3"},
                      SimplifyCase{"http://h/live/audio", 0, "http://h/live"},
                      SimplifyCase{"http://h/live/audiox", 0, "http://h/live"},
                      SimplifyCase{"http://h/live/other", 0, "http://h/live/other"},
                      SimplifyCase{"http://h/a.rm?cloakport=80&x=1", 0, "http://h/a.rm?cloakport=80&x=1"},
                      SimplifyCase{"http://h/a.rm?cloakport=80&x=1", 1, "http://h/a.rm?x=1"},
                      SimplifyCase{"http://h/a.rm?cloakport=80", 1, "http://h/a.rm"},
                      SimplifyCase{"http://h/a.rm?cloakport=80&", 1, "http://h/a.rm"},
                      SimplifyCase{"http://h/a.mp3?x=1", 2, "http://h/a.mp3"},
                      SimplifyCase{"http://h/dir/", 2, "http://h/dir"},
                      SimplifyCase{"http://h/a-b.-/", 2, "http://h/a-b"},
                      SimplifyCase{"//", 2, "/"},
                      SimplifyCase{"", 2, ""},
                      SimplifyCase{"http://h/a.mp3/x/audio", 3, "http://h/a.mp3/x"}));

}  // namespace
