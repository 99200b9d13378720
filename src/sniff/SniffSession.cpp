#include "sniff/SniffSession.h"

#include <time.h>

#include <algorithm>
#include <charconv>
#include <chrono>
#include <new>
#include <thread>

#include "capture/VuxNetMonitor.h"
#include "foundation/EventPump.h"
#include "foundation/Prjconst.h"
#include "foundation/Text.h"
#include "sniff/AdapterDetection.h"
#include "sniff/ExcerptWriter.h"
#include "urlfind/VuxFileFinder.h"

int32_t SniffSession::PacketFileCounter = 1;

namespace {

std::string M(Msg id) { return LoadMessage(id); }

void Bound(std::string& text) {
  if (text.size() > SniffSession::kRouteTextMax) text.resize(SniffSession::kRouteTextMax);
}

constexpr uint8_t kTcpFin = 0x01;
constexpr uint8_t kTcpSyn = 0x02;
constexpr uint8_t kTcpAck = 0x10;

// The number of a segment's first data byte: data sent with the SYN (TCP Fast
// Open) comes after the SYN's own number.
uint32_t DataSequence(const TVuxNetPacket& packet) {
  return packet.TcpSequence + ((packet.TcpFlags & kTcpSyn) != 0 ? 1u : 0u);
}

// A segment's data bytes on the wire, which its numbers count.
size_t WireLength(const TVuxNetPacket& packet) {
  return static_cast<size_t>(std::max(packet.TcpDataLength, packet.PayloadLength));
}

// Where a FIN ends its direction: its own number comes after its data.
uint32_t StreamEnd(const TVuxNetPacket& packet) {
  if (packet.PacketType != PacketTCPData) return packet.TcpSequence;
  return DataSequence(packet) + static_cast<uint32_t>(WireLength(packet));
}

// Puts the packet's TCP segment in its place in its direction's stream.
SegmentOrder::Verdict Arrive(SegmentOrder& order, const TVuxNetPacket& packet, size_t& skip) {
  return order.Arrive(DataSequence(packet), packet.Data.data() + packet.PayloadOffset,
                      static_cast<size_t>(packet.PayloadLength), WireLength(packet), skip);
}

// Read for every packet; whole seconds need no more than the coarse clock,
// which costs a fraction of the precise one.
int64_t SteadySeconds() {
  timespec now{};
  if (::clock_gettime(CLOCK_MONOTONIC_COARSE, &now) == 0) return static_cast<int64_t>(now.tv_sec);
  return std::chrono::duration_cast<std::chrono::seconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

}  // namespace

SniffSession::SniffSession(SniffHost& host, SearchState& state, TVuxNetMonitor& monitor,
                           VuxFileFinder& finder)
    : Clock(SteadySeconds),
      WaitReadTimeout(
          [] { std::this_thread::sleep_for(std::chrono::milliseconds(kReadTimeoutMs)); }),
      ExcerptThreads(ExcerptWriter::DefaultThreads()),
      host_(host),
      state_(state),
      monitor_(monitor),
      finder_(finder) {}

SniffSession::~SniffSession() = default;

// Ends the search once, through FinishSearch: by Finish() on the normal way
// out, or from the destructor when an exception leaves the search (host calls
// may throw; the first exception is the one the caller shows).
class SniffSession::SearchEnd {
 public:
  SearchEnd(SniffSession& session, Buffer& b) : session_(session), b_(b) {}
  ~SearchEnd() {
    if (!dismissed_) session_.FinishSearch(b_, Ending::Unwinding, *this);
  }
  SearchEnd(const SearchEnd&) = delete;
  SearchEnd& operator=(const SearchEnd&) = delete;
  void Finish() { session_.FinishSearch(b_, Ending::Normal, *this); }
  // Past this point a throw must not run the end again.
  void Dismiss() { dismissed_ = true; }

