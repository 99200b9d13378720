#include "capture/VuxPcapNetMonitor.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <new>
#include <span>
#include <thread>
#include <utility>
#include <vector>

#include "capture/EthernetFrame.h"
#include "capture/LocalAddresses.h"
#include "capture/Nosk.h"
#include "foundation/Text.h"

namespace {

// The library's text for a failed activation: codes other than PCAP_ERROR may
// leave the handle's error text empty.
std::string ActivateErrorText(pcap_t* p, int status) {
  std::string detail = pcap_geterr(p);
  if (status == PCAP_ERROR && !detail.empty()) return detail;
  std::string text = pcap_statustostr(status);
  if (!detail.empty()) text += " (" + detail + ")";
  return text;
}

}  // namespace

TVuxPcapNetMonitor::TVuxPcapNetMonitor() = default;

TVuxPcapNetMonitor::~TVuxPcapNetMonitor() {
  // Closed here, while the back end's own operations are still in place.
  if (Opened()) Close();
  Driver_UnBindAdapter();
}

bool TVuxPcapNetMonitor::Driver_Open() { return true; }
bool TVuxPcapNetMonitor::Driver_Close() { return true; }

void TVuxPcapNetMonitor::Driver_SetPromiscuous(bool on) { PromiscuousFlag = on ? 1 : 0; }

std::string TVuxPcapNetMonitor::DeviceDescription(const std::string& name,
                                                  const char* description) {
  std::string desc = description ? description : "";
  if (desc.empty()) return "no description avail.";
  if (desc.size() + name.size() + 2 > 1023) return desc.substr(0, 255) + "...";
  return desc;
}

void TVuxPcapNetMonitor::Driver_RetrieveAdapterList() {
  if (!Opened()) return;
  char errbuf[PCAP_ERRBUF_SIZE] = {};
  pcap_if_t* raw = nullptr;
  if (pcap_findalldevs(&raw, errbuf) != 0) {
    DNetError(std::string("Error in pcap_findalldevs_ex: ") + errbuf);
    return;
  }
  std::vector<std::pair<std::string, std::string>> found;
  for (const pcap_if_t* d = raw; d; d = d->next) {
    const std::string name = d->name ? d->name : "";
    found.emplace_back(name, DeviceDescription(name, d->description));
  }
  pcap_freealldevs(raw);
  for (const auto& [name, description] : found) AddAdapter(name, std::string(Trim(description)));
}

TVuxPcapNetMonitor::PcapHandle TVuxPcapNetMonitor::OpenCapture(const std::string& name,
                                                               std::string& error) {
  char errbuf[PCAP_ERRBUF_SIZE] = {};
  PcapHandle p(pcap_create(name.c_str(), errbuf));
  if (!p) {
    error = errbuf;
    return nullptr;
  }
  pcap_set_snaplen(p.get(), MaxPacketSize > 0 ? MaxPacketSize : kWholeFrameSnapLength);
  pcap_set_promisc(p.get(), PromiscuousFlag);
  // Not immediate mode: its ring gives every frame a slot of the snap length,
  // so 32 MB hold a few hundred frames and a burst of small ones overflows it.
  // Buffered, the kernel packs frames by their size and hands a block over
  // when it is full or the read time-out ends; the wait is our own poll.
  pcap_set_timeout(p.get(), TimeOut > 0 ? TimeOut : 1);
  pcap_set_buffer_size(p.get(), kKernelBufferBytes);
  const int status = pcap_activate(p.get());
  if (status < 0) {
    error = ActivateErrorText(p.get(), status);
    return nullptr;
  }
  if (pcap_setnonblock(p.get(), 1, errbuf) != 0) {
    error = errbuf;
    return nullptr;
  }
  // libpcap leaves the capture socket open across exec: a program started
  // from here (a browser, a player) would be able to read the traffic.
  const int fd = pcap_get_selectable_fd(p.get());
  if (fd >= 0) fcntl(fd, F_SETFD, fcntl(fd, F_GETFD) | FD_CLOEXEC);
  return p;
}

bool TVuxPcapNetMonitor::LookupNetmask(const std::string& name, bpf_u_int32& netmask,
                                       std::string& error) {
  char errbuf[PCAP_ERRBUF_SIZE] = {};
  bpf_u_int32 net = 0;
  if (pcap_lookupnet(name.c_str(), &net, &netmask, errbuf) < 0) {
    error = errbuf;
    return false;
  }
  return true;
}

