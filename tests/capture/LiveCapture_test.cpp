// Live capture on the loopback adapter, with traffic the test makes itself on
// 127.0.0.1. Skips where this process may not capture.

#include <arpa/inet.h>
#include <fcntl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <linux/if_link.h>
#include <linux/netlink.h>
#include <linux/rtnetlink.h>
#include <linux/veth.h>
#include <net/if.h>
#include <netinet/in.h>
#include <poll.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
#include <thread>

#include "Fd.h"
#include "FrameBuilder.h"
#include "LoopbackCapture.h"
#include "capture/Nosk.h"

using namespace frames;
using ::testing::HasSubstr;
using Clock = std::chrono::steady_clock;

namespace {

uint16_t BoundPort(int fd) {
  sockaddr_in a = Loopback(0);
  if (bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) return 0;
  socklen_t len = sizeof a;
  getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
  return ntohs(a.sin_port);
}

bool Readable(int fd, int ms) {
  pollfd p{fd, POLLIN, 0};
  return poll(&p, 1, ms) > 0;
}

// One request, one answer, then the connection closes.
void ServeOneRequest(int listener) {
  if (!Readable(listener, 5000)) return;
  Fd conn(accept(listener, nullptr, nullptr));
  if (conn.get() < 0) return;
  std::string request;
  char buf[512];
  while (request.find("\r\n\r\n") == std::string::npos && Readable(conn.get(), 5000)) {
    const ssize_t n = recv(conn.get(), buf, sizeof buf, 0);
    if (n <= 0) break;
    request.append(buf, static_cast<size_t>(n));
  }
  const std::string reply = "HTTP/1.0 200 OK\r\nContent-Length: 5\r\n\r\nhello";
  send(conn.get(), reply.data(), reply.size(), MSG_NOSIGNAL);
}

struct Seen {
  std::vector<TVuxNetPacket> packets;
  const TVuxNetPacket* WithPayload(const std::string& text) const {
    for (const auto& p : packets)
      if (p.HasPayload() && PayloadText(p) == text) return &p;
    return nullptr;
  }
};

std::optional<Nosk::TCP_HDR> TcpHeaderOf(const TVuxNetPacket& p) {
  size_t ip = 0, tcp = 0;
  if (!Nosk::noskIsIP(p.Data, &ip) || !Nosk::noskIsTCP(p.Data, ip, &tcp)) return std::nullopt;
  return Nosk::TCP_HDR::Read(p.Data, tcp);
}

}  // namespace

TEST(LiveCapture, AdapterListHasLoopbackAndABadNameFailsPlainly) {
  std::string status;  // outlives the monitor, which reports while it closes
  TVuxPcapNetMonitor m;
  m.OnStatusMessage = [&](TVuxNetMonitor&, const std::string& s) { status += s + "\n"; };
  ASSERT_TRUE(m.Open()) << status;
  EXPECT_GE(m.get_adapternum("lo"), 0);
  EXPECT_THAT(status, HasSubstr("Found network adapter lo ("));

  SKIP_WITHOUT_CAPTURE_RIGHTS();
  ASSERT_TRUE(m.Driver_BindAdapter("lo"));
  m.Driver_UnBindAdapter();
  EXPECT_FALSE(m.Driver_BindAdapter("tk-no-such-adapter"));
  EXPECT_THAT(status, HasSubstr("TVuxNetMonitor Error: WinPcap driver failed to open adapter "
                                "tk-no-such-adapter: "));
  m.OnStatusMessage = nullptr;
}

// The open files of this process that are sockets, and whether each closes on exec.
std::map<int, bool> OpenSockets() {
  std::map<int, bool> sockets;
  std::error_code ec;
  for (const auto& e : std::filesystem::directory_iterator("/proc/self/fd", ec)) {
    std::error_code lec;
    const std::string target = std::filesystem::read_symlink(e.path(), lec).string();
    if (target.rfind("socket:", 0) != 0) continue;
    const int fd = std::stoi(e.path().filename().string());
    const int flags = fcntl(fd, F_GETFD);
    if (flags >= 0) sockets[fd] = (flags & FD_CLOEXEC) != 0;
  }
  return sockets;
}

TEST(LiveCapture, TheCaptureSocketIsNotPassedToStartedPrograms) {
  SKIP_WITHOUT_CAPTURE_RIGHTS();
  TVuxPcapNetMonitor m;
  ASSERT_TRUE(m.Open());
  const std::map<int, bool> before = OpenSockets();
  ASSERT_TRUE(m.Driver_BindAdapter("lo"));
  int opened = 0;
  for (const auto& [fd, closesOnExec] : OpenSockets()) {
    if (before.count(fd)) continue;
    ++opened;
    EXPECT_TRUE(closesOnExec) << "socket " << fd;
  }
  EXPECT_GE(opened, 1);
  m.Driver_UnBindAdapter();
}

