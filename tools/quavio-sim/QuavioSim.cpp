/*
 * Runs a fake device on a loopback TCP address. Start binds the socket and starts one thread that
 * runs Serve, a poll loop over a wake pipe, the listening socket and every accepted connection.
 * Serve splits the received bytes into lines ending in LF and can append them to the record file.
 * HandleLine records each line, then either takes the next scripted Reply queued for its command
 * or has Answer build the protocol reply from the shared device state. Everything other than the
 * sockets and per-connection buffers sits behind mutex_, so the test thread can call the getters
 * and setters while Serve runs. Stop writes to the wake pipe, joins the thread and closes the
 * descriptors.
 */
#include "QuavioSim.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <fstream>
#include <sstream>

namespace quaviosim {

namespace {

// A connection whose unfinished line grows past this many bytes is closed by Serve.
constexpr size_t kMaxLineBytes = 65536;
// Lines after this many are still answered but no longer kept in lines_.
constexpr size_t kMaxRecordedLines = 100000;

// Slots are a letter A to C followed by a digit 1 to 6: "B3" passes, while "D1", "A7" and "A10"
// fail.
bool ValidSlot(const std::string& slot) {
  return slot.size() == 2 && slot[0] >= 'A' && slot[0] <= 'C' && slot[1] >= '1' && slot[1] <= '6';
}

// Loops because send may write only part of the buffer. MSG_NOSIGNAL turns a write to a closed
// peer into an error return instead of SIGPIPE.
void SendAll(int fd, const std::string& bytes) {
  size_t done = 0;
  while (done < bytes.size()) {
    // Each call can block for up to the 2 s SO_SNDTIMEO that Serve sets on accepted sockets. On
    // timeout it returns -1 with an error other than EINTR, and the loop gives up.
    const ssize_t n = ::send(fd, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
    if (n <= 0) {
      if (n < 0 && errno == EINTR) continue;
      return;  // the peer is gone or stopped reading; the test sees what arrived
    }
    done += static_cast<size_t>(n);
  }
}

}  // namespace

// inet_pton with AF_INET accepts only a full dotted quad, so a host name or an IPv6 text returns
// false before the first octet is tested.
bool IsLoopbackAddress(const std::string& address) {
  in_addr a{};
  if (inet_pton(AF_INET, address.c_str(), &a) != 1) return false;
  return (ntohl(a.s_addr) >> 24) == 127;
}

// Reads left to right and fails at the first bad escape. A lone trailing backslash and unknown
// letters such as "\q" also fail. On failure, out holds whatever was decoded so far.
bool DecodeEscapes(const std::string& text, std::string& out) {
  out.clear();
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '\\') {
      out.push_back(text[i]);
      continue;
    }
    if (++i >= text.size()) return false;
    switch (text[i]) {
      case 'n': out.push_back('\n'); break;
      case 'r': out.push_back('\r'); break;
      case 't': out.push_back('\t'); break;
      case '0': out.push_back('\0'); break;
      case 's': out.push_back(' '); break;
      case '\\': out.push_back('\\'); break;
      case 'x': {
        // Here i is at the 'x', so both hex digits need i + 1 and i + 2 inside the text. "\x4" at
        // the end fails.
        if (i + 2 >= text.size()) return false;
        unsigned value = 0;
        const char* first = text.data() + i + 1;
        // Both characters must be hex digits, which the ptr check enforces: "\xFF" gives the byte
        // 255, while "\x4g" fails.
        const auto res = std::from_chars(first, first + 2, value, 16);
        if (res.ec != std::errc() || res.ptr != first + 2) return false;
        out.push_back(static_cast<char>(value));
        i += 2;
        break;
      }
      default: return false;
    }
  }
  return true;
}

// Holds per-socket state that only the Serve thread touches. It is therefore not guarded by
// mutex_.
struct Simulator::Connection {
  int fd = -1;
  std::string input;
  bool mmc = false;
  bool closing = false;
  // An empty drip means no drip is running. HandleLine replaces it when a later drip reply
  // arrives.
  std::string drip;  // sent without end, a byte at a time
  size_t dripNext = 0;
  std::chrono::milliseconds dripEvery{0};
  std::chrono::steady_clock::time_point dripDue;
};

Simulator::Simulator(Options options) : options_(std::move(options)) {}

Simulator::~Simulator() { Stop(); }