bool TVuxPcapNetMonitor::Driver_BindAdapter(const std::string& adapterName) {
  Driver_UnBindAdapter();
  BoundName = adapterName;
  std::string error;
  PcapHandle p = OpenCapture(adapterName, error);
  if (!p) {
    DNetError("WinPcap driver failed to open adapter " + adapterName + ": " + error);
    return false;
  }
  LinkType = pcap_datalink(p.get());
  SelectableFd = IsLive() ? pcap_get_selectable_fd(p.get()) : -1;
  Handle = std::move(p);
  return true;
}

void TVuxPcapNetMonitor::Driver_UnBindAdapter() {
  if (!Handle) return;
  if (Handle.get() == Dispatching) {
    pcap_breakloop(Handle.get());
    ClosedInDispatch = std::move(Handle);
  }
  Handle.reset();
  SelectableFd = -1;
}

bool TVuxPcapNetMonitor::BuildHostFilter(const std::string& ipList, std::string& filterText) {
  filterText.clear();
  if (ipList.empty()) return true;
  size_t start = 0;
  while (true) {
    const size_t comma = ipList.find(',', start);
    const std::string entry =
        ipList.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
    const std::string ip = CanonicalIPv4(entry);
    if (ip.empty()) {
      filterText.clear();
      return false;
    }
    filterText += filterText.empty() ? "host " : " or host ";
    filterText += ip;
    if (comma == std::string::npos) return true;
    start = comma + 1;
  }
}

bool TVuxPcapNetMonitor::Driver_SetFilter(const std::string& ipList) {
  std::string text;
  if (!BuildHostFilter(ipList, text)) return false;
  return SetLocalIPFilter(text);
}

bool TVuxPcapNetMonitor::SetLocalIPFilter(const std::string& filterText) {
  if (!Handle) return false;
  PauseReading();
  bpf_u_int32 netmask = 0;
  std::string error;
  if (!LookupNetmask(BoundName, netmask, error)) {
    DNetError("SetLocalIPFilter failed - couldn't look up network: " + error);
    return false;
  }
  bpf_program program{};
  if (pcap_compile(Handle.get(), &program, filterText.c_str(), 0, netmask) < 0) {
    DNetError("Failed to compile bpf filter on " + BoundName + ": " + pcap_geterr(Handle.get()));
    return false;
  }
  const bool installed = pcap_setfilter(Handle.get(), &program) == 0;
  pcap_freecode(&program);
  if (!installed) {
    DNetError("Failed to install bpf filter on interface: " + BoundName);
    return false;
  }
  return true;
}

void TVuxPcapNetMonitor::WaitForFrames(int timeoutMs) const {
  if (SelectableFd < 0) return;
  pollfd pfd{SelectableFd, POLLIN, 0};
  // A signal only shortens the wait; the caller comes back anyway.
  (void)poll(&pfd, 1, timeoutMs);
}

void TVuxPcapNetMonitor::TakeTimeToProcess() {
  // Not from inside a dispatch (a packet event calling back): the library's
  // read is not re-entrant.
  if (!Handle || Dispatching) return;
  const auto start = std::chrono::steady_clock::now();
  const int timeout = TimeOut > 0 ? TimeOut : 0;
  if (IsLive()) WaitForFrames(timeout);

  pcap_t* const p = Handle.get();
  Dispatching = p;
  const int n = pcap_dispatch(p, MaxPacketsPerCall > 0 ? MaxPacketsPerCall : 1, &Callback,
                              reinterpret_cast<u_char*>(this));
  Dispatching = nullptr;
  if (n == PCAP_ERROR) DNetError(std::string("WinPcap driver complained: ") + pcap_geterr(p));
  ClosedInDispatch.reset();

  // Nothing read (an idle adapter, or a capture that keeps failing): the call
  // still lasts the read time-out, so a polling caller never spins.
  if (n <= 0 && IsLive()) {
    const auto until = start + std::chrono::milliseconds(timeout);
    if (std::chrono::steady_clock::now() < until) std::this_thread::sleep_until(until);
  }
}

// NOLINTNEXTLINE(readability-non-const-parameter): the signature is pcap_handler's
void TVuxPcapNetMonitor::Callback(u_char* user, const pcap_pkthdr* header, const u_char* bytes) {
  reinterpret_cast<TVuxPcapNetMonitor*>(user)->PacketCallback(header, bytes);
}

