#pragma once
// The monitor's back end on libpcap. One TakeTimeToProcess waits at most
// TimeOut ms for the bound capture to become readable and dispatches at most
// MaxPacketsPerCall frames, each copied, presented as Ethernet, classified and
// queued. TVuxPcapFileNetMonitor queues the same packets from a capture file.

#include <pcap/pcap.h>

#include <cstdint>
#include <memory>
#include <string>

#include "capture/PcapFileReader.h"
#include "capture/VuxNetMonitor.h"

class TVuxPcapNetMonitor : public TVuxNetMonitor {
 public:
  static constexpr int kKernelBufferBytes = 32 * 1024 * 1024;
  // Whole frames: Linux hands over TCP segments of up to 64 KB (loopback,
  // GRO/TSO), and a cut segment loses the end of its payload.
  static constexpr int32_t kWholeFrameSnapLength = 262144;

  TVuxPcapNetMonitor();
  ~TVuxPcapNetMonitor() override;

  int32_t MaxPacketsPerCall = 50;
  int32_t TimeOut = 50;                           // ms
  int32_t MaxPacketSize = kWholeFrameSnapLength;  // snap length

  int Promiscuous() const { return PromiscuousFlag; }
  const std::string& AdapterName() const { return BoundName; }

  bool Driver_SetFilter(const std::string& ipList) override;
  void Driver_RetrieveAdapterList() override;
  bool Driver_Open() override;
  bool Driver_Close() override;
  bool Driver_BindAdapter(const std::string& adapterName) override;
  void Driver_UnBindAdapter() override;
  void TakeTimeToProcess() override;
  void Driver_SetPromiscuous(bool on) override;

  // Sets the packet's type, addresses and payload window from its frame. The
  // window holds only payload bytes that were captured: a frame cut short keeps
  // the captured part of its payload, never its headers.
  static int32_t ClassifyPacket(TVuxNetPacket& packet);
  // Compiles and installs filterText on the bound capture.
  bool SetLocalIPFilter(const std::string& filterText);

  // "host A or host B ..." of a comma-separated address list, "" for an empty
  // list; false when an entry is not exactly one IPv4 address.
  static bool BuildHostFilter(const std::string& ipList, std::string& filterText);
  // The listed description of a device.
  static std::string DeviceDescription(const std::string& name, const char* description);

 protected:
  struct PcapCloser {
    // The stdio buffer of a capture file read through our own FILE, kept
    // until the capture is closed.
    std::unique_ptr<char[]> fileBuffer;
    void operator()(pcap_t* p) const { pcap_close(p); }
  };
  using PcapHandle = std::unique_ptr<pcap_t, PcapCloser>;

  // Opens the capture of name, ready to dispatch; null with error on failure.
  virtual PcapHandle OpenCapture(const std::string& name, std::string& error);
  virtual bool LookupNetmask(const std::string& name, bpf_u_int32& netmask, std::string& error);
  // A live capture is waited for; a file is read at once.
  virtual bool IsLive() const { return true; }
  // Before the filter of the bound capture changes.
  virtual void PauseReading() {}

  pcap_t* Capture() const { return Handle.get(); }
  int CaptureLinkType() const { return LinkType; }

 private:
  static void Callback(u_char* user, const pcap_pkthdr* header, const u_char* bytes);
  void PacketCallback(const pcap_pkthdr* header, const u_char* bytes);
  void WaitForFrames(int timeoutMs) const;

  int PromiscuousFlag = 0;
  std::string BoundName;
  PcapHandle Handle;
  int LinkType = DLT_EN10MB;
  int SelectableFd = -1;
  // Unbinding from inside a dispatch keeps the dispatching handle until it returns.
  pcap_t* Dispatching = nullptr;
  PcapHandle ClosedInDispatch;
};

// A regular file is read, copied and classified on a thread of its own
// (PcapFileReader); TakeTimeToProcess hands up to MaxPacketsPerCall of its
// ready packets to HandlePacket, waiting for them when they are not ready yet,
// so a call that hands over fewer has reached the end of the file. A named
// pipe or standard input is dispatched on the caller's thread as above (a
// stalled writer must not hold up the close); other kinds of file are refused.
class TVuxPcapFileNetMonitor : public TVuxPcapNetMonitor {
 public:
  static constexpr size_t kFileBufferBytes = 1024 * 1024;
  // How long a named pipe may wait for its writer before the bind fails.
  int PipeWriterWaitMs = 10000;
  // The file is listed as the one adapter, named by its path.
  explicit TVuxPcapFileNetMonitor(std::string path);
  ~TVuxPcapFileNetMonitor() override;

  void Driver_RetrieveAdapterList() override;
  bool Driver_BindAdapter(const std::string& adapterName) override;
  void Driver_UnBindAdapter() override;
  void TakeTimeToProcess() override;

 protected:
  PcapHandle OpenCapture(const std::string& name, std::string& error) override;
  bool LookupNetmask(const std::string& name, bpf_u_int32& netmask, std::string& error) override;
  bool IsLive() const override { return false; }
  // Packets already read keep the filter they were read with.
  void PauseReading() override;

 private:
  std::string Path;
  bool OpenedRegularFile = false;  // set by OpenCapture
  std::unique_ptr<PcapFileReader> Reader;
  // Unbound from a packet event while its packets were handed over: kept until
  // that TakeTimeToProcess returns.
  PcapFileReader* Delivering = nullptr;
  std::unique_ptr<PcapFileReader> Retired;
};
