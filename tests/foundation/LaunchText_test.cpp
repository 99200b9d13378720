// Text helpers of launching and the filling of launch-command arguments.

#include "foundation/LaunchText.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using ::testing::ElementsAre;

// SplitAtSeparator cuts the source at the first occurrence of the separator. The trimmed part
// before it goes to head, and the trimmed rest stays in source. A source without the separator
// still returns true: all of it goes to head and source becomes empty. For example, "a;b;c" gives
// head "a" and rest "b;c".
TEST(SplitAtSeparator, TakesTheTrimmedHeadAndLeavesTheTrimmedRest) {
  struct Case {
    std::string source, separator;
    bool result;
    std::string head, rest;
  } const cases[] = {
      {";abc", ";", true, "", "abc"},
      {"abc;", ";", true, "abc", ""},
      {" a \t; b\r\n", ";", true, "a", "b"},
      {"a;b;c", ";", true, "a", "b;c"},
      {"caption|http://host/", "|", true, "caption", "http://host/"},
      {"a\\|b|c", "\\|", true, "a", "b|c"},  // a separator of several characters
      {"  no separator ", "|", true, "no separator", ""},
  };
  for (const Case& c : cases) {
    // Head starts as "old", so each case shows that a successful split overwrites it rather than
    // appending to it.
    std::string source = c.source, head = "old";
    EXPECT_EQ(SplitAtSeparator(source, head, c.separator), c.result) << c.source;
    EXPECT_EQ(head, c.head) << c.source;
    EXPECT_EQ(source, c.rest) << c.source;
  }
  // An empty source is the one case that returns false, and head keeps its earlier value.
  std::string empty, head = "kept";
  EXPECT_FALSE(SplitAtSeparator(empty, head, ";"));
  EXPECT_EQ(head, "kept");
}

// ReplaceAllText returns how many matches it found, including ones that the replacement's own text
// plus what follows forms anew. For example, "&amp;amp;" collapses to "&" with count 2. Text that
// lies wholly inside an inserted replacement is not matched again, so "&amp;" becomes "&amp;amp;"
// with count 1. With firstOnly set, the first match is replaced, later ones are deleted, and all
// are counted. An empty search text changes nothing and counts 0.
TEST(ReplaceAllText, ReplacesEveryOccurrenceAndCountsThem) {
  struct Case {
    std::string text, find, replacement;
    bool firstOnly;
    std::string result;
    int64_t count;
  } const cases[] = {
      {"a&amp;b&amp;c", "&amp;", "&", false, "a&b&c", 2},
      {"&amp;amp;", "&amp;", "&", false, "&", 2},  // nested escapes collapse
      {"x&amp;amp;amp;y", "&amp;", "&", false, "x&y", 3},
      {"a\\|b\\|c", "\\|", "$$$", false, "a$$$b$$$c", 2},
      {"$$$$$$", "$$$", "|", false, "||", 2},
      {"one two two", "two", "2", true, "one 2 ", 2},  // later ones are deleted
      {"abc", "", "x", false, "abc", 0},
      {"abc", "z", "x", false, "abc", 0},
      // A replacement holding the searched text is not searched again.
      {"a a", "a", "aa", false, "aa aa", 2},
      {"&amp;", "&amp;", "&amp;amp;", false, "&amp;amp;", 1},
      {"ab", "ab", "xab", true, "xab", 1},
  };
  for (const Case& c : cases) {
    std::string text = c.text;
    EXPECT_EQ(ReplaceAllText(text, c.find, c.replacement, c.firstOnly), c.count) << c.text;
    EXPECT_EQ(text, c.result) << c.text;
  }
}