 private:
  SniffSession& session_;
  Buffer& b_;
  bool dismissed_ = false;
};

std::string SniffSession::StatusText(int64_t received, int64_t queued) const {
  if (simpleStatus_) {
    return M(Msg::SScanned) + " " + Decimal(received) + " " + M(Msg::SPacketsOfInternet) + " (" +
           Decimal(queued) + " " + M(Msg::SWaitingToBeScanne) + ").";
  }
  return Decimal(received) + " " + M(Msg::SPacketsReceived) + " (" + Decimal(queued) + " " +
         M(Msg::SBufferedLocally) + ").";
}

bool SniffSession::Detecting() const { return Detection && Detection->DetectionActive; }

bool SniffSession::Reopen(bool quiet) {
  const std::string adapter = host_.AdapterText();
  const std::string engine = host_.SniffingEngineName();
  auto fail = [&](Msg what) {
    const std::string text = M(what) + " " + engine + " " + adapter + ".";
    if (quiet)
      host_.SetStatusText(text);
    else
      host_.ShowMessage(text);
    return false;
  };
  if (!monitor_.SelectAdapter(adapter)) return fail(Msg::SErrorOpeningTheNe);
  adapterText_ = engine + " " + adapter;
  host_.SetStatusText(M(Msg::SInitializing) + " " + adapterText_ + " " +
                      M(Msg::SForNetworkSniffing));
  const bool local = host_.SniffFilterIP();
  if (local) {
    monitor_.FilterLocalIP();
    adapterText_ += " (IP " + monitor_.get_LocalIPs() + ")";
  } else {
    monitor_.FilterAllIP();
  }
  monitor_.Driver_SetPromiscuous(!local);
  if (!monitor_.StartCapture()) return fail(Msg::SFailedToInitialize);
  if (host_.SimpleMode() && !Detecting()) {
    host_.SetStatusText(M(Msg::SSniffingNetworkTra));
  } else {
    host_.SetStatusText(M(Msg::SSniffingNetworkTra1) + " " + adapterText_ + ".. ");
  }
  reopenAdapter_ = false;
  if (Detection) Detection->AdapterOpened();
  return true;
}

void SniffSession::StartSniffFromTimer() {
  if (!state_.Sniffing) {
    RealDoSniffSearch(false);
  } else {
    state_.ParsingPaused = false;
  }
}

// Carried from pass to pass of one search.
struct SniffSession::Pass {
  // Packets received when the status line last said so; -1 once packets were
  // read since, so that the next pass says it again.
  int64_t noted = 0;
  int64_t queued = 0;  // packets the monitor held when this pass looked
};

// One packet taken from the monitor (packet_) and what the loop learnt of it.
struct SniffSession::Taken {
  int64_t length = 0;  // 0: nothing to scan or gather (none taken, ignored or dropped)
  bool hasPayload = false;
  bool skipPayload = false;   // sent before, or waiting behind a gap
  bool routeChanged = false;  // its payload is another connection's than the gathered bytes
  ConnectionKey connection;
  int direction = 0;
  SegmentOrder::Verdict verdict = SegmentOrder::Verdict::Next;
  size_t skip = 0;                   // leading bytes gathered before
  ConnectionState* found = nullptr;  // the packet's connection, while no other is looked up
};

bool SniffSession::RealDoSniffSearch(bool detectionRun) {
  // One search at a time: a second one is refused while the first runs.
  if (state_.Searching) return false;
  SnifferOptionsChanged = false;
  if (!AdapterChosen(detectionRun)) return false;

  finder_.Reset();
  finder_.SetSearchKeywords(host_.AlsoFindKeywords());
  finder_.SetSubsequentPackets(host_.SaveSubsequentCount());

  Buffer b;
  if (!AllocateBuffer(b)) return false;
  if (!state_.BeginSearch()) return false;
  // A host call that throws leaves through the caller's guard: the search must
  // still end, or it stays marked running with the capture open.
  SearchEnd ending(*this, b);
  Pass pass;
  ResetForSearch(pass);

  for (;;) {
    const Flow polled = PollHostAndAdapter(pass);
    if (polled == Flow::EndSearch) break;
    if (polled == Flow::NextPass) continue;
    ReleaseExpiredGaps(b);
    if (ReadBatch(b, pass) == Flow::EndSearch) break;
  }
  ending.Finish();
  return true;
}

// Refused with the hint where to choose one when no adapter is chosen.
bool SniffSession::AdapterChosen(bool detectionRun) {
  auto refuse = [this] {
    if (Detection) Detection->SearchRefused();
    host_.ShowAttention(M(Msg::SBeforeYouCanBeing) + "\r\n\r\n" + M(Msg::SIfYouAreNotSure) +
                        "\r\n " + M(Msg::SWhileBrowsingTheW) + "\r\n");
    host_.ShowOptionsTab();
    return false;
  };
  if (host_.AdapterItemCount() == 0) return refuse();
  if (Detection) Detection->BeginSearch(detectionRun);
  if (host_.AdapterText().empty()) return refuse();
  return true;
}

// The one large allocation of a search: its failure is told, not thrown.
bool SniffSession::AllocateBuffer(Buffer& b) {
  try {
    b.bytes.assign(static_cast<size_t>(kBufferBytes) + 1 + ReplyFraming::kExtraRoom, 0);
  } catch (const std::bad_alloc&) {
    if (Detection) Detection->SearchRefused();
    host_.ShowMessage(M(Msg::SCouldNotAllocateS));
    return false;
  }
  return true;
}

// Nothing of the last search carries over; the adapter is opened in the first pass.
void SniffSession::ResetForSearch(Pass& pass) {
  if (ExcerptThreads > 0) writer_ = std::make_unique<ExcerptWriter>(ExcerptThreads);
  state_.SetFinder(&finder_);
  state_.Sniffing = true;
  host_.SetPacketViewerButtons(true, true);
  if (state_.ParsingPaused) state_.PacketViewer_PauseClick();

  reopenAdapter_ = true;
  pass.noted = monitor_.PacketsReceived();
  adapterText_.clear();
  prevRoute_ = {};
  prevRemote_.clear();
  curRoute_ = {};
  curRemote_.clear();
  curRemoteOf_ = {};
  prevConnection_ = {};
  prevDirection_ = 0;
  connections_.Clear();
  holding_.clear();
  holdingBytes_ = 0;
  datagramKey_ = {};
  datagram_ = ConnectionState{};
  packets_ = bytes_ = results_ = 0;
  saveFailureShown_ = false;
  simpleStatus_ = host_.SimpleMode();
  if (Detection) Detection->SearchStarted();
}

// Everything a pass does before it reads packets: the detection's next
// adapter, the window's events, the adapter (re)opened, the page to open, the
// queue and the status line.
SniffSession::Flow SniffSession::PollHostAndAdapter(Pass& pass) {
  if (Detecting()) {
    const AdapterDetection::Switch next = Detection->SwitchAdapter(state_.StopRequested);
    if (next == AdapterDetection::Switch::Failed)
      return Flow::EndSearch;  // every adapter had its turns
    if (next == AdapterDetection::Switch::Switched) {
      SnifferOptionsChanged = false;
      reopenAdapter_ = true;
      pass.noted = monitor_.PacketsReceived();
    }
  }
  ServeWindow();
  if (const Flow opened = KeepAdapterOpen(); opened != Flow::Go) return opened;
  OpenPendingPage();

  if (state_.StopRequested) {
    monitor_.PauseCapture();
  } else {
    monitor_.TakeTimeToProcess();
  }
  pass.queued = monitor_.PacketsBuffered();
  NoteTraffic(pass);
  if (pass.queued == 0 && state_.StopRequested) return Flow::EndSearch;
  return Flow::Go;
}

// The loop runs on the GUI thread: the window is served once a pass.
void SniffSession::ServeWindow() {
  // Excerpts do not wait long for a full batch.
  if (writer_) writer_->SubmitDue();
  if (EventPump* pump = GetEventPump()) pump->ProcessPendingEvents();
  ReportFailedExcerpts({});
}

// Opens the adapter when it is due (first pass, options changed, detection
// switched). A failed open ends the search, except while detecting: then the
// next adapter gets its turn in the next pass.
SniffSession::Flow SniffSession::KeepAdapterOpen() {
  if (SnifferOptionsChanged) {
    SnifferOptionsChanged = false;
    reopenAdapter_ = true;
  }
  if (!reopenAdapter_ || (Detecting() && state_.StopRequested)) return Flow::Go;
  const bool detecting = Detecting();
  if (Reopen(detecting)) return Flow::Go;
  if (!detecting) return Flow::EndSearch;
  // The next adapter is tried at once, but not faster than capture would
  // have waited for frames.
  Detection->ReopenFailed();
  WaitReadTimeout();
  return Flow::NextPass;
}

// The detection's test page is fetched once its adapter is open; otherwise a
// page the user asked for opens once capture runs.
void SniffSession::OpenPendingPage() {
  if (Detecting() && Detection->WantsFetch()) {
    if (!state_.StopRequested) Detection->StartFetch(adapterText_);
  } else {
    const std::string url = host_.TakeUrlToOpenOnCapture();
    if (!url.empty()) host_.OpenUrlInBrowser(url);
  }
}

// Traffic arrived since the status line last said: an ordinary search knows
// its adapter works, and the counts are shown.
void SniffSession::NoteTraffic(Pass& pass) {
  const int64_t received = monitor_.PacketsReceived();
  if (received == pass.noted) return;
  if (!Detecting()) {
    if (Detection) Detection->TrafficSeen();
    host_.AdapterConfirmed();
  }
  pass.noted = received;
  host_.SetStatusText(StatusText(received, pass.queued));
}

// A gap that stayed open is given up: what waits behind it is read.
// Bounded per pass: what is left is given up in the next passes.
void SniffSession::ReleaseExpiredGaps(Buffer& b) {
  const int64_t passStart = holding_.empty() ? 0 : Clock();
  size_t giveUpBudget = kGiveUpPiecesPerPass;
  for (size_t i = 0; i < holding_.size() && giveUpBudget > 0;) {
    const Holding& h = holding_[i];
    const SegmentOrder* order = nullptr;
    if (ConnectionState* state = connections_.Peek(h.key))
      order = &state->order[static_cast<size_t>(h.direction)];
    if (order == nullptr || passStart - order->heldSince >= kBufferAgeSeconds) {
      const size_t before = holding_.size();
      ReleaseHeld(b, i, nullptr, &giveUpBudget);
      if (holding_.size() == before) ++i;
    } else {
      break;  // oldest first: the rest are younger
    }
  }
}

// Reads up to a batch of packets, more when more are queued. With none to read
// (or reading paused) one round still runs: the gathered bytes are handed
// over when they are old enough.
// The steps it takes per packet (TakePacket, GatherTaken and theirs) are
// inline, the two large ones forced: only this loop calls them, and it costs
// per packet what it did as one function.
SniffSession::Flow SniffSession::ReadBatch(Buffer& b, Pass& pass) {
  const int64_t q = pass.queued;
  const int batch = q > 1000 ? 160 : q > 100 ? 80 : q > 50 ? 40 : 20;
  const bool allowed = q > 0 && state_.PacketParsingAllowed();
  for (int i = 0; i < batch; ++i) {
    Taken t;
    if (allowed) {
      const Flow took = TakePacket(b, t);
      if (took != Flow::Go) return took;
    }
    if (GatherTaken(b, t) != Flow::Go) break;
    CountPacket(t.length, pass);
    if (monitor_.PacketsBuffered() == 0 || state_.ParsingPaused) break;
  }
  return Flow::NextPass;
}

// Takes the next packet into packet_ and t, and follows its TCP flags and its
// segment's place in the stream. EndSearch: it proved the adapter under test.
[[gnu::always_inline]] inline SniffSession::Flow SniffSession::TakePacket(Buffer& b, Taken& t) {
  if (!monitor_.GetNextPacket(packet_)) {
    state_.StopSearchingOnError();
    host_.ShowMessage(M(Msg::SERRORShouldBeMor));
    return Flow::NextPass;
  }
  t.length = packet_.Length();
  NoteRoute();
  if (host_.IgnoreUrlsFromDevice() && packet_.SourceIPText() == host_.CurrentDeviceAddress())
    t.length = 0;
  t.hasPayload = packet_.HasPayload();
  if (t.length > 0 && Detecting()) {
    const AdapterDetection::Probe probe = Detection->TestPacket(packet_);
    if (probe == AdapterDetection::Probe::EndSearch) return Flow::EndSearch;
    // Proved inside an ordinary search: the test page's own packet is not kept.
    if (probe == AdapterDetection::Probe::DropPacket) t.length = 0;
  }
  if (t.length > 0) FollowTcpFlags(b, t.hasPayload);
  if (t.length > 0 && t.hasPayload) ArrangeSegment(b, t);
  // Only payloads split the gathered bytes: a bare acknowledgement going
  // the other way between two segments must not cut a URL in two.
  t.routeChanged = t.length > 0 && t.hasPayload && !t.skipPayload && curRoute_ != prevRoute_;
  return Flow::Go;
}

// With the ports: each connection is gathered apart. The remote address's
// text is made again only when the addresses changed.
inline void SniffSession::NoteRoute() {
  curRoute_ = {packet_.SourceAddress, packet_.DestAddress, packet_.SourcePort, packet_.DestPort,
               true};
  const Route remoteOf{packet_.SourceAddress, packet_.DestAddress, 0, 0, true};
  if (remoteOf != curRemoteOf_) {
    packet_.RemoteIPTextInto(curRemote_);
    Bound(curRemote_);
    curRemoteOf_ = remoteOf;
  }
}

// A connection opens, a direction without data closes, or the packet
// acknowledges bytes that wait behind a gap the other way.
inline void SniffSession::FollowTcpFlags(Buffer& b, bool hasPayload) {
  if (packet_.PacketType != PacketTCP && packet_.PacketType != PacketTCPData) return;
  if ((packet_.TcpFlags & kTcpSyn) != 0) StreamOpens(b);
  if ((packet_.TcpFlags & kTcpFin) != 0 && !hasPayload) StreamCloses(b, StreamEnd(packet_));
  if (!holding_.empty() && (packet_.TcpFlags & kTcpAck) != 0) PeerAcknowledges(b);
}

// Finds the payload's connection and puts a TCP segment in its place.
inline void SniffSession::ArrangeSegment(Buffer& b, Taken& t) {
  t.connection = ConnectionKey::Of(packet_, &t.direction);
  if (packet_.PacketType != PacketTCPData) return;
  t.found = &connections_.Find(t.connection);
  SegmentOrder& order = t.found->order[static_cast<size_t>(t.direction)];
  t.verdict = Arrive(order, packet_, t.skip);
  // Sent before, or waiting behind a gap: nothing is gathered now, unless
  // too much waits and the gap is given up.
  t.skipPayload = t.verdict == SegmentOrder::Verdict::Seen ||
                  (t.verdict == SegmentOrder::Verdict::Held && !order.Full());
  if (t.verdict == SegmentOrder::Verdict::Held) {
    if ((packet_.TcpFlags & kTcpFin) != 0) order.NoteEnd(StreamEnd(packet_));
    NoteHolding(b, *t.found, t.connection, t.direction);
    t.found = nullptr;  // what it gave up may have made room in the table
  }
}

// Hands the gathered bytes over when they are due, then scans or gathers the
// packet taken. NextPass: there is none, or it cannot fit (the search stops).
[[gnu::always_inline]] inline SniffSession::Flow SniffSession::GatherTaken(Buffer& b, Taken& t) {
  const int64_t now = Clock();
  // The age counts only while the timer runs: a kept tail is not handed
  // over again on every idle pass.
  if (b.appended > 0 && ((b.timerRunning && now - b.timerStart >= kBufferAgeSeconds) ||
                         b.fill + t.length > kBufferBytes || t.routeChanged)) {
    HandOver(b, t.routeChanged, false);
  }
  if (t.length == 0) return Flow::NextPass;
  if (!b.timerRunning) {
    b.timerRunning = true;
    b.timerStart = now;
  }
  // Only payloads are gathered: a frame scanned alone needs no room in the
  // buffer, however large a whole frame is.
  if (t.hasPayload && b.fill + packet_.PayloadLength > kBufferBytes) {
    host_.ShowMessage(M(Msg::SProgrammingErrorP) + " " + host_.SupportForumAddress());
    state_.StopSearchingOnError();
    return Flow::NextPass;
  }
  if (!t.hasPayload) {
    ScanAlone(t.length);
  } else if (!t.skipPayload) {
    GatherPayload(b, t);
  }
  return Flow::Go;
}

// The payload continues its connection's bytes (or starts them again after a
// gap); segments it frees from behind a gap follow it.
inline void SniffSession::GatherPayload(Buffer& b, Taken& t) {
  prevRoute_ = curRoute_;
  prevRemote_ = curRemote_;
  prevConnection_ = t.connection;
  prevDirection_ = t.direction;
  ConnectionState* state = t.found != nullptr ? t.found : &StateOf(t.connection);
  SegmentOrder& order = state->order[static_cast<size_t>(t.direction)];
  if (t.verdict == SegmentOrder::Verdict::Jump) {
    // Another stream on the same ports: what the old one holds goes first.
    GatherHeld(b, *state, true);
    EndBeforeGap(b, *state, -1);
    order.Reset();
    t.verdict = Arrive(order, packet_, t.skip);
  }
  const int64_t off = packet_.PayloadOffset;
  const int64_t len = packet_.PayloadLength;
  const auto from = static_cast<int64_t>(t.skip);
  const bool window =
      t.verdict == SegmentOrder::Verdict::Next && off >= 0 && len > from && off + len <= t.length;
  Gather(b, *state, packet_.Data.data() + off + (window ? from : 0),
         window ? static_cast<size_t>(len - from) : 0);
  // Captured short: the bytes that follow are not its continuation.
  if (t.verdict == SegmentOrder::Verdict::Next && packet_.PayloadLength < packet_.TcpDataLength)
    EndBeforeGap(b, *state, packet_.TcpDataLength - packet_.PayloadLength);
  if (order.Holding()) GatherHeld(b, *state, false);
  if ((packet_.TcpFlags & kTcpFin) != 0 && packet_.PacketType == PacketTCPData)
    StreamCloses(b, StreamEnd(packet_));
}

// The packet is shown when asked for, and counted.
inline void SniffSession::CountPacket(int64_t length, Pass& pass) {
  if ((host_.AutoShowPackets() && !state_.CloseAfterStop) || state_.ParseOnePacket) {
    host_.ShowRawPacket(std::vector<uint8_t>(packet_.Data.begin(), packet_.Data.end()));
    state_.ParseOnePacket = false;
  }
  pass.noted = -1;
  ++packets_;
  bytes_ += length;
}

// Both ways out take the same steps in the same order; only the normal end
// scans what is left and reports. The guard is dismissed before the search is
// marked ended: a throw there must not run the end a second time.
void SniffSession::FinishSearch(Buffer& b, Ending how, SearchEnd& ending) {
  const bool unwinding = how == Ending::Unwinding;
  auto step = [unwinding](auto&& f) {
    if (!unwinding) {
      f();
      return;
    }
    try {
      f();
    } catch (...) {
    }
  };
  if (unwinding) {
    step([this] { writer_.reset(); });
    if (Detection) Detection->DetectionActive = false;
  } else {
    const std::string finalLabel = ScanRemains(b);
    if (writer_) {
      writer_->Drain();
      ReportFailedExcerpts(finalLabel);
      writer_.reset();
    }
    b.bytes.clear();
    b.bytes.shrink_to_fit();
  }
  step([this] { monitor_.StopCapture(); });
  if (!unwinding) {
    ReportTotals();
    // Still detecting: it failed (or the window is closing).
    if (Detection) Detection->SearchEnded(state_.CloseAfterStop);
  }
  ending.Dismiss();
  step([this] { state_.EndSearch(); });
}

// Scans what the search gathered and has not scanned; returns the label of the
// last scan ("" when there was none).
std::string SniffSession::ScanRemains(Buffer& b) {
  // The gathered bytes go on with what their own direction holds behind a gap.
  for (size_t i = 0; i < holding_.size(); ++i) {
    if (holding_[i].key == prevConnection_ && holding_[i].direction == prevDirection_) {
      ReleaseHeld(b, i);
      break;
    }
  }
  std::string finalLabel;
  // The bytes gathered when the search ends are its last: a URL at their very
  // end is whole.
  if (b.fill > 0) {
    finalLabel = ExcerptLabel();
    HandOver(b, false, true);
    ClearBuffer(b);
  }
  // Other directions' bytes behind a gap are read, the gaps given up, as bytes
  // that go on unless a FIN came after them: a URL cut by their end is not
  // listed, nor one in a tail left waiting for the segment that continues it
  // (a FIN or its body's known end would have closed that).
  while (!holding_.empty()) ReleaseHeld(b, 0);
  if (b.fill > 0) {
    finalLabel = ExcerptLabel();
    HandOver(b, false, false);
    ClearBuffer(b);
  }
  return finalLabel;
}

void SniffSession::ReportTotals() {
  host_.SetStatusText(adapterText_ + " " + M(Msg::SProcessed1) + " " + Decimal(packets_) + " " +
                      M(Msg::SPackets) + " / " + Decimal(bytes_) + " " + M(Msg::SBytes) + " / " +
                      Decimal(results_) + " " + M(Msg::SUrlsFrom) + " " + adapterText_ + ".");
}
