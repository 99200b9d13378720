/*
 * Keeps the grid's rows as cached cell texts plus a pointer to each row's entry, and tells the
 * view of appended rows in batches. committed_ counts the rows the view has been told of:
 * rowCount, data and mimeData see only those, while RowCount, FillRow and the other ResultRows
 * methods see every row. A waiting batch is committed when it reaches kBatchRows, when the
 * single-shot timer fires, or when FlushPendingRows is called. BeginUpdate and EndUpdate nest, and
 * the outermost pair turns everything in between into one model reset.
 */
#include "app/ResultTableModel.h"

#include <QColor>
#include <QMimeData>
#include <QUrl>

namespace {

QVariant Alignment(ColumnAlign align) {
  if (align == ColumnAlign::Center) return int(Qt::AlignCenter);
  return int(Qt::AlignLeft | Qt::AlignVCenter);
}

}  // namespace

ResultTableModel::ResultTableModel(QObject* parent) : QAbstractTableModel(parent) {
  // Captions start from the column table and can be replaced later through setHeaderData or
  // SetHeaderCaption.
  for (const ResultColumnInfo& column : kResultColumns)
    captions_[static_cast<size_t>(column.id)] =
        QString::fromUtf8(column.caption.data(), static_cast<qsizetype>(column.caption.size()));
  flushTimer_.setSingleShot(true);
  flushTimer_.setInterval(kFlushMs);
  connect(&flushTimer_, &QTimer::timeout, this, &ResultTableModel::FlushPendingRows);
}

int ResultTableModel::rowCount(const QModelIndex& parent) const {
  // Rows appended but not yet committed are left out, so the view's count never runs ahead of its
  // insert notifications.
  return parent.isValid() ? 0 : committed_;
}

int ResultTableModel::columnCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : ColumnCount_;
}

QVariant ResultTableModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid() || index.row() >= committed_) return {};
  const Row& row = rows_[static_cast<size_t>(index.row())];
  const int col = index.column();
  const ResultColumnInfo& column = ResultColumnAt(col);
  switch (role) {
    case Qt::DisplayRole:
      // The row-number column shows the model row, that is the append position, computed rather
      // than stored.
      if (column.sort == ColumnSort::RowNumber) return index.row();
      return row.cells[static_cast<size_t>(col)];
    case SortRole:
      // Entry fields read here never change after creation: no lock needed.
      if (column.sort == ColumnSort::Discovery && row.entry) return row.entry->Index;
      if (column.sort == ColumnSort::Time && row.entry) return row.entry->Timestamp.value;
      if (column.sort == ColumnSort::RowNumber) return index.row();
      return row.cells[static_cast<size_t>(col)];
    case Qt::TextAlignmentRole: return Alignment(column.cellAlign);
    case Qt::BackgroundRole:
      // Only columns marked supportColour turn light green, and only on supported rows.
      if (column.supportColour && row.supported) return QColor(0xd0, 0xff, 0xd0);
      return {};
    default: return {};
  }
}

QVariant ResultTableModel::headerData(int section, Qt::Orientation orientation, int role) const {
  if (orientation != Qt::Horizontal || section < 0 || section >= ColumnCount_) return {};
  // The caption is its own hint where a narrow column cuts it.
  if (role == Qt::DisplayRole || role == Qt::ToolTipRole)
    return captions_[static_cast<size_t>(section)];
  if (role == Qt::TextAlignmentRole) return Alignment(ResultColumnAt(section).captionAlign);
  return {};
}

bool ResultTableModel::setHeaderData(int section, Qt::Orientation orientation,
                                     const QVariant& value, int role) {
  if (orientation != Qt::Horizontal || role != Qt::DisplayRole || section < 0 ||
      section >= ColumnCount_)
    return false;
  SetHeaderCaption(section, value.toString());
  return true;
}

Qt::ItemFlags ResultTableModel::flags(const QModelIndex& index) const {
  if (!index.isValid()) return Qt::NoItemFlags;
  return Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsDragEnabled;
}

QStringList ResultTableModel::mimeTypes() const {
  return {QStringLiteral("text/plain"), QStringLiteral("text/uri-list")};
}

