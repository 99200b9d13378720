#include "sniff/SniffSession.h"

#include <time.h>

#include <algorithm>
#include <chrono>
#include <charconv>
#include <cstring>
#include <new>
#include <thread>

#include "capture/VuxNetMonitor.h"
#include "foundation/EventPump.h"
#include "foundation/Notifier.h"
#include "foundation/Prjconst.h"
#include "foundation/Text.h"
#include "sniff/AdapterDetection.h"
#include "sniff/Excerpt.h"
#include "sniff/ExcerptWriter.h"
#include "urlfind/VuxFileFinder.h"

int32_t SniffSession::PacketFileCounter = 1;

namespace {

std::string M(Msg id) { return LoadMessage(id); }

// The message for an excerpt that could not be written; the last one of a
// search asks about the disk.
std::string SaveFailedText(const std::string& label, bool last) {
  std::string text = M(Msg::SErrorSavingPacket) + " " + label + ".";
  if (last) text += "  " + M(Msg::SHaveYouRunOutOf);
  return text;
}

void Bound(std::string& text) {
  if (text.size() > SniffSession::kRouteTextMax) text.resize(SniffSession::kRouteTextMax);
}

class HostNotifier : public Notifier {
 public:
  explicit HostNotifier(SniffHost& host) : host_(host) {}
  void ShowMessage(const std::string& text) override { host_.ShowMessage(text); }

 private:
  SniffHost& host_;
};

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
      WaitReadTimeout([] { std::this_thread::sleep_for(std::chrono::milliseconds(kReadTimeoutMs)); }),
      ExcerptThreads(ExcerptWriter::DefaultThreads()),
      host_(host),
      state_(state),
      monitor_(monitor),
      finder_(finder) {}

SniffSession::~SniffSession() = default;

// Ends a search left by an exception; the normal end does the same steps itself,
// with its report between them. Host calls may throw again while unwinding:
// the first exception is the one the caller shows.
class SniffSession::SearchEnd {
 public:
  explicit SearchEnd(SniffSession& session) : session_(session) {}
  ~SearchEnd() {
    if (dismissed_) return;
    try {
      session_.writer_.reset();
    } catch (...) {
    }
    if (session_.Detection) session_.Detection->DetectionActive = false;
    try {
      session_.monitor_.StopCapture();
    } catch (...) {
    }
    try {
      session_.state_.EndSearch();
    } catch (...) {
    }
  }
  SearchEnd(const SearchEnd&) = delete;
  SearchEnd& operator=(const SearchEnd&) = delete;
  void Dismiss() { dismissed_ = true; }

