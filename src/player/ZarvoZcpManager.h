#pragma once
// The program's one way into the Quavio control protocol: points the connection
// at the shown device, selects its internet radio, plays a URL and stores presets.

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "foundation/Notifier.h"
#include "player/MusicModuleLink.h"
#include "player/ZarvoApi.h"

class ZarvoZcpManager {
 public:
  static constexpr uint16_t kControlPort = ZARVO_CONTROL_PORT;

  // The notifier shows the radio message; it must outlive the manager.
  explicit ZarvoZcpManager(Notifier& notifier = SilentNotifier());
  ~ZarvoZcpManager();
  ZarvoZcpManager(const ZarvoZcpManager&) = delete;
  ZarvoZcpManager& operator=(const ZarvoZcpManager&) = delete;

  // GUI thread; only queue, never wait for the network. The port is the
  // control port unless another (not 0) is given. An address that is not dotted IPv4 (or is
  // 0.0.0.0) is refused: plays and stores then fail with a message naming it.
  bool Open(const std::string& address);
  bool Open(const std::string& address, uint16_t port);
  bool Close();

  // Worker thread.
  int PendingCount() { return link_.PendingCount(); }
  void ProcessOne() { link_.ProcessOne(); }

  // The caller holds the link's connection lock.
  bool ConnectRadio(bool thorough);

  // GUI thread; return once the device has answered, at most after the
  // link's action limit. With an event pump on the GUI thread the exchange
  // runs on a thread of its own and the window's events are let through
  // meanwhile; a play or store asked for during that wait is refused.
  bool PlayUrl(const std::string& url);
  bool StorePreset(const std::string& slot, const std::string& name, const std::string& url);

  bool RadioReady() const { return radioReady_; }
  // A play or a store is on the stack.
  bool Busy() const { return busy_; }
  bool LinkOpen() const { return linkOpen_; }
  MusicModuleLink& Link() { return link_; }

  // The device's control port and the pause between two tries to select the
  // radio; tests change them.
  void SetControlPort(uint16_t port) { port_ = port; }
  void SetRadioRetryPauseMs(int32_t ms) { radioRetryPauseMs_ = ms; }

 private:
  // Both attempts of a play or a store under the connection lock; `steps` runs
  // the working-song commands after the radio step.
  template <typename Steps>
  bool TwoAttempts(Steps steps);
  // Runs the exchange, on a thread of its own while the GUI thread lets
  // events through, or here when there is no event pump.
  static bool RunExchange(const std::function<bool()>& exchange);

  Notifier& notifier_;
  // Written by the exchange's thread and by Open on the GUI thread.
  std::atomic<bool> radioReady_{false};
  std::atomic<uint64_t> opens_{0};
  bool busy_ = false;  // GUI thread
  bool linkOpen_ = false;
  std::optional<std::string> refusedAddress_;  // the last Open's, when refused
  uint16_t port_ = kControlPort;
  int32_t radioRetryPauseMs_ = 250;
  MusicModuleLinkClient listener_;
  MusicModuleLink link_;
};

// The control-protocol worker: runs queued transactions until asked to stop,
// and empties the queue before it ends. Idle, it looks again every idle period.
class ZarvoZcpWorker {
 public:
  // A connection change takes a well-behaved device well under a second.
  static constexpr int32_t kStopLimitMs = 3000;

  explicit ZarvoZcpWorker(ZarvoZcpManager* manager, int32_t idleMs = 500,
                          int32_t stopLimitMs = kStopLimitMs);
  // Asks the loop to end, wakes it and waits for it: for the queue to be
  // emptied at most stopLimitMs, then the link is cancelled so that the
  // running exchange ends and the rest is dropped.
  ~ZarvoZcpWorker();
  ZarvoZcpWorker(const ZarvoZcpWorker&) = delete;
  ZarvoZcpWorker& operator=(const ZarvoZcpWorker&) = delete;

  void Stop();

 private:
  ZarvoZcpManager* manager_;
  int32_t stopLimitMs_;
  std::mutex doneLock_;
  std::condition_variable doneCv_;
  bool done_ = false;  // guarded by doneLock_; the loop has ended
  std::jthread thread_;
};

// The worker's loop, for callers that own their thread.
void RunZcpWorker(std::stop_token stop, ZarvoZcpManager* manager, int32_t idleMs);