// EscapeUrlChars rewrites only blanks, as %20. UnescapeHtmlAmpersands collapses nested "&amp;"
// escapes down to one "&". UrlLastSegment splits at the last "/" or "\". It drops one trailing
// slash first, so "dir/" gives "dir", and it keeps any query string.
TEST(UrlTextHelpers, EscapeUnescapeAndLastSegment) {
  std::string url = "http://host/My Song.mp3?a=1&b=2";
  EscapeUrlChars(url);
  // Only blanks: "&" still separates the query's parameters.
  EXPECT_EQ(url, "http://host/My%20Song.mp3?a=1&b=2");

  std::string page = "http://host/play?x=1&amp;y=2&amp;amp;z=3";
  UnescapeHtmlAmpersands(page);
  EXPECT_EQ(page, "http://host/play?x=1&y=2&z=3");

  const std::pair<std::string, std::string> segments[] = {
      {"http://host/dir/song.mp3", "song.mp3"},
      {"http://host/a.mp3?x=1", "a.mp3?x=1"},
      {"http://host/dir/", "dir"},
      {"C:\\music\\song.mp3", "song.mp3"},
      {"http://host/a\\b/c.mp3", "c.mp3"},
      {"song.mp3", "song.mp3"},
      {"", ""},
  };
  for (const auto& [in, out] : segments) EXPECT_EQ(UrlLastSegment(in), out) << in;
}

// The hit has offset 255 and end 300, so $length is 45 and $offseth is 255 written as twelve
// upper-case hex digits. $file is the folder joined with the file name. Longer names win over
// their prefixes: $urlfilename before $url, and $offseth before $offset. Names are case-sensitive,
// so "$URL" stays as written. A lone "$" stays. "$$url" keeps the first "$", and "$urlx" fills
// $url and keeps the "x".
TEST(LaunchMacros, FillTheHitsValuesLongestNameFirstInOnePass) {
  const LaunchMacroSource hit{"http://host/dir/song.mp3", "/work/dir/", "PacketFile3.dat", 255,
                              300};
  struct Case {
    std::string text, result;
  } const cases[] = {
      {"$urlfilename|$url|$offseth|$offset|$length|$end",
       "song.mp3|http://host/dir/song.mp3|0000000000FF|255|45|300"},
      {"$file $dir", "/work/dir/PacketFile3.dat /work/dir/"},
      {"--url=$url", "--url=http://host/dir/song.mp3"},
      {"$URL $ $$url $urlx", "$URL $ $http://host/dir/song.mp3 http://host/dir/song.mp3x"},
      {"no macros", "no macros"},
  };
  for (const Case& c : cases) EXPECT_EQ(ExpandLaunchMacros(c.text, hit), c.result) << c.text;

  // A hit without length: $length 0, $end the offset.
  LaunchMacroSource point = hit;
  // An end of -1, or an end equal to the offset, counts as no length.
  point.end = -1;
  EXPECT_EQ(ExpandLaunchMacros("$length $end", point), "0 255");
  point.end = 255;
  EXPECT_EQ(ExpandLaunchMacros("$length $end", point), "0 255");

  // Filled-in values are not scanned again.
  const LaunchMacroSource odd{"http://host/$dir/$offset.mp3", "/w/", "f", 1, 2};
  // This URL holds "$dir" and "$offset", yet it is copied as it stands.
  EXPECT_EQ(ExpandLaunchMacros("$url", odd), "http://host/$dir/$offset.mp3");

  // No row selected: every macro is empty.
  EXPECT_EQ(ExpandLaunchMacros("[$url|$offseth|$length|$end]", std::nullopt), "[|||]");
}

// Each template argument is filled separately into exactly one argument. Blanks, semicolons, pipes
// and quote or substitution characters in a value therefore stay inside that argument. An argument
// is dropped only when filling made it empty: "$url" with no row goes, while a literal "" stays
// and "x$url" becomes "x".
TEST(LaunchMacros, AValueNeverAddsOrSplitsArguments) {
  const LaunchMacroSource hostile{"http://h/a b;c|d$(touch x)`id`'q\"r.mp3", "/w/", "f.dat", 0, 5};
  EXPECT_THAT(FillLaunchArguments({"--title", "$urlfilename", "$url"}, hostile),
              ElementsAre("--title", "a b;c|d$(touch x)`id`'q\"r.mp3", hostile.url));
  // Arguments that only the filling emptied go; one written empty stays.
  EXPECT_THAT(FillLaunchArguments({"--play", "$url", "", "$dir$file", "x$url"}, std::nullopt),
              ElementsAre("--play", "", "x"));
}

}  // namespace