 private:
  SniffSession& session_;
  bool dismissed_ = false;
};

void SniffSession::FlushExcerpts() {
  if (writer_) writer_->Drain();
}

bool SniffSession::SaveExcerpt(const uint8_t* data, int64_t first, int64_t last, int64_t length,
                               const std::string& label) {
  int64_t start = 0;
  int64_t end = 0;
  if (!writer_ || !ExcerptWindow(first, last, length, start, end)) {
    HostNotifier messages(host_);
    return SavePacketExcerpt(data, first, last, length, label, &messages);
  }
  writer_->Write(label, data + start, end - start);
  return true;
}

void SniffSession::ReportFailedExcerpts(const std::string& finalLabel) {
  if (!writer_ || !writer_->HasFailures()) return;
  for (const std::string& label : writer_->TakeFailures())
    ExcerptNotSaved(label, label == finalLabel);
}

void SniffSession::ExcerptNotSaved(const std::string& label, bool last) {
  state_.StopSearchingOnError();
  if (saveFailureShown_) return;
  saveFailureShown_ = true;
  host_.ShowMessage(SaveFailedText(label, last));
}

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

const std::string& SniffSession::ExcerptLabel() {
  const std::string& folder = host_.WorkingDirectory();
  if (labelCounter_ != PacketFileCounter || folder != labelFolder_ || label_.empty()) {
    label_ = ExcerptFileName(folder, PacketFileCounter);
    labelFolder_ = folder;
    labelCounter_ = PacketFileCounter;
  }
  return label_;
}

void SniffSession::HandOver(Buffer& b, bool routeChanged, bool final) {
  const std::string& label = ExcerptLabel();
  // The bytes are one connection's: its earlier requests give the base of their links.
  ConnectionState& connection = connections_.Find(prevConnection_);
  const bool serverBytes = connection.framing[static_cast<size_t>(prevDirection_)].Replies();
  ScanResult scan;
  {
    // Cleared however the scan ends: the finder outlives this search's connections.
    struct ScanConnection {
      VuxFileFinder& finder;
      ~ScanConnection() { finder.Connection = nullptr; }
    } scanConnection{finder_};
    finder_.Connection = &connection.base;
    scan = finder_.ScanBuffer({.buffer = b.bytes.data(),
                               .length = b.fill,
                               .label = label,
                               .doneBefore = 0,
                               .total = b.fill,
                               .quiet = true,
                               .timestamp = PacketTimeNow(),
                               .isFile = final,
                               .adjustOffsets = true,
                               .peer = prevRemote_,
                               .replyStarts = b.replyStarts,
                               .bodyEnds = b.marks.ends,
                               .possibleCuts = b.marks.cuts,
                               .serverBytes = serverBytes,
                               .afterGap = b.afterGap});
  }
  // Each reply start counts once: kept bytes are scanned again.
  b.replyStarts.clear();
  const int32_t n = scan.count;
  int64_t last = scan.lastHitEnd;
  results_ += n;
  if (n > 0) {
    if (!SaveExcerpt(b.bytes.data(), scan.firstHitStart, last, b.fill, label))
      ExcerptNotSaved(label, final);
    ++PacketFileCounter;
  } else {
    last = 0;
  }
  if (final) return;

  int64_t keep = last < 0 ? 0 : (last > b.fill ? b.fill : last);
  if (b.fill - keep > kKeptTailBytes) keep = b.fill - kKeptTailBytes;
  // A URL cut by the buffer's end is kept whole, however far back it begins.
  const int64_t cut = finder_.CutUrlStart;
  if (cut >= 0 && cut < keep && cut >= last) keep = cut;
  int64_t kept = b.fill - keep;
  if (routeChanged) {
    // Another connection's bytes come next: the tail waits with its own
    // connection for the segment that continues it.
    ReplyMarks& marks = connection.tailMarks[static_cast<size_t>(prevDirection_)];
    marks = b.marks;
    marks.KeepAfter(keep);
    connection.tails[static_cast<size_t>(prevDirection_)].assign(
        reinterpret_cast<const char*>(b.bytes.data() + keep), static_cast<size_t>(kept));
    connection.cutUrl[static_cast<size_t>(prevDirection_)] = cut >= 0 && cut >= last;
    connection.afterGap[static_cast<size_t>(prevDirection_)] = b.afterGap && keep == 0;
    connection.peer = prevRemote_;
    kept = 0;
  }
  // The marks among the kept bytes stay for their next scan.
  if (kept == 0) b.marks.Clear();
  b.marks.KeepAfter(keep);
  if (kept > 0) std::memmove(b.bytes.data(), b.bytes.data() + keep, static_cast<size_t>(kept));
  b.fill = kept;
  b.bytes[static_cast<size_t>(b.fill)] = 0;
  b.appended = kept > 0 ? 1 : 0;
  b.timerRunning = false;
  // Kept whole, the bytes still begin where the gap ended.
  b.afterGap = b.afterGap && kept > 0 && keep == 0;
}

void SniffSession::ScanAlone(int64_t length) {
  const std::string& label = ExcerptLabel();
  const uint8_t* frame = packet_.Data.data();
  const int32_t n = finder_
                        .ScanBuffer({.buffer = frame,
                                     .length = length,
                                     .label = label,
                                     .doneBefore = 0,
                                     .total = length,
                                     .quiet = true,
                                     .timestamp = PacketTimeNow(),
                                     .isFile = true,
                                     .adjustOffsets = false,
                                     .peer = curRemote_})
                        .count;
  results_ += n;
  if (n > 0) {
    if (!SaveExcerpt(frame, 0, length, length, label)) ExcerptNotSaved(label, false);
    ++PacketFileCounter;
  }
}

void SniffSession::StartSniffFromTimer() {
  if (!state_.Sniffing) {
    RealDoSniffSearch(false);
  } else {
    state_.ParsingPaused = false;
  }
}

bool SniffSession::RealDoSniffSearch(bool detectionRun) {
  // One search at a time: a second one is refused while the first runs.
  if (state_.Searching) return false;
  SnifferOptionsChanged = false;
  auto noAdapter = [this] {
    if (Detection) Detection->SearchRefused();
    host_.ShowAttention(M(Msg::SBeforeYouCanBeing) + "\r\n\r\n" + M(Msg::SIfYouAreNotSure) +
                        "\r\n " + M(Msg::SWhileBrowsingTheW) + "\r\n");
    host_.ShowOptionsTab();
    return false;
  };
  if (host_.AdapterItemCount() == 0) return noAdapter();
  if (Detection) Detection->BeginSearch(detectionRun);
  if (host_.AdapterText().empty()) return noAdapter();

  finder_.Reset();
  finder_.SetSearchKeywords(host_.AlsoFindKeywords());
  finder_.SetSubsequentPackets(host_.SaveSubsequentCount());

  Buffer b;
  try {
    b.bytes.assign(static_cast<size_t>(kBufferBytes) + 1 + ReplyFraming::kExtraRoom, 0);
  } catch (const std::bad_alloc&) {
    if (Detection) Detection->SearchRefused();
    host_.ShowMessage(M(Msg::SCouldNotAllocateS));
    return false;
  }

  if (!state_.BeginSearch()) return false;
  // A host call that throws leaves through the caller's guard: the search must
  // still end, or it stays marked running with the capture open.
  SearchEnd ending(*this);
  if (ExcerptThreads > 0) writer_ = std::make_unique<ExcerptWriter>(ExcerptThreads);
  state_.SetFinder(&finder_);
  state_.Sniffing = true;
  host_.SetPacketViewerButtons(true, true);
  if (state_.ParsingPaused) state_.PacketViewer_PauseClick();

  reopenAdapter_ = true;
  int64_t noted = monitor_.PacketsReceived();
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
  packets_ = bytes_ = results_ = 0;
  saveFailureShown_ = false;
  simpleStatus_ = host_.SimpleMode();
  if (Detection) Detection->SearchStarted();
  bool proved = false;  // a detection run found its adapter

  for (;;) {
    if (Detecting()) {
      const AdapterDetection::Switch next = Detection->SwitchAdapter(state_.StopRequested);
      if (next == AdapterDetection::Switch::Failed) break;  // every adapter had its turns
      if (next == AdapterDetection::Switch::Switched) {
        SnifferOptionsChanged = false;
        reopenAdapter_ = true;
        noted = monitor_.PacketsReceived();
      }
    }
    // Excerpts do not wait long for a full batch.
    if (writer_) writer_->SubmitDue();
    if (EventPump* pump = GetEventPump()) pump->ProcessPendingEvents();
    ReportFailedExcerpts({});
    if (SnifferOptionsChanged) {
      SnifferOptionsChanged = false;
      reopenAdapter_ = true;
    }
    if (reopenAdapter_ && !(Detecting() && state_.StopRequested)) {
      const bool detecting = Detecting();
      if (!Reopen(detecting)) {
        if (!detecting) break;
        // The next adapter is tried at once, but not faster than capture
        // would have waited for frames.
        Detection->ReopenFailed();
        WaitReadTimeout();
        continue;
      }
    }

    if (Detecting() && Detection->WantsFetch()) {
      if (!state_.StopRequested) Detection->StartFetch(adapterText_);
    } else {
      const std::string url = host_.TakeUrlToOpenOnCapture();
      if (!url.empty()) host_.OpenUrlInBrowser(url);
    }

    if (state_.StopRequested) {
      monitor_.PauseCapture();
    } else {
      monitor_.TakeTimeToProcess();
    }

    const int64_t q = monitor_.PacketsBuffered();
    const int batch = q > 1000 ? 160 : q > 100 ? 80 : q > 50 ? 40 : 20;
    const int64_t received = monitor_.PacketsReceived();
    if (received != noted) {
      if (!Detecting()) {
        if (Detection) Detection->TrafficSeen();
        host_.AdapterConfirmed();
      }
      noted = received;
      host_.SetStatusText(StatusText(received, q));
    }
    if (q == 0 && state_.StopRequested) break;

    // A gap that stayed open is given up: what waits behind it is read.
    // Bounded per pass: what is left is given up in the next passes.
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
        ++i;
      }
    }

