/*
 * Tests how the favourites list is read. ParseFavoriteLine turns one text line into an item, a
 * separator or nothing. ReadFavoritesFile applies it to each line of a file in order, splitting
 * very long lines into pieces and keeping at most kFavoritesMaxItems items. SplitFavoriteAddress
 * then cuts an item's address at its first bar into a URL and a settings part.
 * ParseFavoriteSettings reads the filter and keyword boxes from that settings part.
 */
#include "foundation/Favorites.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "../TempDir.h"

namespace {

// Caption and address are checked only for cases where kept is true.
struct LineCase {
  const char* line;
  bool kept;
  bool separator;
  const char* caption;
  const char* address;
};

TEST(FavoritesTest, EachLineMakesAnItemASeparatorOrNothing) {
  // Only the first bar splits caption from address, so later bars stay in the address for
  // SplitFavoriteAddress. A line without a bar serves as both caption and address. A bare "-" is a
  // separator, but "-" followed by an address is an ordinary item. Blank lines, "//" comments and
  // lines with an empty caption give nothing.
  const std::vector<LineCase> cases = {
      {"Radio|http://host/radio.asx|filter=0|keyword=-ads", true, false, "Radio",
       "http://host/radio.asx|filter=0|keyword=-ads"},
      {"News", true, false, "News", "News"},
      {"  Jazz  |  https://jazz.test/  \r", true, false, "Jazz", "https://jazz.test/"},
      {"\tTabbed\t", true, false, "Tabbed", "Tabbed"},
      {"-", true, true, "-", ""},
      {" - \r", true, true, "-", ""},
      {"-|", true, true, "-", ""},
      {"-|http://host/", true, false, "-", "http://host/"},
      {"Empty address|", true, false, "Empty address", ""},
      {"//x", false, false, "", ""},
      {"  // indented comment", false, false, "", ""},
      {"", false, false, "", ""},
      {" \r", false, false, "", ""},
      {"|http://host/no-caption", false, false, "", ""},
  };
  for (const auto& c : cases) {
    const auto line = ParseFavoriteLine(c.line);
    ASSERT_EQ(line.has_value(), c.kept) << c.line;
    if (!line) continue;
    EXPECT_EQ(line->separator, c.separator) << c.line;
    EXPECT_EQ(line->caption, c.caption) << c.line;
    EXPECT_EQ(line->address, c.address) << c.line;
  }
}

TEST(FavoritesTest, AFileIsReadInOrderWithLongLinesInPieces) {
  // The caption is exactly one piece long, so "Tail|..." that follows it in the same line is read
  // as a second piece.
  const std::string longCaption(kFavoriteLinePiece, 'a');
  const std::string text =
      "// a comment\r\n"
      "First|http://one.test/\r\n"
      "\r\n"
      "-\r\n" +
      longCaption +
      "Tail|http://two.test/\n"
      "Last|http://three.test/";  // no line end after the last line
  TempDir dir;
  const std::string path = dir / "UserWebsites.txt";
  // Binary mode keeps the \r\n line ends, so the reader has to drop the \r itself.
  std::ofstream(path, std::ios::binary) << text;

  const std::vector<FavoriteLine> lines = ReadFavoritesFile(path);
  ASSERT_EQ(lines.size(), 5u);
  EXPECT_EQ(lines[0].caption, "First");
  EXPECT_EQ(lines[0].address, "http://one.test/");
  EXPECT_TRUE(lines[1].separator);
  // The first 998 characters are a line of their own; the rest is the next.
  EXPECT_EQ(lines[2].caption, longCaption);
  // The piece has no bar, so, as with "News", its text is also its address.
  EXPECT_EQ(lines[2].address, longCaption);
  EXPECT_EQ(lines[3].caption, "Tail");
  EXPECT_EQ(lines[3].address, "http://two.test/");
  EXPECT_EQ(lines[4].caption, "Last");

  // A file that does not exist gives an empty list, not an error.
  EXPECT_TRUE(ReadFavoritesFile(dir / "missing.txt").empty());
}

// Every favourite becomes a menu item: a file of countless short lines
// gives no more than the menu can hold.
TEST(FavoritesTest, AFloodOfLinesGivesABoundedNumberOfItems) {
  TempDir dir;
  const std::string path = dir / "UserWebsites.txt";
  {
    std::ofstream out(path, std::ios::binary);
    // The file has three times the limit, so the cut is visible; the items kept are the first ones
    // in file order.
    for (size_t i = 0; i < 3 * kFavoritesMaxItems; ++i)
      out << "S" << i << "|http://s" << i << ".test/\n";
  }
  const std::vector<FavoriteLine> lines = ReadFavoritesFile(path);
  ASSERT_EQ(lines.size(), kFavoritesMaxItems);
  EXPECT_EQ(lines.front().caption, "S0");
  EXPECT_EQ(lines.back().caption, "S" + std::to_string(kFavoritesMaxItems - 1));
}

TEST(FavoritesTest, TheUrlEndsAtTheFirstBar) {
  const std::vector<std::vector<std::string>> cases = {
      {"http://host/a.asx|filter=0|keyword=-ads", "http://host/a.asx", "filter=0|keyword=-ads"},
      {"http://host/a.asx", "http://host/a.asx", ""},
      {" http://host/a.asx | also=x ", "http://host/a.asx", "also=x"},
      {"|filter=2", "", "filter=2"},
      {"http://host/a\\|b|must=c", "http://host/a\\", "b|must=c"},
  };
  for (const auto& c : cases) {
    const FavoriteAddress a = SplitFavoriteAddress(c[0]);
    EXPECT_EQ(a.url, c[1]) << c[0];
    EXPECT_EQ(a.settings, c[2]) << c[0];
  }
}

TEST(FavoritesTest, SettingsSetTheFilterAndTheKeywordBoxes) {
  using S = std::optional<std::string>;
  struct Case {
    const char* settings;
    // Judging by the cases, the four fields hold the filter index, keyword, also and must; an
    // empty optional means that box is not set.
    FavoriteSettings expected;
  };
  // Keys are case-sensitive and need "=". Spaces around keys and values are trimmed, and empty
  // pieces between bars are skipped. The last duplicate key wins. A bad filter value drops only
  // that setting.
  const std::vector<Case> cases = {
      {"filter=0|keyword=-ads", {0, S("-ads"), {}, {}}},
      {"filter=4", {4, {}, {}, {}}},
      {"filter=5", {}},  // beyond the last entry
      {"filter=-1", {}},
      {"filter=two|also=x", {{}, {}, S("x"), {}}},  // no whole number: that setting only
      {"filter=1x", {}},
      {"keyword=mp3\\|ogg", {{}, S("mp3|ogg"), {}, {}}},
      {"keyword=a\\|b\\|c|must=radio", {{}, S("a|b|c"), {}, S("radio")}},
      {"also=live;stream|must=", {{}, {}, S("live;stream"), S("")}},
      {" keyword = -ads ; -mp4 ", {{}, S("-ads ; -mp4"), {}, {}}},
      {"keyword=a=b", {{}, S("a=b"), {}, {}}},
      {"keyword", {}},  // no "=": matches no key
      {"Keyword=x|other=y|=z", {}},
      {"keyword=first|keyword=second", {{}, S("second"), {}, {}}},
      {"keyword=$$$", {{}, S("$$$"), {}, {}}},
      {"||filter=3||", {3, {}, {}, {}}},
  };
  for (const auto& c : cases)
    EXPECT_EQ(ParseFavoriteSettings(c.settings, 5), c.expected) << c.settings;
}

}  // namespace
