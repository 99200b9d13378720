/*
 * Drives a line-based text protocol over a socket to a device's music module. Any thread may queue
 * numbered connect and disconnect records. They run oldest first under the connection lock,
 * through ProcessOne or RunPendingLocked. Each exchange sends a command line, then reads "key:
 * value" lines until the key that echoes the command. Reads are bounded by a deadline that
 * TimeLimit scopes can only shorten, and by byte caps. Cancel wakes a blocked read by shutting
 * down the published socket.
 */
#include "player/MusicModuleLink.h"

#include <sys/socket.h>

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <thread>

MusicModuleLink::~MusicModuleLink() = default;

// ---- queue ---------------------------------------------------------------

void MusicModuleLink::SetClient(MusicModuleLinkClient* client) {
  // QueueTransaction reads client_ under the same lock, so a null client stops new records at
  // once.
  std::lock_guard<std::mutex> lock(queueLock_);
  client_ = client;
}

int MusicModuleLink::QueueTransaction(TransactionType kind, const sockaddr_in* address) {
  std::lock_guard<std::mutex> lock(queueLock_);
  // 0 is never a real record number, since numbers start at 1.
  if (client_ == nullptr) return 0;
  Transaction t;
  // After INT32_MAX the next number is 1, so numbers repeat only after a full wrap.
  counter_ = counter_ == INT32_MAX ? 1 : counter_ + 1;  // numbers stay positive
  t.number = counter_;
  t.kind = kind;
  if (address != nullptr) t.address = *address;
  queue_.push_back(t);
  return t.number;
}

int MusicModuleLink::QueueConnect(const sockaddr_in& address) {
  return QueueTransaction(TransactionType::Connect, &address);
}

int MusicModuleLink::QueueDisconnect() {
  return QueueTransaction(TransactionType::Disconnect, nullptr);
}

int MusicModuleLink::PendingCount() {
  std::lock_guard<std::mutex> lock(queueLock_);
  return static_cast<int>(queue_.size());
}

std::vector<MusicModuleLink::Transaction> MusicModuleLink::PendingTransactions() {
  std::lock_guard<std::mutex> lock(queueLock_);
  // A copy, so the caller looks at it without holding the lock.
  return {queue_.begin(), queue_.end()};
}

std::optional<MusicModuleLink::Transaction> MusicModuleLink::TakeOldest() {
  std::lock_guard<std::mutex> lock(queueLock_);
  if (queue_.empty()) return std::nullopt;
  Transaction t = queue_.front();
  queue_.pop_front();
  return t;
}

void MusicModuleLink::Run(const Transaction& t) {
  // The record has already left the queue, so a cancelled one is lost, not put back.
  if (Cancelled()) return;  // shutting down: dropped
  if (t.kind == TransactionType::Connect)
    Connect(t.address);
  else
    Disconnect();
}

void MusicModuleLink::ProcessOne() {
  // The record is taken off under the connection lock: a play that drains the
  // queue meanwhile can then never run a newer record before this older one.
  auto connection = LockConnection();
  if (auto t = TakeOldest()) Run(*t);
}

// Once the deadline passes, the returned lock may not own the mutex; the caller must check
// owns_lock. Polling every 10 ms can overshoot the deadline by about that much.
MusicModuleLink::ConnectionLock MusicModuleLink::LockConnectionUntil(Clock::time_point deadline) {
  // Tried again and again rather than a timed lock, which the thread
  // sanitizer cannot follow; it is only contended while a transaction runs.
  ConnectionLock lock(connectionLock_, std::try_to_lock);
  while (!lock.owns_lock() && Clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    static_cast<void>(lock.try_lock());
  }
  return lock;
}

// For a caller that holds the connection lock. Records queued while it runs are drained as well,
// oldest first.
void MusicModuleLink::RunPendingLocked() {
  while (auto t = TakeOldest()) Run(*t);
}

// ---- line primitives ------------------------------------------------------

