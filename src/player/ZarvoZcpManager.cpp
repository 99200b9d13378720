#include "player/ZarvoZcpManager.h"

#include <arpa/inet.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

#include "foundation/EventPump.h"
#include "foundation/Prjconst.h"

namespace {
constexpr const char* kServerFilter = "radio";
constexpr const char* kRadioServer = "Internet Radio";
constexpr const char* kWorkingSong = "working";
}  // namespace

ZarvoZcpManager::ZarvoZcpManager(Notifier& notifier) : notifier_(notifier) {}

ZarvoZcpManager::~ZarvoZcpManager() { Close(); }

bool ZarvoZcpManager::Open(const std::string& address) { return Open(address, 0); }

bool ZarvoZcpManager::Open(const std::string& address, uint16_t port) {
  link_.SetClient(&listener_);
  Close();
  ++opens_;
  radioReady_ = false;
  refusedAddress_.reset();
  // Device addresses come from outside (the manual one is typed): only a
  // dotted IPv4 address is used, never looked up as a name.
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(port != 0 ? port : port_);
  if (address.find('\0') != std::string::npos ||
      inet_pton(AF_INET, address.c_str(), &a.sin_addr) != 1 || a.sin_addr.s_addr == 0) {
    refusedAddress_ = address;
    return false;
  }
  link_.QueueConnect(a);
  linkOpen_ = true;
  return true;
}

bool ZarvoZcpManager::Close() {
  if (linkOpen_) {
    link_.QueueDisconnect();
    linkOpen_ = false;
  }
  return true;
}

bool ZarvoZcpManager::ConnectRadio(bool thorough) {
  // A device chosen while this runs starts without its radio.
  const uint64_t opensBefore = opens_;
  bool ok = false;
  std::vector<std::string> servers;
  if (link_.ListServers(kServerFilter, servers) && !servers.empty()) {
    size_t chosen = servers.size() - 1;
    for (size_t i = 0; i < servers.size(); ++i) {
      if (servers[i] == kRadioServer) {
        chosen = i;
        break;
      }
    }
    const int index = static_cast<int>(chosen);
    ok = link_.ServerConnect(index, thorough);
    if (!ok) {
      link_.Pause(radioRetryPauseMs_);
      ok = link_.ServerConnect(index, thorough);
    }
  }
  if (opens_ == opensBefore) radioReady_ = ok;
  return ok;
}

bool ZarvoZcpManager::RunExchange(const std::function<bool()>& exchange) {
  EventPump* pump = GetEventPump();
  if (pump == nullptr || !pump->IsGuiThread()) return exchange();
  // The device may take seconds to answer or fall silent: the window keeps
  // repainting and answering meanwhile. The exchange's thread never touches
  // the window; the GUI thread never takes the connection lock.
  std::mutex m;
  std::condition_variable cv;
  bool done = false;
  bool ok = false;
  std::thread worker([&] {
    const bool result = exchange();
    std::lock_guard<std::mutex> lock(m);
    ok = result;
    done = true;
    cv.notify_all();
  });
  for (;;) {
    pump->ProcessPendingEvents();
    std::unique_lock<std::mutex> lock(m);
    if (cv.wait_for(lock, std::chrono::milliseconds(15), [&] { return done; })) break;
  }
  worker.join();
  return ok;
}

