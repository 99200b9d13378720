// libZarvoDiscover.so: finds the Quavios that the user lists in a devices
// file and reports those that answer on their control port.
//
// The devices file is "QuavioDevices.txt" in the program's settings folder,
// which the program hands over through zarvoSetSettingsFolder after loading
// the library. One device per line:
//
//   address[:port][|name[|model[|serial]]]
//
// address is dotted IPv4, port defaults to 4444 (the control port) and is
// handed to the program with the device (zarvoGetDevicePort); empty
// fields take defaults; lines starting with "//" and blank lines are skipped;
// a malformed line is skipped and the others still count. A device answers
// when a TCP connection to its port completes within a short time. The end of
// the first round of probes counts as a change, even with nothing found, so
// the program stops waiting for devices that are not listed. Nothing is ever
// sent to a broadcast or multicast address.

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include "player/QuavioDevicesFile.h"
#include "player/ZarvoApi.h"

namespace {

constexpr const char* kDevicesFile = kQuavioDevicesFileName;
constexpr std::uint16_t kControlPort = ZARVO_CONTROL_PORT;
constexpr std::size_t kMaxFileBytes = 64 * 1024;
constexpr std::size_t kMaxDevices = 64;
constexpr std::size_t kMaxFieldBytes = 255;  // texts fit the program's 256-byte buffers
constexpr auto kProbeTimeout = std::chrono::milliseconds(1500);
constexpr auto kRoundInterval = std::chrono::seconds(5);

struct Device {
  std::string address;  // dotted IPv4
  std::uint16_t port = kControlPort;
  in_addr ip{};
  std::string name;
  std::string model;
  std::string serial;
};

std::mutex g_settingsMutex;
std::string g_settingsFolder;

std::string_view Trim(std::string_view text) {
  const auto space = [](char c) { return c == ' ' || c == '\t' || c == '\r'; };
  while (!text.empty() && space(text.front())) text.remove_prefix(1);
  while (!text.empty() && space(text.back())) text.remove_suffix(1);
  return text;
}

bool PlainText(std::string_view text) {
  return text.size() <= kMaxFieldBytes && std::none_of(text.begin(), text.end(), [](char c) {
           return static_cast<unsigned char>(c) < 0x20 || c == 0x7F;
         });
}

// A unicast address a device can have: not 0.0.0.0, not multicast, not the
// limited broadcast.
bool UsableAddress(in_addr ip) {
  const std::uint32_t host = ntohl(ip.s_addr);
  if (host == 0 || host == 0xFFFFFFFFu) return false;
  if ((host & 0xF0000000u) == 0xE0000000u) return false;  // 224.0.0.0/4
  return true;
}

bool ParsePort(std::string_view text, std::uint16_t& port) {
  if (text.empty() || text.size() > 5) return false;
  unsigned value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
    value = value * 10 + static_cast<unsigned>(c - '0');
  }
  if (value == 0 || value > 65535) return false;
  port = static_cast<std::uint16_t>(value);
  return true;
}

bool ParseLine(std::string_view line, Device& device) {
  std::vector<std::string_view> fields;
  while (true) {
    const std::size_t bar = line.find('|');
    fields.push_back(Trim(line.substr(0, bar)));
    if (bar == std::string_view::npos) break;
    line.remove_prefix(bar + 1);
  }
  if (fields.size() > 4) return false;
  std::string_view host = fields[0];
  const std::size_t colon = host.find(':');
  if (colon != std::string_view::npos) {
    if (!ParsePort(host.substr(colon + 1), device.port)) return false;
    host = host.substr(0, colon);
  }
  device.address.assign(host);
  if (device.address.empty() || inet_pton(AF_INET, device.address.c_str(), &device.ip) != 1)
    return false;
  if (!UsableAddress(device.ip)) return false;
  fields.resize(4);
  for (std::size_t i = 1; i < 4; ++i)
    if (!PlainText(fields[i])) return false;
  device.name = fields[1].empty() ? "Quavio" : std::string(fields[1]);
  device.model = fields[2].empty() ? "Zarvo Quavio" : std::string(fields[2]);
  if (!fields[3].empty()) {
    device.serial.assign(fields[3]);
  } else {
    device.serial = device.address;
    if (device.port != kControlPort) {
      char digits[8];
      auto* const end = std::to_chars(digits, digits + sizeof digits, device.port).ptr;
      device.serial += ':';
      device.serial.append(digits, end);
    }
  }
  return true;
}

// Up to kMaxFileBytes of a regular file. Opening does not block, so a FIFO
// or a device under the name cannot hang the caller (the GUI thread).
bool ReadRegularFile(const std::string& path, std::string& text) {
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
  if (fd < 0) return false;
  struct stat st {};
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    close(fd);
    return false;
  }
  text.assign(kMaxFileBytes, '\0');
  std::size_t got = 0;
  while (got < text.size()) {
    const ssize_t n = read(fd, text.data() + got, text.size() - got);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    got += static_cast<std::size_t>(n);
  }
  close(fd);
  text.resize(got);
  return true;
}

