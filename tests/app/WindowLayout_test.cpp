// What the window shows and where: the results columns read whole or hint
// their text, the information window fits its text and cannot be closed while
// its button is off, and stored bounds out of range or off every screen are
// brought back.

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QHeaderView>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QSortFilterProxyModel>
#include <QTabWidget>
#include <QTest>
#include <QToolTip>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include <climits>
#include <filesystem>
#include <string>

#include "FormFixture.h"
#include "app/FormSetZarvoPreset.h"
#include "app/OptionsPage.h"
#include "app/ResultGrid.h"
#include "app/ResultTableModel.h"
#include "app/WindowPlacement.h"

namespace {

using apptest::FormFixture;
using apptest::ReadFile;
using apptest::WaitFor;
using apptest::WriteFile;

class WindowLayoutTest : public FormFixture {
 protected:
  ResultGridView& Grid() { return *static_cast<ResultGridView*>(form_->ResultsPane().Grid()); }
  // A row with the given cells, as the finder and the tester would fill it.
  void AddRow(const std::string& url, const std::string& protocol, const std::string& peer) {
    ASSERT_TRUE(form_->Searches().AddResultEntry(url, WorkingDir() + "/PacketFile1.dat", 0,
                                                 static_cast<int64_t>(url.size()), protocol, true,
                                                 TDateTime(46005.999988), peer, false));
  }
  QModelIndex Cell(int row, int column) { return form_->ResultsPane().Proxy()->index(row, column); }
};

TEST_F(WindowLayoutTest, FixedColumnsShowTheirWidestTextAndTheUrlTakesTheRest) {
  ASSERT_EQ(Start(), -1);
  form_->SearchPane().FilterComboBox->setCurrentIndex(0);
  emit form_->SearchPane().FilterComboBox->activated(0);
  const std::string url =
      "http://radio.example.test:8000/streams/a/very/long/path/to/the/station.mp3";
  AddRow(url, "http .mp3 stream (Multimedia: audio/mpeg, a long protocol text)", "192.168.100.200");
  form_->ResultsPane().Model()->FlushPendingRows();
  form_->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(form_.get()));
  const QHeaderView& header = *Grid().horizontalHeader();

  // Whole texts: no hint. Cut ones: the whole text as the hint.
  struct Row {
    const char* what;
    int column;
    bool cut;
  };
  const Row table[] = {
      {"index", ResultTableModel::ColIndex, false},
      {"time (Dec 31, 23:59:58)", ResultTableModel::ColTimestamp, false},
      {"source 192.168.100.200", ResultTableModel::ColSourceIp, false},
      {"long URL", ResultTableModel::ColUrl, true},
      {"long protocol", ResultTableModel::ColProtocol, true},
  };
  for (const Row& r : table) {
    const QModelIndex cell = Cell(0, r.column);
    const QString text = cell.data().toString();
    ASSERT_FALSE(text.isEmpty()) << r.what;
    EXPECT_EQ(Grid().CutCellHint(cell), r.cut ? text : QString()) << r.what;
  }
  // Every month's widest time fits, as do the captions of the fixed columns.
  const QFontMetrics fm = Grid().fontMetrics();
  for (const char* time : {"May 28, 23:59:58", "Mar 30, 08:08:08", "Dec 14, 10:00:00"})
    EXPECT_LT(fm.horizontalAdvance(QString::fromLatin1(time)),
              header.sectionSize(ResultTableModel::ColTimestamp) - 4)
        << time;
  for (int column : {0, 1, 6})
    EXPECT_GE(header.sectionSize(column), header.sectionSizeHint(column)) << column;
  EXPECT_EQ(header.sectionResizeMode(ResultTableModel::ColTimestamp), QHeaderView::Fixed);

  // At the default size the URL column is the widest and has at least half of
  // what the fixed columns leave.
  int fixed = 0;
  for (int column : {0, 1, 6}) fixed += header.sectionSize(column);
  const int url_width = header.sectionSize(ResultTableModel::ColUrl);
  EXPECT_GE(url_width, (Grid().viewport()->width() - fixed) / 2);
  for (int column : {0, 1, 3, 4, 6}) EXPECT_GT(url_width, header.sectionSize(column)) << column;

