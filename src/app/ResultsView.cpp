/*
 * Builds the results grid over a ResultTableModel seen through a sorting proxy, together with its
 * context menu and its reactions. It maps between the view's sorted rows and the model's
 * append-order rows. Entries changed on other threads are flagged under the store's lock and
 * repainted later in one sweep when a timer fires. Copy, select-all, double-click, the popup and
 * row selection run under the guard with their handler names; selecting a row shows its excerpt
 * when the raw view is showing. BuildGrid must run before anything that uses the grid, model or
 * proxy, and BuildResultsPopup before the popup opens or the user mode is applied.
 */
#include "app/ResultsView.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QHeaderView>
#include <QMenu>
#include <QSortFilterProxyModel>
#include <QTableView>
#include <QThread>

#include <algorithm>
#include <mutex>
#include <numeric>
#include <vector>

#include "app/FormHelpers.h"
#include "app/ResultGrid.h"
#include "app/ResultTableModel.h"
#include "app/WindowArea.h"
#include "foundation/Prjconst.h"
#include "results/ResultList.h"
#include "urlfind/UrlText.h"

namespace {

using namespace formkit;

// The proxy sorts on the model's sort keys: index and time as numbers.
class ResultSortProxy : public QSortFilterProxyModel {
 public:
  using QSortFilterProxyModel::QSortFilterProxyModel;
};

}  // namespace

// The filter box lists its entries in the order of ProtocolFilter.
PopupCopyEnabling PopupCopyEnablingFor(int filterIndex) {
  PopupCopyEnabling e;
  // Two of the filters disable the strip-args copy, and only filters listed after Multimedia
  // enable the include-args copy.
  e.stripArgs = filterIndex != static_cast<int>(ProtocolFilter::MultimediaSimplifyAll) &&
                filterIndex != static_cast<int>(ProtocolFilter::QuavioCompatible);
  e.includeArgs = filterIndex > static_cast<int>(ProtocolFilter::Multimedia);
  return e;
}

ResultsView::ResultsView(QWidget* window, ResultsViewHost& host, GuardFunction guard)
    : QObject(window), window_(window), host_(host), guard_(std::move(guard)) {
  timerUpdateRows_.setInterval(kUpdateRowsMs);
  ConnectGuarded(*this, &timerUpdateRows_, &QTimer::timeout, this, "TimerUpdateRows",
                 [this] { TimerUpdateRowsTimer(); });
}

