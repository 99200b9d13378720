#include "app/StatusLine.h"

#include <QLabel>
#include <QStatusBar>

StatusLine::StatusLine(QStatusBar* bar) : QObject(bar) {
  bar->setObjectName(QStringLiteral("StatusLine"));
  StatusLineText = new QLabel(QStringLiteral("Move cursor over any control for more information"), bar);
  StatusLineText->setTextFormat(Qt::PlainText);  // outside text is never rich text
  StatusLineText->setObjectName(QStringLiteral("StatusLineText"));
  bar->addWidget(StatusLineText, 1);
}

void StatusLine::SetText(const QString& text, StatusContext context) {
  StatusLineText->setText(text);
  context_ = context;
}

void StatusLine::ShowHint(const QString& hint, bool searching) {
  if (searching) return;
  if (context_ == StatusContext::Saved) return;
  if (hint.isEmpty() && context_ == StatusContext::Processed) return;
  if (hint == lastHint_) return;
  SetText(hint);
  lastHint_ = hint;
}

QString StatusLine::Text() const { return StatusLineText->text(); }