  // Wider, the two other columns grow to their preferred widths and the URL
  // takes the rest.
  form_->resize(1600, form_->height());
  ASSERT_TRUE(WaitFor([&] { return Grid().viewport()->width() > 1400; }));
  EXPECT_EQ(header.sectionSize(ResultTableModel::ColProtocol),
            Grid().PreferredWidth(ResultTableModel::ColProtocol));
  EXPECT_EQ(header.sectionSize(ResultTableModel::ColZarvo),
            Grid().PreferredWidth(ResultTableModel::ColZarvo));
  EXPECT_GT(header.sectionSize(ResultTableModel::ColUrl), url_width);

  // The hint shows as the cell's tooltip.
  const QRect rect = Grid().visualRect(Cell(0, ResultTableModel::ColUrl));
  QHelpEvent help(QEvent::ToolTip, rect.center(), Grid().viewport()->mapToGlobal(rect.center()));
  if (fm.horizontalAdvance(QString::fromStdString(url)) > rect.width()) {
    QApplication::sendEvent(Grid().viewport(), &help);
    EXPECT_TRUE(WaitFor([&] { return QToolTip::text() == QString::fromStdString(url); }));
  }
  QToolTip::hideText();
}

// What a first start opens at: on a 1366 x 768 screen (less a panel and a
// title bar) every label, button and column caption of the advanced window
// reads whole, and the columns other than the URL get their own widths.
TEST_F(WindowLayoutTest, TheFirstStartShowsEveryLabelAndColumnWhole) {
  ASSERT_EQ(Start(), -1);
  const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
  EXPECT_EQ(form_->size(), FirstStartSize(screen).expandedTo(form_->minimumSize()));
  const QRect laptop(0, 0, 1366, 768 - 40);
  const QSize first = FirstStartSize(laptop);
  EXPECT_LE(first.width(), laptop.width());
  EXPECT_LE(first.height() + 30, laptop.height());
  form_->Menus().AdvancedModeItem->trigger();  // the advanced window shows the most
  form_->SearchPane().ViewPacketsCheckBox->setChecked(true);
  form_->resize(first);
  form_->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(form_.get()));
  ASSERT_TRUE(WaitFor([&] { return form_->size() == first.expandedTo(form_->minimumSize()); }));
  const auto whole = [](const QWidget* w) { return w->width() >= w->minimumSizeHint().width(); };
  int checked = 0;
  for (const QWidget* w : form_->findChildren<QWidget*>()) {
    if (!w->isVisible()) continue;
    const auto* label = qobject_cast<const QLabel*>(w);
    if ((label && !label->wordWrap() && !label->text().isEmpty()) ||
        qobject_cast<const QAbstractButton*>(w)) {
      ++checked;
      EXPECT_TRUE(whole(w))
          << w->objectName().toStdString() << " "
          << (label ? label->text() : static_cast<const QAbstractButton*>(w)->text()).toStdString();
    }
  }
  EXPECT_GE(checked, 20);  // the labels, boxes and buttons of the search page
  const QHeaderView& header = *Grid().horizontalHeader();
  for (int c :
       {ResultTableModel::ColIndex, ResultTableModel::ColTimestamp, ResultTableModel::ColUrl,
        ResultTableModel::ColProtocol, ResultTableModel::ColZarvo, ResultTableModel::ColSourceIp})
    EXPECT_GE(header.sectionSize(c), header.sectionSizeHint(c)) << c;
  for (int c : {ResultTableModel::ColProtocol, ResultTableModel::ColZarvo})
    EXPECT_EQ(header.sectionSize(c), Grid().PreferredWidth(c)) << c;
  for (int c : {0, 1, 3, 4, 6})
    EXPECT_GT(header.sectionSize(ResultTableModel::ColUrl), header.sectionSize(c)) << c;
  form_->hide();

  // A stored size wins over the first start's.
  form_.reset();
  WriteFile(SettingsFile(), "[Main.form]\nLeft=10\nTop=10\nWidth=700\nHeight=500\n");
  ASSERT_EQ(Start(), -1);
  EXPECT_EQ(form_->size(), QSize(700, 500));
}