void TVuxPcapNetMonitor::PacketCallback(const pcap_pkthdr* header, const u_char* bytes) {
  if (!Handle || Handle.get() != Dispatching) return;  // unbound during this dispatch
  size_t captured = header->caplen;
  if (MaxPacketSize > 0 && captured > static_cast<size_t>(MaxPacketSize))
    captured = static_cast<size_t>(MaxPacketSize);
  TVuxNetPacket packet;
  std::vector<uint8_t> frame = TakeSpareFrame();
  MakeEthernetFrame(LinkType, std::span<const uint8_t>(bytes, captured), frame);
  const auto length = static_cast<int64_t>(frame.size());
  packet.Assign(std::move(frame), PacketsReceived(), 0, length);
  ClassifyPacket(packet);
  HandlePacket(std::move(packet));
}

int32_t TVuxPcapNetMonitor::ClassifyPacket(TVuxNetPacket& packet) {
  using namespace Nosk;
  const Frame frame(packet.Data);
  int32_t type = PacketNotIPNorARP;
  size_t ip = 0, next = 0, data = 0;
  int64_t dataLength = 0;
  bool hasData = false;
  packet.SourcePort = 0;
  packet.DestPort = 0;
  packet.TcpSequence = 0;
  packet.TcpAcknowledgement = 0;
  packet.TcpFlags = 0;
  packet.TcpDataLength = 0;
  if (noskIsIP(frame, &ip)) {
    type = PacketOtherIP;
    if (const auto hdr = IP_HDR::Read(frame, ip)) {
      packet.SourceAddress = hdr->Source;
      packet.DestAddress = hdr->Destination;
    }
    if (noskIsTCP(frame, ip, &next)) {
      type = PacketTCP;
      if (const auto tcp = TCP_HDR::Read(frame, next)) {
        packet.SourcePort = tcp->SourcePort;
        packet.DestPort = tcp->DestPort;
        packet.TcpSequence = tcp->SequenceNumber;
        packet.TcpAcknowledgement = tcp->AcknowledgementNumber;
        packet.TcpFlags = tcp->Flags;
      }
      if (noskIsTCPData(frame, ip, next, &data, &dataLength)) {
        type = PacketTCPData;
        hasData = true;
        packet.TcpDataLength = dataLength;
      }
    } else if (noskIsUDP(frame, ip, &next)) {
      type = PacketUDP;
      if (const auto udp = UDP_HDR::Read(frame, next)) {
        packet.SourcePort = udp->SourcePort;
        packet.DestPort = udp->DestPort;
      }
      if (noskIsUDPData(frame, ip, next, &data, &dataLength)) {
        type = PacketUDPData;
        hasData = true;
      }
    } else if (noskIsICMP(frame, ip)) {
      type = PacketICMP;
    }
  } else if (noskIsARP(frame)) {
    type = PacketARP;
  }
  const int64_t length = packet.Length();
  const auto offset = static_cast<int64_t>(data);
  if (hasData && dataLength > 0 && offset > 0) {
    // The lengths in the headers are those on the wire; a frame captured short
    // (a small snap length) holds only the start of its payload, or none of it.
    packet.PayloadOffset = std::min(offset, length);
    packet.PayloadLength = std::min(dataLength, length - packet.PayloadOffset);
  } else {
    packet.PayloadOffset = 0;
    packet.PayloadLength = length;
  }
  packet.PacketType = type;
  return type;
}

TVuxPcapFileNetMonitor::TVuxPcapFileNetMonitor(std::string path) : Path(std::move(path)) {}

TVuxPcapFileNetMonitor::~TVuxPcapFileNetMonitor() {
  if (Opened()) Close();
}

void TVuxPcapFileNetMonitor::Driver_RetrieveAdapterList() {
  if (Opened()) AddAdapter(Path, "capture file");
}