TEST(LiveCapture, IdleAdapterDoesNotBlockTheCaller) {
  SKIP_WITHOUT_CAPTURE_RIGHTS();
  TVuxPcapNetMonitor m;
  m.SetAddressSource([] { return std::vector<std::string>{"127.0.0.1"}; });
  ASSERT_TRUE(m.Open() && m.SelectAdapter(std::string("lo")) && m.FilterLocalIP());
  ASSERT_TRUE(m.StartCapture());
  // Port 9 on the loopback side: nothing of this test or the others goes there.
  ASSERT_TRUE(m.SetLocalIPFilter("host 127.0.0.1 and udp port 9 and udp[8:4] = 0x544b4944"));
  const auto start = Clock::now();
  for (int i = 0; i < 5; ++i) m.TakeTimeToProcess();
  // Five waits of the 50 ms time-out; the bound only guards against a hang.
  EXPECT_LT(Clock::now() - start, std::chrono::seconds(5));
  EXPECT_EQ(m.PacketsBuffered(), 0);
}

TEST(LiveCapture, LoopbackUdpAndHttpArriveInTheQueue) {
  SKIP_WITHOUT_CAPTURE_RIGHTS();
  std::string status;
  TVuxPcapNetMonitor m;
  m.SetAddressSource([] { return std::vector<std::string>{"127.0.0.1"}; });
  m.OnStatusMessage = [&](TVuxNetMonitor&, const std::string& s) { status += s + "\n"; };
  ASSERT_TRUE(m.Open());
  ASSERT_TRUE(m.SelectAdapter(std::string("lo")));
  ASSERT_TRUE(m.FilterLocalIP());
  EXPECT_EQ(m.FilterIP(), "127.0.0.1");
  m.Driver_SetPromiscuous(false);
  ASSERT_TRUE(m.StartCapture()) << status;

  Fd udpIn(socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0));
  Fd listener(socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
  const uint16_t udpPort = BoundPort(udpIn.get());
  const uint16_t httpPort = BoundPort(listener.get());
  ASSERT_NE(udpPort, 0);
  ASSERT_NE(httpPort, 0);
  ASSERT_EQ(listen(listener.get(), 1), 0);
  // Only this test's ports, so tests running beside it do not disturb it.
  ASSERT_TRUE(m.SetLocalIPFilter("host 127.0.0.1 and (udp port " + std::to_string(udpPort) +
                                 " or tcp port " + std::to_string(httpPort) + ")"));
  TVuxNetPacket drained;
  while (m.GetNextPacket(drained)) {
  }
  const int64_t firstSequence = m.PacketsReceived();

  std::thread server(ServeOneRequest, listener.get());
  const std::string datagram = "tunekite udp probe";
  const std::string request = "GET /probe.mp3 HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n";
  {
    Fd udpOut(socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0));
    const sockaddr_in to = Loopback(udpPort);
    ASSERT_EQ(sendto(udpOut.get(), datagram.data(), datagram.size(), 0,
                     reinterpret_cast<const sockaddr*>(&to), sizeof to),
              static_cast<ssize_t>(datagram.size()));
    Fd client(socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
    const sockaddr_in srv = Loopback(httpPort);
    ASSERT_EQ(connect(client.get(), reinterpret_cast<const sockaddr*>(&srv), sizeof srv), 0);
    ASSERT_EQ(send(client.get(), request.data(), request.size(), MSG_NOSIGNAL),
              static_cast<ssize_t>(request.size()));
    std::string reply;
    char buf[256];
    while (Readable(client.get(), 5000)) {
      const ssize_t n = recv(client.get(), buf, sizeof buf, 0);
      if (n <= 0) break;
      reply.append(buf, static_cast<size_t>(n));
    }
    EXPECT_THAT(reply, HasSubstr("hello"));
  }
  server.join();

  Seen seen;
  const std::string answer = "HTTP/1.0 200 OK\r\nContent-Length: 5\r\n\r\nhello";
  const auto deadline = Clock::now() + std::chrono::seconds(5);
  while (Clock::now() < deadline &&
         !(seen.WithPayload(datagram) && seen.WithPayload(request) && seen.WithPayload(answer))) {
    m.TakeTimeToProcess();
    TVuxNetPacket p;
    while (m.GetNextPacket(p)) seen.packets.push_back(std::move(p));
  }
  m.StopCapture();
  m.Close();
  m.OnStatusMessage = nullptr;

  const TVuxNetPacket* udp = seen.WithPayload(datagram);
  const TVuxNetPacket* get = seen.WithPayload(request);
  const TVuxNetPacket* reply = seen.WithPayload(answer);
  ASSERT_TRUE(udp && get && reply) << seen.packets.size() << " packets taken";
  EXPECT_EQ(udp->PacketType, PacketUDPData);
  EXPECT_EQ(udp->PayloadOffset, 42);
  EXPECT_EQ(get->PacketType, PacketTCPData);
  EXPECT_EQ(reply->PacketType, PacketTCPData);
  for (const TVuxNetPacket* p : {udp, get, reply}) {
    EXPECT_EQ(p->RouteText(), "127.0.0.1->127.0.0.1");
    EXPECT_EQ(p->RemoteIPText(), "127.0.0.1");
  }

  // The monitor numbers every frame it received, in order, from where it stood.
  for (size_t i = 0; i < seen.packets.size(); ++i)
    EXPECT_EQ(seen.packets[i].Sequence, firstSequence + static_cast<int64_t>(i));

  // The handshake came first: a SYN without data, whose TCP sequence number the
  // request's first byte follows.
  const auto getTcp = TcpHeaderOf(*get);
  ASSERT_TRUE(getTcp);
  EXPECT_EQ(getTcp->DestPort, httpPort);
  bool sawSyn = false;
  for (const auto& p : seen.packets) {
    const auto tcp = TcpHeaderOf(p);
    if (tcp && (tcp->Flags & 0x12) == 0x02 && tcp->SourcePort == getTcp->SourcePort) {
      sawSyn = true;
      EXPECT_EQ(p.PacketType, PacketTCP);
      EXPECT_FALSE(p.HasPayload());
      EXPECT_EQ(tcp->SequenceNumber + 1, getTcp->SequenceNumber);
      EXPECT_LT(p.Sequence, get->Sequence);
    }
  }
  EXPECT_TRUE(sawSyn);
}

