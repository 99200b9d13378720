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
// A typed or favourite "www." address is a web address, as the desktop has it:
// it gets "http://"; anything else is answered as it is.
std::string WithWebScheme(const std::string& address);

#include <QObject>

#include <functional>

// Hands a URL to the desktop's opener (xdg-open) as one argument, never
// through a shell, and learns how it ended: a missing opener answers false at
// once, one that ends with a failure calls failed later on this thread.
class DesktopOpener : public QObject {
 public:
  // Each opener still running holds a descriptor here and a watcher process:
  // openers that never end would otherwise use up the window's descriptors.
  static constexpr int kMaxRunning = 32;

  explicit DesktopOpener(QObject* parent = nullptr) : QObject(parent) {}
  ~DesktopOpener() override;
  // False, starting nothing, while Full().
  bool Open(const QUrl& url, std::function<void()> failed);
  // An opener started here has not ended yet (or its end is not handled).
  bool Busy() const;
  bool Full() const { return running_ >= kMaxRunning; }

 private:
  int running_ = 0;
};