TVuxPcapNetMonitor::PcapHandle TVuxPcapFileNetMonitor::OpenCapture(const std::string& name,
                                                                   std::string& error) {
  char errbuf[PCAP_ERRBUF_SIZE] = {};
  OpenedRegularFile = false;
  if (name == "-") {  // standard input, as the library reads it
    PcapHandle p(pcap_open_offline(name.c_str(), errbuf));
    if (!p) error = errbuf;
    return p;
  }
  // Without blocking: opening a named pipe waits for a writer, for ever if
  // none comes.
  const int fd = ::open(name.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) {
    error = name + ": " + std::strerror(errno);
    return nullptr;
  }
  struct stat info {};
  if (::fstat(fd, &info) != 0) {
    error = name + ": " + std::strerror(errno);
    ::close(fd);
    return nullptr;
  }
  // Only a regular file is read on a thread of its own: a read from a pipe
  // could block that thread, and with it the close, for ever.
  OpenedRegularFile = S_ISREG(info.st_mode);
  if (!OpenedRegularFile) {
    if (!S_ISFIFO(info.st_mode)) {
      error = name + ": not a capture file (neither a regular file nor a named pipe)";
      ::close(fd);
      return nullptr;
    }
    // A writer shows by its first bytes (or by having come and gone).
    pollfd writer{fd, POLLIN, 0};
    if (::poll(&writer, 1, PipeWriterWaitMs) <= 0) {
      error =
          name + ": no writer on the named pipe within " + std::to_string(PipeWriterWaitMs) + " ms";
      ::close(fd);
      return nullptr;
    }
  }
  // The library reads with blocking reads: a pipe's writer may be slower than we are.
  const int flags = ::fcntl(fd, F_GETFL);
  if (flags < 0 || ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) {
    error = name + ": " + std::strerror(errno);
    ::close(fd);
    return nullptr;
  }
  // Our own FILE with a large buffer: the library reads record by record, and
  // the default buffer would cost a read call every few packets.
  FILE* file = ::fdopen(fd, "rb");
  if (!file) {
    error = name + ": " + std::strerror(errno);
    ::close(fd);
    return nullptr;
  }
  std::unique_ptr<char[]> buffer(new (std::nothrow) char[kFileBufferBytes]);
  if (buffer) std::setvbuf(file, buffer.get(), _IOFBF, kFileBufferBytes);
  PcapHandle p(pcap_fopen_offline(file, errbuf));
  if (!p) {
    std::fclose(file);
    error = errbuf;
    return nullptr;
  }
  p.get_deleter().fileBuffer = std::move(buffer);
  return p;
}

bool TVuxPcapFileNetMonitor::LookupNetmask(const std::string&, bpf_u_int32& netmask, std::string&) {
  netmask = PCAP_NETMASK_UNKNOWN;  // a file belongs to no network
  return true;
}

bool TVuxPcapFileNetMonitor::Driver_BindAdapter(const std::string& adapterName) {
  if (!TVuxPcapNetMonitor::Driver_BindAdapter(adapterName)) return false;
  if (OpenedRegularFile) {
    Reader = std::make_unique<PcapFileReader>(
        Capture(), CaptureLinkType(), MaxPacketSize > 0 ? static_cast<size_t>(MaxPacketSize) : 0);
  }
  return true;
}

void TVuxPcapFileNetMonitor::Driver_UnBindAdapter() {
  // The thread goes before the capture it reads is closed.
  if (Reader) {
    Reader->Stop();
    if (Reader.get() == Delivering)
      Retired = std::move(Reader);
    else
      Reader.reset();
  }
  TVuxPcapNetMonitor::Driver_UnBindAdapter();
}

void TVuxPcapFileNetMonitor::PauseReading() {
  if (Reader) Reader->Stop();
}

void TVuxPcapFileNetMonitor::TakeTimeToProcess() {
  if (!Reader) {
    TVuxPcapNetMonitor::TakeTimeToProcess();
    return;
  }
  // Not from inside a packet event: the packet in hand is not finished with.
  if (Delivering) return;
  PcapFileReader* const reader = Reader.get();
  Delivering = reader;
  const int32_t most = MaxPacketsPerCall > 0 ? MaxPacketsPerCall : 1;
  for (int32_t n = 0; n < most && Reader.get() == reader; ++n) {
    TVuxNetPacket* const ready = reader->Next();
    if (!ready) {
      const std::string error = reader->TakeError();
      if (!error.empty()) DNetError("WinPcap driver complained: " + error);
      break;
    }
    ready->Sequence = PacketsReceived();
    HandlePacket(std::move(*ready));
    // A dropped packet keeps its bytes for the next frame; a queued one's are
    // replaced by a frame the caller gave back.
    if (ready->Data.capacity() == 0) ready->Data = TakeSpareFrame();
  }
  Delivering = nullptr;
  Retired.reset();
}
