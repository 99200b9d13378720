// The raw-byte viewer's arithmetic without a window: where a page starts for
// keys, bookmarks and the scroll bar; how bytes show and copy; selections
// that never pass the last byte; files that vanish, shrink or are replaced.

#include "app/HexViewerModel.h"

#include <QTemporaryDir>

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

namespace {

// Pixel size of one character cell; every geometry below is built from these, so the expected rows
// and columns follow by plain division.
constexpr int kCharW = 10;
constexpr int kCharH = 20;

// A view of rows × cols bytes.
void Size(HexViewerModel& m, int rows, int cols) {
  // The width gets two pixels plus one spare character width and the height two pixels, so the
  // model's own arithmetic yields exactly rows and cols; 10 rows of 16 give 172 by 202 pixels.
  m.SetGeometry(2 + (cols + 1) * kCharW, 2 + rows * kCharH, kCharW, kCharH);
  ASSERT_EQ(m.Rows(), rows);
  ASSERT_EQ(m.Cols(), cols);
}

// A point inside the cell of the byte at row, column of the page.
int X(int column) { return column * kCharW + 3; }
// The 3-pixel inset keeps the point off the cell's border: row 1, column 3 is pixel (33, 23), byte
// 19 of the page.
int Y(int row) { return row * kCharH + 3; }

// Letters a to z repeating, so every byte is printable and shows as itself, and offset i is known
// by 'a' + i % 26 (offset 600 is 'c').
std::vector<uint8_t> Counting(size_t n) {
  std::vector<uint8_t> v(n);
  for (size_t i = 0; i < n; ++i) v[i] = static_cast<uint8_t>('a' + i % 26);
  return v;
}

// The default name is the one the status lines below begin with.
void Load(HexViewerModel& m, const std::vector<uint8_t>& bytes,
          const std::string& name = "Packet") {
  m.LoadMemory(bytes.data(), name, static_cast<int64_t>(bytes.size()));
}

// The temporary stream closes at the end of the statement, so the bytes are on disk before the
// model opens the path.
void WriteFile(const std::string& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

// Bottom is one past the last shown byte. The bar's position and maximum count rows and are
// compared only when the bar is enabled.
struct LayoutCase {
  const char* what;
  size_t length;
  std::function<void(HexViewerModel&)> act;
  int64_t top, bottom, cursor;
  bool barEnabled;
  int barPosition, barMaximum;
};

// With 16 columns the top is a multiple of 16 and the bar's position is top / 16; the maximum 303
// is 313 rows less the 10 shown. A target is placed half a page, 80 bytes, below the top where
// possible: the range 1000..3000 centres on 2000, giving a top of 1920.
TEST(HexViewerModelTest, PageLayoutAfterKeysBookmarksAndTheScrollBar) {
  using K = HexViewerModel::Key;
  // AddBookmark returns the new bookmark's index, which GotoBookmark takes as a size_t.
  auto bookmark = [](HexViewerModel& m) {
    m.GotoBookmark(static_cast<size_t>(m.AddBookmark("&Jump to the Suspected URL", 600, 650)));
  };
  // 10 rows of 16 bytes: 160 bytes a page; 5000 bytes are 313 rows.
  const std::vector<LayoutCase> table = {
      {"bookmark 600..650: 600 - 80 = 520, moved up to a multiple of 16", 5000, bookmark, 528, 688,
       600, true, 33, 303},
      {"a range longer than a page is shown around its middle", 5000,
       [](HexViewerModel& m) { m.Goto(1000, 3000); }, 1920, 2080, 2000, true, 120, 303},
      {"Home", 5000,
       [&](HexViewerModel& m) {
         bookmark(m);
         m.KeyDown(K::Home);
       },
       0, 160, 160, true, 0, 303},
      {"End", 5000, [](HexViewerModel& m) { m.KeyDown(K::End); }, 4848, 5000, 4848, true, 303, 303},
      {"Page Down at the end stays", 5000,
       [](HexViewerModel& m) {
         m.KeyDown(K::End);
         // End already shows the last page, so Page Down has nowhere to go.
         m.KeyDown(K::PageDown);
       },
       4848, 5000, 4848, true, 303, 303},
      {"Page Up at the start stays", 5000, [](HexViewerModel& m) { m.KeyDown(K::PageUp); }, 0, 160,
       0, true, 0, 303},
      {"Page Down", 5000, [](HexViewerModel& m) { m.KeyDown(K::PageDown); }, 160, 320, 160, true,
       10, 303},
      {"Up from the bookmark", 5000,
       [&](HexViewerModel& m) {
         bookmark(m);
         // Up moves the page one row, from 528 to 512, and leaves the cursor on 600.
         m.KeyDown(K::Up);
       },
       512, 672, 600, true, 32, 303},
      {"Page Down short of a page ends on the last whole row", 200,
       [](HexViewerModel& m) { m.KeyDown(K::PageDown); }, 48, 200, 48, true, 3, 3},
      {"End shows a last byte alone on its row", 161, [](HexViewerModel& m) { m.KeyDown(K::End); },
       16, 161, 16, true, 1, 1},
      {"Down reaches a last byte alone on its row", 161,
       [](HexViewerModel& m) { m.KeyDown(K::Down); }, 16, 161, 16, true, 1, 1},
      {"a file shorter than a page: top 0, no bar", 100,
       [](HexViewerModel& m) {
         // 100 bytes are 7 rows, fewer than the 10 shown, so the page never moves and the cursor
         // stays where Goto put it.
         m.Goto(90, -1);
         m.KeyDown(K::End);
         m.KeyDown(K::Down);
       },
       0, 100, 90, false, 0, 0},
      {"the scroll bar moves the page", 5000, [](HexViewerModel& m) { m.ScrollBarMoved(100); },
       1600, 1760, 1600, true, 100, 303},
      {"the scroll bar's end is the last page", 5000,
       [](HexViewerModel& m) { m.ScrollBarMoved(303); }, 4848, 5000, 4848, true, 303, 303},
  };
  for (const LayoutCase& c : table) {
    SCOPED_TRACE(c.what);
    // Each case starts from a fresh model, so no case sees another's bookmarks or position.
    HexViewerModel m;
    Size(m, 10, 16);
    Load(m, Counting(c.length));
    c.act(m);
    EXPECT_EQ(m.Top(), c.top);
    EXPECT_EQ(m.Bottom(), c.bottom);
    EXPECT_EQ(m.Cursor(), c.cursor);
    const HexViewerModel::ScrollBarState bar = m.ScrollBar();
    EXPECT_EQ(bar.Enabled, c.barEnabled);
    if (bar.Enabled) {
      EXPECT_EQ(bar.Position, c.barPosition);
      EXPECT_EQ(bar.Maximum, c.barMaximum);
    }
    // The page shows exactly the bytes from top to bottom.
    std::string shown;
    // Lines() holds only the shown characters of each row, so with printable bytes the joined rows
    // must equal the raw bytes from top to bottom.
    for (const std::string& line : m.Lines()) shown += line;
    const std::vector<uint8_t> all = Counting(c.length);
    EXPECT_EQ(shown, std::string(all.begin() + c.top, all.begin() + c.bottom));
  }
}

TEST(HexViewerModelTest, TheBookmarkedRangeIsSelectedAndHighlighted) {
  HexViewerModel m;
  Size(m, 10, 16);
  Load(m, Counting(5000));
  m.GotoBookmark(static_cast<size_t>(m.AddBookmark("&Jump to the Suspected URL", 600, 650)));
  int64_t first = 0, last = 0;
  ASSERT_TRUE(m.VisibleSelection(first, last));
  EXPECT_EQ(first, 600);
  EXPECT_EQ(last, 650);
  // 258h is the cursor at 600 and 1388h the length 5000; the count is end minus anchor, 650 - 600.
  EXPECT_EQ(m.get_statusline(), "Packet    258h / 1388h    selected 50 bytes.");
  // Scrolled partly away, the highlight is cut to the page; wholly away, none is
  // left, but the selection stays.
  m.ScrollBarMoved(40);
  // Bar position 40 puts the top at 640, inside the range, so the highlight starts there.
  ASSERT_TRUE(m.VisibleSelection(first, last));
  EXPECT_EQ(first, 640);
  EXPECT_EQ(last, 650);
  // Page Down moves the top to 800, past 650, so no part of the range is on the page.
  m.KeyDown(HexViewerModel::Key::PageDown);
  EXPECT_FALSE(m.VisibleSelection(first, last));
  EXPECT_EQ(m.SelectionEnd(), 650);
}

TEST(HexViewerModelTest, BookmarksStopAtFifty) {
  HexViewerModel m;
  Size(m, 10, 16);
  Load(m, Counting(5000));
  // Indexes run from 0 to 49; the 51st add is refused with -1.
  for (int i = 0; i < 50; ++i) ASSERT_EQ(m.AddBookmark("b", i, i + 1), i);
  EXPECT_EQ(m.AddBookmark("one too many", 4000, 4001), -1);
  // size_t(-1) is beyond any index, and going there leaves the page at 0 with nothing selected.
  m.GotoBookmark(static_cast<size_t>(-1));  // what a caller would pass on with -1
  EXPECT_EQ(m.Top(), 0);
  EXPECT_FALSE(m.HasSelection());
}

TEST(HexViewerModelTest, EachByteShowsAndCopiesByItsRule) {
  const struct {
    uint8_t byte;
    char shown;
  } table[] = {{0x00, '.'}, {0x0a, '.'},    {0x1f, '.'}, {0x20, ' '}, {0x41, 'A'},
               {0x7e, '~'}, {0x7f, '\x7f'}, {0x80, '.'}, {0xff, '.'}};
  // Bytes from 0x20 to 0x7f show as themselves and all others as a dot; 0x7f keeps its own value
  // here, unlike in the hex dump.
  for (const auto& c : table) EXPECT_EQ(HexViewerChar(c.byte), c.shown) << int{c.byte};

  HexViewerModel m;
  Size(m, 4, 16);
  Load(m, {0x00, 0x0a, 0x41, 0x7f, 0x80, 0xff});
  EXPECT_EQ(m.Lines()[0], "..A\x7f..");
  // With nothing selected a copy gives no value at all, not an empty string.
  EXPECT_FALSE(m.SelectionCopy(true).has_value()) << "nothing selected, nothing copied";
  m.SelectAll();
  // A hex copy is two upper-case digits a byte with no separator.
  EXPECT_EQ(m.SelectionCopy(false), "000A417F80FF");
  // A text copy turns only the zero byte into a space; 0x0a, 0x7f and the high bytes are copied as
  // they are.
  EXPECT_EQ(m.SelectionCopy(true), std::string(" \x0a\x41\x7f\x80\xff", 6));
}

TEST(HexViewerModelTest, ARightToLeftSelectionCopiesTheSameBytes) {
  HexViewerModel m;
  Size(m, 10, 16);
  Load(m, Counting(5000));
  // Row 1, column 3 (byte 19) to row 4, column 9 (byte 73).
  m.MouseDown(X(3), Y(1));
  m.MouseMove(X(9), Y(4));
  m.MouseUp();
  // Row 1, column 3 is 16 + 3 = 19 and row 4, column 9 is 4 × 16 + 9 = 73; the selection runs from
  // 19 up to but not including 73, 54 bytes.
  EXPECT_EQ(m.Anchor(), 19);
  EXPECT_EQ(m.SelectionEnd(), 73);
  const auto forward = m.SelectionCopy(true);
  const auto forwardHex = m.SelectionCopy(false);
  // 49h is 73, the offset where the drag ended.
  EXPECT_EQ(m.get_statusline(), "Packet    49h / 1388h    selected 54 bytes.");

  // Dragging the other way makes 73 the anchor and 19 the end; both copies still run from the
  // lower offset up.
  m.MouseDown(X(9), Y(4));
  m.MouseMove(X(3), Y(1));
  m.MouseUp();
  EXPECT_EQ(m.SelectionCopy(true), forward);
  EXPECT_EQ(m.SelectionCopy(false), forwardHex);
  const std::vector<uint8_t> all = Counting(5000);
  EXPECT_EQ(*forward, std::string(all.begin() + 19, all.begin() + 73));
  // The count is named only when the selection's end lies after its anchor.
  EXPECT_EQ(m.get_statusline(), "Packet    13h / 1388h");

  // Dragged back onto the anchor: nothing is left selected.
  m.MouseDown(X(3), Y(1));
  m.MouseMove(X(9), Y(4));
  m.MouseMove(X(3), Y(1));
  m.MouseUp();
  // Ending the drag on its start leaves anchor and end equal, which counts as no selection.
  EXPECT_FALSE(m.HasSelection());
  EXPECT_FALSE(m.SelectionCopy(true).has_value());
}

TEST(HexViewerModelTest, DraggingAtAnEdgeScrollsARow) {
  HexViewerModel m;
  Size(m, 10, 16);
  Load(m, Counting(5000));
  m.Goto(800, -1);
  const int64_t top = m.Top();
  m.MouseDown(X(0), Y(5));
  // A move into an edge scrolls one row and returns true; a move inside the page returns false.
  // Even y -40, far above the view, scrolls only one row, back to the starting top.
  EXPECT_TRUE(m.MouseMove(X(0), 2 + 10 * kCharH - 2)) << "bottom edge";
  EXPECT_EQ(m.Top(), top + 16);
  EXPECT_TRUE(m.MouseMove(X(0), -40)) << "above the view";
  EXPECT_EQ(m.Top(), top);
  EXPECT_EQ(m.SelectionEnd(), top) << "the selection follows to the first shown byte";
  EXPECT_FALSE(m.MouseMove(X(4), Y(3)));
  m.MouseUp();
  EXPECT_FALSE(m.MouseMove(X(4), Y(9))) << "no selecting after the button is up";
  // The end kept is that of the last move before the button went up: row 3, column 4 of the page
  // at the starting top.
  EXPECT_EQ(m.SelectionEnd(), top + 3 * 16 + 4);
}

// 60000 bytes are selected, yet a text copy holds the first 50000 and a hex copy 2 × 50000 digits.
TEST(HexViewerModelTest, CopiesStopAtFiftyThousandBytes) {
  HexViewerModel m;
  Size(m, 10, 16);
  const std::vector<uint8_t> bytes = Counting(60000);
  Load(m, bytes);
  m.SelectAll();
  const auto text = m.SelectionCopy(true);
  ASSERT_TRUE(text);
  EXPECT_EQ(*text, std::string(bytes.begin(), bytes.begin() + 50000));
  EXPECT_EQ(m.SelectionCopy(false)->size(), 100000u);
}

TEST(HexViewerModelTest, TheSelectionNeverPassesTheLastByte) {
  HexViewerModel m;
  Size(m, 10, 16);
  const std::vector<uint8_t> bytes = Counting(100);
  Load(m, bytes);
  // Past the end of the last row and below it: the offset is the length.
  EXPECT_EQ(m.OffsetAt(X(16) + 500, Y(9)), 100);
  m.MouseDown(X(15) + 400, Y(8));
  EXPECT_EQ(m.Cursor(), 100);
  // Row 5, column 10 is 5 × 16 + 10 = 90.
  m.MouseDown(X(10), Y(5));  // byte 90
  m.MouseMove(X(16) + 500, Y(9));
  EXPECT_EQ(m.SelectionEnd(), 100);
  EXPECT_EQ(m.SelectionCopy(true), std::string(bytes.begin() + 90, bytes.end()));
  // A range given past the end is cut to it, as is a bookmark's.
  m.Goto(95, 400);
  EXPECT_EQ(m.SelectionEnd(), 100);
  EXPECT_EQ(m.SelectionCopy(false), "7273747576");  // "rstuv"
  // Both ends of the bookmark 5000..6000 are cut to 100, and the copy is an empty string rather
  // than no value.
  m.AddBookmark("far", 5000, 6000);
  m.GotoBookmark(0);
  EXPECT_EQ(m.Anchor(), 100);
  EXPECT_EQ(m.SelectionEnd(), 100);
  EXPECT_EQ(m.SelectionCopy(true), "");
}

TEST(HexViewerModelTest, LoadMemoryKeepsItsOwnCopy) {
  HexViewerModel m;
  // Two rows of eight hold the whole 8-byte packet.
  Size(m, 2, 8);
  std::vector<uint8_t> packet = {'G', 'E', 'T', ' ', '/', 'a', 0x00, 'b'};
  m.LoadMemory(packet.data(), "Packet", static_cast<int64_t>(packet.size()));
  // The caller reuses its buffer for the next packet, then lets it go.
  std::fill(packet.begin(), packet.end(), 'X');
  packet.clear();
  packet.shrink_to_fit();
  // After the caller's buffer is overwritten and freed, a refresh still shows the first bytes, so
  // the model holds its own copy.
  m.Refresh();
  // The zero byte shows as a dot but copies as a space.
  EXPECT_EQ(m.Lines()[0], "GET /a.b");
  m.SelectAll();
  EXPECT_EQ(m.SelectionCopy(true), std::string("GET /a b"));
  EXPECT_EQ(m.get_statusline(), "Packet    0h / 8h    selected 8 bytes.");
  // An empty load drops the name as well, so the status line has no name before the offsets.
  m.LoadMemory(nullptr, "", 0);
  EXPECT_EQ(m.get_statusline(), "0h / 0h");
}

// Each test gets its own temporary folder, removed with the fixture.
class HexViewerFileTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(tmp_.isValid()); }
  std::string Path(const char* name) const { return tmp_.path().toStdString() + "/" + name; }
  QTemporaryDir tmp_;
};