std::vector<Device> ReadDevicesFile() {
  std::string folder;
  {
    std::lock_guard lock(g_settingsMutex);
    folder = g_settingsFolder;
  }
  std::vector<Device> devices;
  if (folder.empty()) return devices;
  if (folder.back() != '/') folder += '/';
  std::string text;
  if (!ReadRegularFile(folder + kDevicesFile, text)) return devices;
  if (text.size() == kMaxFileBytes) {
    // Cut a truncated last line.
    const std::size_t end = text.rfind('\n');
    text.resize(end == std::string::npos ? 0 : end);
  }
  std::string_view rest = text;
  while (!rest.empty() && devices.size() < kMaxDevices) {
    const std::size_t end = rest.find('\n');
    const std::string_view line = Trim(rest.substr(0, end));
    rest.remove_prefix(end == std::string_view::npos ? rest.size() : end + 1);
    if (line.empty() || line.substr(0, 2) == "//") continue;
    Device device;
    if (!ParseLine(line, device)) continue;
    const bool known = std::any_of(devices.begin(), devices.end(), [&](const Device& d) {
      return d.ip.s_addr == device.ip.s_addr && d.port == device.port;
    });
    if (!known) devices.push_back(std::move(device));
  }
  return devices;
}

class Finder {
 public:
  explicit Finder(std::vector<Device> devices) : listed_(std::move(devices)) {
    wake_ = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (wake_ < 0) throw std::system_error(errno, std::generic_category());
    worker_ = std::thread([this] { Run(); });
  }
  Finder(const Finder&) = delete;
  Finder& operator=(const Finder&) = delete;
  ~Finder() {
    {
      std::lock_guard lock(mutex_);
      stop_ = true;
    }
    const std::uint64_t one = 1;
    [[maybe_unused]] const ssize_t n = write(wake_, &one, sizeof one);
    cv_.notify_all();
    if (worker_.joinable()) worker_.join();
    close(wake_);
  }

  int Lock() {
    std::lock_guard lock(mutex_);
    reported_ = answering_;
    handedOut_ = probed_;
    snapshot_.clear();
    for (std::size_t i : answering_) snapshot_.push_back(listed_[i]);
    return static_cast<int>(snapshot_.size());
  }

  // The first round is news even when it found nothing: the program then
  // knows the list is read and stops waiting.
  bool Changed() {
    std::lock_guard lock(mutex_);
    return (probed_ && !handedOut_) || answering_ != reported_;
  }

  int Port(int index) {
    std::lock_guard lock(mutex_);
    if (index < 0 || static_cast<std::size_t>(index) >= snapshot_.size()) return 0;
    return snapshot_[static_cast<std::size_t>(index)].port;
  }

  bool Info(int index, char* name, char* address, int size, char* model, char* serial) {
    std::lock_guard lock(mutex_);
    if (index < 0 || static_cast<std::size_t>(index) >= snapshot_.size() || size <= 0) return false;
    const Device& d = snapshot_[static_cast<std::size_t>(index)];
    const auto put = [size](char* buffer, const std::string& text) {
      if (buffer == nullptr) return;
      const std::size_t n = std::min(text.size(), static_cast<std::size_t>(size) - 1);
      std::memcpy(buffer, text.data(), n);
      buffer[n] = '\0';
    };
    put(name, d.name);
    put(address, d.address);
    put(model, d.model);
    put(serial, d.serial);
    return true;
  }

 private:
  void Run() {
    while (true) {
      std::vector<std::size_t> answering = Probe();
      std::unique_lock lock(mutex_);
      if (stop_) return;
      answering_ = std::move(answering);
      probed_ = true;
      cv_.wait_for(lock, kRoundInterval, [this] { return stop_; });
      if (stop_) return;
    }
  }

