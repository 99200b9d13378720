// The raw-byte viewer as a widget: its menu and keys act on the selection and
// the clipboard; the mouse, the keys and the wheel move the attached bar.

#include "app/VuxHexViewerMemo.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QHBoxLayout>
#include <QMenu>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <QWheelEvent>

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace {

// Lays the viewer and a vertical scroll bar side by side and attaches the bar with set_scrollbarp.
// It then loads 4000 bytes, sized so the view has more than one page of rows.
class HexViewerWidgetTest : public ::testing::Test {
 protected:
  void SetUp() override {
    window_ = std::make_unique<QWidget>();
    auto* row = new QHBoxLayout(window_.get());
    view_ = new TVuxHexViewerMemo(window_.get());
    bar_ = new QScrollBar(Qt::Vertical, window_.get());
    row->addWidget(view_, 1);
    row->addWidget(bar_);
    view_->set_scrollbarp(bar_);
    window_->resize(500, 220);
    window_->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window_.get()));
    // Byte i holds i truncated to 8 bits, so offsets 0x41 to 0x43 hold 'A', 'B' and 'C'.
    for (size_t i = 0; i < bytes_.size(); ++i) bytes_[i] = static_cast<uint8_t>(i);
    view_->LoadMemory(bytes_.data(), "Packet", static_cast<int64_t>(bytes_.size()));
    // At least two rows and more than eight columns are needed for the cell positions and scroll
    // steps used below.
    ASSERT_GT(view_->Model().Rows(), 1);
    ASSERT_GT(view_->Model().Cols(), 8);
  }

  // The middle of the cell of a byte shown on the page.
  QPoint CellOf(int64_t offset) const {
    const HexViewerModel& m = view_->Model();
    const int64_t at = offset - m.Top();
    const QFontMetrics fm(view_->font());
    // The average width of 50 'W' characters gives the cell width of a fixed-pitch font. With 16
    // columns and Top 0, offset 18 sits in row 1, column 2.
    const int w = fm.horizontalAdvance(QString(50, QLatin1Char('W'))) / 50;
    return view_->contentsRect().topLeft() +
           QPoint(static_cast<int>(at % m.Cols()) * w + w / 2,
                  static_cast<int>(at / m.Cols()) * fm.height() + fm.height() / 2);
  }

  std::vector<uint8_t> bytes_ = std::vector<uint8_t>(4000);
  std::unique_ptr<QWidget> window_;
  TVuxHexViewerMemo* view_ = nullptr;
  QScrollBar* bar_ = nullptr;
};

// The menu has six fixed entries. Adding bookmarks appends a separator and one entry per bookmark,
// so two bookmarks give 9 entries. Copy stays disabled until something is selected.
TEST_F(HexViewerWidgetTest, TheMenuAndItsKeysActOnTheSelection) {
  QMenu* menu = view_->ContextMenu();
  std::vector<std::pair<QString, QString>> items;
  for (QAction* a : menu->actions())
    items.emplace_back(a->text(), a->shortcut().toString(QKeySequence::PortableText));
  const std::vector<std::pair<QString, QString>> expected = {
      {"&Copy to Clipboard as Ascii Text", "Ctrl+C"},
      {"Copy to Clipboard as &Hex", "Ctrl+H"},
      {"&Return to Selection", "Ctrl+R"},
      {"", ""},
      {"Select &All", "Ctrl+A"},
      {"Refresh", "F5"}};
  EXPECT_EQ(items, expected);
  EXPECT_FALSE(menu->actions()[0]->isEnabled()) << "nothing selected yet";

  view_->AddBookmark("second row", 16, 20);
  // AddBookmark returns the index of the new bookmark, which is 1 for the second one.
  EXPECT_EQ(view_->AddBookmark("&Jump to the Suspected URL", 0x41, 0x44), 1);
  const QList<QAction*> withMarks = view_->ContextMenu()->actions();
  ASSERT_EQ(withMarks.size(), 9);
  EXPECT_TRUE(withMarks[6]->isSeparator());
  EXPECT_EQ(withMarks[8]->text(), QStringLiteral("&Jump to the Suspected URL"));
  withMarks[8]->trigger();
  EXPECT_TRUE(view_->ContextMenu()->actions()[0]->isEnabled());

  // A command of the window on the same keys does not take them from the viewer.
  auto* windowCopy = new QAction(window_.get());
  windowCopy->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_C));
  window_->addAction(windowCopy);
  QSignalSpy windowCopies(windowCopy, &QAction::triggered);
  view_->setFocus();
  QApplication::clipboard()->clear();
  QTest::keyClick(view_, Qt::Key_C, Qt::ControlModifier);
  // The bookmark from 0x41 to 0x44 copies three bytes, "ABC", so its end offset is excluded.
  EXPECT_EQ(QApplication::clipboard()->text(), QStringLiteral("ABC"));
  QTest::keyClick(view_, Qt::Key_H, Qt::ControlModifier);
  EXPECT_EQ(QApplication::clipboard()->text(), QStringLiteral("414243"));
  EXPECT_TRUE(windowCopies.isEmpty());

  // Away from the selection and back.
  QTest::keyClick(view_, Qt::Key_End);
  EXPECT_GT(view_->Model().Top(), 0x44);
  QTest::keyClick(view_, Qt::Key_R, Qt::ControlModifier);
  EXPECT_LE(view_->Model().Top(), 0x41);
  // Typing changes nothing.
  QTest::keyClicks(view_, "xyz");
  QTest::keyClick(view_, Qt::Key_Delete);
  view_->CopyToClipboard(true);
  EXPECT_EQ(QApplication::clipboard()->text(), QStringLiteral("ABC"));
}