// Real traffic comes in bursts of small frames while the loop is busy with
// the last ones. The kernel must keep such a burst whole for the next read,
// although each frame may be as large as the snap length.
TEST(LiveCapture, ABurstOfSmallFramesWaitsWholeForTheNextRead) {
  SKIP_WITHOUT_CAPTURE_RIGHTS();
  TVuxPcapNetMonitor m;
  m.SetAddressSource([] { return std::vector<std::string>{"127.0.0.1"}; });
  ASSERT_TRUE(m.Open() && m.SelectAdapter(std::string("lo")) && m.FilterLocalIP());
  ASSERT_TRUE(m.StartCapture());
  Fd udpIn(socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0));
  const uint16_t port = BoundPort(udpIn.get());
  ASSERT_NE(port, 0);
  ASSERT_TRUE(m.SetLocalIPFilter("host 127.0.0.1 and udp port " + std::to_string(port)));
  TVuxNetPacket drained;
  while (m.GetNextPacket(drained)) {
  }

  // Nothing is read while the burst is sent: 4000 frames of about 100 bytes.
  constexpr int kBurst = 4000;
  Fd udpOut(socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0));
  const sockaddr_in to = Loopback(port);
  const std::string datagram(56, 'b');
  for (int i = 0; i < kBurst; ++i) {
    ASSERT_EQ(sendto(udpOut.get(), datagram.data(), datagram.size(), 0,
                     reinterpret_cast<const sockaddr*>(&to), sizeof to),
              static_cast<ssize_t>(datagram.size()));
  }

  int64_t taken = 0;
  auto quietUntil = Clock::now() + std::chrono::seconds(2);
  while (taken < kBurst && Clock::now() < quietUntil) {
    m.TakeTimeToProcess();
    TVuxNetPacket p;
    while (m.GetNextPacket(p)) {
      // Only this test's datagrams: frames of other tests may have come in
      // before the port filter.
      taken += p.PacketType == PacketUDPData && p.DestPort == port;
      quietUntil = Clock::now() + std::chrono::seconds(2);
    }
  }
  m.StopCapture();
  EXPECT_EQ(taken, kBurst);
}

namespace {

bool SetInterfaceUp(const char* name) {
  Fd s(socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0));
  ifreq req{};
  std::strncpy(req.ifr_name, name, IFNAMSIZ - 1);
  if (ioctl(s.get(), SIOCGIFFLAGS, &req) != 0) return false;
  req.ifr_flags = static_cast<short>(req.ifr_flags | IFF_UP);
  return ioctl(s.get(), SIOCSIFFLAGS, &req) == 0;
}

