// The results model: columns, sort kinds through the view's proxy, batched
// appends of many rows, and the reset that a rebuild of all rows makes.

#include "app/ResultTableModel.h"

#include <QHeaderView>
#include <QSignalSpy>
#include <QSortFilterProxyModel>
#include <QTableView>
#include <QThread>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "FormFixture.h"

namespace {

// The URL spans the packet range from 0 to its own length; the source IP cycles through index %
// 250, so index 0 gives 10.0.0.0.
std::unique_ptr<TResultEntry> MakeEntry(int index, double time, const std::string& url) {
  return std::make_unique<TResultEntry>(url, "/w/", "PacketFile1.dat", "http .mp3 stream", 0,
                                        static_cast<int64_t>(url.size()), TDateTime(time), index,
                                        true, "10.0.0." + std::to_string(index % 250), false);
}

// Puts a QSortFilterProxyModel over the model the way the view sees it; entries keeps each
// TResultEntry alive for the whole test.
struct ModelFixture : ::testing::Test {
  ResultTableModel model;
  QSortFilterProxyModel proxy;
  std::vector<std::unique_ptr<TResultEntry>> entries;

  void SetUp() override {
    proxy.setSourceModel(&model);
    // Without SortRole the proxy would sort by display text, and the timestamp test would only see
    // text order.
    proxy.setSortRole(ResultTableModel::SortRole);
  }
  void Add(int index, double time, const std::string& url) {
    entries.push_back(MakeEntry(index, time, url));
    // AppendRow returns the new row number, and FillRow then stores the cells that
    // ResultStore::MakeCells builds for that entry.
    const int64_t row = model.AppendRow(*entries.back());
    model.FillRow(row, ResultStore::MakeCells(*entries.back(), 0));
  }
  // Maps each proxy row back to its source row and reads the entry's Index, giving the sorted
  // order as a list of indexes.
  std::vector<int> IndexOrder() {
    std::vector<int> order;
    for (int r = 0; r < proxy.rowCount(); ++r) {
      const QModelIndex src = proxy.mapToSource(proxy.index(r, 0));
      order.push_back(model.EntryOfRow(src.row())->Index);
    }
    return order;
  }
};

TEST_F(ModelFixture, ColumnsAndCaptions) {
  ASSERT_EQ(model.columnCount(), 7);
  const char* captions[] = {"Index",          "Timestamp",  "URL",      "Protocol",
                            "Quavio Support", "InternalID", "Source IP"};
  for (int c = 0; c < 7; ++c)
    EXPECT_EQ(model.headerData(c, Qt::Horizontal, Qt::DisplayRole).toString(),
              QString::fromLatin1(captions[c]));
  Add(0, 46000.5, "http://host/a.mp3");
  model.FlushPendingRows();
  // The Index column shows one more than the entry's Index, padded to six digits, so index 0 shows
  // 000001.
  EXPECT_EQ(model.index(0, ResultTableModel::ColIndex).data().toString(), QStringLiteral("000001"));
  EXPECT_EQ(model.index(0, ResultTableModel::ColUrl).data().toString(),
            QStringLiteral("http://host/a.mp3"));
  EXPECT_EQ(model.index(0, ResultTableModel::ColSourceIp).data().toString(),
            QStringLiteral("10.0.0.0"));
}

TEST_F(ModelFixture, TimestampSortsByTimeAndIndexByDiscoveryOrder) {
  // Dec 10 sorts before Dec 9 as text; by time it comes after.
  const double dec9 = 46000.0;
  Add(0, dec9 + 1 + 0.5, "http://h/late.mp3");   // Dec 10
  Add(1, dec9 + 0.5, "http://h/early.mp3");      // Dec 9
  Add(2, dec9 + 0.25, "http://h/earliest.mp3");  // Dec 9, earlier
  model.FlushPendingRows();
  const QString late = model.CellText(0, ResultTableModel::ColTimestamp);
  const QString early = model.CellText(1, ResultTableModel::ColTimestamp);
  // The test proves something only if the shown text for Dec 10 sorts before the text for Dec 9.
  ASSERT_LT(late, early) << "the fixture needs text order opposite to time order";
  proxy.sort(ResultTableModel::ColTimestamp, Qt::AscendingOrder);
  EXPECT_EQ(IndexOrder(), (std::vector<int>{2, 1, 0}));
  // Indexes were given in reverse time order, so descending by Index gives 2, 1, 0, the same order
  // as ascending time.
  proxy.sort(ResultTableModel::ColIndex, Qt::DescendingOrder);
  EXPECT_EQ(IndexOrder(), (std::vector<int>{2, 1, 0}));
  proxy.sort(ResultTableModel::ColIndex, Qt::AscendingOrder);
  EXPECT_EQ(IndexOrder(), (std::vector<int>{0, 1, 2}));
}

TEST_F(ModelFixture, NinetyThousandRowsArriveInBatches) {
  QSignalSpy inserts(&model, &QAbstractItemModel::rowsInserted);
  // Sorting is switched on before any row arrives, so each batch passes through the sorting proxy.
  proxy.sort(ResultTableModel::ColIndex, Qt::DescendingOrder);
  QTableView view;
  view.setModel(&proxy);
  for (int i = 0; i < 90000; ++i) {
    Add(i, 46000.0 + i / 86400.0, "http://host/" + std::to_string(i) + ".mp3");
    ASSERT_EQ(model.RowCount(), i + 1);  // addressable at once
  }
  model.FlushPendingRows();
  EXPECT_EQ(model.rowCount(), 90000);
  EXPECT_EQ(proxy.rowCount(), 90000);
  // Each rowsInserted signal carries a whole batch, so 90000 rows give at most 90000 / kBatchRows
  // + 1 signals.
  EXPECT_LE(inserts.count(), 90000 / ResultTableModel::kBatchRows + 1);
  // Descending by Index puts entry 89999 first, and it shows as 090000.
  EXPECT_EQ(proxy.index(0, ResultTableModel::ColIndex).data().toString(), QStringLiteral("090000"));
  // A rebuild resets the model once.
  QSignalSpy resets(&model, &QAbstractItemModel::modelReset);
  // Between BeginUpdate and EndUpdate, removing every row and adding one must produce exactly one
  // modelReset.
  model.BeginUpdate();
  model.RemoveAllRows();
  Add(7, 46000.0, "http://host/again.mp3");
  model.EndUpdate();
  EXPECT_EQ(resets.count(), 1);
  EXPECT_EQ(model.rowCount(), 1);
  EXPECT_EQ(model.EntryOfRow(0)->Index, 7);
  // A row past the end gives nullptr.
  EXPECT_EQ(model.EntryOfRow(1), nullptr);
}

// Rows that come one by one while the event loop runs (a search on live
// traffic) reach the view in groups, not at every pass of the loop.
TEST_F(ModelFixture, ATrickleOfRowsReachesTheViewAtMostTenTimesASecond) {
  QSignalSpy inserts(&model, &QAbstractItemModel::rowsInserted);
  QTableView view;
  view.setModel(&proxy);
  QElapsedTimer clock;
  clock.start();
  int added = 0;
  // The loop adds a row about every 2 ms for half a second and runs processEvents on each pass,
  // giving the model's timer every chance to flush too often.
  while (clock.elapsed() < 500) {
    Add(added, 46000.0, "http://host/" + std::to_string(added) + ".mp3");
    ++added;
    QCoreApplication::processEvents();
    QThread::msleep(2);
  }
  const qint64 elapsed = clock.elapsed();
  // At most one insert signal is allowed per kFlushMs of elapsed time, plus one.
  EXPECT_LE(inserts.count(), elapsed / ResultTableModel::kFlushMs + 1) << added << " rows";
  // The last of them follow without being asked for.
  EXPECT_TRUE(apptest::WaitFor([&] { return model.rowCount() == added; }));
  EXPECT_EQ(proxy.rowCount(), added);
}

}  // namespace
