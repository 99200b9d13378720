#include "app/ResultGrid.h"

#include <QFontMetrics>
#include <QHeaderView>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QStyle>
#include <QStyledItemDelegate>
#include <QToolTip>

#include <algorithm>
#include <string_view>

namespace {

// Room between a cell's text and its edges, as the style draws it, plus a
// little so that a text that just fits is not cut by rounding.
int TextMargins(const QWidget& view) {
  return 2 * (view.style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, &view) + 1) + 4;
}

QString Text(std::string_view s) {
  return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size()));
}

// The widest text a column of fitted width shows.
int WidestText(const QFontMetrics& fm, const ColumnWidthRule& rule) {
  int digit = 0;
  for (char d = '0'; d <= '9'; ++d) digit = std::max(digit, fm.horizontalAdvance(QLatin1Char(d)));
  int widest = rule.leads.empty() ? fm.horizontalAdvance(Text(rule.text)) : 0;
  for (const std::string_view lead : rule.leads)
    widest = std::max(widest, fm.horizontalAdvance(Text(lead) + Text(rule.text)));
  return widest + rule.digits * digit;
}

ColumnSizing Sizing(int column) { return ResultColumnAt(column).width.kind; }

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
  const ColumnWidthRule& rule = ResultColumnAt(column).width;
  if (rule.kind == ColumnSizing::FitsText)
    return std::max(caption, WidestText(fm, rule) + TextMargins(*this));
  return std::max(caption, rule.chars * fm.averageCharWidth());
}

void ResultGridView::FitColumns() {
  QHeaderView* header = horizontalHeader();
  if (!model() || header->count() < kResultColumnCount) return;
  fitting_ = true;
  int fixed = 0;
  for (int c = 0; c < kResultColumnCount; ++c) {
    if (Sizing(c) != ColumnSizing::FitsText) continue;
    header->resizeSection(c, PreferredWidth(c));
    if (!isColumnHidden(c)) fixed += header->sectionSize(c);
  }
  // A sharing column gets up to its preferred width but at most a quarter of
  // what the fixed columns leave: with two of them, the URL keeps at least half.
  const int rest = std::max(0, viewport()->width() - fixed);
  for (int c = 0; c < kResultColumnCount; ++c) {
    if (Sizing(c) != ColumnSizing::SharesRest || userSized_[static_cast<size_t>(c)]) continue;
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