  // Indices of the listed devices whose port accepts a connection, probed
  // all at once with one deadline; a stop request ends the wait early.
  std::vector<std::size_t> Probe() {
    struct Attempt {
      std::size_t index;
      int fd;
    };
    std::vector<Attempt> attempts;
    std::vector<std::size_t> answering;
    for (std::size_t i = 0; i < listed_.size(); ++i) {
      const int fd = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
      if (fd < 0) continue;
      sockaddr_in to{};
      to.sin_family = AF_INET;
      to.sin_port = htons(listed_[i].port);
      to.sin_addr = listed_[i].ip;
      const int rc = connect(fd, reinterpret_cast<const sockaddr*>(&to), sizeof to);
      if (rc == 0) {
        answering.push_back(i);
        close(fd);
      } else if (errno == EINPROGRESS) {
        attempts.push_back({i, fd});
      } else {
        close(fd);
      }
    }
    const auto deadline = std::chrono::steady_clock::now() + kProbeTimeout;
    while (!attempts.empty()) {
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
          deadline - std::chrono::steady_clock::now());
      if (left.count() <= 0) break;
      std::vector<pollfd> fds;
      fds.push_back({wake_, POLLIN, 0});
      for (const Attempt& a : attempts) fds.push_back({a.fd, POLLOUT, 0});
      const int ready = poll(fds.data(), fds.size(), static_cast<int>(left.count()));
      if (ready < 0 && errno != EINTR) break;
      if (fds[0].revents != 0) break;  // stop requested
      std::vector<Attempt> pending;
      for (std::size_t k = 0; k < attempts.size(); ++k) {
        const Attempt& a = attempts[k];
        if (fds[k + 1].revents == 0) {
          pending.push_back(a);
          continue;
        }
        int error = 0;
        socklen_t length = sizeof error;
        if (getsockopt(a.fd, SOL_SOCKET, SO_ERROR, &error, &length) == 0 && error == 0)
          answering.push_back(a.index);
        close(a.fd);
      }
      attempts = std::move(pending);
    }
    for (const Attempt& a : attempts) close(a.fd);
    std::sort(answering.begin(), answering.end());
    return answering;
  }

  const std::vector<Device> listed_;
  int wake_ = -1;
  std::mutex mutex_;
  std::condition_variable cv_;
  bool stop_ = false;
  std::vector<std::size_t> answering_;  // what the last round found
  std::vector<std::size_t> reported_;   // what the last lock handed out
  bool probed_ = false;                 // the first round has ended
  bool handedOut_ = false;              // a lock came after it
  std::vector<Device> snapshot_;
  std::thread worker_;
};

// The live finders, by handle. A handle the program passes is used only when
// it is one of them; those still alive when the library is unloaded are
// stopped with the map, so no thread runs on in unmapped code.
std::mutex g_registryMutex;
std::map<ZarvoFinderHandle, std::unique_ptr<Finder>> g_finders;

template <typename Fn, typename Result>
Result WithFinder(ZarvoFinderHandle handle, Fn fn, Result fallback) {
  std::lock_guard lock(g_registryMutex);
  const auto it = g_finders.find(handle);
  if (it == g_finders.end()) return fallback;
  return fn(*it->second);
}

}  // namespace

#define ZARVO_EXPORT __attribute__((visibility("default")))

extern "C" {

ZARVO_EXPORT void zarvoSetSettingsFolder(const char* folder) {
  std::lock_guard lock(g_settingsMutex);
  g_settingsFolder = folder != nullptr ? folder : "";
}

ZARVO_EXPORT ZarvoFinderHandle zarvoCreateDeviceFinder(void) {
  try {
    auto finder = std::make_unique<Finder>(ReadDevicesFile());
    ZarvoFinderHandle handle = finder.get();
    std::lock_guard lock(g_registryMutex);
    g_finders.emplace(handle, std::move(finder));
    return handle;
  } catch (...) {
    return nullptr;
  }
}

ZARVO_EXPORT void zarvoDeleteDeviceFinder(ZarvoFinderHandle handle) {
  std::unique_ptr<Finder> finder;
  {
    std::lock_guard lock(g_registryMutex);
    const auto it = g_finders.find(handle);
    if (it == g_finders.end()) return;
    finder = std::move(it->second);
    g_finders.erase(it);
  }
  // Joins the probe thread outside the registry lock.
}

ZARVO_EXPORT int zarvoLockDeviceFinder(ZarvoFinderHandle handle) {
  return WithFinder(
      handle, [](Finder& f) { return f.Lock(); }, 0);
}

ZARVO_EXPORT void zarvoUnlockDeviceFinder(ZarvoFinderHandle) {
  // Lock hands out a snapshot; there is nothing to release.
}

ZARVO_EXPORT int isDeviceChange(ZarvoFinderHandle handle) {
  return WithFinder(
      handle, [](Finder& f) { return f.Changed() ? 1 : 0; }, 0);
}

ZARVO_EXPORT int zarvoGetDeviceInfo(ZarvoFinderHandle handle, int index, char* name, char* address,
                                    int size, char* model, char* serial) {
  return WithFinder(
      handle, [&](Finder& f) { return f.Info(index, name, address, size, model, serial) ? 1 : 0; },
      0);
}

ZARVO_EXPORT int zarvoGetDevicePort(ZarvoFinderHandle handle, int index) {
  return WithFinder(
      handle, [&](Finder& f) { return f.Port(index); }, 0);
}

}  // extern "C"
