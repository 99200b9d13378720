/*
 * Exercises SocketStream against a loopback listener that the test drives by hand. Each test
 * connects a stream to the listener's port, accepts the peer itself, and then sends, closes or
 * stays silent to see what ReadChar and WriteChar return and how long they take. Timing checks
 * read a steady clock around a call. Their bounds are loose, so only a whole wait, not scheduling
 * noise, changes the outcome. FreePort takes an ephemeral port from a Listener that closes at
 * once, so a connect there is refused.
 */
#include "player/SocketStream.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <string>

namespace {

using Clock = std::chrono::steady_clock;

// Uses the monotonic clock, so wall-clock changes cannot skew the timing checks.
int64_t MsSince(Clock::time_point t0) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - t0).count();
}

sockaddr_in Loopback(uint16_t port) {
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(port);
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  return a;
}

// A plain listener on 127.0.0.1 with an ephemeral port; the test accepts by hand.
class Listener {
 public:
  Listener() {
    fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a = Loopback(0);
    EXPECT_EQ(0, ::bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a));
    EXPECT_EQ(0, ::listen(fd_, 4));
    // Binding to port 0 leaves the chosen port unknown until getsockname reads it back.
    socklen_t len = sizeof a;
    ::getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &len);
    port_ = ntohs(a.sin_port);
  }
  ~Listener() {
    if (peer_ >= 0) ::close(peer_);
    ::close(fd_);
  }
  uint16_t Port() const { return port_; }
  int Accept() {
    // The accepted descriptor is kept so that Send, ClosePeer and the destructor all act on it.
    peer_ = ::accept(fd_, nullptr, nullptr);
    return peer_;
  }
  void Send(const std::string& bytes) {
    // MSG_NOSIGNAL keeps a send to a vanished peer from raising SIGPIPE. ASSERT_EQ in a void
    // function only returns early from Send.
    ASSERT_EQ(static_cast<ssize_t>(bytes.size()),
              ::send(peer_, bytes.data(), bytes.size(), MSG_NOSIGNAL));
  }
  void ClosePeer() {
    ::close(peer_);
    // Reset so that the destructor does not close a number that may already be reused.
    peer_ = -1;
  }

 private:
  int fd_ = -1;
  int peer_ = -1;
  uint16_t port_ = 0;
};

// A port on 127.0.0.1 where nothing listens.
uint16_t FreePort() {
  Listener l;
  return l.Port();
}

TEST(SocketStreamTest, WaitIsTimeoutRoundedToWholeSeconds) {
  const struct {
    uint32_t timeout;
    int wait;
  } cases[] = {{5000, 5000}, {1499, 1000}, {1500, 2000}, {499, 0}, {500, 1000}, {0, 0}};
  for (const auto& c : cases) {
    SocketStream s;
    s.SetTimeout(c.timeout);
    EXPECT_EQ(c.wait, s.WaitMilliseconds()) << c.timeout;
  }
  EXPECT_EQ(5000u, SocketStream().Timeout());
}

TEST(SocketStreamTest, ConnectToZeroAddressIsRefusedWithoutSocket) {
  SocketStream zero;
  sockaddr_in a = Loopback(4444);
  // An all-zero address must be refused before any socket is made, so Handle stays -1.
  a.sin_addr.s_addr = 0;
  EXPECT_FALSE(zero.Connect(a));
  EXPECT_EQ(-1, zero.Handle());
}

TEST(SocketStreamTest, ConnectWhereNothingListensFailsWithinOneWait) {
  SocketStream s;
  const auto t0 = Clock::now();
  EXPECT_FALSE(s.Connect(Loopback(FreePort())));
  // 5500 ms allows one default 5000 ms wait plus slack, but not a second wait.
  EXPECT_LT(MsSince(t0), 5500);
  // A stream whose connect failed reads 0, the same value as any other read failure.
  EXPECT_EQ(0, s.ReadChar());
}

TEST(SocketStreamTest, ConnectedStreamReadsWritesAndIsNonBlockingCloseOnExec) {
  Listener l;
  SocketStream s;
  ASSERT_TRUE(s.Connect(Loopback(l.Port())));
  ASSERT_GE(l.Accept(), 0);
  const int fd = s.Handle();
  EXPECT_TRUE(::fcntl(fd, F_GETFL) & O_NONBLOCK);
  EXPECT_TRUE(::fcntl(fd, F_GETFD) & FD_CLOEXEC);

  l.Send("hi");
  s.SetTimeout(60000);  // a wait would show
  const auto t0 = Clock::now();
  EXPECT_EQ('h', s.ReadChar());
  EXPECT_EQ('i', s.ReadChar());
  EXPECT_LT(MsSince(t0), 20000);  // bytes already waiting come without a wait

  EXPECT_EQ(1, s.WriteChar('x'));
}

TEST(SocketStreamTest, SilentPeerCostsOneWaitAndClosedPeerNone) {
  Listener l;
  SocketStream s;
  s.SetTimeout(1000);
  ASSERT_TRUE(s.Connect(Loopback(l.Port())));
  ASSERT_GE(l.Accept(), 0);

  auto t0 = Clock::now();
  EXPECT_EQ(0, s.ReadChar());
  const int64_t silent = MsSince(t0);
  // A 1000 ms timeout should cost about one wait: 900 allows for an early timer and 3000 rules out
  // repeated waits.
  EXPECT_GE(silent, 900);
  EXPECT_LT(silent, 3000);

  l.ClosePeer();
  s.SetTimeout(60000);  // a wait would show
  t0 = Clock::now();
  // End of stream from the closed peer returns 0 at once instead of waiting the 60 s timeout.
  EXPECT_EQ(0, s.ReadChar());
  EXPECT_LT(MsSince(t0), 20000);
  // Writing to a closed peer must not kill the process with SIGPIPE.
  for (int i = 0; i < 50; ++i) s.WriteChar('x');
  EXPECT_EQ(0, s.ReadChar());
}

TEST(SocketStreamTest, NulByteReadsAsFailure) {
  Listener l;
  SocketStream s;
  ASSERT_TRUE(s.Connect(Loopback(l.Port())));
  ASSERT_GE(l.Accept(), 0);
  l.Send(std::string("\0a", 2));
  // A NUL byte comes back as 0, which cannot be told from a failure, and the byte after it is
  // still read.
  EXPECT_EQ(0, s.ReadChar());
  EXPECT_EQ('a', s.ReadChar());
}

TEST(SocketStreamTest, DestroyingClosesTheSocket) {
  Listener l;
  int fd = -1;
  {
    SocketStream s;
    ASSERT_TRUE(s.Connect(Loopback(l.Port())));
    fd = s.Handle();
    ASSERT_GE(fd, 0);
  }
  // After the destructor runs, fcntl on the old descriptor fails with EBADF, which shows that it
  // was closed.
  EXPECT_EQ(-1, ::fcntl(fd, F_GETFD));
  EXPECT_EQ(EBADF, errno);
}

}  // namespace