TEST_F(HexViewerFileTest, WhatCannotBeOpenedShowsTheErrorView) {
  const std::string missing = Path("PacketFile9.dat");
  const std::string folder = Path("folder");
  const std::string pipe = Path("pipe");
  std::filesystem::create_directory(folder);
  // The pipe must exist, or the loop would test a missing path twice.
  ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
  // A pipe would hang the window on open, a folder has no bytes.
  for (const std::string& path : {missing, folder, pipe}) {
    SCOPED_TRACE(path);
    HexViewerModel m;
    Size(m, 5, 16);
    EXPECT_FALSE(m.LoadFile(path, false));
    // The error view takes all 5 rows: three lines of message, then empty ones. The status line
    // names the path with offset and length 0.
    ASSERT_EQ(m.Lines().size(), 5u);
    EXPECT_EQ(m.Lines()[0], "Error. File:");
    EXPECT_EQ(m.Lines()[1], path);
    EXPECT_EQ(m.Lines()[2], "could not be opened.");
    EXPECT_EQ(m.Lines()[3], "");
    EXPECT_FALSE(m.Enabled());
    EXPECT_FALSE(m.ScrollBar().Enabled);
    EXPECT_EQ(m.get_statusline(), path + "    0h / 0h");
  }
}

TEST_F(HexViewerFileTest, AFileThatShrinksOrIsReplacedShowsWhatIsThere) {
  const std::string path = Path("PacketFile1.dat");
  WriteFile(path, std::string(64, 'a'));
  HexViewerModel m;
  // Four rows of 16 hold exactly the 64 bytes, so the whole file is one page.
  Size(m, 4, 16);
  ASSERT_TRUE(m.LoadFile(path, false));
  m.Goto(40, 64);
  EXPECT_EQ(m.Lines()[3], std::string(16, 'a'));

  // Cut to 20 bytes while it stays open.
  ASSERT_EQ(::truncate(path.c_str(), 20), 0);
  // Fill reads the length again: 20 bytes are one full row and four bytes, and the rows past them
  // are empty.
  m.Fill();
  EXPECT_EQ(m.Length(), 20);
  EXPECT_EQ(m.Lines()[0], std::string(16, 'a'));
  EXPECT_EQ(m.Lines()[1], "aaaa");
  EXPECT_EQ(m.Lines()[2], "") << "no bytes of the earlier page";
  // The selection 40..64 is cut to the new end, leaving nothing to copy.
  EXPECT_EQ(m.SelectionEnd(), 20);
  EXPECT_EQ(m.SelectionCopy(true), "") << "the selection lay past the new end";

  // Replaced by another file of the name: read again once the old one is let go.
  const std::string other = Path("new.dat");
  WriteFile(other, "bbbbbbbbbb");
  std::filesystem::rename(other, path);
  // The model still holds the old file open; only after CloseFile does Fill open the path again
  // and find the new 10 bytes.
  m.CloseFile();
  m.SelectAll();
  m.Fill();
  EXPECT_EQ(m.Lines()[0], "bbbbbbbbbb");
  EXPECT_EQ(m.Lines()[1], "");
  EXPECT_EQ(m.SelectionCopy(true), "bbbbbbbbbb");

  // Gone: the error view, not the last page.
  std::filesystem::remove(path);
  // With the path removed, Refresh shows the error view.
  m.Refresh();
  EXPECT_EQ(m.Lines()[0], "Error. File:");
}