// The network lookup of a bind needs an IPv4 address on the adapter.
bool SetInterfaceAddress(const char* name, const char* address, const char* mask) {
  Fd s(socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0));
  ifreq req{};
  std::strncpy(req.ifr_name, name, IFNAMSIZ - 1);
  sockaddr_in sin{};
  sin.sin_family = AF_INET;
  inet_pton(AF_INET, address, &sin.sin_addr);
  std::memcpy(&req.ifr_addr, &sin, sizeof sin);
  if (ioctl(s.get(), SIOCSIFADDR, &req) != 0) return false;
  inet_pton(AF_INET, mask, &sin.sin_addr);
  std::memcpy(&req.ifr_netmask, &sin, sizeof sin);
  return ioctl(s.get(), SIOCSIFNETMASK, &req) == 0;
}

// A netlink request built attribute by attribute.
class LinkRequest {
 public:
  LinkRequest(uint16_t type, uint16_t flags, int ifindex) {
    auto* h = Header();
    h->nlmsg_len = NLMSG_LENGTH(sizeof(ifinfomsg));
    h->nlmsg_type = type;
    h->nlmsg_flags = static_cast<uint16_t>(NLM_F_REQUEST | NLM_F_ACK | flags);
    ifinfomsg info{};
    info.ifi_family = AF_UNSPEC;
    info.ifi_index = ifindex;
    std::memcpy(buf_ + NLMSG_HDRLEN, &info, sizeof info);
  }
  void Add(uint16_t type, const void* data, size_t size) {
    rtattr attr{};
    attr.rta_type = type;
    attr.rta_len = static_cast<uint16_t>(RTA_LENGTH(size));
    std::memcpy(buf_ + Header()->nlmsg_len, &attr, sizeof attr);
    if (size) std::memcpy(buf_ + Header()->nlmsg_len + RTA_LENGTH(0), data, size);
    Header()->nlmsg_len += RTA_ALIGN(attr.rta_len);
  }
  void AddText(uint16_t type, const char* text) { Add(type, text, std::strlen(text) + 1); }
  size_t Begin(uint16_t type) {
    const size_t at = Header()->nlmsg_len;
    Add(type, nullptr, 0);
    return at;
  }
  void End(size_t at) {
    const auto len = static_cast<uint16_t>(Header()->nlmsg_len - at);
    std::memcpy(buf_ + at, &len, sizeof len);
  }
  void Reserve(size_t size) {
    std::memset(buf_ + Header()->nlmsg_len, 0, NLMSG_ALIGN(size));
    Header()->nlmsg_len += static_cast<uint32_t>(NLMSG_ALIGN(size));
  }
  // Sends the request and waits for the kernel's acknowledgement.
  bool Send() {
    Fd s(socket(AF_NETLINK, SOCK_RAW | SOCK_CLOEXEC, NETLINK_ROUTE));
    if (send(s.get(), buf_, Header()->nlmsg_len, 0) < 0) return false;
    alignas(nlmsghdr) char reply[1024];
    const ssize_t n = recv(s.get(), reply, sizeof reply, 0);
    if (n < static_cast<ssize_t>(NLMSG_HDRLEN + sizeof(nlmsgerr))) return false;
    nlmsgerr err{};
    std::memcpy(&err, reply + NLMSG_HDRLEN, sizeof err);
    return reinterpret_cast<nlmsghdr*>(reply)->nlmsg_type == NLMSG_ERROR && err.error == 0;
  }

 private:
  nlmsghdr* Header() { return reinterpret_cast<nlmsghdr*>(buf_); }
  alignas(nlmsghdr) char buf_[512] = {};
};

bool AddVethPair(const char* name, const char* peer) {
  LinkRequest req(RTM_NEWLINK, NLM_F_CREATE | NLM_F_EXCL, 0);
  req.AddText(IFLA_IFNAME, name);
  const size_t linkInfo = req.Begin(IFLA_LINKINFO);
  req.AddText(IFLA_INFO_KIND, "veth");
  const size_t data = req.Begin(IFLA_INFO_DATA);
  const size_t peerInfo = req.Begin(VETH_INFO_PEER);
  req.Reserve(sizeof(ifinfomsg));
  req.AddText(IFLA_IFNAME, peer);
  req.End(peerInfo);
  req.End(data);
  req.End(linkInfo);
  return req.Send();
}