// The launch commands' list on "General Options" shows its captions whole at
// the first start's size and on a 1366 x 768 screen.
TEST_F(WindowLayoutTest, TheLaunchListShowsItsCaptionsWhole) {
  ASSERT_EQ(Start(), -1);
  form_->Menus().AdvancedModeItem->trigger();
  form_->MainPageControl->setCurrentWidget(form_->MainPageControl->widget(1));
  QTreeWidget& list = *form_->Options().LinkList;
  const QHeaderView& header = *list.header();
  const QFontMetrics fm(header.font());
  const std::pair<const char*, QSize> sizes[] = {
      {"first start", form_->size()},
      {"1366 x 728", QSize(1366, 728)},
  };
  for (const auto& [what, size] : sizes) {
    form_->resize(size);
    form_->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(form_.get()));
    ASSERT_TRUE(list.isVisible()) << what;
    for (int c = 0; c < header.count(); ++c) {
      const QString caption = list.headerItem()->text(c);
      EXPECT_GE(header.sectionSize(c), header.sectionSizeHint(c)) << what << " " << c;
      EXPECT_GT(header.sectionSize(c), fm.horizontalAdvance(caption))
          << what << " " << caption.toStdString();
    }
    form_->hide();
  }
  EXPECT_EQ(list.headerItem()->text(1), QStringLiteral("System Command"));
}

TEST_F(WindowLayoutTest, TheInformationWindowFitsItsTextAndKeepsOpenWhileOkIsOff) {
  ASSERT_EQ(Start(), -1);
  form_->show();
  TFormInfo& info = *form_->Quavio().InfoWindow();
  const QString longUrl =
      QStringLiteral("http://radio.example.test/") + QString(400, QLatin1Char('x')) + ".mp3";
  const QString texts[] = {
      QStringLiteral("Success:\r\n Quavio Preset Updated."),
      QStringLiteral("Error:\r\n Quavio Preset could not be updated."),
      QStringLiteral("Sending command to Quavio to play:\r\n ") + longUrl,
  };
  for (const QString& text : texts) {
    info.ShowInfo(text, true);
    EXPECT_EQ(info.Text(), text);
    EXPECT_EQ(info.windowTitle(), QStringLiteral("Information"));
    EXPECT_EQ(info.ButtonOk->text(), QStringLiteral("&Ok"));
    EXPECT_EQ(info.MemoInfo->textFormat(), Qt::PlainText);
    // Every shown line fits the memo, and all of the text is shown.
    const QFontMetrics fm = info.MemoInfo->fontMetrics();
    const QStringList lines = info.MemoInfo->text().split(QLatin1Char('\n'));
    for (const QString& line : lines)
      EXPECT_LE(fm.horizontalAdvance(line), info.MemoInfo->contentsRect().width())
          << line.toStdString();
    EXPECT_GE(info.MemoInfo->contentsRect().height(), static_cast<int>(lines.size()) * fm.height());
    EXPECT_EQ(QString(info.MemoInfo->text()).remove(QLatin1Char('\n')),
              QString(text).remove(QLatin1Char('\r')).remove(QLatin1Char('\n')));
    EXPECT_LE(info.width(), info.screen()->availableGeometry().width());
    // Fixed in size, centred on the main window.
    EXPECT_EQ(info.minimumSize(), info.maximumSize());
    EXPECT_LE((info.frameGeometry().center() - form_->frameGeometry().center()).manhattanLength(),
              2);
  }
  const Qt::WindowFlags flags = info.windowFlags();
  EXPECT_FALSE(flags.testFlag(Qt::WindowCloseButtonHint));
  EXPECT_FALSE(flags.testFlag(Qt::WindowMinimizeButtonHint));
  EXPECT_FALSE(flags.testFlag(Qt::WindowMaximizeButtonHint));
  EXPECT_FALSE(flags.testFlag(Qt::WindowContextHelpButtonHint));
  EXPECT_TRUE(flags.testFlag(Qt::WindowStaysOnTopHint));

  // With OK off nothing but the caller closes it: no close request, no Escape.
  info.ShowInfo(texts[0], false);
  EXPECT_FALSE(info.close());
  QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
  QApplication::sendEvent(&info, &escape);
  EXPECT_TRUE(info.isVisible());
  info.ShowInfo(texts[0], true);
  info.ButtonOk->click();
  EXPECT_FALSE(info.isVisible());
}

