#include "player/MusicModuleLink.h"

#include <charconv>
#include <cstdint>

#include "foundation/EventPump.h"

MusicModuleLink::~MusicModuleLink() = default;

// ---- queue ---------------------------------------------------------------

void MusicModuleLink::SetClient(MusicModuleLinkClient* client) {
  std::lock_guard<std::mutex> lock(queueLock_);
  client_ = client;
}

int MusicModuleLink::QueueTransaction(TransactionType kind, const sockaddr_in* address) {
  std::lock_guard<std::mutex> lock(queueLock_);
  if (client_ == nullptr) return 0;
  Transaction t;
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

int MusicModuleLink::QueueDisconnect() { return QueueTransaction(TransactionType::Disconnect, nullptr); }

int MusicModuleLink::PendingCount() {
  std::lock_guard<std::mutex> lock(queueLock_);
  return static_cast<int>(queue_.size());
}

std::vector<MusicModuleLink::Transaction> MusicModuleLink::PendingTransactions() {
  std::lock_guard<std::mutex> lock(queueLock_);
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

void MusicModuleLink::RunPendingLocked() {
  while (auto t = TakeOldest()) Run(*t);
}

// ---- line primitives ------------------------------------------------------

MusicModuleLink::ExchangeTimer::ExchangeTimer(MusicModuleLink& link) : link_(link) {
  link_.deadline_ = Clock::now() + std::chrono::milliseconds(link_.timing_.exchangeLimitMs);
}

MusicModuleLink::ExchangeTimer::~ExchangeTimer() { link_.deadline_ = Clock::time_point::max(); }

bool MusicModuleLink::ReadByte(unsigned char& c) {
  if (!stream_) return false;
  if (Clock::now() >= deadline_) return false;
  c = stream_->ReadChar();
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
    if (c == '\r') continue;
    if (c == '\n') return true;
    if (line.size() >= kMaxLineLength) return false;
    line.push_back(static_cast<char>(c));
  }
}

bool MusicModuleLink::SplitKeyValue(std::string_view line, std::string& key, std::string& value) {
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
    if (SplitKeyValue(line, key, value)) return true;
  }
}

bool MusicModuleLink::ReadUntilKey(std::string_view command, std::string& value) {
  std::string key;
  for (;;) {
    if (!ReadKeyValue(key, value)) return false;
    if (key == command) return true;
  }
}

bool MusicModuleLink::IsSafeArgument(std::string_view text) {
  for (char ch : text) {
    const auto c = static_cast<unsigned char>(ch);
    if (c < 0x20 || c == 0x7F) return false;
  }
  return true;
}

// ---- exchanges ------------------------------------------------------------

bool MusicModuleLink::Connect(const sockaddr_in& address) {
  if (stream_) return false;  // already connected: nothing happens
  auto stream = std::make_unique<SocketStream>();
  stream->SetTimeout(timing_.readTimeoutMs);
  if (!stream->Connect(address)) return false;
  stream_ = std::move(stream);
  ExchangeTimer timer(*this);
  SendString("\n");
  WaitFor("Quavio> ");  // some devices never prompt; the handshake goes on
  SendString("mmc\n");
  return WaitFor("zarvo: ready");
}

bool MusicModuleLink::Disconnect() {
  if (!stream_) return false;
  SendString("exit\n");
  QZ_SleepWithMessages(timing_.exitPauseMs, false);
  SendString("exit\n");
  QZ_SleepWithMessages(timing_.exitPauseMs, false);
  stream_->DiscardPending(kMaxWaitBytes);  // an orderly close, not a reset
  stream_.reset();
  return true;
}

bool MusicModuleLink::SimpleCommand(std::string_view command,
                                    std::initializer_list<std::string_view> args) {
  if (!stream_) return false;
  std::string line(command);
  for (std::string_view a : args) {
    if (!IsSafeArgument(a)) return false;
    line += ' ';
    line += a;
  }
  line += '\n';
  ExchangeTimer timer(*this);
  SendString(line);
  std::string value;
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
  ExchangeTimer timer(*this);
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
    if (names.size() >= kMaxServers) return false;
    names.push_back(value);
  }
  if (replies == 0) return false;
  list = std::move(names);
  return true;
}

bool MusicModuleLink::ServerConnect(int index, bool disconnectFirst) {
  if (!stream_) return false;
  ExchangeTimer timer(*this);
  char digits[16];
  const auto res = std::to_chars(digits, digits + sizeof digits, index);
  const std::string command = "ServerConnect " + std::string(digits, res.ptr) + "\n";

  bool wantDisconnect = disconnectFirst;
  bool disconnectRan = false;
  std::string value;
  for (;;) {
    if (wantDisconnect) {
      disconnectRan = true;
      SendString("GetConnectedServer\n");
      if (!ReadUntilKey("GetConnectedServer", value)) return false;
      SendString("ServerDisconnect\n");
      if (!ReadUntilKey("ServerDisconnect", value)) return false;
      bool settled = true;
      if (value == "TransactionInitiated") settled = ReadUntilKey("ServerDisconnect", value);
      if (settled) {
        if (value == "ConnectionFailedAlreadyDisconnected") value = "Disconnected";
        if (value == "Disconnected" || value == "ErrorDisconnected")
          QZ_SleepWithMessages(timing_.afterServerDisconnectMs, false);
      }
    }
    SendString(command);
    if (!ReadUntilKey("ServerConnect", value)) return false;
    if (value == "TransactionInitiated" && !ReadUntilKey("ServerConnect", value)) return false;
    if (value == "ConnectionFailedAlreadyConnected") value = "Connected";
    if (value == "ConnectionFailedUnknown") {
      QZ_SleepWithMessages(timing_.connectRetryPauseMs, false);
      SendString(command);
      if (!ReadUntilKey("ServerConnect", value)) return false;
      if ((value == "TransactionInitiated" || value == "TransactionComplete") &&
          !ReadUntilKey("ServerConnect", value))
        return false;
      if (value == "ConnectionFailedAlreadyConnected") value = "Connected";
    }
    if (value == "Connected") return true;
    if (disconnectRan) return false;
    wantDisconnect = true;
  }
}
