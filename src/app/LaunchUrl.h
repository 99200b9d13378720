#pragma once
// Which captured URLs may leave the program for a browser, and the form they
// leave in.

#include <QUrl>

#include <string>

// A captured URL may go to a browser only with a web or streaming scheme and
// without control characters. Blanks, "%" and other characters a URL should not
// hold as they are leave percent-encoded; an invalid QUrl means refused.
QUrl LaunchableUrl(const std::string& url);
bool IsLaunchableUrl(const std::string& url);

#include <QObject>

#include <functional>

// Hands a URL to the desktop's opener (xdg-open) as one argument, never
// through a shell, and learns how it ended: a missing opener answers false at
// once, one that ends with a failure calls failed later on this thread.
class DesktopOpener : public QObject {
 public:
  explicit DesktopOpener(QObject* parent = nullptr) : QObject(parent) {}
  ~DesktopOpener() override;
  bool Open(const QUrl& url, std::function<void()> failed);
  // An opener started here has not ended yet (or its end is not handled).
  bool Busy() const;
};