TEST_F(HexViewerWidgetTest, MouseKeysAndWheelMoveTheAttachedBar) {
  const HexViewerModel& m = view_->Model();
  QSignalSpy changes(view_, &TVuxHexViewerMemo::ViewChange);
  ASSERT_TRUE(bar_->isEnabled());
  EXPECT_EQ(bar_->value(), 0);

  // With 16 columns the drag runs from offset 18 to 53. The status reports end minus anchor, which
  // is 2 * Cols + 3, or 35 bytes.
  QTest::mousePress(view_, Qt::LeftButton, {}, CellOf(m.Cols() + 2));
  QTest::mouseMove(view_, CellOf(3 * m.Cols() + 5));
  QTest::mouseRelease(view_, Qt::LeftButton, {}, CellOf(3 * m.Cols() + 5));
  EXPECT_EQ(m.Anchor(), m.Cols() + 2);
  EXPECT_EQ(m.SelectionEnd(), 3 * m.Cols() + 5);
  EXPECT_FALSE(changes.isEmpty());
  EXPECT_NE(
      view_->get_statusline().find("selected " + std::to_string(2 * m.Cols() + 3) + " bytes."),
      std::string::npos);

  // One notch down (-120) scrolls one row: Top becomes Cols, and the bar, which counts rows, moves
  // to 1.
  QWheelEvent down(QPointF(10, 10), view_->mapToGlobal(QPointF(10, 10)), QPoint(), QPoint(0, -120),
                   Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
  QApplication::sendEvent(view_, &down);
  EXPECT_EQ(m.Top(), m.Cols());
  EXPECT_EQ(bar_->value(), 1);

  QTest::keyClick(view_, Qt::Key_PageDown);
  EXPECT_EQ(bar_->value(), 1 + m.Rows());
  QTest::keyClick(view_, Qt::Key_End);
  // End scrolls until the last of the 4000 bytes is on the page.
  EXPECT_EQ(m.Bottom(), 4000);
  EXPECT_EQ(bar_->value(), bar_->maximum());

  // Moving the bar scrolls the view: a value of 2 puts Top at the start of row 2.
  bar_->setValue(2);
  EXPECT_EQ(m.Top(), 2 * m.Cols());
  QTest::keyClick(view_, Qt::Key_Home);
  EXPECT_EQ(bar_->value(), 0);

  // Clearing disables both the viewer and the bar and empties the status text.
  view_->ClearAndDisable();
  EXPECT_FALSE(view_->isEnabled());
  EXPECT_FALSE(bar_->isEnabled());
  EXPECT_EQ(view_->get_statusline(), "");
}

}  // namespace
