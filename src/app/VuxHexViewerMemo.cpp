/*
 * Draws the byte rows that HexViewerModel lays out, and routes keys, the wheel, mouse drags, focus
 * changes and menu actions into that model. Nearly every entry point calls the model first and
 * then Sync, which copies the model's enabled state, the selection-dependent menu items and the
 * scroll range back to the widget and its attached scroll bar, then schedules a repaint. Relayout
 * feeds the font's cell size and the client area into the model whenever the size or font changes.
 * The context menu holds the fixed actions plus one item per bookmark and is rebuilt when the
 * bookmarks or the layout change.
 */
#include "app/VuxHexViewerMemo.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QFontDatabase>
#include <QFontInfo>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QWheelEvent>

#include <functional>

#include "app/Translatable.h"

namespace {
// Wheel delta in eighths of a degree for one notch; each full notch moves the model one row.
constexpr int kWheelStep = 120;
// Repeat interval of the edge timer, so a held drag keeps extending the selection about twenty
// times a second.
constexpr int kEdgeScrollMs = 50;
}  // namespace

TVuxHexViewerMemo::TVuxHexViewerMemo(QWidget* parent) : QFrame(parent) {
  setFrameStyle(QFrame::StyledPanel | QFrame::Sunken);
  setContentsMargins(1, 1, 1, 1);
  setFocusPolicy(Qt::StrongFocus);
  setBackgroundRole(QPalette::Base);
  setAutoFillBackground(true);
  // Starts disabled; Sync enables it once the model reports it has data to show.
  setEnabled(false);

  // The model reports caret or selection moves through this callback, and the widget passes them
  // on as the ViewChange signal.
  model_.OnViewChange = [this] { emit ViewChange(); };

  auto add = [this](const char* caption, const QKeySequence& keys, std::function<void()> body) {
    auto* a = new QAction(QString::fromUtf8(caption), this);
    // The component's own texts, as the update check keeps its own.
    translatable::KeepUntranslated(a);
    // The keys are taken in keyPressEvent, ahead of any shortcut of the window
    // with the same keys; the menu only names them.
    a->setShortcut(keys);
    // WidgetShortcut keeps these keys from firing anywhere but in this widget.
    a->setShortcutContext(Qt::WidgetShortcut);
    connect(a, &QAction::triggered, this, std::move(body));
    return a;
  };
  copyText_ = add("&Copy to Clipboard as Ascii Text", QKeySequence(Qt::CTRL | Qt::Key_C),
                  [this] { CopyToClipboard(true); });
  copyHex_ = add("Copy to Clipboard as &Hex", QKeySequence(Qt::CTRL | Qt::Key_H),
                 [this] { CopyToClipboard(false); });
  returnToSelection_ = add("&Return to Selection", QKeySequence(Qt::CTRL | Qt::Key_R), [this] {
    if (model_.HasSelection()) Goto(model_.Anchor(), model_.SelectionEnd());
  });
  selectAll_ = add("Select &All", QKeySequence(Qt::CTRL | Qt::Key_A), [this] { SelectAll(); });
  // Stops any running drag repeat first, so the timer does not move the selection while the model
  // reloads.
  refresh_ = add("Refresh", QKeySequence(Qt::Key_F5), [this] {
    edgeTimer_.stop();
    model_.Refresh();
    Sync();
  });
  menu_ = new QMenu(this);
  translatable::KeepUntranslated(menu_);
  RebuildMenu();
  setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));

  edgeTimer_.setInterval(kEdgeScrollMs);
  connect(&edgeTimer_, &QTimer::timeout, this, [this] {
    if (model_.Selecting())
      DragTo(lastMouse_);
    else
      edgeTimer_.stop();
  });
}

// ---------------------------------------------------------------------------
// Operations

bool TVuxHexViewerMemo::LoadFile(const std::string& path, bool closeAfterUse) {
  const bool opened = model_.LoadFile(path, closeAfterUse);
  Sync();
  return opened;
}

// The model's return code is passed through unchanged.
int TVuxHexViewerMemo::LoadMemory(const uint8_t* block, const std::string& name, int64_t length) {
  const int rc = model_.LoadMemory(block, name, length);
  Sync();
  return rc;
}

// Stops the edge timer and rebuilds the menu, which drops the bookmark items together with the
// model's state.
void TVuxHexViewerMemo::ClearAndDisable() {
  edgeTimer_.stop();
  model_.ClearAndDisable();
  RebuildMenu();
  Sync();
}