// The fail lambda closes a socket that was already opened, so a failed Start leaves listen_ at -1
// and Start can be tried again.
bool Simulator::Start(std::string* error) {
  auto fail = [&](const std::string& why) {
    if (error != nullptr) *error = why;
    if (listen_ >= 0) ::close(listen_);
    listen_ = -1;
    return false;
  };
  if (thread_.joinable()) return fail("already running");
  // Never bind outside the loopback network.
  if (!IsLoopbackAddress(options_.address))
    return fail("address is not in 127.0.0.0/8: " + options_.address);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  // With port 0 the kernel picks a free port. getsockname below reads it back into port_ so that
  // Port() reports the real one.
  a.sin_port = htons(options_.port);
  inet_pton(AF_INET, options_.address.c_str(), &a.sin_addr);
  listen_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (listen_ < 0) return fail(std::string("socket: ") + std::strerror(errno));
  const int one = 1;
  ::setsockopt(listen_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  if (::bind(listen_, reinterpret_cast<const sockaddr*>(&a), sizeof a) != 0)
    return fail(std::string("bind: ") + std::strerror(errno));
  if (::listen(listen_, 16) != 0) return fail(std::string("listen: ") + std::strerror(errno));
  sockaddr_in bound{};
  socklen_t len = sizeof bound;
  ::getsockname(listen_, reinterpret_cast<sockaddr*>(&bound), &len);
  port_ = ntohs(bound.sin_port);
  // The read end joins the poll set so that Stop can interrupt a poll that would otherwise block
  // forever.
  if (::pipe2(wake_, O_CLOEXEC) != 0) return fail(std::string("pipe: ") + std::strerror(errno));
  thread_ = std::thread([this] { Serve(); });
  return true;
}

// Calling it again, or after a failed Start, finds no thread and only closes descriptors that are
// still open. Each descriptor is reset to -1.
void Simulator::Stop() {
  if (thread_.joinable()) {
    const char b = 'x';
    (void)!::write(wake_[1], &b, 1);
    thread_.join();
  }
  for (int& fd : {std::ref(listen_), std::ref(wake_[0]), std::ref(wake_[1])}) {
    if (fd >= 0) ::close(fd);
    fd = -1;
  }
}

void Simulator::Serve() {
  std::vector<std::unique_ptr<Connection>> conns;
  std::ofstream record;
  if (!options_.recordFile.empty())
    record.open(options_.recordFile, std::ios::app | std::ios::binary);
  for (;;) {
    // The first two entries are always the wake pipe and the listener. Connection k sits at index
    // k + 2, which the receive loop below relies on.
    std::vector<pollfd> fds{{wake_[0], POLLIN, 0}, {listen_, POLLIN, 0}};
    for (auto& c : conns) fds.push_back({c->fd, POLLIN, 0});
    const auto now = std::chrono::steady_clock::now();
    // poll blocks without a timeout when no drip runs. Otherwise it wakes at the earliest due
    // drip: with drips due in 30 ms and 120 ms it waits 30 ms, and with an overdue drip it waits
    // 0.
    int timeoutMs = -1;
    for (auto& c : conns) {
      if (c->drip.empty()) continue;
      const auto wait =
          std::chrono::duration_cast<std::chrono::milliseconds>(c->dripDue - now).count();
      const int ms = wait > 0 ? static_cast<int>(wait) : 0;
      timeoutMs = timeoutMs < 0 ? ms : std::min(timeoutMs, ms);
    }
    if (::poll(fds.data(), fds.size(), timeoutMs) < 0) {
      if (errno == EINTR) continue;
      break;
    }
    // The wake pipe is only written by Stop. Any event on it, including an error, ends serving.
    if (fds[0].revents != 0) break;
    if (fds[1].revents & POLLIN) {
      sockaddr_in peer{};
      socklen_t len = sizeof peer;
      const int fd = ::accept4(listen_, reinterpret_cast<sockaddr*>(&peer), &len, SOCK_CLOEXEC);
      if (fd >= 0) {
        // A second loopback check on the peer, since a socket bound to 127.x only expects local
        // peers.
        if ((ntohl(peer.sin_addr.s_addr) >> 24) != 127) {
          ::close(fd);
        } else {
          const timeval tv{2, 0};  // a peer that stops reading cannot stall the simulator
          ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof tv);
          auto c = std::make_unique<Connection>();
          c->fd = fd;
          // The new connection is appended after fds was built, so the loop below never looks at
          // it. It is polled from the next pass on.
          conns.push_back(std::move(c));
          std::lock_guard<std::mutex> lock(mutex_);
          ++connections_;
          ++open_;
        }
      }
    }
    for (size_t i = 2; i < fds.size(); ++i) {
      if (fds[i].revents == 0) continue;
      Connection& c = *conns[i - 2];
      char buf[4096];
      const ssize_t n = ::recv(c.fd, buf, sizeof buf, 0);
      // Zero means the peer closed and a negative value means an error. Either way the connection
      // is dropped in the sweep below.
      if (n <= 0) {
        c.closing = true;
        continue;
      }
      c.input.append(buf, static_cast<size_t>(n));
      size_t nl;
      // Stops at the first line whose reply asked to close. Later lines already in the buffer are
      // never handled or recorded.
      while (!c.closing && (nl = c.input.find('\n')) != std::string::npos) {
        std::string line = c.input.substr(0, nl);
        c.input.erase(0, nl + 1);
        if (record.is_open()) {
          // The line is recorded without its LF, and any CR stays. The flush keeps the file
          // current for a reader while the simulator runs.
          record << line << '\n';
          record.flush();
        }
        HandleLine(c, line);
      }
      if (c.input.size() > kMaxLineBytes) c.closing = true;
    }
    for (auto& c : conns) {
      // Checks the clock again rather than using now, because handling input above may have taken
      // time.
      if (c->drip.empty() || c->closing || std::chrono::steady_clock::now() < c->dripDue) continue;
      // A peer that stops reading only stops the drip from moving on.
      if (::send(c->fd, &c->drip[c->dripNext], 1, MSG_NOSIGNAL | MSG_DONTWAIT) == 1)
        c->dripNext = (c->dripNext + 1) % c->drip.size();
      c->dripDue = std::chrono::steady_clock::now() + c->dripEvery;
    }
    // Connections are only closed here, after all replies and drips of this pass, so conns and
    // their indices stay stable during the loops above.
    for (auto it = conns.begin(); it != conns.end();) {
      if ((*it)->closing) {
        ::close((*it)->fd);
        it = conns.erase(it);
        std::lock_guard<std::mutex> lock(mutex_);
        --open_;
      } else {
        ++it;
      }
    }
  }
  // A break from the loop leaves connections open, so they are closed here. open_ is then reset to
  // match.
  for (auto& c : conns) ::close(c->fd);
  std::lock_guard<std::mutex> lock(mutex_);
  open_ = 0;
}

