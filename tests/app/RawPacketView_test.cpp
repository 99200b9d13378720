// The raw packet view in the window: a selected row's excerpt file shown at
// the hit with the URL's bytes selected; live packets only while the pane
// shows; clearing.

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QMenu>
#include <QScrollBar>
#include <QTableView>
#include <QTest>

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "FormFixture.h"
#include "app/HexViewerModel.h"
#include "app/ResultTableModel.h"
#include "app/VuxHexViewerMemo.h"

namespace {

using apptest::FormFixture;
using apptest::WriteFile;

// The bytes from..to as the viewer shows them.
std::string Shown(const std::string& bytes, int64_t from, int64_t to) {
  // Concatenates HexViewerChar for each byte in the half-open range [from, to), so a page of the
  // model can be compared character for character with the file's own bytes; from must not exceed
  // to, and to must lie within bytes.
  std::string out;
  for (int64_t i = from; i < to; ++i)
    out += HexViewerChar(static_cast<uint8_t>(bytes[static_cast<size_t>(i)]));
  return out;
}

// Joins the model's displayed lines with no separator, giving the whole visible page as one
// string; a model with no lines gives "".
std::string PageText(const HexViewerModel& m) {
  std::string out;
  for (const std::string& line : m.Lines()) out += line;
  return out;
}

// Every test here calls StartShown first, so the raw view pane is visible before any row or packet
// reaches it.
class RawPacketViewTest : public FormFixture {
 protected:
  // Advanced mode with the raw view ticked, shown.
  void StartShown() {
    // The settings file is written before Start, so the form reads advanced mode and the ticked
    // packets box as it starts.
    std::filesystem::create_directories(settings_);
    WriteFile(SettingsFile(), "[Main.form]\nSimpleMode=0\nViewPacketsCheckBox=1\n");
    ASSERT_EQ(Start(), -1);
    form_->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(form_.get()));
    // setCurrentIndex does not emit activated, so the signal is emitted by hand to run the
    // filter's handler.
    form_->SearchPane().FilterComboBox->setCurrentIndex(0);
    emit form_->SearchPane().FilterComboBox->activated(0);
    ASSERT_TRUE(form_->RawView().RawViewShowing());
  }
  // UrlExcerpt2 is the hex memo whose model all the checks read.
  TVuxHexViewerMemo& View() { return *form_->RawView().UrlExcerpt2; }
  const HexViewerModel& Viewer() { return View().Model(); }
};

TEST_F(RawPacketViewTest, SelectingARowSelectsTheUrlsBytesInItsExcerpt) {
  StartShown();
  const std::string url = "http://host/a.mp3";
  const int64_t hit = 2000;
  const int64_t end = hit + static_cast<int64_t>(url.size());
  // A 4096-byte file filled with 0x01 has the URL written at offset 2000, so the hit lies well
  // inside the file and the URL bytes differ from the filler.
  std::string bytes(4096, '\x01');
  bytes.replace(static_cast<size_t>(hit), url.size(), url);
  const std::string file = WorkingDir() + "/PacketFile7.dat";
  WriteFile(file, bytes);
  ASSERT_TRUE(form_->Searches().AddResultEntry(url, file, hit, end, "http .mp3 stream", true,
                                               TDateTime::Now(), "127.0.0.1", false));
  ASSERT_TRUE(form_->SearchPane().CheckBoxAutoShowNewPackets->isChecked());

  form_->ResultsPane().Model()->FlushPendingRows();
  form_->ResultsPane().Grid()->selectRow(0);

  const HexViewerModel& m = Viewer();
  // The page must hold more than twice the URL's 17 bytes; otherwise the visible-selection checks
  // could fail on window size alone.
  ASSERT_GT(m.Rows() * m.Cols(), 2 * static_cast<int>(url.size())) << "the pane is too small";
  EXPECT_TRUE(View().isEnabled());
  EXPECT_EQ(m.FileName(), file);
  EXPECT_EQ(m.Anchor(), hit);
  EXPECT_EQ(m.SelectionEnd(), end);
  int64_t first = 0, last = 0;
  ASSERT_TRUE(m.VisibleSelection(first, last));
  EXPECT_EQ(first, hit);
  EXPECT_EQ(last, end);
  // The page shows the file's own bytes around the hit; the bar stands at the page.
  EXPECT_EQ(PageText(m), Shown(bytes, m.Top(), m.Bottom()));
  EXPECT_LE(m.Top(), hit);
  EXPECT_GE(m.Bottom(), end);
  // The scroll bar counts rows, so its value is the page's top byte offset divided by the columns
  // per row.
  EXPECT_EQ(form_->RawView().ExcerptScrollBar2->value(), m.Top() / m.Cols());
  EXPECT_TRUE(form_->RawView().ExcerptScrollBar2->isEnabled());
  EXPECT_EQ(form_->StatusText().toStdString(),
            "Viewing " + file + "    7D0h / 1000h    selected 17 bytes.");
  // The bookmark is the menu's last item and leads back to the hit.
  const QList<QAction*> items = View().ContextMenu()->actions();
  ASSERT_FALSE(items.isEmpty());
  EXPECT_EQ(items.last()->text(), QStringLiteral("&Jump to the Suspected URL"));
  // Selecting all moves the selection away first, so the bookmark action has to restore anchor
  // 2000 and end 2017 by itself.
  View().SelectAll();
  items.last()->trigger();
  EXPECT_EQ(m.Anchor(), hit);
  EXPECT_EQ(m.SelectionEnd(), end);
  // Looking at an entry stops new packets from replacing it.
  EXPECT_FALSE(form_->SearchPane().CheckBoxAutoShowNewPackets->isChecked());

  // Clearing the results must empty the page, disable the view and its scroll bar, and drop the
  // bookmark.
  form_->ClearAllResults();
  EXPECT_EQ(PageText(m), "");
  EXPECT_FALSE(View().isEnabled());
  EXPECT_FALSE(form_->RawView().ExcerptScrollBar2->isEnabled());
  EXPECT_TRUE(m.Bookmarks().empty());
}

