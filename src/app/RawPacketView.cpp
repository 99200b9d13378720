/*
 * Builds the lower splitter pane, which holds a raw-byte viewer with its own vertical scroll bar.
 * The viewer is fed either a result entry's excerpt file, positioned on the entry's hit range, or
 * a single captured frame from memory. BuildPanel must run before the other methods, since they
 * use the widgets it creates. The host hears of user resizes as settings changes and of the
 * viewer's view changes as status text. It is asked to flush excerpts and to stop auto-showing
 * packets when an entry is shown.
 */
#include "app/RawPacketView.h"

#include <QHBoxLayout>
#include <QResizeEvent>
#include <QScrollBar>

#include "app/VuxHexViewerMemo.h"
#include "foundation/Prjconst.h"
#include "results/ResultEntry.h"

RawPacketView::RawPacketView(RawPacketViewHost& host, QObject* parent)
    : QObject(parent), host_(host) {}

QWidget* RawPacketView::BuildPanel(QWidget* parent) {
  acSplitterPanelLower = new QWidget(parent);
  acSplitterPanelLower->setObjectName(QStringLiteral("acSplitterPanelLower"));
  auto* low = new QHBoxLayout(acSplitterPanelLower);
  low->setContentsMargins(0, 0, 0, 0);
  low->setSpacing(0);
  UrlExcerpt2 = new TVuxHexViewerMemo(acSplitterPanelLower);
  UrlExcerpt2->setObjectName(QStringLiteral("UrlExcerpt2"));
  UrlExcerpt2->setStatusTip(QStringLiteral("Raw packet data is displayed here"));
  // Filtering the viewer's own events lets eventFilter see its resizes without subclassing it.
  UrlExcerpt2->installEventFilter(this);
  connect(UrlExcerpt2, &TVuxHexViewerMemo::ViewChange, this, [this] { UrlExcerpt2ViewChange(); });
  ExcerptScrollBar2 = new QScrollBar(Qt::Vertical, acSplitterPanelLower);
  ExcerptScrollBar2->setObjectName(QStringLiteral("ExcerptScrollBar2"));
  UrlExcerpt2->set_scrollbarp(ExcerptScrollBar2);
  low->addWidget(UrlExcerpt2, 1);
  low->addWidget(ExcerptScrollBar2);
  return acSplitterPanelLower;
}

bool RawPacketView::eventFilter(QObject* watched, QEvent* e) {
  // Only a resize of a visible viewer that already had a valid size counts; the first layout has
  // an invalid old size and so marks nothing.
  if (watched == UrlExcerpt2 && e->type() == QEvent::Resize && UrlExcerpt2->isVisible() &&
      static_cast<QResizeEvent*>(e)->oldSize().isValid())
    host_.MarkSettingsChanged();
  return QObject::eventFilter(watched, e);
}

bool RawPacketView::RawViewShowing() const {
  // A pane dragged down to 10 pixels or less counts as hidden, so callers can skip loading
  // excerpts there.
  return acSplitterPanelLower->isVisible() && UrlExcerpt2->height() > 10;
}

void RawPacketView::ShowEntryExcerpt(const TResultEntry& entry) {
  // During a search the file may still be on its way to the disk.
  host_.FlushExcerpts();
  // Display stays off across load, bookmark and jump, so the viewer does not paint the file's
  // start before moving to the hit.
  UrlExcerpt2->turndisplayoff();
  UrlExcerpt2->LoadFile(entry.FilePath.str() + entry.FileName.str(), false);
  UrlExcerpt2->ClearBookmarks();
  // The one bookmark spans the entry's Offset to End, and its returned index is what GotoBookmark
  // takes.
  const int index = UrlExcerpt2->AddBookmark("&Jump to the Suspected URL", entry.Offset, entry.End);
  UrlExcerpt2->GotoBookmark(index);
  UrlExcerpt2->turndisplayon();
  // A shown excerpt would otherwise be replaced by the next automatically shown packet.
  host_.StopAutoShowPackets();
}

void RawPacketView::ShowRawPacket(const std::vector<uint8_t>& frame) {
  // A hidden pane skips copying each frame into the viewer.
  if (!acSplitterPanelLower->isVisible()) return;
  UrlExcerpt2->LoadMemory(frame.data(), "Packet", static_cast<int64_t>(frame.size()));
}

void RawPacketView::Clear() {
  if (UrlExcerpt2) UrlExcerpt2->ClearAndDisable();
}

void RawPacketView::UrlExcerpt2ViewChange() {
  // While searching, view changes leave the status line alone.
  if (host_.IsSearching()) return;
  host_.SetStatusText(LoadMessage(Msg::SViewing) + " " + UrlExcerpt2->get_statusline());
}
