#pragma once
// Client of the Quavio's line-based control protocol over one TCP connection.
// Opening and closing the connection are queued transactions that the worker
// runs; the other exchanges run on the caller's thread under the connection lock.

#include <netinet/in.h>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "player/SocketStream.h"

// The link's listener. The link only keeps it; transactions are accepted only
// while one is attached.
class MusicModuleLinkClient {
 public:
  virtual ~MusicModuleLinkClient() = default;
};

class MusicModuleLink {
 public:
  enum class TransactionType : int { Connect = 1, Disconnect = 2 };

  struct Transaction {
    int32_t number = 0;
    TransactionType kind = TransactionType::Connect;
    sockaddr_in address{};
  };

  // Waits and bounds. The defaults are the device's; tests shorten them.
  struct Timing {
    uint32_t readTimeoutMs = 5000;           // silence allowed per byte read
    int32_t exitPauseMs = 100;               // after each "exit" of a disconnect
    int32_t afterServerDisconnectMs = 1000;  // after the media server was disconnected
    int32_t connectRetryPauseMs = 5000;      // before repeating a failed ServerConnect
    int32_t exchangeLimitMs = 30000;         // whole exchange, pauses included
    // A whole play or store: the wait for the connection, pending connection
    // changes, both attempts and every pause. A few seconds beyond a device's
    // slowest normal answer (the media server's 5-second retry pause).
    int32_t actionLimitMs = 10000;
  };

  static constexpr size_t kMaxLineLength = 4096;
  static constexpr size_t kMaxWaitBytes = 65536;
  static constexpr size_t kMaxServers = 256;

  MusicModuleLink() = default;
  virtual ~MusicModuleLink();
  MusicModuleLink(const MusicModuleLink&) = delete;
  MusicModuleLink& operator=(const MusicModuleLink&) = delete;

  void SetTiming(const Timing& timing) { timing_ = timing; }
  const Timing& GetTiming() const { return timing_; }

  // Queue (any thread; takes only the queue lock).
  void SetClient(MusicModuleLinkClient* client);
  int QueueTransaction(TransactionType kind, const sockaddr_in* address);
  int QueueConnect(const sockaddr_in& address);
  int QueueDisconnect();
  int PendingCount();
  // Copies of the queued records, oldest first.
  std::vector<Transaction> PendingTransactions();
  // Runs the oldest queued record under the connection lock (worker thread).
  void ProcessOne();

  using Clock = std::chrono::steady_clock;
  using ConnectionLock = std::unique_lock<std::mutex>;

  // The connection lock, held by the caller of every exchange below except ProcessOne.
  [[nodiscard]] ConnectionLock LockConnection() { return ConnectionLock(connectionLock_); }
  // The same, giving up at the deadline (then the lock is not owned).
  [[nodiscard]] ConnectionLock LockConnectionUntil(Clock::time_point deadline);

  // Bounds every exchange, read and pause of the link for as long as it lives
  // (the caller holds the connection lock); limits nest, the nearest wins.
  class TimeLimit {
   public:
    TimeLimit(MusicModuleLink& link, Clock::time_point deadline);
    TimeLimit(MusicModuleLink& link, int32_t milliseconds);
    ~TimeLimit();
    TimeLimit(const TimeLimit&) = delete;
    TimeLimit& operator=(const TimeLimit&) = delete;

   private:
    MusicModuleLink& link_;
    Clock::time_point outer_;
  };
  // Whether the innermost time limit has passed.
  bool OutOfTime() const { return Clock::now() >= deadline_; }
  // A plain pause, cut short by the time limit or by Cancel.
  void Pause(int32_t milliseconds);

  // Any thread: ends the exchange that runs now at once and makes every later
  // one, and every queued transaction, fail without touching the network. For
  // shutting down; the link stays cancelled.
  void Cancel();
  // Runs every queued record; the caller holds the connection lock. Lets a play
  // or store reach the device that was chosen last, not the one before it.
  void RunPendingLocked();

  // Exchanges (the caller holds the connection lock).
  bool Connect(const sockaddr_in& address);
  bool Disconnect();
  bool HasStream() const { return stream_ != nullptr; }
  bool ListServers(std::string_view filter, std::vector<std::string>& list);
  bool ServerConnect(int index, bool disconnectFirst);
  bool ClearWorkingSong();
  bool SetWorkingSongInfo(std::string_view key, std::string_view value);
  bool QueueAndPlayNamed(std::string_view name);
  bool SetPreset(std::string_view slot, std::string_view song);

  // Line primitives (the caller holds the connection lock).
  bool SendString(std::string_view text);
  bool WaitFor(std::string_view text);
  bool ReadLine(std::string& line);
  bool ReadKeyValue(std::string& key, std::string& value);
  bool ReadUntilKey(std::string_view command, std::string& value);

  // Splits a reply line at its first ": " after position 0; false for other lines.
  static bool SplitKeyValue(std::string_view line, std::string& key, std::string& value);
  // True when the text may be sent as a command argument (no control characters).
  static bool IsSafeArgument(std::string_view text);

 private:
  bool Cancelled();
  // Sets (or, with -1, clears) the socket that Cancel shuts down.
  void PublishSocket(int socket);
  // One byte from the device; false on silence, close, a 0 byte or the exchange's end.
  bool ReadByte(unsigned char& c);
  bool SimpleCommand(std::string_view command, std::initializer_list<std::string_view> args);
  std::optional<Transaction> TakeOldest();
  void Run(const Transaction& t);

  Timing timing_;
  std::unique_ptr<SocketStream> stream_;                   // guarded by connectionLock_
  Clock::time_point deadline_ = Clock::time_point::max();  // guarded by connectionLock_
  std::mutex connectionLock_;

  std::mutex cancelLock_;
  std::condition_variable cancelCv_;
  bool cancelled_ = false;  // guarded by cancelLock_
  int activeSocket_ = -1;   // guarded by cancelLock_; the stream's socket

  std::mutex queueLock_;
  MusicModuleLinkClient* client_ = nullptr;  // guarded by queueLock_; not owned
  int32_t counter_ = 0;                      // guarded by queueLock_
  std::deque<Transaction> queue_;            // guarded by queueLock_
};
