/*
 * Implements the monitor's life cycle on top of the virtual Driver_ operations, whose bodies here
 * fail or do nothing, so a monitor without a back end never binds. Open asks the driver for
 * adapters, which arrive through AddAdapter; SelectAdapter records an index, StartCapture binds
 * it, and each bind ends by applying the host filter. Captured frames enter through HandlePacket
 * into a growable ring bounded by packet count and bytes, and GetNextPacket drains it while
 * recycling small byte buffers for TakeSpareFrame. Errors go through DNetError, which has
 * User_Error report them at once.
 */
#include "capture/VuxNetMonitor.h"

#include <charconv>

#include "capture/LocalAddresses.h"
#include "foundation/Notifier.h"
#include "foundation/Text.h"

namespace {

constexpr const char* kNoLocalAddress = "No IPv4 address of this computer found for the ip filter";

}  // namespace

// Initialize ends with FilterAllIP, which succeeds without reaching the driver because nothing is
// bound yet.
TVuxNetMonitor::TVuxNetMonitor() : Addresses(SystemIPv4Addresses) { Initialize(); }

// Virtual calls from a destructor reach this class's bodies, so the Driver_ operations Close runs
// here are the base ones.
TVuxNetMonitor::~TVuxNetMonitor() {
  if (IsOpened) Close();
  Queue.clear();
}

void TVuxNetMonitor::Initialize() {
  OnNewPacket = nullptr;
  OnStatusMessage = nullptr;
  Queue.clear();
  QueuedBytes = 0;
  IsOpened = false;
  Names.clear();
  Descriptions.clear();
  Selected = -1;
  IsBound = false;
  Received = 0;
  Dropped = 0;
  Errors = 0;
  ErrorTextBuffer.clear();
  FilterAllIP();
}

bool TVuxNetMonitor::Driver_SetFilter(const std::string&) { return false; }

// Reports the accumulated text trimmed and framed, then clears text and count, so ErrorText and
// ErrorCount only show what came since the last report.
void TVuxNetMonitor::User_Error() {
  const std::string msg = "TVuxNetMonitor Error: " + std::string(Trim(ErrorTextBuffer)) + ".";
  User_StatusMessage(msg);
  if (ShowErrMsgBox && MessageBoxes) MessageBoxes->ShowMessage(msg);
  ErrorTextBuffer.clear();
  Errors = 0;
}

void TVuxNetMonitor::User_StatusMessage(const std::string& text) {
  if (StatusBar) StatusBar->SetSimpleText(text);
  if (OnStatusMessage) OnStatusMessage(*this, text);
}

void TVuxNetMonitor::User_NewPacketArrived(const TVuxNetPacket&) {
  if (OnNewPacket) OnNewPacket(*this);
}

void TVuxNetMonitor::Driver_RetrieveAdapterList() {}
bool TVuxNetMonitor::Driver_Open() { return false; }
bool TVuxNetMonitor::Driver_Close() { return false; }
bool TVuxNetMonitor::Driver_BindAdapter(const std::string&) { return false; }
void TVuxNetMonitor::Driver_UnBindAdapter() {}
void TVuxNetMonitor::TakeTimeToProcess() {}
void TVuxNetMonitor::Driver_SetPromiscuous(bool) {}

// Reopening closes first, which stops capture; a driver that opens but lists no adapter is closed
// again and the open fails.
bool TVuxNetMonitor::Open() {
  if (IsOpened) Close();
  if (!Driver_Open()) {
    DNetError("Could not open Network Monitor Driver");
    return false;
  }
  IsOpened = true;
  Driver_RetrieveAdapterList();
  if (AdapterCount() > 0) {
    User_StatusMessage("Opened the Network Monitoring System.");
    return true;
  }
  DNetError("No network adapters found");
  Driver_Close();
  IsOpened = false;
  return false;
}

// Clears the adapter tables and reports closing even when nothing was open; the result is then
// true.
bool TVuxNetMonitor::Close() {
  bool result = true;
  if (IsOpened) {
    StopCapture();
    result = Driver_Close();
  }
  IsOpened = false;
  Names.clear();
  Descriptions.clear();
  User_StatusMessage("Network Monitoring System has been closed.");
  return result;
}

// The adapter is announced even when the tables are full and it is left out, so the 21st shows in
// the status but can't be selected.
void TVuxNetMonitor::AddAdapter(const std::string& name, const std::string& description) {
  User_StatusMessage("Found network adapter " + name + " (" + description + ").");
  if (AdapterCount() >= kMaxAdapters) return;  // the tables hold 20
  Names.push_back(name);
  Descriptions.push_back(description);
}

