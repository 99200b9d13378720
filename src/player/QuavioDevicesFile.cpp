/*
 * Builds the devices list's path and starter text, and writes that text into a new file only when
 * nothing exists at the path. CreateQuavioDevicesFile gets the path from QuavioDevicesFilePath and
 * the text from QuavioDevicesTemplate, opens the file exclusively, and writes in a loop that
 * survives partial and interrupted writes. When anything falls short it removes the file again.
 */
#include "player/QuavioDevicesFile.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "player/ZarvoApi.h"

std::string QuavioDevicesFilePath(const std::string& settingsFolder) {
  std::string path = settingsFolder;
  // The slash is added only when missing, so "/cfg" and "/cfg/" both give
  // "/cfg/QuavioDevices.txt".
  if (!path.empty() && path.back() != '/') path += '/';
  return path + kQuavioDevicesFileName;
}

std::string QuavioDevicesTemplate() {
  const std::string port = std::to_string(ZARVO_CONTROL_PORT);
  return std::string(
             "// Your Quavios, one per line:\n"
             "//   ") +
         kQuavioDevicesLineFormat +
         "\n"
         "// address: the device's IPv4 address; port: its control port (" +
         port +
         " when left out).\n"
         "// name, model and serial may be left out; a model must contain \"Zarvo\"\n"
         "// (left out, it is \"Zarvo Quavio\"). Lines starting with // are notes.\n"
         "// A listed device is shown when it answers on its control port. For example:\n"
         "// 192.168.1.20|Living Room\n";
}

bool CreateQuavioDevicesFile(const std::string& settingsFolder) {
  if (settingsFolder.empty()) return false;
  const std::string path = QuavioDevicesFilePath(settingsFolder);
  // O_EXCL: never an existing name, and never through a link, dangling or not.
  const int fd =
      ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0600);
  if (fd < 0) return false;
  const std::string text = QuavioDevicesTemplate();
  size_t done = 0;
  while (done < text.size()) {
    const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    // A zero return or any other error ends the loop with done short of the size, which the check
    // below treats as failure.
    if (n <= 0) break;
    done += static_cast<size_t>(n);
  }
  // A failed close also counts as failure, because written bytes may not have reached the file.
  const bool ok = ::close(fd) == 0 && done == text.size();
  if (!ok) ::unlink(path.c_str());  // ours, just made: no half list stays
  return ok;
}
