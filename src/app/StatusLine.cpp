/*
 * Shows one text at a time in a label added to the status bar, and remembers the kind of that text
 * so ShowHint can decide whether a hint may replace it. A Device text starts a one-shot hold.
 * Plain texts that arrive during the hold are parked in waiting_, and EndHold shows only the last
 * of them.
 */
#include "app/StatusLine.h"

#include <QLabel>
#include <QStatusBar>

StatusLine::StatusLine(QStatusBar* bar) : QObject(bar) {
  bar->setObjectName(QStringLiteral("StatusLine"));
  StatusLineText =
      new QLabel(QStringLiteral("Move cursor over any control for more information"), bar);
  StatusLineText->setTextFormat(Qt::PlainText);  // outside text is never rich text
  StatusLineText->setObjectName(QStringLiteral("StatusLineText"));
  bar->addWidget(StatusLineText, 1);
  hold_.setSingleShot(true);
  hold_.setInterval(kDeviceHoldMs);
  connect(&hold_, &QTimer::timeout, this, [this] { EndHold(); });
}

// Example: a Device text at 0 s holds until 4 s. Plain texts that come at 1 s and 2 s are parked,
// and the one from 2 s appears at 4 s. Any other kind shows at once and ends the hold.
void StatusLine::SetText(const QString& text, StatusContext context) {
  // A search writes its progress many times a second: the device's answer
  // would be gone before anyone read it.
  if (hold_.isActive() && context == StatusContext::Plain) {
    waiting_ = text;
    hasWaiting_ = true;
    return;
  }
  hold_.stop();
  hasWaiting_ = false;
  Show(text, context);
  if (context == StatusContext::Device) hold_.start();
}

void StatusLine::Show(const QString& text, StatusContext context) {
  StatusLineText->setText(text);
  context_ = context;
}

void StatusLine::EndHold() {
  if (hasWaiting_) Show(waiting_, StatusContext::Plain);
  hasWaiting_ = false;
  waiting_.clear();
}

void StatusLine::ShowHint(const QString& hint, bool searching) {
  if (searching || hold_.isActive()) return;
  if (context_ == StatusContext::Saved || context_ == StatusContext::Launched) return;
  if (hint.isEmpty() && context_ == StatusContext::Processed) return;
  if (hint == lastHint_) return;
  SetText(hint);
  lastHint_ = hint;
}

QString StatusLine::Text() const { return StatusLineText->text(); }