template <typename Steps>
bool ZarvoZcpManager::TwoAttempts(Steps steps) {
  if (refusedAddress_) {
    notifier_.ShowMessage(LoadMessage(Msg::SERRORYourQuavioC) + " '" + *refusedAddress_ + "'");
    return false;
  }
  // Events run while the device is waited for: one exchange at a time.
  if (busy_) return false;
  struct BusyFlag {
    bool& flag;
    explicit BusyFlag(bool& f) : flag(f) { flag = true; }
    ~BusyFlag() { flag = false; }
  } busy(busy_);
  bool radioFailed = false;
  const bool ok = RunExchange([&] {
    // The whole action is bounded, the wait for a running transaction too: a
    // device that drips or talks without end must not hold the window.
    const auto deadline =
        MusicModuleLink::Clock::now() + std::chrono::milliseconds(link_.GetTiming().actionLimitMs);
    auto connection = link_.LockConnectionUntil(deadline);
    if (!connection.owns_lock()) return false;
    MusicModuleLink::TimeLimit limit(link_, deadline);
    // Connection changes queued before this action run first, so it reaches
    // the device that was chosen last.
    link_.RunPendingLocked();
    bool done = false;
    for (int attempt = 1; attempt <= 2 && !done && !link_.OutOfTime(); ++attempt) {
      if (attempt == 1) {
        if (!radioReady_ && !ConnectRadio(false)) continue;
      } else if (!ConnectRadio(true)) {
        // Out of time says nothing about the device's radio functions.
        radioFailed = !link_.OutOfTime();
        break;
      }
      done = steps();
    }
    return done;
  });
  // Shown only after the connection lock is released, on the caller's thread.
  if (radioFailed) notifier_.ShowMessage(LoadMessage(Msg::SERRORFailedToCon));
  return ok;
}

bool ZarvoZcpManager::PlayUrl(const std::string& url) {
  // A control character would end the command line early and start another.
  if (!MusicModuleLink::IsSafeArgument(url)) return false;
  return TwoAttempts([&] {
    return link_.ClearWorkingSong() && link_.SetWorkingSongInfo("playlistURL", url) &&
           link_.SetWorkingSongInfo("remoteStream", "1") && link_.QueueAndPlayNamed(kWorkingSong);
  });
}

bool ZarvoZcpManager::StorePreset(const std::string& slot, const std::string& name,
                                  const std::string& url) {
  if (!MusicModuleLink::IsSafeArgument(slot) || !MusicModuleLink::IsSafeArgument(name) ||
      !MusicModuleLink::IsSafeArgument(url))
    return false;
  return TwoAttempts([&] {
    if (!link_.ClearWorkingSong()) return false;
    if (!link_.SetWorkingSongInfo("playlistURL", url)) return false;
    if (!name.empty() && !link_.SetWorkingSongInfo("title", name)) return false;
    return link_.SetPreset(slot, kWorkingSong);
  });
}

// ---- worker -----------------------------------------------------------------

void RunZcpWorker(std::stop_token stop, ZarvoZcpManager* manager, int32_t idleMs) {
  std::mutex m;
  std::condition_variable_any wake;
  for (;;) {
    if (manager != nullptr && manager->PendingCount() > 0) {
      manager->ProcessOne();
      continue;
    }
    if (stop.stop_requested()) return;
    std::unique_lock<std::mutex> lock(m);
    // A stop request wakes the wait at once.
    wake.wait_for(lock, stop, std::chrono::milliseconds(idleMs), [] { return false; });
  }
}

ZarvoZcpWorker::ZarvoZcpWorker(ZarvoZcpManager* manager, int32_t idleMs, int32_t stopLimitMs)
    : manager_(manager),
      stopLimitMs_(stopLimitMs),
      thread_([this, manager, idleMs](std::stop_token stop) {
        RunZcpWorker(stop, manager, idleMs);
        std::lock_guard<std::mutex> lock(doneLock_);
        done_ = true;
        doneCv_.notify_all();
      }) {}

ZarvoZcpWorker::~ZarvoZcpWorker() { Stop(); }

void ZarvoZcpWorker::Stop() {
  if (!thread_.joinable()) return;
  thread_.request_stop();
  bool done = false;
  {
    std::unique_lock<std::mutex> lock(doneLock_);
    done =
        doneCv_.wait_for(lock, std::chrono::milliseconds(stopLimitMs_), [this] { return done_; });
  }
  // Shutdown goes on: what still runs on a device that drips or talks
  // without end is cut off, and what is still queued is dropped.
  if (!done && manager_ != nullptr) manager_->Link().Cancel();
  thread_.join();
}