QTableView* ResultsView::BuildGrid(QWidget* parent) {
  model_ = new ResultTableModel(this);
  proxy_ = new ResultSortProxy(this);
  proxy_->setSourceModel(model_);
  // Sorting on SortRole makes the index and time columns sort as numbers rather than as display
  // text.
  proxy_->setSortRole(ResultTableModel::SortRole);
  // Dynamic sorting keeps the order as batches are committed and cells are filled.
  proxy_->setDynamicSortFilter(true);
  auto* view = new ResultGridView(parent);
  resultGrid_ = view;
  view->setObjectName(QStringLiteral("ResultGrid"));
  view->setModel(proxy_);
  view->setEditTriggers(QAbstractItemView::NoEditTriggers);
  view->setSelectionBehavior(QAbstractItemView::SelectRows);
  view->setSelectionMode(QAbstractItemView::SingleSelection);
  view->setSortingEnabled(true);
  view->sortByColumn(ResultTableModel::ColIndex, Qt::AscendingOrder);
  view->setDragEnabled(true);
  view->setDragDropMode(QAbstractItemView::DragOnly);
  view->setDefaultDropAction(Qt::CopyAction);
  view->setContextMenuPolicy(Qt::CustomContextMenu);
  view->setWordWrap(false);
  view->verticalHeader()->setVisible(false);
  // The row height is the font height plus 6 pixels of padding.
  view->verticalHeader()->setDefaultSectionSize(view->fontMetrics().height() + 6);
  for (const ResultColumnInfo& c : kResultColumns)
    if (c.width.kind == ColumnSizing::Hidden) view->setColumnHidden(c.id, true);
  QHeaderView* header = view->horizontalHeader();
  header->setSectionsMovable(false);
  header->setSectionsClickable(true);
  header->setStretchLastSection(false);
  // Every section starts interactive, and the next two loops then override fitted columns to Fixed
  // and rest-taking ones to Stretch, so this order matters.
  for (int c = 0; c < kResultColumnCount; ++c)
    header->setSectionResizeMode(c, QHeaderView::Interactive);
  for (const ResultColumnInfo& c : kResultColumns)
    if (c.width.kind == ColumnSizing::FitsText)
      header->setSectionResizeMode(c.id, QHeaderView::Fixed);
  for (const ResultColumnInfo& c : kResultColumns)
    if (c.width.kind == ColumnSizing::TakesRest)
      header->setSectionResizeMode(c.id, QHeaderView::Stretch);
  // Fitting here gives the columns widths before the first resize event.
  view->FitColumns();
  view->setStatusTip(Q(Msg::SFoundURLsAreShow));
  // Ctrl+C and Ctrl+A reach these through ResultGridView's key handler.
  view->onCopy = [this] { Guard("ResultGridKeyDown", [this] { UrlCopyClipboard(); }); };
  view->onSelectAll = [this] { Guard("ResultGridKeyDown", [this] { SelectAllResults(); }); };
  ConnectGuarded(*this, view, &QTableView::doubleClicked, this, "ResultGridDblClick",
                 [this] { ResultGridDblClick(); });
  connect(view, &QWidget::customContextMenuRequested, this, [this](const QPoint& pos) {
    Guard("ResultsPopup", [&] {
      ResultsPopupPopup();
      // The popup's copy items are enabled for the current filter before it opens at the click
      // point, which is mapped from viewport to screen.
      resultsPopup_->popup(resultGrid_->viewport()->mapToGlobal(pos));
    });
  });
  ConnectGuarded(*this, header, &QHeaderView::sortIndicatorChanged, this, "ResultGridSortColumn",
                 [this] { ClearResultSelection(); });
  connect(view->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
          [this](const QModelIndex& current) {
            Guard("ResultGridSelectCell", [&] {
              // The proxy row is mapped to its model row before the entry is looked up; nothing
              // loads while the raw view is hidden.
              if (!current.isValid() || !host_.RawViewShowing()) return;
              const QModelIndex src = proxy_->mapToSource(current);
              if (const TResultEntry* e = model_->EntryOfRow(src.row())) host_.ShowEntryExcerpt(*e);
            });
          });
  return view;
}

void ResultsView::BuildResultsPopup() {
  resultsPopup_ = new QMenu(window_);
  resultsPopup_->setObjectName(QStringLiteral("ResultsPopup"));
  QMenu* p = resultsPopup_;
  CopyURLstoclipboard1 =
      Item(p, "CopyURLstoclipboard1", QStringLiteral("&Copy Selected URL(s) to Clipboard"));
  CopyURLstoclipboardArgs =
      Item(p, "CopyURLstoclipboardArgs",
           QStringLiteral("Copy Selected URL(s) to Clipboard (include all args)"));
  CopyURLstoclipboardStripArgs =
      Item(p, "CopyURLstoclipboardStripArgs",
           QStringLiteral("Copy Selected URL(s) to Clipboard (strip all args)"));
  p->addSeparator()->setObjectName(QStringLiteral("N9"));
  SelectAllURLs2 = Item(p, "SelectAllURLs2", QStringLiteral("Select &All URLs"));
  LaunchCurrentURL1 =
      Item(p, "LaunchCurrentURL1", QStringLiteral("Play this URL on the C&omputer"));
  p->addSeparator()->setObjectName(QStringLiteral("N8"));
  TestZarvoCompatibility =
      Item(p, "TestZarvoCompatibility", QStringLiteral("&Test Quavio Compatibility of this URL"));
  PlaythisURLontheZarvo =
      Item(p, "PlaythisURLontheZarvo", QStringLiteral("&Play this URL on the Quavio"));
  StorethisURLinaZarvoPreset =
      Item(p, "StorethisURLinaZarvoPreset", QStringLiteral("&Store this URL in a Quavio Preset"));
  p->addSeparator()->setObjectName(QStringLiteral("N10"));
  ClearAllURLsShown = Item(p, "ClearAllURLsShown", QStringLiteral("Clear All URLs"));
  N15 = p->addSeparator();
  N15->setObjectName(QStringLiteral("N15"));
  // The three device items stay hidden until the edition is applied.
  for (QAction* a : {TestZarvoCompatibility, PlaythisURLontheZarvo, StorethisURLinaZarvoPreset})
    a->setVisible(false);

  // The Quavio items and "Clear All URLs" are wired by the window.
  ConnectGuarded(*this, CopyURLstoclipboard1, &QAction::triggered, this, "UrlCopyClipboard",
                 [this] { CopyUrlsToClipboard(0); });
  ConnectGuarded(*this, CopyURLstoclipboardArgs, &QAction::triggered, this,
                 "CopyURLstoclipboardArgsClick", [this] { CopyUrlsToClipboard(1); });
  ConnectGuarded(*this, CopyURLstoclipboardStripArgs, &QAction::triggered, this,
                 "CopyURLstoclipboardStripArgsClick", [this] { CopyUrlsToClipboard(2); });
  ConnectGuarded(*this, SelectAllURLs2, &QAction::triggered, this, "UrlSelectAll",
                 [this] { SelectAllResults(); });
  ConnectGuarded(*this, LaunchCurrentURL1, &QAction::triggered, this, "UrlLaunch",
                 [this] { host_.UrlLaunch(); });
}

