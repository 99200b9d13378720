#pragma once
// The results table's model: one row per shown result entry, in the order the
// rows were appended. The view sorts through a proxy, so a row number here
// never changes while the row lives and an entry's cached row stays exact.
//
// Rows are appended in batches: AppendRow makes the row addressable at once
// (RowCount counts it) while the view learns of new rows once per batch, so
// tens of thousands of rows arrive without a layout pass per row.

#include <QAbstractTableModel>
#include <QString>
#include <QTimer>

#include <array>
#include <vector>

#include "results/ResultList.h"

class ResultTableModel : public QAbstractTableModel, public ResultRows {
  Q_OBJECT
 public:
  // The columns of kResultColumns (results/ResultColumns.h).
  using Column = resultcol::Column;
  using enum resultcol::Column;
  // Sort key role: each column's key by its ColumnSort.
  static constexpr int SortRole = Qt::UserRole + 1;
  static constexpr int kBatchRows = 2000;
  // Rows that wait are shown at the latest this long after the first of them:
  // each insertion makes the view lay out and repaint its rows, which at the
  // event loop's pace while sniffing took a third of the loop's time.
  static constexpr int kFlushMs = 100;

  explicit ResultTableModel(QObject* parent = nullptr);

  int rowCount(const QModelIndex& parent = QModelIndex()) const override;
  int columnCount(const QModelIndex& parent = QModelIndex()) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
  bool setHeaderData(int section, Qt::Orientation orientation, const QVariant& value,
                     int role) override;
  Qt::ItemFlags flags(const QModelIndex& index) const override;
  QStringList mimeTypes() const override;
  QMimeData* mimeData(const QModelIndexList& indexes) const override;
  Qt::DropActions supportedDragActions() const override { return Qt::CopyAction | Qt::LinkAction; }

  // ResultRows: every row counts at once, committed to the view or waiting.
  void BeginUpdate() override;
  void EndUpdate() override;
  void RemoveAllRows() override;
  int64_t AppendRow(const TResultEntry& entry) override;
  int64_t RowCount() const override { return static_cast<int64_t>(rows_.size()); }
  void FillRow(int64_t row, const ResultCells& cells) override;

  void SetSupportColour(int64_t row, bool supported);
  const TResultEntry* EntryOfRow(int64_t row) const;
  QString CellText(int64_t row, int column) const;
  // Tells the view of every waiting row now.
  void FlushPendingRows();
  void SetHeaderCaption(int column, const QString& caption);

 private:
  struct Row {
    std::array<QString, ColumnCount_> cells;
    const TResultEntry* entry = nullptr;  // not owned
    bool supported = false;
  };
  bool Valid(int64_t row) const { return row >= 0 && row < RowCount(); }

  std::vector<Row> rows_;
  int committed_ = 0;  // rows the view knows of
  int updateDepth_ = 0;
  std::array<QString, ColumnCount_> captions_;
  QTimer flushTimer_;
};
