#include "player/ZarvoZcpManager.h"

#include <arpa/inet.h>

#include <condition_variable>
#include <mutex>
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

bool ZarvoZcpManager::Open(const std::string& address) {
  link_.SetClient(&listener_);
  Close();
  radioReady_ = false;
  // Device addresses come from outside: only a dotted IPv4 address is used.
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(port_);
  if (inet_pton(AF_INET, address.c_str(), &a.sin_addr) != 1) return linkOpen_;
  if (a.sin_addr.s_addr != 0) {
    link_.QueueConnect(a);
    linkOpen_ = true;
  }
  return linkOpen_;
}

bool ZarvoZcpManager::Close() {
  if (linkOpen_) {
    link_.QueueDisconnect();
    linkOpen_ = false;
  }
  return true;
}

bool ZarvoZcpManager::ConnectRadio(bool thorough) {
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
      QZ_SleepWithMessages(radioRetryPauseMs_, false);
      ok = link_.ServerConnect(index, thorough);
    }
  }
  radioReady_ = ok;
  return ok;
}

template <typename Steps>
bool ZarvoZcpManager::TwoAttempts(Steps steps) {
  bool radioFailed = false;
  bool ok = false;
  {
    auto connection = link_.LockConnection();
    // Connection changes queued before this action run first, so it reaches
    // the device that was chosen last.
    link_.RunPendingLocked();
    for (int attempt = 1; attempt <= 2 && !ok; ++attempt) {
      if (attempt == 1) {
        if (!radioReady_ && !ConnectRadio(false)) continue;
      } else if (!ConnectRadio(true)) {
        radioFailed = true;
        break;
      }
      ok = steps();
    }
  }
  // Shown only after the connection lock is released.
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

ZarvoZcpWorker::ZarvoZcpWorker(ZarvoZcpManager* manager, int32_t idleMs)
    : thread_([manager, idleMs](std::stop_token stop) { RunZcpWorker(stop, manager, idleMs); }) {}

ZarvoZcpWorker::~ZarvoZcpWorker() { Stop(); }

void ZarvoZcpWorker::Stop() {
  if (thread_.joinable()) {
    thread_.request_stop();
    thread_.join();
  }
}