void ResultsView::ApplyQuavioEdition() {
  resultGrid_->setStatusTip(Q(Msg::SFoundURLsAreShow));
  for (QAction* a : {TestZarvoCompatibility, PlaythisURLontheZarvo, StorethisURLinaZarvoPreset})
    a->setVisible(true);
}

void ResultsView::ApplyUserMode(bool advanced) {
  // Basic mode hides select-all and both args copy items, and allows one selected row only.
  for (QAction* a : {SelectAllURLs2, CopyURLstoclipboardStripArgs, CopyURLstoclipboardArgs})
    a->setVisible(advanced);
  resultGrid_->setSelectionMode(advanced ? QAbstractItemView::ExtendedSelection
                                         : QAbstractItemView::SingleSelection);
}

int64_t ResultsView::SelectedResultRow() const {
  if (model_->rowCount() == 0) return -1;
  const QModelIndex current = resultGrid_->selectionModel()->currentIndex();
  // The current index counts only if its row is also selected, so an unselected current row yields
  // -1.
  if (!current.isValid() ||
      !resultGrid_->selectionModel()->isRowSelected(current.row(), QModelIndex()))
    return -1;
  return proxy_->mapToSource(current).row();
}

const TResultEntry* ResultsView::EntryOfRow(int64_t row) const { return model_->EntryOfRow(row); }

int64_t ResultsView::RowOfEntry(const TResultEntry& entry) const {
  const int64_t cached = entry.CachedRow;
  // The cached row is trusted only while that model row still points at this entry; otherwise a
  // linear scan finds the entry, or -1 when it has no row.
  if (cached >= 0 && model_->EntryOfRow(cached) == &entry) return cached;
  for (int64_t r = 0; r < model_->RowCount(); ++r)
    if (model_->EntryOfRow(r) == &entry) return r;
  return -1;
}

void ResultsView::MarkEntryChanged(TResultEntry& entry) {
  if (ResultStore* results = host_.Results()) {
    // Changed is set under the store's lock because the timer sweep reads and clears it under the
    // same lock.
    std::lock_guard<std::mutex> lock(results->ResultLock());
    entry.Changed = true;
  }
  // The timer may only be started from its own thread, so other threads queue the start.
  if (QThread::currentThread() == thread())
    ArmUpdateRows();
  else
    QMetaObject::invokeMethod(
        this, [this] { ArmUpdateRows(); }, Qt::QueuedConnection);
}

void ResultsView::ArmUpdateRows() {
  // A running timer is not restarted: the repaint follows the first change.
  if (!timerUpdateRows_.isActive()) timerUpdateRows_.start();
}