    const bool allowed = q > 0 && state_.PacketParsingAllowed();
    for (int i = 0; i < batch; ++i) {
      int64_t length = 0;
      bool hasPayload = false;
      bool routeChanged = false;
      ConnectionKey connection;
      int direction = 0;
      SegmentOrder::Verdict verdict = SegmentOrder::Verdict::Next;
      size_t skip = 0;
      bool skipPayload = false;
      ConnectionState* found = nullptr;  // the packet's connection, while no other is looked up
      if (allowed) {
        if (!monitor_.GetNextPacket(packet_)) {
          state_.StopSearchingOnError();
          host_.ShowMessage(M(Msg::SERRORShouldBeMor));
          break;
        }
        length = packet_.Length();
        // With the ports: each connection is gathered apart.
        curRoute_ = {packet_.SourceAddress, packet_.DestAddress, packet_.SourcePort,
                     packet_.DestPort, true};
        const Route remoteOf{packet_.SourceAddress, packet_.DestAddress, 0, 0, true};
        if (remoteOf != curRemoteOf_) {
          packet_.RemoteIPTextInto(curRemote_);
          Bound(curRemote_);
          curRemoteOf_ = remoteOf;
        }
        if (host_.IgnoreUrlsFromDevice() &&
            packet_.SourceIPText() == host_.CurrentDeviceAddress())
          length = 0;
        hasPayload = packet_.HasPayload();
        if (length > 0 && Detecting()) {
          const AdapterDetection::Probe probe = Detection->TestPacket(packet_);
          if (probe == AdapterDetection::Probe::EndSearch) {
            proved = true;
            break;
          }
          // Proved inside an ordinary search: the test page's own packet is not kept.
          if (probe == AdapterDetection::Probe::DropPacket) length = 0;
        }
        const bool tcp = packet_.PacketType == PacketTCP || packet_.PacketType == PacketTCPData;
        if (length > 0 && tcp && (packet_.TcpFlags & kTcpSyn) != 0) StreamOpens(b);
        const bool fin = length > 0 && tcp && (packet_.TcpFlags & kTcpFin) != 0;
        if (fin && !hasPayload) StreamCloses(b, StreamEnd(packet_));
        if (length > 0 && tcp && !holding_.empty() && (packet_.TcpFlags & kTcpAck) != 0) {
          PeerAcknowledges(b);
        }
        if (length > 0 && hasPayload) {
          connection = ConnectionKey::Of(packet_, &direction);
          found = &connections_.Find(connection);
          if (packet_.PacketType == PacketTCPData) {
            SegmentOrder& order = found->order[static_cast<size_t>(direction)];
            const int64_t off = packet_.PayloadOffset;
            verdict = order.Arrive(DataSequence(packet_), packet_.Data.data() + off,
                                   static_cast<size_t>(packet_.PayloadLength), WireLength(packet_),
                                   skip);
            // Sent before, or waiting behind a gap: nothing is gathered now,
            // unless too much waits and the gap is given up.
            skipPayload = verdict == SegmentOrder::Verdict::Seen ||
                          (verdict == SegmentOrder::Verdict::Held && !order.Full());
            if (verdict == SegmentOrder::Verdict::Held) {
              NoteHolding(b, order, connection, direction);
              found = nullptr;  // what it gave up may have made room in the table
            }
          }
        }
        // Only payloads split the gathered bytes: a bare acknowledgement going
        // the other way between two segments must not cut a URL in two.
        routeChanged = length > 0 && hasPayload && !skipPayload && curRoute_ != prevRoute_;
      }

      const int64_t now = Clock();
      // The age counts only while the timer runs: a kept tail is not handed
      // over again on every idle pass.
      if (b.appended > 0 && ((b.timerRunning && now - b.timerStart >= kBufferAgeSeconds) ||
                             b.fill + length > kBufferBytes || routeChanged)) {
        HandOver(b, routeChanged, false);
      }
      if (length == 0) break;
      if (!b.timerRunning) {
        b.timerRunning = true;
        b.timerStart = now;
      }
      // Only payloads are gathered: a frame scanned alone needs no room in the
      // buffer, however large a whole frame is.
      if (hasPayload && b.fill + packet_.PayloadLength > kBufferBytes) {
        host_.ShowMessage(M(Msg::SProgrammingErrorP) + " " + host_.SupportForumAddress());
        state_.StopSearchingOnError();
        break;
      }

      if (!hasPayload) {
        ScanAlone(length);
      } else if (!skipPayload) {
        prevRoute_ = curRoute_;
        prevRemote_ = curRemote_;
        prevConnection_ = connection;
        prevDirection_ = direction;
        ConnectionState* state = found != nullptr ? found : &connections_.Find(connection);
        SegmentOrder& order = state->order[static_cast<size_t>(direction)];
        if (verdict == SegmentOrder::Verdict::Jump) {
          // Another stream on the same ports: what the old one holds goes first.
          GatherHeld(b, *state, true);
          EndBeforeGap(b, *state, -1);
          order.Reset();
          verdict = order.Arrive(DataSequence(packet_), packet_.Data.data() + packet_.PayloadOffset,
                                 static_cast<size_t>(packet_.PayloadLength), WireLength(packet_),
                                 skip);
        }
        const int64_t off = packet_.PayloadOffset;
        const int64_t len = packet_.PayloadLength;
        const auto from = static_cast<int64_t>(skip);
        const bool window = verdict == SegmentOrder::Verdict::Next && off >= 0 && len > from &&
                            off + len <= length;
        Gather(b, *state, packet_.Data.data() + off + (window ? from : 0),
               window ? static_cast<size_t>(len - from) : 0);
        // Captured short: the bytes that follow are not its continuation.
        if (verdict == SegmentOrder::Verdict::Next && packet_.PayloadLength < packet_.TcpDataLength)
          EndBeforeGap(b, *state, packet_.TcpDataLength - packet_.PayloadLength);
        if (order.Holding()) GatherHeld(b, *state, false);
        if ((packet_.TcpFlags & kTcpFin) != 0 && packet_.PacketType == PacketTCPData)
          StreamCloses(b, StreamEnd(packet_));
      }

      if ((host_.AutoShowPackets() && !state_.CloseAfterStop) || state_.ParseOnePacket) {
        host_.ShowRawPacket(std::vector<uint8_t>(packet_.Data.begin(), packet_.Data.end()));
        state_.ParseOnePacket = false;
      }
      noted = -1;
      ++packets_;
      bytes_ += length;
      if (monitor_.PacketsBuffered() == 0 || state_.ParsingPaused) break;
    }
    if (proved) break;
  }

  // What still waits behind a gap is read, the gaps given up.
  while (!holding_.empty()) ReleaseHeld(b, 0);
  std::string finalLabel;
  if (b.fill > 0) {
    finalLabel = ExcerptLabel();
    HandOver(b, false, true);
  }
  // What connections left waiting for a segment that never came: a URL at the
  // very end of their last one is found now.
  for (const auto& [key, direction] : connections_.WaitingTails()) {
    finalLabel = ExcerptLabel();
    ScanLastTail(b, connections_.Find(key), key, direction);
  }
  if (writer_) {
    writer_->Drain();
    ReportFailedExcerpts(finalLabel);
    writer_.reset();
  }
  b.bytes.clear();
  b.bytes.shrink_to_fit();
  monitor_.StopCapture();
  host_.SetStatusText(adapterText_ + " " + M(Msg::SProcessed1) + " " + Decimal(packets_) + " " +
                      M(Msg::SPackets) + " / " + Decimal(bytes_) + " " + M(Msg::SBytes) + " / " +
                      Decimal(results_) + " " + M(Msg::SUrlsFrom) + " " + adapterText_ + ".");
  // Still detecting: it failed (or the window is closing).
  if (Detection) Detection->SearchEnded(state_.CloseAfterStop);
  ending.Dismiss();
  state_.EndSearch();
  return true;
}
