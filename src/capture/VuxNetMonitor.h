#pragma once
// The capture component: adapter tables, binding, the host filter and a
// first-in-first-out queue of captured packets that its owner drains. It does
// not capture by itself: a back end overrides the Driver_ operations and pushes
// the frames it reads through HandlePacket from TakeTimeToProcess. Everything
// runs on the caller's thread.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "capture/VuxNetPacket.h"

class Notifier;

// Optional status line that shows every status text and the packet counters.
class TVuxStatusBar {
 public:
  virtual ~TVuxStatusBar() = default;
  virtual void SetSimpleText(const std::string& text) = 0;
};

class TVuxNetMonitor {
 public:
  static constexpr int kMaxAdapters = 20;
  static constexpr int64_t kMaxBufferedPackets = 10000;
  // Beside the count: 10000 frames of 64 KB would take over 600 MB.
  static constexpr int64_t kMaxBufferedBytes = 64 << 20;

  using NewPacketEvent = std::function<void(TVuxNetMonitor& sender)>;
  using StatusMessageEvent = std::function<void(TVuxNetMonitor& sender, const std::string& mesg)>;
  // Lists this computer's IPv4 addresses; replaceable for tests.
  using AddressSource = std::function<std::vector<std::string>()>;

  TVuxNetMonitor();
  virtual ~TVuxNetMonitor();
  TVuxNetMonitor(const TVuxNetMonitor&) = delete;
  TVuxNetMonitor& operator=(const TVuxNetMonitor&) = delete;

  NewPacketEvent OnNewPacket;
  StatusMessageEvent OnStatusMessage;
  TVuxStatusBar* StatusBar = nullptr;  // not owned
  bool ShowErrMsgBox = false;
  Notifier* MessageBoxes = nullptr;  // not owned; used when ShowErrMsgBox is set
  std::string About() const { return "TVuxNetMonitor v1.2"; }

  int64_t PacketsBuffered() const { return static_cast<int64_t>(Queue.size()); }
  // The memory the queued packets take, as the queue's byte limit counts it.
  int64_t BytesBuffered() const { return QueuedBytes; }
  int64_t PacketsReceived() const { return Received; }
  // Frames counted but not queued because the queue was full (by count or bytes).
  int64_t PacketsDropped() const { return Dropped; }
  const std::string& FilterIP() const { return FilterIPText; }
  bool Opened() const { return IsOpened; }
  bool Bound() const { return IsBound; }
  int AdapterCount() const { return static_cast<int>(Names.size()); }
  int SelectedAdapter() const { return Selected; }
  const std::string& AdapterNames(int i) const { return Names.at(static_cast<size_t>(i)); }
  const std::string& AdapterDescriptions(int i) const {
    return Descriptions.at(static_cast<size_t>(i));
  }
  int64_t ErrorCount() const { return Errors; }
  const std::string& ErrorText() const { return ErrorTextBuffer; }

  // Operations a back end overrides; these bodies are those of a monitor without driver.
  virtual bool Driver_SetFilter(const std::string& ipList);
  virtual void User_Error();
  virtual void User_StatusMessage(const std::string& text);
  virtual void User_NewPacketArrived(const TVuxNetPacket& packet);
  virtual void Driver_RetrieveAdapterList();
  virtual bool Driver_Open();
  virtual bool Driver_Close();
  virtual bool Driver_BindAdapter(const std::string& adapterName);
  virtual void Driver_UnBindAdapter();
  virtual void TakeTimeToProcess();
  virtual void Driver_SetPromiscuous(bool on);

  bool Open();
  bool Close();
  void AddAdapter(const std::string& name, const std::string& description);
  std::string get_adapterdescription_long(int i) const;
  // The adapter box's items: the long description of every adapter.
  void FillAdapterComboBox(std::vector<std::string>& items, bool withEmptyFirst);
  int get_adapternum(const std::string& text) const;
  bool SelectAdapter(int i);
  bool SelectAdapter(const std::string& text);
  bool BindAdapter(int i);
  void UnBindAdapter();
  bool StartCapture();
  void StopCapture();
  void PauseCapture();
  // Takes ownership; counts the frame and queues it unless the queue is full.
  void HandlePacket(TVuxNetPacket&& packet);
  // Moves the oldest queued packet into packet; false (packet untouched) when empty.
  bool GetNextPacket(TVuxNetPacket& packet);

  // This computer's IPv4 addresses joined by ",", each checked; empty when none.
  std::string get_LocalIPs() const;
  void SetAddressSource(AddressSource source);
  bool set_FilterIP(const std::string& text);
  bool FilterAllIP();
  // The host filter of this computer's addresses. Without any address the
  // filter cannot be built: that is an error, and no adapter binds until another
  // filter is set (capturing everything instead would be silent and wrong).
  bool FilterLocalIP();
  bool apply_FilterIP();
  void DNetError(const std::string& text);

 protected:
  // An empty byte vector for the next frame, with the capacity of one already
  // taken when there is one: the steady flow of frames allocates nothing.
  std::vector<uint8_t> TakeSpareFrame();

 private:
  static constexpr size_t kMaxSpareFrames = 256;
  // Room of larger frames (64 KB segments of loopback or offloading cards) is
  // given back rather than kept: kept, every frame of the pool would grow to
  // the largest one it ever held.
  static constexpr size_t kMaxSpareFrameBytes = 16 * 1024;
  void Initialize();
  void CounterStatus();
  static int64_t QueuedSize(const TVuxNetPacket& packet) {
    return static_cast<int64_t>(sizeof(TVuxNetPacket) + packet.Data.capacity());
  }

  // First in, first out in a ring that grows to the queue's limit: unlike a
  // deque of packets this size, the steady flow allocates nothing.
  class PacketRing {
   public:
    size_t size() const { return Count; }
    bool empty() const { return Count == 0; }
    TVuxNetPacket& front() { return Slots[Head]; }
    TVuxNetPacket& back() { return Slots[(Head + Count - 1) % Slots.size()]; }
    void push_back(TVuxNetPacket&& packet);
    // The front packet, already moved out, leaves.
    void pop_front() {
      if (++Head == Slots.size()) Head = 0;
      --Count;
    }
    void clear();

   private:
    std::vector<TVuxNetPacket> Slots;
    size_t Head = 0;
    size_t Count = 0;
  };

  PacketRing Queue;
  int64_t QueuedBytes = 0;
  std::vector<std::vector<uint8_t>> SpareFrames;
  std::string FilterIPText;
  bool NoLocalAddress = false;
  bool IsOpened = false;
  std::vector<std::string> Names;
  std::vector<std::string> Descriptions;
  int Selected = -1;
  bool IsBound = false;
  int64_t Received = 0;
  int64_t Dropped = 0;
  int64_t Errors = 0;
  std::string ErrorTextBuffer;
  AddressSource Addresses;
};