bool DeleteLink(const char* name) {
  const unsigned index = if_nametoindex(name);
  return index != 0 && LinkRequest(RTM_DELLINK, 0, static_cast<int>(index)).Send();
}

// Runs in a child in a network namespace of its own, where it makes an adapter,
// binds it and removes it. The peer stays down and IPv6 is off there, so the
// adapter sends nothing at all. Exit codes name the failed step.
int AdapterDisappearsWhileBound() {
  if (unshare(CLONE_NEWNET) != 0) return 10;
  if (FILE* f = std::fopen("/proc/sys/net/ipv6/conf/default/disable_ipv6", "w")) {
    std::fputs("1", f);
    std::fclose(f);
  }
  if (!AddVethPair("tkcap0", "tkcap1")) return 11;
  if (!SetInterfaceAddress("tkcap0", "127.0.0.2", "255.0.0.0") || !SetInterfaceUp("tkcap0"))
    return 12;
  std::string status;  // outlives the monitor, which reports while it closes
  TVuxPcapNetMonitor m;
  m.OnStatusMessage = [&](TVuxNetMonitor&, const std::string& s) { status += s + "\n"; };
  if (!m.Open() || !m.SelectAdapter(std::string("tkcap0")) || !m.StartCapture()) return 2;
  m.TakeTimeToProcess();
  if (!DeleteLink("tkcap0")) return 3;
  for (int i = 0; i < 4; ++i) {
    const auto start = Clock::now();
    m.TakeTimeToProcess();
    // A capture that keeps failing must not make its caller spin.
    if (Clock::now() - start < std::chrono::milliseconds(m.TimeOut)) return 4;
  }
  if (status.find("TVuxNetMonitor Error: WinPcap driver complained: ") == std::string::npos)
    return 5;
  if (!m.Bound()) return 6;  // the capture stays bound; the caller goes on
  m.StopCapture();
  m.Close();
  return 0;
}

}  // namespace

TEST(LiveCapture, AdapterThatDisappearsWhileBoundIsReportedWithoutSpinning) {
  SKIP_WITHOUT_CAPTURE_RIGHTS();
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) _exit(AdapterDisappearsWhileBound());
  int wstatus = 0;
  ASSERT_EQ(waitpid(child, &wstatus, 0), child);
  ASSERT_TRUE(WIFEXITED(wstatus));
  const int code = WEXITSTATUS(wstatus);
  if (code == 10 || code == 11 || code == 12)
    GTEST_SKIP() << "cannot make a private network namespace with its own adapter here (needs "
                    "CAP_SYS_ADMIN and veth support); step "
                 << code;
  EXPECT_EQ(code, 0) << "2: bind, 3: remove the adapter, 4: call returned before the time-out, "
                        "5: no error reported, 6: capture unbound";
}

namespace {

// Runs in a child that gives up root first, so it has no capture rights.
int BindWithoutCaptureRights() {
  if (setgid(65534) != 0 || setuid(65534) != 0) return 10;
  std::string status;  // outlives the monitor, which reports while it closes
  TVuxPcapNetMonitor m;
  m.OnStatusMessage = [&](TVuxNetMonitor&, const std::string& s) { status += s + "\n"; };
  // Listing adapters needs no rights; binding one does, and fails plainly.
  if (!m.Open() || !m.SelectAdapter(std::string("lo"))) return 2;
  if (m.StartCapture() || m.Bound()) return 3;
  if (status.find("TVuxNetMonitor Error: WinPcap driver failed to open adapter lo: ") ==
          std::string::npos ||
      status.find("permission") == std::string::npos)
    return 4;
  if (status.find("TVuxNetMonitor Error: Failed to bind adapter lo.\n") == std::string::npos)
    return 5;
  m.TakeTimeToProcess();  // unbound: returns at once, nothing queued
  return m.PacketsReceived() == 0 ? 0 : 6;
}

}  // namespace

TEST(LiveCapture, BindWithoutCaptureRightsFailsWithAClearText) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to give up its rights in a child";
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) _exit(BindWithoutCaptureRights());
  int wstatus = 0;
  ASSERT_EQ(waitpid(child, &wstatus, 0), child);
  ASSERT_TRUE(WIFEXITED(wstatus));
  const int code = WEXITSTATUS(wstatus);
  if (code == 10) GTEST_SKIP() << "cannot switch to an unprivileged user here";
  EXPECT_EQ(code, 0) << "2: open and select lo, 3: bound without rights, 4: no open-adapter "
                        "error naming the permission, 5: no bind error, 6: frames without a bind";
}