// The status line speaks of what the view shows, the error view too.
TEST_F(RawPacketViewTest, AnExcerptThatCannotBeOpenedLeavesNoOldPlaceInTheStatusLine) {
  StartShown();
  const std::string file = WorkingDir() + "/PacketFile3.dat";
  const std::string gone = WorkingDir() + "/PacketFile4.dat";
  WriteFile(file, std::string(256, 'x') + "http://host/a.mp3");
  for (const std::string& f : {file, gone})
    ASSERT_TRUE(form_->Searches().AddResultEntry("http://host/a.mp3?" + f, f, 256, 273,
                                                 "http .mp3 stream", true, TDateTime::Now(),
                                                 "127.0.0.1", false));
  form_->ResultsPane().Model()->FlushPendingRows();
  form_->ResultsPane().Grid()->selectRow(0);
  // rfind at position 0 checks only the prefix, because the rest of the line holds position
  // numbers.
  EXPECT_EQ(form_->StatusText().toStdString().rfind("Viewing " + file + "    ", 0), 0u);
  // Row 1 names a file that was never written, so the viewer shows its error page and the status
  // line must give 0h / 0h instead of row 0's place.
  form_->ResultsPane().Grid()->selectRow(1);
  ASSERT_FALSE(Viewer().Lines().empty());
  EXPECT_EQ(Viewer().Lines()[0], "Error. File:");
  EXPECT_EQ(form_->StatusText().toStdString(), "Viewing " + gone + "    0h / 0h");
}

TEST_F(RawPacketViewTest, LivePacketsShowOnlyWhileThePaneIsShown) {
  StartShown();
  // A 17-byte frame with CR, LF and 0xFF, so non-printing bytes go through HexViewerChar; 17
  // appears as 11h in the status line.
  const std::vector<uint8_t> frame = {0x45, 0x00, 0x00, 0x3c, 'G',  'E',  'T',  ' ', '/',
                                      0x0d, 0x0a, 0xff, 0x10, 0x20, 0x30, 0x40, 0x50};
  const std::string bytes(frame.begin(), frame.end());
  form_->Searches().ShowRawPacket(frame);
  EXPECT_EQ(PageText(Viewer()), Shown(bytes, 0, static_cast<int64_t>(bytes.size())));
  EXPECT_EQ(View().get_statusline(), "Packet    0h / 11h");
  EXPECT_TRUE(View().isEnabled());

  // Once the box is unticked the pane hides, and the next packet must leave the page still showing
  // the first frame.
  form_->SearchPane().ViewPacketsCheckBox->setChecked(false);
  ASSERT_FALSE(form_->RawView().RawViewShowing());
  form_->Searches().ShowRawPacket({0x01, 0x02});
  EXPECT_EQ(PageText(Viewer()), Shown(bytes, 0, static_cast<int64_t>(bytes.size())));
}

}  // namespace