void ResultsView::TimerUpdateRowsTimer() {
  timerUpdateRows_.stop();
  ResultStore* results = host_.Results();
  if (!results) return;
  // Holding the lock for the whole sweep means no flag set meanwhile is lost between read and
  // clear; an entry marked many times is repainted once.
  std::lock_guard<std::mutex> lock(results->ResultLock());
  for (int32_t i = 0; i < results->ResultCount(); ++i) {
    TResultEntry* e = results->Entry(i);
    if (!e->Changed) continue;
    e->Changed = false;
    RepaintEntryRow(*e);
  }
}

void ResultsView::RepaintEntryRow(TResultEntry& entry) {
  const int64_t row = RowOfEntry(entry);
  ResultStore* results = host_.Results();
  if (row < 0 || !results) return;
  // The store rewrites the row's cells, and the support colour follows SupportResult being 1.
  results->FillResultRow(row, entry);
  model_->SetSupportColour(row, entry.SupportResult == 1);
}

void ResultsView::ShowSelectEntryNotice() {
  host_.Message(LoadMessage(Msg::SYouNeedToSelectA), LoadMessage(Msg::SNotice));
}

void ResultsView::ClearResultSelection() {
  resultGrid_->clearSelection();
  resultGrid_->selectionModel()->setCurrentIndex(QModelIndex(), QItemSelectionModel::NoUpdate);
}

void ResultsView::SelectAllResults() {
  // Waiting rows are committed first so that selectAll covers every appended row.
  model_->FlushPendingRows();
  resultGrid_->selectAll();
}

void ResultsView::UrlCopyClipboard() { CopyUrlsToClipboard(0); }

void ResultsView::CopyUrlsToClipboard(int variant) {
  std::vector<int64_t> rows = RowsInGridOrder(true);
  QStringList texts;
  ResultStore* results = host_.Results();
  // Without a store nothing is copied, and the notice is shown as for an empty selection.
  if (!results) rows.clear();
  for (const int64_t r : rows) {
    const TResultEntry* e = model_->EntryOfRow(r);
    if (!e) continue;
    // A see-above entry is copied only when it comes first, and skipped once any text is
    // collected.
    if (IsSeeAboveEntry(*e) && !texts.isEmpty()) continue;
    std::string text;
    {
      std::lock_guard<std::mutex> lock(results->ResultLock());
      text = variant == 0   ? e->DisplayUrl()
             : variant == 1 ? e->Url.str()
                            : SimplifyUrl(e->Url.str(), 2);
    }
    texts << Q(text);
  }
  if (texts.isEmpty()) {
    ShowSelectEntryNotice();
    return;
  }
  // The URLs are joined with CRLF, one per line.
  QApplication::clipboard()->setText(texts.join(QStringLiteral("\r\n")));
}

std::vector<int64_t> ResultsView::RowsInGridOrder(bool selectedOnly) {
  // Committing waiting rows first makes the proxy's count and the selection cover every row.
  model_->FlushPendingRows();
  std::vector<int> viewRows;
  if (selectedOnly) {
    for (const QModelIndex& i : resultGrid_->selectionModel()->selectedRows())
      viewRows.push_back(i.row());
    // Sorting puts selected view rows in the grid's top-to-bottom order, for example 5, 2 becomes
    // 2, 5, before each is mapped to its model row.
    std::sort(viewRows.begin(), viewRows.end());
  } else {
    viewRows.resize(static_cast<size_t>(proxy_->rowCount()));
    std::iota(viewRows.begin(), viewRows.end(), 0);
  }
  std::vector<int64_t> rows;
  rows.reserve(viewRows.size());
  for (const int r : viewRows) rows.push_back(proxy_->mapToSource(proxy_->index(r, 0)).row());
  return rows;
}

void ResultsView::ResultGridDblClick() {
  // With a selected row, a double-click plays it on the device when one is chosen, and otherwise
  // launches the URL.
  if (SelectedResultRow() < 0) return;
  if (host_.QuavioDeviceSelected())
    host_.PlaySelectedOnQuavio();
  else
    host_.UrlLaunch();
}

void ResultsView::ResultsPopupPopup() {
  const PopupCopyEnabling e = PopupCopyEnablingFor(host_.ProtocolFilterIndex());
  CopyURLstoclipboardStripArgs->setEnabled(e.stripArgs);
  CopyURLstoclipboardArgs->setEnabled(e.includeArgs);
}