TEST_F(HexViewerFileTest, OffsetsBeyondFourGigabytes) {
  // A sparse 5 GiB file: only the page shown is ever read.
  const std::string path = Path("big.dat");
  // 0x123456780 lies past 4 GiB in a 0x140000000-byte (5 GiB) file, so each offset needs 64 bits.
  const int64_t at = 0x123456780;
  {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    ASSERT_GE(fd, 0);
    // ftruncate extends the file without writing its bytes, so it takes almost no disk.
    ASSERT_EQ(::ftruncate(fd, 0x140000000), 0);
    ASSERT_EQ(::pwrite(fd, "http://x", 8, at), 8);
    ::close(fd);
  }
  HexViewerModel m;
  Size(m, 10, 16);
  ASSERT_TRUE(m.LoadFile(path, true));
  m.Goto(at, at + 8);
  EXPECT_EQ(m.SelectionCopy(true), "http://x");
  // Offsets above 32 bits are shown in full in the status line.
  EXPECT_EQ(m.get_statusline(), path + "    123456780h / 140000000h    selected 8 bytes.");
  int64_t first = 0, last = 0;
  ASSERT_TRUE(m.VisibleSelection(first, last));
  // The URL's row in the page is (at - Top) / 16 and its column is (at - Top) % 16.
  const int64_t row = (at - m.Top()) / 16;
  EXPECT_EQ(m.Lines()[static_cast<size_t>(row)].substr(static_cast<size_t>((at - m.Top()) % 16), 8),
            "http://x");
  m.KeyDown(HexViewerModel::Key::End);
  EXPECT_EQ(m.Bottom(), 0x140000000);
  const HexViewerModel::ScrollBarState bar = m.ScrollBar();
  EXPECT_TRUE(bar.Enabled);
  EXPECT_EQ(bar.Position, bar.Maximum);
  m.ScrollBarMoved(0);
  EXPECT_EQ(m.Top(), 0);

  // One byte a row: more rows than a scroll bar counts.
  Size(m, 10, 1);
  // With one byte a row the file has 0x140000000 rows, more than the bar's int range, so the bar
  // is scaled: its maximum reaches the last byte and half of it lands within 10 bytes of the
  // middle.
  m.KeyDown(HexViewerModel::Key::End);
  EXPECT_EQ(m.ScrollBar().Position, m.ScrollBar().Maximum);
  m.KeyDown(HexViewerModel::Key::Home);
  m.ScrollBarMoved(m.ScrollBar().Maximum);
  EXPECT_EQ(m.Bottom(), 0x140000000);
  m.ScrollBarMoved(m.ScrollBar().Maximum / 2);
  EXPECT_NEAR(static_cast<double>(m.Top()), 0x140000000 / 2.0, 10.0);
}

