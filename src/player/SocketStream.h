#pragma once
// One TCP connection to a device, written and read a byte at a time. The socket
// is non-blocking for its whole life and every wait is bounded, so a silent or
// vanished device costs a read a few seconds, never a hang.

#include <netinet/in.h>

#include <cstddef>
#include <cstdint>

class SocketStream {
 public:
  SocketStream() = default;
  ~SocketStream();
  SocketStream(const SocketStream&) = delete;
  SocketStream& operator=(const SocketStream&) = delete;

  // Opens the connection; false for 0.0.0.0 or when it is not made within one wait.
  bool Connect(const sockaddr_in& address);
  // The next byte, or 0 when none came within one wait (a 0 byte reads the same).
  unsigned char ReadChar() { return ReadChar(WaitMilliseconds()); }
  // The same with a wait of at most waitMs (0: do not wait).
  unsigned char ReadChar(int waitMs);
  // One send of one byte; never raises SIGPIPE.
  int WriteChar(unsigned char c);
  // Reads away, without waiting, what the peer has sent and nobody read (at most
  // maxBytes): closing over unread bytes resets the connection, and a reset can
  // make the peer drop the last lines we sent it.
  void DiscardPending(size_t maxBytes);
  // This thread's last socket error.
  static int LastError();

  // Read timeout in milliseconds; each wait lasts it rounded to whole seconds.
  void SetTimeout(uint32_t milliseconds) { timeout_ = milliseconds; }
  uint32_t Timeout() const { return timeout_; }
  // The wait in milliseconds: (timeout + 500) / 1000 whole seconds.
  int WaitMilliseconds() const;
  // The socket, -1 while there is none.
  int Handle() const { return socket_; }

 private:
  // Waits for the events on the socket for at most waitMs; true when they came.
  bool WaitFor(short events, int waitMs) const;

  int socket_ = -1;
  uint32_t timeout_ = 5000;
};