// Example: description "eth card" and name "eth0" give "eth card - eth0"; an index out of range
// gives an empty text.
std::string TVuxNetMonitor::get_adapterdescription_long(int i) const {
  if (i < 0 || i >= AdapterCount()) return {};
  return Descriptions[static_cast<size_t>(i)] + " - " + Names[static_cast<size_t>(i)];
}

void TVuxNetMonitor::FillAdapterComboBox(std::vector<std::string>& items, bool withEmptyFirst) {
  items.clear();
  if (withEmptyFirst) items.emplace_back();
  for (int i = 0; i < AdapterCount(); ++i) items.push_back(get_adapterdescription_long(i));
  if (AdapterCount() > 0)
    User_StatusMessage(Decimal(AdapterCount()) + " Network adapter(s) found.");
  else
    User_StatusMessage("No network adapters found.");
}

// Tests name, description and long form, in adapter order: the first match wins, so two adapters
// with one description resolve to the lower index; -1, which SelectAdapter rejects, when none
// matches.
int TVuxNetMonitor::get_adapternum(const std::string& text) const {
  for (int i = 0; i < AdapterCount(); ++i) {
    const auto k = static_cast<size_t>(i);
    if (text == Names[k] || text == Descriptions[k] || text == get_adapterdescription_long(i))
      return i;
  }
  return -1;
}

// An invalid index leaves Selected as it was but stops a running capture; while bound, a valid
// choice rebinds at once, and StopCapture empties the queue on the way.
bool TVuxNetMonitor::SelectAdapter(int i) {
  if (i < 0 || i >= AdapterCount()) {
    User_StatusMessage("Invalid Network adapter specified.");
    if (IsBound) StopCapture();
    return false;
  }
  Selected = i;
  if (IsBound) {
    StopCapture();
    return StartCapture();
  }
  User_StatusMessage("Network adapter " + Names[static_cast<size_t>(i)] + " selected.");
  return true;
}

bool TVuxNetMonitor::SelectAdapter(const std::string& text) {
  return SelectAdapter(get_adapternum(text));
}

bool TVuxNetMonitor::BindAdapter(int i) {
  if (i < 0 || i >= AdapterCount()) {
    DNetError("Invalid network adapter specified");
    return false;
  }
  if (!IsOpened) {
    DNetError("Cannot bind an adapter until the network monitor is opened");
    return false;
  }
  // Releases any current binding before the new one is made.
  UnBindAdapter();
  // Copied: the back end may report while it binds.
  const std::string name = Names[static_cast<size_t>(i)];
  // IsBound is set from the driver's answer before the filter is applied, because apply_FilterIP
  // does nothing while unbound; a filter that fails undoes the bind, so bound means filtered.
  IsBound = Driver_BindAdapter(name);
  if (IsBound) {
    User_StatusMessage("Network adapter " + name + " has been bound.");
    if (!apply_FilterIP()) UnBindAdapter();
  } else {
    DNetError("Failed to bind adapter " + name);
  }
  return IsBound;
}

void TVuxNetMonitor::UnBindAdapter() {
  if (IsOpened && IsBound) {
    Driver_UnBindAdapter();
    User_StatusMessage("Network adapter has been unbound.");
    IsBound = false;
  }
}

// Already bound counts as success without rebinding; with Selected at -1 the bind fails on
// BindAdapter's range check.
bool TVuxNetMonitor::StartCapture() {
  if (!IsOpened) return false;
  if (IsBound) return true;
  const bool ok = BindAdapter(Selected);
  if (ok) User_StatusMessage("Monitoring of adapter started.");
  return ok;
}

// Unlike PauseCapture, drops every queued packet not yet drained and resets the byte total.
void TVuxNetMonitor::StopCapture() {
  UnBindAdapter();
  Queue.clear();
  QueuedBytes = 0;
  User_StatusMessage("Monitoring of adapter has been stopped.");
}

void TVuxNetMonitor::PauseCapture() {
  UnBindAdapter();
  User_StatusMessage("Monitoring of adapter has been paused.");
}

void TVuxNetMonitor::CounterStatus() {
  if (StatusBar)
    StatusBar->SetSimpleText(Decimal(Received) + " packets received (" +
                             Decimal(PacketsBuffered()) + " still buffered locally).");
}

// Every frame counts as received, queued or not. The byte limit weighs capacity plus the packet
// object, so spare room in a vector counts too; at 10000 packets, or when this frame would pass 64
// MB, it is counted as dropped and left with the caller.
void TVuxNetMonitor::HandlePacket(TVuxNetPacket&& packet) {
  ++Received;
  const int64_t size = QueuedSize(packet);
  if (PacketsBuffered() >= kMaxBufferedPackets || QueuedBytes + size > kMaxBufferedBytes) {
    ++Dropped;
    return;
  }
  QueuedBytes += size;
  Queue.push_back(std::move(packet));
  CounterStatus();
  User_NewPacketArrived(Queue.back());
}

