/*
 * Implements a byte-at-a-time TCP stream over a socket that is non-blocking from creation, with
 * every wait going through WaitFor's poll loop. Connect starts the connection and, while it is in
 * progress, waits one rounded timeout for writability before reading the outcome. ReadChar tries
 * recv first and polls only when nothing is ready. The stream owns the socket until the destructor
 * closes it.
 */
#include "player/SocketStream.h"

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>

SocketStream::~SocketStream() {
  if (socket_ >= 0) ::close(socket_);
}

int SocketStream::LastError() { return errno; }

int SocketStream::WaitMilliseconds() const {
  // Rounds to whole seconds: 5000 gives 5000 ms, 1499 gives 1000 ms, and 400 gives 0, which means
  // no wait.
  const uint32_t seconds = (timeout_ + 500u) / 1000u;
  return static_cast<int>(seconds) * 1000;
}

bool SocketStream::WaitFor(short events, int waitMs) const {
  using Clock = std::chrono::steady_clock;
  const auto deadline = Clock::now() + std::chrono::milliseconds(waitMs);
  for (;;) {
    // Rounded up: a wait never ends before its deadline.
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now());
    pollfd p{socket_, events, 0};
    // Each retry recomputes the time left from the fixed deadline, so an interrupted poll resumes
    // with the remainder; a deadline already past polls once without waiting.
    const int n = ::poll(&p, 1, left.count() > 0 ? static_cast<int>(left.count()) : 0);
    if (n > 0) return true;  // ready, or an error/hang-up that the next call reports
    if (n == 0) return false;
    if (errno != EINTR) return false;
  }
}

bool SocketStream::Connect(const sockaddr_in& address) {
  if (address.sin_addr.s_addr == 0) return false;
  if (socket_ >= 0) return false;  // one connection per stream
  socket_ = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  if (socket_ < 0) {
    socket_ = -1;
    return false;
  }
  sockaddr_in a = address;
  a.sin_family = AF_INET;
  if (::connect(socket_, reinterpret_cast<const sockaddr*>(&a), sizeof a) == 0) return true;
  const int err = LastError();
  // A non-blocking connect goes on in the background, and so does one cut short by a signal, so
  // both wait like EINPROGRESS.
  if (err == EINPROGRESS || err == EAGAIN || err == EINTR) {
    // Left open on failure; the destructor closes it.
    if (!WaitFor(POLLOUT, WaitMilliseconds())) return false;
    int pending = 0;
    socklen_t len = sizeof pending;
    if (::getsockopt(socket_, SOL_SOCKET, SO_ERROR, &pending, &len) != 0) return false;
    // SO_ERROR holds the background connect's result; a nonzero value means it was refused or
    // failed.
    return pending == 0;
  }
  ::close(socket_);
  socket_ = -1;
  return false;
}

unsigned char SocketStream::ReadChar(int waitMs) {
  if (socket_ < 0) return 0;
  unsigned char c = 0;
  // An immediate close or EAGAIN both fall through to the wait; after a close, poll returns at
  // once and the second recv fails too, so the result is 0.
  if (::recv(socket_, &c, 1, 0) == 1) return c;
  if (!WaitFor(POLLIN, waitMs < 0 ? 0 : waitMs)) return 0;
  if (::recv(socket_, &c, 1, 0) == 1) return c;
  return 0;
}

int SocketStream::WriteChar(unsigned char c) {
  if (socket_ < 0) return -1;
  return static_cast<int>(::send(socket_, &c, 1, MSG_NOSIGNAL));
}

void SocketStream::DiscardPending(size_t maxBytes) {
  if (socket_ < 0) return;
  char buf[512];
  size_t total = 0;
  while (total < maxBytes) {
    const size_t want = maxBytes - total < sizeof buf ? maxBytes - total : sizeof buf;
    const ssize_t n = ::recv(socket_, buf, want, MSG_DONTWAIT);
    // Stops when nothing more is queued, at the peer's close, or on an error.
    if (n <= 0) return;
    total += static_cast<size_t>(n);
  }
}