void TVuxHexViewerMemo::turndisplayoff() {
  model_.TurnDisplayOff();
  Sync();
}

void TVuxHexViewerMemo::turndisplayon() {
  model_.TurnDisplayOn();
  Sync();
}

void TVuxHexViewerMemo::ClearBookmarks() {
  model_.ClearBookmarks();
  RebuildMenu();
}

// A negative index from the model leaves the menu as it is; otherwise the new bookmark gets its
// own menu item.
int TVuxHexViewerMemo::AddBookmark(const std::string& name, int64_t start, int64_t end) {
  const int index = model_.AddBookmark(name, start, end);
  if (index >= 0) RebuildMenu();
  return index;
}

void TVuxHexViewerMemo::GotoBookmark(int index) {
  // Negative indexes, as AddBookmark can return, are ignored rather than cast to a huge size_t.
  if (index < 0) return;
  model_.GotoBookmark(static_cast<size_t>(index));
  Sync();
}

void TVuxHexViewerMemo::Goto(int64_t start, int64_t end) {
  model_.Goto(start, end);
  Sync();
}

void TVuxHexViewerMemo::CopyToClipboard(bool asText) {
  const std::optional<std::string> bytes = model_.SelectionCopy(asText);
  // No copy comes back from the model, so the clipboard keeps what it held.
  if (!bytes) return;
  // Each byte as the character of the same code, as an 8-bit text would hold it.
  QApplication::clipboard()->setText(
      QString::fromLatin1(bytes->data(), static_cast<qsizetype>(bytes->size())));
}

void TVuxHexViewerMemo::SelectAll() {
  model_.SelectAll();
  Sync();
}

void TVuxHexViewerMemo::set_scrollbarp(QScrollBar* bar) {
  scrollBar_ = bar;
  if (!bar) return;
  // The bar stays disabled until Sync copies the model's scroll state into it.
  bar->setEnabled(false);
  // Dragging the bar moves the model; Sync then writes the model's position back with signals
  // blocked, so this handler does not fire again.
  connect(bar, &QScrollBar::valueChanged, this, [this](int position) {
    model_.ScrollBarMoved(position);
    Sync();
  });
  Sync();
}

QMenu* TVuxHexViewerMemo::ContextMenu() {
  UpdateMenuItems();
  return menu_;
}

void TVuxHexViewerMemo::UpdateMenuItems() {
  // Copy and Return to Selection need a selection; Select All and Refresh are always enabled.
  const bool selection = model_.HasSelection();
  copyText_->setEnabled(selection);
  copyHex_->setEnabled(selection);
  returnToSelection_->setEnabled(selection);
}

void TVuxHexViewerMemo::RebuildMenu() {
  // Bookmark items capture their index at build time, so the menu must be rebuilt whenever the
  // bookmark list changes.
  menu_->clear();  // frees the bookmark items, which the menu owns
  menu_->addAction(copyText_);
  menu_->addAction(copyHex_);
  menu_->addAction(returnToSelection_);
  menu_->addSeparator();
  menu_->addAction(selectAll_);
  menu_->addAction(refresh_);
  const std::vector<MemBookmark>& marks = model_.Bookmarks();
  if (!marks.empty()) menu_->addSeparator();
  for (size_t i = 0; i < marks.size(); ++i) {
    QAction* a = menu_->addAction(QString::fromStdString(marks[i].Name));
    connect(a, &QAction::triggered, this, [this, i] { GotoBookmark(static_cast<int>(i)); });
  }
}

// ---------------------------------------------------------------------------
// Layout and painting

void TVuxHexViewerMemo::Relayout() {
  // Falls back to the system fixed font only once: setFont sends a font change that re-enters
  // Relayout through changeEvent, and setting the flag first keeps that call from trying again.
  if (!fixedFontTried_ && !QFontInfo(font()).fixedPitch()) {
    fixedFontTried_ = true;
    setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
  }
  const QFontMetrics fm(font());
  // The advance of fifty characters divided by fifty gives the width of one cell; for example an
  // advance of 370 pixels gives 7.
  charWidth_ = fm.horizontalAdvance(QString(50, QLatin1Char('W'))) / 50;
  charHeight_ = fm.height();
  charAscent_ = fm.ascent();
  const QRect client = contentsRect();
  // The model works out rows, columns and scrolling from the client area and this cell size.
  model_.SetGeometry(client.width(), client.height(), charWidth_, charHeight_);
  RebuildMenu();
  Sync();
}