void Simulator::HandleLine(Connection& c, const std::string& line) {
  bool close = false;
  std::string out;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // Lines are recorded before any reply is chosen, so silent or scripted commands still show up
    // in Lines().
    if (lines_.size() < kMaxRecordedLines) lines_.push_back(line);
    // The command is the text before the first space: the whole line if there is none, "" for an
    // empty line.
    const std::string command = line.substr(0, line.find(' '));
    auto it = scripted_.find(command);
    // A scripted reply wins over silent_. An empty queue left by earlier pops falls through to the
    // normal answer.
    if (it != scripted_.end() && !it->second.empty()) {
      Reply r = std::move(it->second.front());
      it->second.pop_front();
      // A drip reply sends nothing now and ignores its close flag. Serve sends its first byte in
      // the same pass, because dripDue is set to now.
      if (r.dripMs > 0 && !r.bytes.empty()) {
        c.drip = std::move(r.bytes);
        c.dripNext = 0;
        c.dripEvery = std::chrono::milliseconds(r.dripMs);
        c.dripDue = std::chrono::steady_clock::now();
      } else {
        out = std::move(r.bytes);
        close = r.close;
      }
      // "mmc" and "exit" still change the mode when their reply is scripted.
      if (command == "mmc") c.mmc = true;
    } else if (!silent_) {
      out = Answer(c, line, close);
    }
  }
  // Sent after the lock is released, so a peer that reads slowly delays only this thread and not
  // the test thread's getters.
  if (!out.empty()) SendAll(c.fd, out);
  if (close) c.closing = true;
}

std::string Simulator::Ending() const { return crlf_ ? "\r\n" : "\n"; }