MusicModuleLink::TimeLimit::TimeLimit(MusicModuleLink& link, Clock::time_point deadline)
    : link_(link), outer_(link.deadline_) {
  // A nested limit can only shorten the deadline. With the outer deadline 2 s away, an inner 5 s
  // limit leaves it at 2 s.
  link_.deadline_ = std::min(outer_, deadline);
}

MusicModuleLink::TimeLimit::TimeLimit(MusicModuleLink& link, int32_t milliseconds)
    : TimeLimit(link, Clock::now() + std::chrono::milliseconds(milliseconds)) {}

// Restores the outer deadline, so limits must end in reverse order, as scoped objects do.
MusicModuleLink::TimeLimit::~TimeLimit() { link_.deadline_ = outer_; }

namespace {
// Milliseconds left before the deadline (rounded up), at most `cap`; 0 once it
// has passed.
int LeftMs(MusicModuleLink::Clock::time_point deadline, int cap) {
  const auto now = MusicModuleLink::Clock::now();
  if (now >= deadline) return 0;
  // The cast truncates, and +1 rounds up: 0.4 ms left gives 1, so 0 appears only once the deadline
  // has passed.
  const auto left =
      std::chrono::duration_cast<std::chrono::milliseconds>(deadline - now).count() + 1;
  return left < cap ? static_cast<int>(left) : cap;
}
}  // namespace

void MusicModuleLink::Pause(int32_t milliseconds) {
  if (milliseconds <= 0) return;
  // A pause never outlasts the current deadline.
  const int ms = LeftMs(deadline_, milliseconds);
  std::unique_lock<std::mutex> lock(cancelLock_);
  // The predicate covers spurious wakeups and a cancel that came before the wait began.
  cancelCv_.wait_for(lock, std::chrono::milliseconds(ms), [this] { return cancelled_; });
}

bool MusicModuleLink::Cancelled() {
  std::lock_guard<std::mutex> lock(cancelLock_);
  return cancelled_;
}

void MusicModuleLink::PublishSocket(int socket) {
  std::lock_guard<std::mutex> lock(cancelLock_);
  // Set under cancelLock_, so Cancel sees either the old socket or the new one.
  activeSocket_ = socket;
  // A cancel that came before the socket was known ends its exchanges too.
  if (cancelled_ && socket >= 0) ::shutdown(socket, SHUT_RDWR);
}

void MusicModuleLink::Cancel() {
  {
    std::lock_guard<std::mutex> lock(cancelLock_);
    cancelled_ = true;
    // Wakes a read that waits on the socket; the socket itself stays the
    // stream's, so its number cannot be reused meanwhile.
    if (activeSocket_ >= 0) ::shutdown(activeSocket_, SHUT_RDWR);
  }
  cancelCv_.notify_all();
}

bool MusicModuleLink::ReadByte(unsigned char& c) {
  if (!stream_) return false;
  const int waitMs = LeftMs(deadline_, stream_->WaitMilliseconds());
  if (waitMs == 0 && OutOfTime()) return false;
  if (Cancelled()) return false;
  c = stream_->ReadChar(waitMs);
  // A zero byte counts as failure, so a NUL from the device ends an exchange as a timeout does.
  return c != 0;
}

bool MusicModuleLink::SendString(std::string_view text) {
  if (!stream_) return false;
  for (char ch : text) stream_->WriteChar(static_cast<unsigned char>(ch));
  return true;
}

bool MusicModuleLink::WaitFor(std::string_view text) {
  if (text.empty()) return true;
  std::string window;
  window.reserve(text.size());
  size_t count = 0;
  unsigned char c = 0;
  // Fills a window as long as text, then slides it one byte at a time. Waiting for "ab" on "xab":
  // "xa", then "ab" matches after 3 bytes. The cap counts the first fill too.
  while (window.size() < text.size()) {
    if (!ReadByte(c)) return false;
    window.push_back(static_cast<char>(c));
    ++count;
  }
  while (window != text) {
    // A device that keeps talking without ever saying the text ends the wait too.
    if (count >= kMaxWaitBytes || !ReadByte(c)) return false;
    window.erase(0, 1);
    window.push_back(static_cast<char>(c));
    ++count;
  }
  return true;
}