void TVuxHexViewerMemo::Sync() {
  setEnabled(model_.Enabled());
  UpdateMenuItems();
  if (scrollBar_) {
    const HexViewerModel::ScrollBarState s = model_.ScrollBar();
    // Blocks valueChanged while the range and position are set, so Sync does not feed its own
    // values back into ScrollBarMoved.
    const QSignalBlocker quiet(scrollBar_);
    scrollBar_->setEnabled(s.Enabled);
    scrollBar_->setRange(0, s.Maximum);
    scrollBar_->setPageStep(s.PageStep);
    scrollBar_->setValue(s.Position);
  }
  update();
}

void TVuxHexViewerMemo::paintEvent(QPaintEvent* event) {
  QFrame::paintEvent(event);
  const std::vector<std::string>& lines = model_.Lines();
  // Nothing to draw before the first Relayout has measured the font.
  if (lines.empty() || charWidth_ <= 0) return;
  QPainter p(this);
  p.setFont(font());
  const QRect client = contentsRect();
  p.setClipRect(client);
  int64_t first = 0, last = 0;
  const bool selection = model_.VisibleSelection(first, last);
  const bool dataShown = model_.Enabled();
  const QPalette::ColorGroup group = isEnabled() ? QPalette::Active : QPalette::Disabled;
  const QColor text = palette().color(group, QPalette::Text);
  const QColor highlight = palette().color(group, QPalette::Highlight);
  const QColor highlightedText = palette().color(group, QPalette::HighlightedText);
  const int64_t cols = model_.Cols();
  for (size_t r = 0; r < lines.size(); ++r) {
    const std::string& line = lines[r];
    const int y = client.top() + static_cast<int>(r) * charHeight_;
    // Rows below the client area are skipped, even if the model holds more lines.
    if (y > client.bottom()) break;
    for (size_t c = 0; c < line.size(); ++c) {
      // Cells of the font's own width, so the mouse finds the byte that is drawn.
      const QRect cell(client.left() + static_cast<int>(c) * charWidth_, y, charWidth_,
                       charHeight_);
      // Byte offset of this cell: the first shown byte plus whole rows plus the column.
      const int64_t offset =
          model_.Top() + static_cast<int64_t>(r) * cols + static_cast<int64_t>(c);
      // The selection is half-open: with first 10 and last 14, offsets 10 to 13 are highlighted.
      const bool selected = dataShown && selection && offset >= first && offset < last;
      if (selected) p.fillRect(cell, highlight);
      p.setPen(selected ? highlightedText : text);
      p.drawText(QPoint(cell.left(), y + charAscent_),
                 QString(QChar(static_cast<char16_t>(static_cast<unsigned char>(line[c])))));
    }
  }
  // A one-pixel caret is drawn only while the widget has focus and nothing is selected. With 16
  // columns, Top 32 and Cursor 53, at is 21, which puts the caret in column 5 of row 1.
  if (dataShown && !selection && hasFocus() && model_.Rows() > 0) {
    const int64_t at = model_.Cursor() - model_.Top();
    const int x = client.left() + static_cast<int>(at % cols) * charWidth_;
    const int y = client.top() + static_cast<int>(at / cols) * charHeight_;
    p.fillRect(QRect(x, y, 1, charHeight_), text);
  }
}

void TVuxHexViewerMemo::resizeEvent(QResizeEvent* event) {
  QFrame::resizeEvent(event);
  Relayout();
}

void TVuxHexViewerMemo::changeEvent(QEvent* event) {
  QFrame::changeEvent(event);
  if (event->type() == QEvent::FontChange) Relayout();
}

// ---------------------------------------------------------------------------
// Keys and the mouse

QAction* TVuxHexViewerMemo::MenuActionFor(const QKeyEvent* event) const {
  const QKeySequence pressed(event->keyCombination());
  for (QAction* a : {copyText_, copyHex_, returnToSelection_, selectAll_, refresh_})
    if (a->shortcut() == pressed) return a;
  return nullptr;
}

