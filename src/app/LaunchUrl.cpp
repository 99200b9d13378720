/*
 * Decides which captured URLs may be handed to a browser, and hands them to the desktop's opener.
 * LaunchableUrl refuses control characters, schemes outside a fixed list and URLs without a host,
 * then parses leniently. DesktopOpener starts xdg-open as a watched process and keeps one socket
 * notifier per running opener as its child. Busy and the destructor find the openers still running
 * through those enabled children.
 */
#include "app/LaunchUrl.h"

#include <QDesktopServices>
#include <QSocketNotifier>

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cerrno>

#include "foundation/ProcessStart.h"

QUrl LaunchableUrl(const std::string& url) {
  static const std::array<const char*, 18> kSchemes = {
      "http",  "https", "ftp",   "ftps", "mms",   "mmsh",  "mmst",  "mmsu",   "rtsp",
      "rtspt", "rtspu", "rtsps", "rtmp", "rtmpt", "rtmps", "rtmpe", "rtmpte", "rtmpts"};
  // Any control byte, such as a tab or a newline, refuses the URL before it is parsed.
  for (unsigned char c : url)
    if (c < 0x20 || c == 0x7f) return {};
  const size_t colon = url.find("://");
  // A URL without "://", or starting with it, has no scheme and is refused; "://host" gives colon
  // 0.
  if (colon == std::string::npos || colon == 0) return {};
  std::string scheme = url.substr(0, colon);
  for (char& c : scheme) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  if (std::find_if(kSchemes.begin(), kSchemes.end(), [&](const char* s) { return scheme == s; }) ==
      kSchemes.end())
    return {};
  // What the finder lists ("My Song.mp3", "ids=1|2", "100%.mp3") is taken as
  // written and encoded, not refused.
  QUrl parsed(QString::fromStdString(url), QUrl::TolerantMode);
  if (!parsed.isValid() || parsed.host().isEmpty()) return {};
  return parsed;
}

bool IsLaunchableUrl(const std::string& url) { return LaunchableUrl(url).isValid(); }

std::string WithWebScheme(const std::string& address) {
  if (address.rfind("www.", 0) == 0 || address.rfind("WWW.", 0) == 0) return "http://" + address;
  return address;
}

DesktopOpener::~DesktopOpener() {
  // An enabled notifier stands for an opener whose end has not been handled; its descriptor is
  // closed here because no handler will run for it.
  for (QSocketNotifier* n : findChildren<QSocketNotifier*>())
    if (n->isEnabled()) ::close(static_cast<int>(n->socket()));
}

bool DesktopOpener::Busy() const {
  for (const QSocketNotifier* n : findChildren<QSocketNotifier*>())
    if (n->isEnabled()) return true;
  return false;
}

bool DesktopOpener::Open(const QUrl& url, std::function<void()> failed) {
  if (Full()) return false;
  // Without it, whatever else the desktop offers.
  if (FindProgram("xdg-open").empty()) return QDesktopServices::openUrl(url);
  std::string error;
  const int fd =
      StartWatchedProcess("xdg-open", {url.toString(QUrl::FullyEncoded).toStdString()}, error);
  if (fd < 0) return false;
  // Counted here and uncounted in the handler below; Full compares this count with kMaxRunning.
  ++running_;
  auto* notifier = new QSocketNotifier(fd, QSocketNotifier::Read, this);
  connect(notifier, &QSocketNotifier::activated, this,
          [this, notifier, fd, failed = std::move(failed)] {
            int status = -1;
            ssize_t n;
            // The descriptor delivers the opener's wait status as one int. The read is retried on
            // EINTR, and a short read counts as a failure.
            while ((n = ::read(fd, &status, sizeof status)) < 0 && errno == EINTR) {
            }
            // Disabled first, so Busy and the destructor no longer count this opener before the
            // notifier is deleted later.
            notifier->setEnabled(false);
            notifier->deleteLater();
            ::close(fd);
            --running_;
            // Success needs a whole status showing a normal exit with code 0; exit code 4, or a
            // kill by a signal, calls failed.
            const bool opened = n == static_cast<ssize_t>(sizeof status) && WIFEXITED(status) &&
                                WEXITSTATUS(status) == 0;
            if (!opened && failed) failed();
          });
  return true;
}