bool MusicModuleLink::ReadLine(std::string& line) {
  line.clear();
  unsigned char c = 0;
  for (;;) {
    if (!ReadByte(c)) return false;
    // CR is dropped anywhere in the line, so "a\rb\n" gives "ab".
    if (c == '\r') continue;
    if (c == '\n') return true;
    // An over-long line fails the read; it is not cut short.
    if (line.size() >= kMaxLineLength) return false;
    line.push_back(static_cast<char>(c));
  }
}

bool MusicModuleLink::SplitKeyValue(std::string_view line, std::string& key, std::string& value) {
  // The first ": " after at least one key character splits the line. "ServerConnect: Connected"
  // gives key "ServerConnect" and value "Connected". "k: " has only 3 characters and is refused.
  if (line.size() < 4) return false;
  for (size_t i = 1; i + 1 < line.size(); ++i) {
    if (line[i] == ':' && line[i + 1] == ' ') {
      key.assign(line.substr(0, i));
      value.assign(line.substr(i + 2));
      return true;
    }
  }
  return false;
}

bool MusicModuleLink::ReadKeyValue(std::string& key, std::string& value) {
  std::string line;
  for (;;) {
    if (!ReadLine(line)) return false;
    // Lines without ": " are skipped.
    if (SplitKeyValue(line, key, value)) return true;
  }
}

bool MusicModuleLink::ReadUntilKey(std::string_view command, std::string& value) {
  std::string key;
  for (;;) {
    if (!ReadKeyValue(key, value)) return false;
    // Replies under other keys are passed over, such as late answers to earlier commands.
    if (key == command) return true;
  }
}

bool MusicModuleLink::IsSafeArgument(std::string_view text) {
  for (char ch : text) {
    const auto c = static_cast<unsigned char>(ch);
    // Refusing CR, LF and other control bytes keeps an argument from ending the command line and
    // starting another.
    if (c < 0x20 || c == 0x7F) return false;
  }
  return true;
}

// ---- exchanges ------------------------------------------------------------

bool MusicModuleLink::Connect(const sockaddr_in& address) {
  if (stream_) return false;  // already connected: nothing happens
  if (Cancelled() || OutOfTime()) return false;
  auto stream = std::make_unique<SocketStream>();
  // The read timeout is set before connecting.
  stream->SetTimeout(timing_.readTimeoutMs);
  if (!stream->Connect(address)) return false;
  stream_ = std::move(stream);
  // Published at once, so a Cancel during the handshake can wake its reads.
  PublishSocket(stream_->Handle());
  TimeLimit limit(*this, timing_.exchangeLimitMs);
  SendString("\n");
  WaitFor("Quavio> ");  // some devices never prompt; the handshake goes on
  SendString("mmc\n");
  // Only this reply decides the result. stream_ is already set, so after a failed handshake
  // further Connect calls return false until Disconnect.
  return WaitFor("zarvo: ready");
}

bool MusicModuleLink::Disconnect() {
  if (!stream_) return false;
  SendString("exit\n");
  // Bounded by whatever deadline is current and cut short by Cancel.
  Pause(timing_.exitPauseMs);
  SendString("exit\n");
  Pause(timing_.exitPauseMs);
  stream_->DiscardPending(kMaxWaitBytes);  // an orderly close, not a reset
  // Unpublished before the stream is reset, so Cancel never shuts down a closed or reused
  // descriptor number.
  PublishSocket(-1);
  stream_.reset();
  return true;
}

bool MusicModuleLink::SimpleCommand(std::string_view command,
                                    std::initializer_list<std::string_view> args) {
  if (!stream_) return false;
  std::string line(command);
  for (std::string_view a : args) {
    // One unsafe argument refuses the whole command before anything is sent.
    if (!IsSafeArgument(a)) return false;
    line += ' ';
    line += a;
  }
  line += '\n';
  TimeLimit limit(*this, timing_.exchangeLimitMs);
  SendString(line);
  std::string value;
  // Success only when the echoed key answers "OK".
  return ReadUntilKey(command, value) && value == "OK";
}

