#pragma once
// The status line at the foot of the window: progress and outcome texts, and
// the hints of the control under the mouse. Each text carries what kind of text
// it is, so a hint never has to guess from the words (which a translation
// changes) whether it may replace it.

#include <QObject>
#include <QString>
#include <QTimer>

class QLabel;
class QStatusBar;

enum class StatusContext {
  Plain,      // progress and other passing texts: any hint replaces them
  Processed,  // the count of a finished scan: only a real hint replaces it
  Saved,      // what a save wrote: no hint replaces it
  Launched,   // what was handed to a browser or the user's command: no hint replaces it
  Device,     // what a Quavio was told: passing texts wait a few seconds behind it
};

class StatusLine : public QObject {
 public:
  // How long a device's text stands before passing texts show again.
  static constexpr int kDeviceHoldMs = 4000;

  // Builds the line's text into bar.
  explicit StatusLine(QStatusBar* bar);

  void SetText(const QString& text, StatusContext context = StatusContext::Plain);
  // A control's hint; an empty one is the mouse leaving it. While a search runs
  // the line belongs to its progress.
  void ShowHint(const QString& hint, bool searching);
  QString Text() const;

  QLabel* StatusLineText = nullptr;

 private:
  void Show(const QString& text, StatusContext context);
  void EndHold();

  StatusContext context_ = StatusContext::Plain;
  QString lastHint_;
  // While it runs, a device's text stands; the last passing text that came
  // meanwhile shows when it ends.
  QTimer hold_;
  QString waiting_;
  bool hasWaiting_ = false;
};
