#include "app/RawPacketView.h"

#include <QFile>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QPlainTextEdit>
#include <QResizeEvent>
#include <QScrollBar>

#include <span>

#include "app/HexDump.h"
#include "results/ResultEntry.h"

RawPacketView::RawPacketView(RawPacketViewHost& host, QObject* parent)
    : QObject(parent), host_(host) {}

QWidget* RawPacketView::BuildPanel(QWidget* parent) {
  acSplitterPanelLower = new QWidget(parent);
  acSplitterPanelLower->setObjectName(QStringLiteral("acSplitterPanelLower"));
  auto* low = new QHBoxLayout(acSplitterPanelLower);
  low->setContentsMargins(0, 0, 0, 0);
  low->setSpacing(0);
  UrlExcerpt2 = new QPlainTextEdit(acSplitterPanelLower);
  UrlExcerpt2->setObjectName(QStringLiteral("UrlExcerpt2"));
  UrlExcerpt2->setReadOnly(true);
  UrlExcerpt2->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
  UrlExcerpt2->setLineWrapMode(QPlainTextEdit::NoWrap);
  UrlExcerpt2->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  UrlExcerpt2->setStatusTip(QStringLiteral("Raw packet data is displayed here"));
  UrlExcerpt2->installEventFilter(this);
  ExcerptScrollBar2 = new QScrollBar(Qt::Vertical, acSplitterPanelLower);
  ExcerptScrollBar2->setObjectName(QStringLiteral("ExcerptScrollBar2"));
  // The viewer scrolls through its own bar at the right.
  connect(UrlExcerpt2->verticalScrollBar(), &QScrollBar::rangeChanged, ExcerptScrollBar2,
          &QScrollBar::setRange);
  connect(UrlExcerpt2->verticalScrollBar(), &QScrollBar::valueChanged, ExcerptScrollBar2,
          &QScrollBar::setValue);
  connect(ExcerptScrollBar2, &QScrollBar::valueChanged, UrlExcerpt2->verticalScrollBar(),
          &QScrollBar::setValue);
  low->addWidget(UrlExcerpt2, 1);
  low->addWidget(ExcerptScrollBar2);
  return acSplitterPanelLower;
}

bool RawPacketView::eventFilter(QObject* watched, QEvent* e) {
  if (watched == UrlExcerpt2 && e->type() == QEvent::Resize && UrlExcerpt2->isVisible() &&
      static_cast<QResizeEvent*>(e)->oldSize().isValid())
    host_.MarkSettingsChanged();
  return QObject::eventFilter(watched, e);
}

bool RawPacketView::RawViewShowing() const {
  return acSplitterPanelLower->isVisible() && UrlExcerpt2->height() > 10;
}

void RawPacketView::ShowEntryExcerpt(const TResultEntry& entry) {
  // A plain hex view of the excerpt file, scrolled to the hit. During a
  // search the file may still be on its way to the disk.
  host_.FlushExcerpts();
  QFile file(QString::fromStdString(entry.FilePath.str() + entry.FileName.str()));
  UrlExcerpt2->clear();
  if (!file.open(QIODevice::ReadOnly)) return;
  constexpr qint64 kMaxShown = 1 << 20;
  const QByteArray bytes = file.read(kMaxShown);
  const std::span<const uint8_t> shown(reinterpret_cast<const uint8_t*>(bytes.constData()),
                                      static_cast<size_t>(bytes.size()));
  UrlExcerpt2->setEnabled(true);
  UrlExcerpt2->setPlainText(QString::fromStdString(HexDump(shown, true)));
  UrlExcerpt2->verticalScrollBar()->setValue(
      static_cast<int>(HexDumpLineOf(entry.Offset, shown.size())));
  host_.StopAutoShowPackets();
}

void RawPacketView::ShowRawPacket(const std::vector<uint8_t>& frame) {
  if (!acSplitterPanelLower->isVisible()) return;
  UrlExcerpt2->setEnabled(true);
  UrlExcerpt2->setPlainText(QString::fromStdString(HexDump(frame, false)));
}

void RawPacketView::Clear() {
  if (UrlExcerpt2) UrlExcerpt2->clear();
  if (UrlExcerpt2) UrlExcerpt2->setEnabled(false);
}