TEST(HexViewerModelTest, ATinyWindowDisablesTheView) {
  HexViewerModel m;
  Size(m, 10, 16);
  Load(m, Counting(5000));
  m.Goto(600, 650);
  const int64_t top = m.Top();
  const struct {
    int w, h, cw, ch;
  } tiny[] = {{0, 0, kCharW, kCharH},
              {2 * kCharW, 400, kCharW, kCharH},
              {400, kCharH, kCharW, kCharH},
              {400, 400, 0, 0}};
  // None of these geometries leaves a whole cell: no size at all, a width of 20 short of the 22
  // one column needs, a height of 20 short of 22, or a cell size of 0. Each gives 0 rows and a
  // disabled view in which keys, clicks and the bar change nothing.
  for (const auto& t : tiny) {
    m.SetGeometry(t.w, t.h, t.cw, t.ch);
    EXPECT_EQ(m.Rows(), 0);
    EXPECT_FALSE(m.Enabled());
    EXPECT_FALSE(m.ScrollBar().Enabled);
    m.KeyDown(HexViewerModel::Key::End);
    m.MouseDown(5, 5);
    m.ScrollBarMoved(3);
    // With no rows, every point maps to the top offset.
    EXPECT_EQ(m.OffsetAt(50, 50), m.Top());
  }
  // Grown again, the view is back where it was.
  Size(m, 10, 16);
  // The top and selection set before the view shrank are kept throughout.
  EXPECT_TRUE(m.Enabled());
  EXPECT_EQ(m.Top(), top);
  EXPECT_EQ(m.SelectionEnd(), 650);
}