// Called with mutex_ held.
std::string Simulator::Answer(Connection& c, const std::string& line, bool& close) {
  const size_t space = line.find(' ');
  const std::string command = line.substr(0, space);
  const std::string rest = space == std::string::npos ? std::string() : line.substr(space + 1);
  // Each answer line repeats the command: with LF endings, "GetConnectedServer" answers
  // "GetConnectedServer: None\n".
  auto reply = [&](const std::string& value) { return command + ": " + value + Ending(); };

  // Before "mmc" the device only knows "mmc" and "exit". Any other line gets the prompt, or
  // nothing when the prompt is off.
  if (!c.mmc) {
    if (command == "mmc") {
      c.mmc = true;
      return "zarvo: ready" + Ending();
    }
    if (command == "exit") {
      close = true;
      return {};
    }
    return prompt_ ? "Quavio> " : std::string();
  }

  // Inside mmc mode, "exit" only returns to prompt mode and keeps the connection open.
  if (command == "exit") {
    c.mmc = false;
    return {};
  }
  if (command == "SetServerFilter") {
    filter_ = rest;
    return reply("OK");
  }
  // Sends the count first, then one line per server, then an end marker. With the default list the
  // reply has four lines: "2", "Music Library", "Internet Radio" and "ListResultEnd".
  if (command == "ListServers") {
    std::string out;
    char digits[24];
    const auto res = std::to_chars(digits, digits + sizeof digits, servers_.size());
    out += reply(std::string(digits, res.ptr));
    for (const auto& s : servers_) out += reply(s);
    out += reply("ListResultEnd");
    return out;
  }
  if (command == "GetConnectedServer") {
    if (connectedServer_ >= 0 && static_cast<size_t>(connectedServer_) < servers_.size())
      return reply(servers_[static_cast<size_t>(connectedServer_)]);
    return reply("None");
  }
  if (command == "ServerDisconnect") {
    if (connectedServer_ < 0) return reply("ConnectionFailedAlreadyDisconnected");
    connectedServer_ = -1;
    return reply("TransactionInitiated") + reply("Disconnected");
  }
  if (command == "ServerConnect") {
    int index = -1;
    // The whole rest must be a decimal index. "1" with two servers connects, while "2", "-1", " 1"
    // or "1x" give ErrorInvalidIndex.
    const auto res = std::from_chars(rest.data(), rest.data() + rest.size(), index);
    if (res.ec != std::errc() || res.ptr != rest.data() + rest.size() || index < 0 ||
        static_cast<size_t>(index) >= servers_.size())
      return reply("ErrorInvalidIndex");
    if (index == connectedServer_) return reply("ConnectionFailedAlreadyConnected");
    connectedServer_ = index;
    return reply("TransactionInitiated") + reply("Connected");
  }
  if (command == "ClearWorkingSong") {
    working_.clear();
    return reply("OK");
  }
  if (command == "SetWorkingSongInfo") {
    const size_t sp = rest.find(' ');
    // "title Some Song" stores working_["title"] = "Some Song". A key with no value, or a rest
    // starting with a space, gives ErrorMissingValue.
    if (sp == std::string::npos || sp == 0) return reply("ErrorMissingValue");
    working_[rest.substr(0, sp)] = rest.substr(sp + 1);
    return reply("OK");
  }
  if (command == "QueueAndPlayOne") {
    auto url = working_.find("playlistURL");
    // Only the literal argument "working" is accepted, and the working song must hold a
    // playlistURL.
    if (rest != "working" || url == working_.end()) return reply("ErrorNoSong");
    played_.push_back(url->second);
    return reply("OK");
  }
  if (command == "SetPreset") {
    const size_t sp = rest.find(' ');
    const std::string slot = rest.substr(0, sp);
    const std::string song = sp == std::string::npos ? std::string() : rest.substr(sp + 1);
    if (!ValidSlot(slot)) return reply("ErrorInvalidSlot");
    auto url = working_.find("playlistURL");
    if (song != "working" || url == working_.end()) return reply("ErrorNoSong");
    auto title = working_.find("title");
    // A working song without a title still makes a preset, with an empty name. A later SetPreset
    // on the same slot overwrites it.
    presets_[slot] = Preset{title == working_.end() ? std::string() : title->second, url->second};
    return reply("OK");
  }
  return reply("ErrorUnknownCommand");
}

std::vector<std::string> Simulator::Lines() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return lines_;
}

void Simulator::ClearLines() {
  std::lock_guard<std::mutex> lock(mutex_);
  lines_.clear();
}

// Polls every 5 ms instead of waiting on a signal. Because lines_ stops growing at
// kMaxRecordedLines, and ClearLines empties it, a larger count only ends at the timeout.
bool Simulator::WaitForLines(size_t count, int timeoutMs) const {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  for (;;) {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      if (lines_.size() >= count) return true;
    }
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
}

int64_t Simulator::ConnectionCount() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return connections_;
}

int64_t Simulator::OpenConnections() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return open_;
}

void Simulator::SetServers(std::vector<std::string> servers) {
  std::lock_guard<std::mutex> lock(mutex_);
  servers_ = std::move(servers);
}