bool TVuxNetMonitor::GetNextPacket(TVuxNetPacket& packet) {
  if (Queue.empty()) return false;
  std::vector<uint8_t> previous = std::move(packet.Data);
  // Measured before the move, which leaves the front with no capacity: the same amount
  // HandlePacket added comes off.
  QueuedBytes -= QueuedSize(Queue.front());
  packet = std::move(Queue.front());
  Queue.pop_front();
  // The caller's old buffer goes to the pool only with a capacity of 1 to 16 KB and while fewer
  // than 256 wait; otherwise it is freed here.
  if (previous.capacity() > 0 && previous.capacity() <= kMaxSpareFrameBytes &&
      SpareFrames.size() < kMaxSpareFrames) {
    previous.clear();
    SpareFrames.push_back(std::move(previous));
  }
  CounterStatus();
  return true;
}

// When full, the packets move in queue order into a vector twice as large (64 to start). Example:
// 64 slots, Head 10: the packets at 10..63 then 0..9 land at 0..63 of 128 slots, Head becomes 0
// and the new one goes to 64.
void TVuxNetMonitor::PacketRing::push_back(TVuxNetPacket&& packet) {
  if (Count == Slots.size()) {
    std::vector<TVuxNetPacket> larger(Slots.empty() ? 64 : 2 * Slots.size());
    for (size_t i = 0; i < Count; ++i) {
      larger[i] = std::move(Slots[Head]);
      if (++Head == Slots.size()) Head = 0;
    }
    Slots = std::move(larger);
    Head = 0;
  }
  // Head + Count stays below twice the slot count, so one subtraction wraps it.
  size_t at = Head + Count;
  if (at >= Slots.size()) at -= Slots.size();
  Slots[at] = std::move(packet);
  ++Count;
}

void TVuxNetMonitor::PacketRing::clear() {
  Slots = {};
  Head = 0;
  Count = 0;
}

// Last in, first out; an empty pool gives a vector with no capacity, so the first frames allocate.
std::vector<uint8_t> TVuxNetMonitor::TakeSpareFrame() {
  if (SpareFrames.empty()) return {};
  std::vector<uint8_t> frame = std::move(SpareFrames.back());
  SpareFrames.pop_back();
  return frame;
}

// Texts for which CanonicalIPv4 gives an empty string are skipped, and a repeated address keeps
// only its first place.
std::string TVuxNetMonitor::get_LocalIPs() const {
  if (!Addresses) return {};
  std::vector<std::string> seen;
  std::string out;
  for (const std::string& text : Addresses()) {
    const std::string ip = CanonicalIPv4(text);
    if (ip.empty()) continue;
    bool dup = false;
    for (const auto& s : seen) dup = dup || s == ip;
    if (dup) continue;
    seen.push_back(ip);
    if (!out.empty()) out += ',';
    out += ip;
  }
  return out;
}

void TVuxNetMonitor::SetAddressSource(AddressSource source) { Addresses = std::move(source); }

// Any filter set here clears the no-address state; the text is stored even when it can't be
// installed and applies again at the next bind.
bool TVuxNetMonitor::set_FilterIP(const std::string& text) {
  NoLocalAddress = false;
  FilterIPText = text;
  return apply_FilterIP();
}

bool TVuxNetMonitor::FilterAllIP() { return set_FilterIP(std::string()); }

// Without a local address the filter text empties, NoLocalAddress makes every later apply fail,
// and the current binding is released rather than left on its old filter.
bool TVuxNetMonitor::FilterLocalIP() {
  const std::string ips = get_LocalIPs();
  if (!ips.empty()) return set_FilterIP(ips);
  FilterIPText.clear();
  NoLocalAddress = true;
  DNetError(kNoLocalAddress);
  UnBindAdapter();
  return false;
}

bool TVuxNetMonitor::apply_FilterIP() {
  // Unbound, the filter is only remembered: BindAdapter calls this again once bound.
  if (!IsBound) return true;
  if (NoLocalAddress) {
    DNetError(kNoLocalAddress);
    return false;
  }
  const bool ok = Driver_SetFilter(FilterIPText);
  if (!ok) {
    if (FilterIPText.empty())
      DNetError("Failed to install standard ip filter");
    else
      DNetError("Failed to install ip filter " + FilterIPText);
  }
  return ok;
}

// Appends without a separator; User_Error then reports and, in this class, clears at once, so each
// report carries one text.
void TVuxNetMonitor::DNetError(const std::string& text) {
  ErrorTextBuffer += text;
  ++Errors;
  User_Error();
}