TEST(HexViewerModelTest, DisplayOffShowsNothingUntilOn) {
  HexViewerModel m;
  Size(m, 10, 16);
  m.TurnDisplayOff();
  Load(m, Counting(5000));
  // Loading and Goto while the display is off show nothing, but the position is still worked out.
  m.Goto(600, 650);
  EXPECT_TRUE(m.Lines().empty());
  EXPECT_FALSE(m.Enabled());
  m.TurnDisplayOn();
  EXPECT_TRUE(m.Enabled());
  // 600 - 80 = 520, rounded up to 528, as for the bookmark; row 4 starts at 592, so characters 8
  // to 15 are offsets 600 to 607.
  EXPECT_EQ(m.Top(), 528);
  EXPECT_EQ(m.Lines()[4].substr(8, 8), "cdefghij");  // offset 600 = 'a' + 600 % 26

  m.AddBookmark("b", 1, 2);
  // ClearAndDisable drops the bookmarks and leaves one empty line for each of the 10 rows, with an
  // empty status line.
  m.ClearAndDisable();
  EXPECT_FALSE(m.Enabled());
  EXPECT_TRUE(m.Bookmarks().empty());
  EXPECT_EQ(m.Lines(), std::vector<std::string>(10));
  EXPECT_EQ(m.get_statusline(), "");
}

}  // namespace
