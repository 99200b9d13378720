#include "app/ResultGrid.h"

#include <QFontMetrics>
#include <QHeaderView>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QStyle>
#include <QStyledItemDelegate>
#include <QToolTip>

#include <algorithm>

#include "app/ResultTableModel.h"

namespace {

using Col = ResultTableModel::Column;

// Room between a cell's text and its edges, as the style draws it, plus a
// little so that a text that just fits is not cut by rounding.
int TextMargins(const QWidget& view) {
  return 2 * (view.style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, &view) + 1) + 4;
}

// The widest text a fixed column shows.
int WidestText(const QFontMetrics& fm, int column) {
  static const char* const kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                        "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  int digit = 0;
  for (char d = '0'; d <= '9'; ++d) digit = std::max(digit, fm.horizontalAdvance(QLatin1Char(d)));
  switch (column) {
    case Col::ColIndex:
      return 6 * digit;
    case Col::ColTimestamp: {
      int widest = 0;
      for (const char* m : kMonths)
        widest = std::max(widest, fm.horizontalAdvance(QString::fromLatin1(m) +
                                                       QStringLiteral(" , ::")) +
                                      8 * digit);
      return widest;
    }
    case Col::ColSourceIp:
      return fm.horizontalAdvance(QStringLiteral("...")) + 12 * digit;
    default:
      return 0;
  }
}

bool IsFixed(int column) {
  return column == Col::ColIndex || column == Col::ColTimestamp || column == Col::ColSourceIp;
}

// Shows a cut cell's whole text as its tooltip.
class FittingHintDelegate : public QStyledItemDelegate {
 public:
  explicit FittingHintDelegate(ResultGridView* view) : QStyledItemDelegate(view), view_(view) {}

  bool helpEvent(QHelpEvent* event, QAbstractItemView* view, const QStyleOptionViewItem& option,
                 const QModelIndex& index) override {
    if (event->type() != QEvent::ToolTip) {
      return QStyledItemDelegate::helpEvent(event, view, option, index);
    }
    const QString hint = view_->CutCellHint(index);
    if (hint.isEmpty()) {
      QToolTip::hideText();
      event->ignore();
    } else {
      QToolTip::showText(event->globalPos(), hint, view->viewport(), option.rect);
    }
    return true;
  }

 private:
  ResultGridView* view_;
};

}  // namespace

ResultGridView::ResultGridView(QWidget* parent) : QTableView(parent) {
  setItemDelegate(new FittingHintDelegate(this));
  connect(horizontalHeader(), &QHeaderView::sectionResized, this, [this](int column) {
    if (!fitting_ && column >= 0 && column < static_cast<int>(userSized_.size()))
      userSized_[static_cast<size_t>(column)] = true;
  });
}

int ResultGridView::PreferredWidth(int column) const {
  const QFontMetrics fm = fontMetrics();
  const int caption = horizontalHeader()->sectionSizeHint(column);
  if (IsFixed(column)) return std::max(caption, WidestText(fm, column) + TextMargins(*this));
  // About as many characters as the columns held on the first platform.
  const int chars = column == Col::ColProtocol ? 24 : column == Col::ColZarvo ? 25 : 0;
  return std::max(caption, chars * fm.averageCharWidth());
}

void ResultGridView::FitColumns() {
  QHeaderView* header = horizontalHeader();
  if (!model() || header->count() < Col::ColumnCount_) return;
  fitting_ = true;
  int fixed = 0;
  for (int c = 0; c < Col::ColumnCount_; ++c) {
    if (!IsFixed(c)) continue;
    header->resizeSection(c, PreferredWidth(c));
    if (!isColumnHidden(c)) fixed += header->sectionSize(c);
  }
  // The URL column keeps at least half of what the fixed columns leave; the
  // other two share the rest up to their preferred widths.
  const int rest = std::max(0, viewport()->width() - fixed);
  for (int c : {int(Col::ColProtocol), int(Col::ColZarvo)}) {
    if (userSized_[static_cast<size_t>(c)]) continue;
    // Narrow, a cut caption or cell still shows its whole text as a hint.
    const int least = 6 * fontMetrics().averageCharWidth();
    header->resizeSection(c, std::max(least, std::min(PreferredWidth(c), rest / 4)));
  }
  fitting_ = false;
}

QString ResultGridView::CutCellHint(const QModelIndex& index) const {
  if (!index.isValid()) return {};
  const QString text = index.data(Qt::DisplayRole).toString();
  const int room = visualRect(index).width() - TextMargins(*this) + 4;
  return fontMetrics().horizontalAdvance(text) > room ? text : QString();
}

void ResultGridView::keyPressEvent(QKeyEvent* e) {
  if (e->modifiers() & Qt::ControlModifier) {
    if (e->key() == Qt::Key_C && onCopy) {
      onCopy();
      return;
    }
    if (e->key() == Qt::Key_A && onSelectAll) {
      onSelectAll();
      return;
    }
  }
  QTableView::keyPressEvent(e);
}

void ResultGridView::resizeEvent(QResizeEvent* e) {
  QTableView::resizeEvent(e);
  FitColumns();
}