QMimeData* ResultTableModel::mimeData(const QModelIndexList& indexes) const {
  // One URL, the entry's as found: the row of the first index, as text and,
  // where it parses with a scheme, as a URL.
  for (const QModelIndex& i : indexes) {
    // Indexes past the committed rows or without an entry are skipped, so the first usable index
    // gives the URL; if none is usable there is no drag data.
    if (!i.isValid() || i.row() >= committed_) continue;
    const TResultEntry* entry = rows_[static_cast<size_t>(i.row())].entry;
    if (!entry) continue;
    const QString url =
        QString::fromUtf8(entry->Url.data(), static_cast<qsizetype>(entry->Url.size()));
    auto* mime = new QMimeData;
    mime->setText(url);
    const QUrl parsed(url, QUrl::StrictMode);
    // StrictMode rejects malformed text, so only a valid URL with a scheme is also offered as a
    // URL, while the plain text is always set.
    if (parsed.isValid() && !parsed.scheme().isEmpty()) mime->setUrls({parsed});
    return mime;
  }
  return nullptr;
}

void ResultTableModel::BeginUpdate() {
  // Only the outermost BeginUpdate acts: waiting rows are committed first, so the reset starts
  // from a view that knows every row.
  if (updateDepth_++ == 0) {
    FlushPendingRows();
    beginResetModel();
  }
}

void ResultTableModel::EndUpdate() {
  // An unmatched EndUpdate is ignored, so the depth never goes negative.
  if (updateDepth_ == 0) return;
  if (--updateDepth_ == 0) {
    // The reset hands the view every row appended during the update at once.
    committed_ = static_cast<int>(rows_.size());
    endResetModel();
  }
}

int64_t ResultTableModel::AppendRow(const TResultEntry& entry) {
  Row row;
  row.entry = &entry;
  rows_.push_back(std::move(row));
  const int64_t n = RowCount();
  if (updateDepth_ == 0) {
    // Example: with 1000 rows committed, the 3000th append leaves 2000 waiting and flushes at
    // once. Fewer waiting rows start the timer, which later appends do not restart, so the first
    // waiting row shows within kFlushMs.
    if (n - committed_ >= kBatchRows)
      FlushPendingRows();
    else if (!flushTimer_.isActive())
      flushTimer_.start();
  }
  // The returned index is valid at once for FillRow, even before the view knows of the row.
  return n - 1;
}

void ResultTableModel::FlushPendingRows() {
  flushTimer_.stop();
  // Inside an update, EndUpdate's reset commits these rows, so no insert is signalled here.
  if (updateDepth_ > 0) return;
  const int n = static_cast<int>(rows_.size());
  if (n <= committed_) return;
  beginInsertRows(QModelIndex(), committed_, n - 1);
  committed_ = n;
  endInsertRows();
}

void ResultTableModel::FillRow(int64_t row, const ResultCells& cells) {
  if (!Valid(row)) return;
  Row& r = rows_[static_cast<size_t>(row)];
  for (const ResultColumnInfo& column : kResultColumns)
    if (column.text)
      r.cells[static_cast<size_t>(column.id)] = QString::fromStdString(cells.*column.text);
  if (cells.Entry) r.entry = cells.Entry;
  if (cells.SupportGreen) r.supported = true;  // otherwise the colour stays
  // Waiting rows need no dataChanged, since the view reads them when they are inserted; inside an
  // update the reset covers them.
  if (updateDepth_ == 0 && row < committed_) {
    const int i = static_cast<int>(row);
    emit dataChanged(index(i, 0), index(i, ColumnCount_ - 1));
  }
}

void ResultTableModel::SetSupportColour(int64_t row, bool supported) {
  if (!Valid(row)) return;
  rows_[static_cast<size_t>(row)].supported = supported;
  if (updateDepth_ > 0 || row >= committed_) return;
  const int i = static_cast<int>(row);
  for (const ResultColumnInfo& column : kResultColumns)
    if (column.supportColour) emit dataChanged(index(i, column.id), index(i, column.id));
}

const TResultEntry* ResultTableModel::EntryOfRow(int64_t row) const {
  return Valid(row) ? rows_[static_cast<size_t>(row)].entry : nullptr;
}

QString ResultTableModel::CellText(int64_t row, int column) const {
  if (!Valid(row) || column < 0 || column >= ColumnCount_) return {};
  return rows_[static_cast<size_t>(row)].cells[static_cast<size_t>(column)];
}

void ResultTableModel::RemoveAllRows() {
  flushTimer_.stop();
  if (updateDepth_ > 0) {
    // Inside an update only the rows are dropped; EndUpdate's reset then sets committed_ to the
    // new, smaller row count.
    rows_.clear();
    return;
  }
  beginResetModel();
  rows_.clear();
  committed_ = 0;
  endResetModel();
}

void ResultTableModel::SetHeaderCaption(int column, const QString& caption) {
  if (column < 0 || column >= ColumnCount_) return;
  captions_[static_cast<size_t>(column)] = caption;
  emit headerDataChanged(Qt::Horizontal, column, column);
}