bool MusicModuleLink::ClearWorkingSong() { return SimpleCommand("ClearWorkingSong", {}); }

bool MusicModuleLink::SetWorkingSongInfo(std::string_view key, std::string_view value) {
  return SimpleCommand("SetWorkingSongInfo", {key, value});
}

bool MusicModuleLink::QueueAndPlayNamed(std::string_view name) {
  return SimpleCommand("QueueAndPlayOne", {name});
}

bool MusicModuleLink::SetPreset(std::string_view slot, std::string_view song) {
  return SimpleCommand("SetPreset", {slot, song});
}

bool MusicModuleLink::ListServers(std::string_view filter, std::vector<std::string>& list) {
  if (!stream_) return false;
  if (!IsSafeArgument(filter)) return false;
  TimeLimit limit(*this, timing_.exchangeLimitMs);
  SendString("SetServerFilter ");
  SendString(filter);
  SendString("\n");
  std::string value;
  if (!ReadUntilKey("SetServerFilter", value) || value != "OK") return false;
  SendString("ListServers\n");
  std::vector<std::string> names;
  int64_t replies = 0;
  while (ReadUntilKey("ListServers", value)) {
    if (++replies == 1) continue;  // the first reply is no entry
    if (value == "ListResultEnd") break;
    // Too many entries fails the call and leaves list untouched.
    if (names.size() >= kMaxServers) return false;
    names.push_back(value);
  }
  // Zero replies means ListServers never answered. A read that fails after some replies still
  // succeeds, with the entries read so far.
  if (replies == 0) return false;
  list = std::move(names);
  return true;
}

bool MusicModuleLink::ServerConnect(int index, bool disconnectFirst) {
  if (!stream_) return false;
  TimeLimit limit(*this, timing_.exchangeLimitMs);
  char digits[16];
  // 16 bytes hold any int, -2147483648 included.
  const auto res = std::to_chars(digits, digits + sizeof digits, index);
  const std::string command = "ServerConnect " + std::string(digits, res.ptr) + "\n";

  bool wantDisconnect = disconnectFirst;
  bool disconnectRan = false;
  std::string value;
  for (;;) {
    // At most two rounds run: one without a server disconnect (skipped when disconnectFirst is
    // set), then one with it.
    if (wantDisconnect) {
      disconnectRan = true;
      SendString("GetConnectedServer\n");
      if (!ReadUntilKey("GetConnectedServer", value)) return false;
      SendString("ServerDisconnect\n");
      if (!ReadUntilKey("ServerDisconnect", value)) return false;
      bool settled = true;
      // "TransactionInitiated" means the outcome comes in a second reply.
      if (value == "TransactionInitiated") settled = ReadUntilKey("ServerDisconnect", value);
      if (settled) {
        // Already-disconnected counts as Disconnected, so the pause runs then too.
        if (value == "ConnectionFailedAlreadyDisconnected") value = "Disconnected";
        if (value == "Disconnected" || value == "ErrorDisconnected")
          Pause(timing_.afterServerDisconnectMs);
      }
    }
    SendString(command);
    if (!ReadUntilKey("ServerConnect", value)) return false;
    if (value == "TransactionInitiated" && !ReadUntilKey("ServerConnect", value)) return false;
    if (value == "ConnectionFailedAlreadyConnected") value = "Connected";
    // An unknown failure is retried once after a pause. A "TransactionComplete" in reply to that
    // retry is also followed by the outcome.
    if (value == "ConnectionFailedUnknown") {
      Pause(timing_.connectRetryPauseMs);
      SendString(command);
      if (!ReadUntilKey("ServerConnect", value)) return false;
      if ((value == "TransactionInitiated" || value == "TransactionComplete") &&
          !ReadUntilKey("ServerConnect", value))
        return false;
      if (value == "ConnectionFailedAlreadyConnected") value = "Connected";
    }
    if (value == "Connected") return true;
    // A failure after the disconnect round is final.
    if (disconnectRan) return false;
    wantDisconnect = true;
  }
}