TEST(WindowPlacement, BoundsAreClampedToWhatAWidgetHolds) {
  const QSize minimum(607, 460);
  const QSize maximum(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
  struct Row {
    qint64 left, top, width, height;
    QRect expected;
  };
  const Row table[] = {
      {10, 20, 700, 500, QRect(10, 20, 700, 500)},
      {INT_MIN, INT_MIN, 700, 500, QRect(-QWIDGETSIZE_MAX, -QWIDGETSIZE_MAX, 700, 500)},
      {INT_MAX, INT_MAX, INT_MAX, INT_MAX,
       QRect(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX, QWIDGETSIZE_MAX, QWIDGETSIZE_MAX)},
      {0, 0, 0, -5, QRect(0, 0, 607, 460)},
      {0, 0, INT_MIN, 1, QRect(0, 0, 607, 460)},
  };
  for (const Row& r : table)
    EXPECT_EQ(ClampWindowBounds(r.left, r.top, r.width, r.height, minimum, maximum), r.expected)
        << r.left << "," << r.top << " " << r.width << "x" << r.height;
}

TEST(WindowPlacement, AWindowOnNoScreenComesBackOnThePrimaryOne) {
  const QRect primary(0, 0, 1920, 1050);
  const QRect second(1920, 0, 1280, 1024);
  const QList<QRect> screens = {primary, second};
  struct Row {
    const char* what;
    QRect stored;
    QRect expected;
  };
  const Row table[] = {
      {"on the primary", QRect(300, 333, 607, 574), QRect(300, 333, 607, 574)},
      {"on the second", QRect(2000, 100, 607, 574), QRect(2000, 100, 607, 574)},
      {"mostly off but grabbable", QRect(-500, 10, 607, 574), QRect(-500, 10, 607, 574)},
      {"left of everything", QRect(-5000, 10, 607, 574), QRect(656, 238, 607, 574)},
      {"below everything", QRect(100, 5000, 607, 574), QRect(656, 238, 607, 574)},
      {"a sliver showing", QRect(-600, 10, 607, 574), QRect(656, 238, 607, 574)},
      {"larger than the primary", QRect(-16000000, -16000000, 4000, 3000), primary},
  };
  for (const Row& r : table)
    EXPECT_EQ(PlaceOnScreens(r.stored, screens, primary), r.expected) << r.what;
}

// Hostile numbers in the settings: no overflow (the sanitizer build aborts on
// one) and a window that shows on the screen, saved back so.
TEST_F(WindowLayoutTest, OutOfRangeStoredNumbersAreClampedAtLoad) {
  struct Row {
    const char* what;
    std::string keys;
  };
  const Row table[] = {
      {"lowest",
       "Left=-2147483648\nTop=-2147483648\nWidth=-2147483648\nHeight=-2147483648\n"
       "SplitterPosition=-2147483648\n"},
      {"highest",
       "Left=2147483647\nTop=2147483647\nWidth=2147483647\nHeight=2147483647\n"
       "SplitterPosition=2147483647\n"},
      {"far away",
       "Left=-100000\nTop=900000\nWidth=700\nHeight=500\nSplitterPosition=2147483600\n"},
  };
  for (const Row& r : table) {
    SCOPED_TRACE(r.what);
    form_.reset();
    std::filesystem::create_directories(settings_);
    WriteFile(SettingsFile(), "[Main.form]\nSimpleMode=0\nViewPacketsCheckBox=1\n" + r.keys +
                                  "[LinkList.listView]\ncolumnid.0=0\ncolumnwidth.0=2147483647\n");
    ASSERT_EQ(Start(), -1);
    form_->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(form_.get()));
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    EXPECT_TRUE(screen.intersects(form_->geometry()))
        << form_->geometry().x() << "," << form_->geometry().y();
    EXPECT_GE(form_->width(), form_->minimumWidth());
    EXPECT_TRUE(form_->RawView().acSplitterPanelLower->isVisible());
    EXPECT_GE(form_->acSplitterPanelUpper->height(), 130);
    form_->Settings().SettingsChanged = true;
    form_->Menus().FileExitItem->trigger();
    ASSERT_TRUE(form_->IsShutDown());
    // Loaded again, the saved numbers stay.
    const std::string saved = ReadFile(SettingsFile());
    EXPECT_EQ(saved.find("-2147483648"), std::string::npos) << saved;
    EXPECT_EQ(saved.find("2147483647"), std::string::npos) << saved;
  }
}

}  // namespace