void Simulator::SetPrompt(bool on) {
  std::lock_guard<std::mutex> lock(mutex_);
  prompt_ = on;
}

void Simulator::SetCrLineEnds(bool on) {
  std::lock_guard<std::mutex> lock(mutex_);
  crlf_ = on;
}

void Simulator::SetSilent(bool on) {
  std::lock_guard<std::mutex> lock(mutex_);
  silent_ = on;
}

void Simulator::QueueReply(const std::string& command, Reply reply) {
  std::lock_guard<std::mutex> lock(mutex_);
  scripted_[command].push_back(std::move(reply));
}

std::map<std::string, std::string> Simulator::WorkingSong() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return working_;
}

std::vector<std::string> Simulator::PlayedUrls() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return played_;
}

std::map<std::string, Preset> Simulator::Presets() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return presets_;
}

int Simulator::ConnectedServer() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return connectedServer_;
}

std::string Simulator::ServerFilter() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return filter_;
}

// Directives are applied as they are read, so when a later line fails, the earlier lines have
// already changed the simulator. The error message counts every physical line from 1, blank and
// comment lines included.
bool Simulator::LoadScript(const std::string& text, std::string* error) {
  std::istringstream in(text);
  std::string raw;
  int number = 0;
  auto fail = [&](const std::string& why) {
    if (error != nullptr) {
      char digits[16];
      const auto res = std::to_chars(digits, digits + sizeof digits, number);
      *error = "line " + std::string(digits, res.ptr) + ": " + why;
    }
    return false;
  };
  while (std::getline(in, raw)) {
    ++number;
    // Strips the CR of a CRLF script so that the last word of a line does not end in CR.
    if (!raw.empty() && raw.back() == '\r') raw.pop_back();
    const size_t start = raw.find_first_not_of(" \t");
    if (start == std::string::npos || raw[start] == '#') continue;
    std::istringstream words(raw.substr(start));
    std::string directive;
    words >> directive;
    std::string rest;
    std::getline(words, rest);
    const size_t r = rest.find_first_not_of(" \t");
    rest = r == std::string::npos ? std::string() : rest.substr(r);
    if (directive == "servers") {
      std::vector<std::string> names;
      std::string name;
      std::istringstream parts(rest);
      // Empty names are dropped, so "A||B" gives two servers. "servers" with nothing after it
      // empties the list.
      while (std::getline(parts, name, '|'))
        if (!name.empty()) names.push_back(name);
      SetServers(std::move(names));
    } else if (directive == "option") {
      if (rest == "prompt")
        SetPrompt(true);
      else if (rest == "noprompt")
        SetPrompt(false);
      else if (rest == "cr")
        SetCrLineEnds(true);
      else if (rest == "lf")
        SetCrLineEnds(false);
      else if (rest == "silent")
        SetSilent(true);
      else
        return fail("unknown option '" + rest + "'");
    } else if (directive == "reply" || directive == "close" || directive == "silent") {
      const size_t sp = rest.find(' ');
      std::string command = rest.substr(0, sp);
      if (command.empty()) return fail("missing command");
      // A "silent" directive never decodes bytes, and a "reply" without bytes has none either.
      // Both queue an empty Reply, which HandleLine answers with nothing.
      if (command == "-") command.clear();
      Reply reply;
      reply.close = directive == "close";
      if (directive != "silent" && sp != std::string::npos &&
          !DecodeEscapes(rest.substr(sp + 1), reply.bytes))
        return fail("bad escape");
      QueueReply(command, std::move(reply));
    } else if (directive == "drip") {
      std::istringstream parts(rest);
      std::string command, ms, bytes;
      parts >> command >> ms;
      std::getline(parts, bytes);
      const size_t b = bytes.find_first_not_of(" \t");
      bytes = b == std::string::npos ? std::string() : bytes.substr(b);
      Reply reply;
      // The time must be a whole positive number of milliseconds: "250" passes, while "0", "-5"
      // and "25ms" fail.
      const auto res = std::from_chars(ms.data(), ms.data() + ms.size(), reply.dripMs);
      if (command.empty() || res.ec != std::errc() || res.ptr != ms.data() + ms.size() ||
          reply.dripMs <= 0)
        return fail("drip needs a command and a time in milliseconds");
      if (command == "-") command.clear();
      if (!DecodeEscapes(bytes, reply.bytes) || reply.bytes.empty())
        return fail("bad or empty bytes");
      QueueReply(command, std::move(reply));
    } else {
      return fail("unknown directive '" + directive + "'");
    }
  }
  return true;
}

}  // namespace quaviosim