bool TVuxHexViewerMemo::event(QEvent* event) {
  // Accepting ShortcutOverride for a menu key stops a window shortcut with the same keys from
  // taking it, so the key arrives in keyPressEvent instead.
  if (event->type() == QEvent::ShortcutOverride && MenuActionFor(static_cast<QKeyEvent*>(event))) {
    event->accept();
    return true;
  }
  return QFrame::event(event);
}

void TVuxHexViewerMemo::keyPressEvent(QKeyEvent* event) {
  if (QAction* a = MenuActionFor(event)) {
    // A disabled action is still consumed: Ctrl+C with nothing selected copies nothing and goes no
    // further.
    if (a->isEnabled()) a->trigger();
    event->accept();
    return;
  }
  using Key = HexViewerModel::Key;
  switch (event->key()) {
    case Qt::Key_PageUp: model_.KeyDown(Key::PageUp); break;
    case Qt::Key_PageDown: model_.KeyDown(Key::PageDown); break;
    case Qt::Key_Up: model_.KeyDown(Key::Up); break;
    case Qt::Key_Down: model_.KeyDown(Key::Down); break;
    case Qt::Key_Home: model_.KeyDown(Key::Home); break;
    case Qt::Key_End: model_.KeyDown(Key::End); break;
    default: break;  // the view is read-only: every other key is swallowed
  }
  event->accept();
  Sync();
}

// Releases are consumed as well, matching keyPressEvent, which takes every key.
void TVuxHexViewerMemo::keyReleaseEvent(QKeyEvent* event) { event->accept(); }

void TVuxHexViewerMemo::wheelEvent(QWheelEvent* event) {
  // Partial turns (touchpads) add up to whole steps.
  wheelRest_ += event->angleDelta().y();
  // Deltas carry over between events: three touchpad events of 40 add up to 120 and give one Up
  // step, and any remainder waits for the next event.
  for (; wheelRest_ >= kWheelStep; wheelRest_ -= kWheelStep)
    model_.KeyDown(HexViewerModel::Key::Up);
  for (; wheelRest_ <= -kWheelStep; wheelRest_ += kWheelStep)
    model_.KeyDown(HexViewerModel::Key::Down);
  event->accept();
  Sync();
}

QPoint TVuxHexViewerMemo::ClientPoint(const QPoint& widgetPoint) const {
  return widgetPoint - contentsRect().topLeft();
}

void TVuxHexViewerMemo::mousePressEvent(QMouseEvent* event) {
  // Other buttons go to the base class, so a right click still reaches contextMenuEvent.
  if (event->button() != Qt::LeftButton) {
    QFrame::mousePressEvent(event);
    return;
  }
  setFocus(Qt::MouseFocusReason);
  const QPoint at = ClientPoint(event->position().toPoint());
  model_.MouseDown(at.x(), at.y());
  // Stored in widget coordinates, so the edge timer can repeat the drag at the last pointer spot.
  lastMouse_ = event->position().toPoint();
  Sync();
}

void TVuxHexViewerMemo::DragTo(const QPoint& widgetPoint) {
  const QPoint at = ClientPoint(widgetPoint);
  // While the model reports true, the edge timer repeats this drag every kEdgeScrollMs even if the
  // mouse does not move.
  if (model_.MouseMove(at.x(), at.y())) {
    if (!edgeTimer_.isActive()) edgeTimer_.start();
  } else {
    edgeTimer_.stop();
  }
  Sync();
}

void TVuxHexViewerMemo::mouseMoveEvent(QMouseEvent* event) {
  // Moves without a selection under way are ignored.
  if (!model_.Selecting()) return;
  lastMouse_ = event->position().toPoint();
  DragTo(lastMouse_);
}

void TVuxHexViewerMemo::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return;
  edgeTimer_.stop();
  // No Sync follows: releasing the button does not by itself change what is drawn.
  model_.MouseUp();
}

void TVuxHexViewerMemo::focusInEvent(QFocusEvent* event) {
  QFrame::focusInEvent(event);
  // Focus gives the model the chance to reload its rows before the caret is drawn again.
  model_.Fill();
  Sync();
}

void TVuxHexViewerMemo::focusOutEvent(QFocusEvent* event) {
  QFrame::focusOutEvent(event);
  model_.CloseFile();  // opened again when bytes are needed
  // Only a repaint is needed here, to remove the caret that paintEvent draws only while focused.
  update();
}

void TVuxHexViewerMemo::contextMenuEvent(QContextMenuEvent* event) {
  ContextMenu()->popup(event->globalPos());
  event->accept();
}
