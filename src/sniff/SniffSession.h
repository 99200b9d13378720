#pragma once
// The traffic search: takes captured packets from the network monitor, gathers
// their payloads and hands them to the URL finder, writes an excerpt file for
// every scan with hits, and reports at the end. Runs on the GUI thread and keeps
// the window alive through the event pump between passes.

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "capture/VuxNetPacket.h"
#include "foundation/DateTime.h"
#include "search/SearchState.h"
#include "sniff/ConnectionTable.h"

class AdapterDetection;
class ExcerptWriter;
class TVuxNetMonitor;
class VuxFileFinder;

// What the sniff loop reads of and writes to the window.
class SniffHost : public SearchHost {
 public:
  // The adapter box.
  virtual int AdapterItemCount() = 0;
  virtual std::string AdapterText() = 0;
  // "Only scan this computer (non-promiscuous)".
  virtual bool SniffFilterIP() = 0;
  virtual bool SimpleMode() = 0;
  virtual bool IgnoreUrlsFromDevice() = 0;
  virtual std::string CurrentDeviceAddress() = 0;
  // "View packets" and "Auto-show new packets" both ticked.
  virtual bool AutoShowPackets() = 0;
  // The "Also Find:" keywords.
  virtual std::string AlsoFindKeywords() = 0;
  // 0 when "Save subsequent packet(s):" is not ticked, else its count (at least 1).
  virtual int32_t SaveSubsequentCount() = 0;
  virtual std::string SniffingEngineName() = 0;
  virtual const std::string& WorkingDirectory() = 0;
  // Address named in the "Programming Error" message.
  virtual std::string SupportForumAddress() = 0;
  // A URL to open once capture runs ("" when none); taking it clears it.
  virtual std::string TakeUrlToOpenOnCapture() = 0;
  virtual void OpenUrlInBrowser(const std::string& url) = 0;

  virtual void SetStatusText(const std::string& text) = 0;
  virtual void ShowMessage(const std::string& text) = 0;
  // A message box captioned "Attention".
  virtual void ShowAttention(const std::string& text) = 0;
  // Shows the options tab, switching to advanced mode first when it is hidden.
  virtual void ShowOptionsTab() = 0;
  // Packets arrive on the chosen adapter: the adapter menu is hidden.
  virtual void AdapterConfirmed() = 0;
  // The live raw-packet view; frame is the view's own copy.
  virtual void ShowRawPacket(std::vector<uint8_t> frame) = 0;
};

class SniffSession {
 public:
  static constexpr int64_t kBufferBytes = 140000;
  static constexpr int64_t kKeptTailBytes = 255;
  static constexpr int64_t kBufferAgeSeconds = 3;
  static constexpr size_t kRouteTextMax = 79;
  // The monitor's read time-out.
  static constexpr int kReadTimeoutMs = 50;

  // Running number of the next excerpt file; program-wide, never reset.
  static int32_t PacketFileCounter;

  SniffSession(SniffHost& host, SearchState& state, TVuxNetMonitor& monitor, VuxFileFinder& finder);
  ~SniffSession();
  SniffSession(const SniffSession&) = delete;
  SniffSession& operator=(const SniffSession&) = delete;

  // Clock in whole seconds for the buffer's age; replaceable for tests.
  std::function<int64_t()> Clock;
  // Capture options changed: the adapter is opened again on the next pass.
  bool SnifferOptionsChanged = false;
  // Adapter auto-detection (not owned; null: none). It outlives the search.
  AdapterDetection* Detection = nullptr;
  // Waits out the monitor's read time-out: after a failed open the loop has
  // nothing to wait on. Replaceable for tests.
  std::function<void()> WaitReadTimeout;
  // Threads writing the excerpt files of a search; 0 writes them in the loop.
  int ExcerptThreads;

  // Runs the search until it ends. False when it was refused or never started
  // (a search already runs, no adapter chosen, no buffer).
  bool RealDoSniffSearch(bool detectionRun = false);
  // The start-up timer's (and "&Open in Browser"'s) start: a search when none
  // sniffs, else only the pause is lifted.
  void StartSniffFromTimer();

  // Returns once every excerpt file found so far is on disk: before one is
  // read or the excerpt files are deleted during a search.
  void FlushExcerpts();

  // Totals of the last search.
  int64_t PacketsProcessed() const { return packets_; }
  int64_t BytesProcessed() const { return bytes_; }
  int64_t ResultsFound() const { return results_; }
  // The adapter description of the last reopen ("" when none).
  const std::string& AdapterDescription() const { return adapterText_; }

 private:
  struct Buffer {
    // kBufferBytes, the zero byte after the fill, and room for a chunk size line
    // held back across segments (ReplyFraming).
    std::vector<uint8_t> bytes;
    int64_t fill = 0;
    int64_t appended = 0;              // payloads since the last hand-over
    std::vector<int64_t> replyStarts;  // where replies begin in bytes, in order
    // Where a reply's body ended or a reply begins, in order: no URL runs on
    // across one; and where a size line may have cut one.
    ReplyMarks marks;
    bool afterGap = false;  // bytes[0] follows bytes the capture missed
    bool timerRunning = false;
    int64_t timerStart = 0;
  };
  class SearchEnd;
  // What a step of the loop leaves it to do: go on, start the next pass (the
  // window is served first), or end the search.
  enum class Flow { Go, NextPass, EndSearch };
  // Unwinding: an exception leaves the search; no report, and each step runs
  // whether or not the one before it threw.
  enum class Ending { Normal, Unwinding };
  struct Pass;   // what the passes of one search carry from one to the next
  struct Taken;  // the packet taken and what the loop learnt of it

  // The search's steps, in the order RealDoSniffSearch takes them.
  bool AdapterChosen(bool detectionRun);
  bool AllocateBuffer(Buffer& b);
  void ResetForSearch(Pass& pass);
  Flow PollHostAndAdapter(Pass& pass);
  void ReleaseExpiredGaps(Buffer& b);
  Flow ReadBatch(Buffer& b, Pass& pass);
  // The one end of a search, normal or left by an exception (SearchEnd).
  void FinishSearch(Buffer& b, Ending how, SearchEnd& ending);

  // Parts of those steps; the per-packet ones (TakePacket to CountPacket) are
  // inline in SniffSession.cpp, for the loop alone.
  void ServeWindow();
  Flow KeepAdapterOpen();
  void OpenPendingPage();
  void NoteTraffic(Pass& pass);
  Flow TakePacket(Buffer& b, Taken& t);
  void NoteRoute();
  void FollowTcpFlags(Buffer& b, bool hasPayload);
  void ArrangeSegment(Buffer& b, Taken& t);
  Flow GatherTaken(Buffer& b, Taken& t);
  void GatherPayload(Buffer& b, Taken& t);
  void CountPacket(int64_t length, Pass& pass);
  std::string ScanRemains(Buffer& b);
  void ReportTotals();

  bool Detecting() const;
  // quiet: a failure goes to the status line, not into a message box.
  bool Reopen(bool quiet);
  void HandOver(Buffer& b, bool routeChanged, bool final);
  // Appends bytes of the connection and direction named by prevConnection_,
  // after the tail it left waiting; the buffer is handed over first when full.
  void Gather(Buffer& b, ConnectionState& state, const uint8_t* data, size_t length);
  // The connection's bytes before a gap are not continued by those after it:
  // what is gathered is scanned, and the URL cut by the gap is dropped.
  // missed: the bytes lost in the gap; -1 when another stream follows.
  void EndBeforeGap(Buffer& b, ConnectionState& state, int64_t missed);
  // Gathers the held segments that now continue the stream; with giveUp,
  // also those behind a gap that will not fill, and with acknowledged, those
  // behind gaps the receiver acknowledged. budget: when given, the most
  // pieces taken, lowered by those taken; what is left waits, as old as it was.
  // listedAt: the direction's place in holding_, when known.
  void GatherHeld(Buffer& b, ConnectionState& state, bool giveUp,
                  const uint32_t* acknowledged = nullptr, size_t* budget = nullptr,
                  size_t listedAt = SIZE_MAX);
  // Gathers what one direction holds behind gaps (holding_[index]): every gap
  // given up, or those the receiver acknowledged. A direction that holds
  // nothing more leaves holding_.
  void ReleaseHeld(Buffer& b, size_t index, const uint32_t* acknowledged = nullptr,
                   size_t* budget = nullptr);
  // The direction has segments waiting behind a gap: it is listed, or what
  // it holds counted again.
  void NoteHolding(Buffer& b, ConnectionState& state, const ConnectionKey& key, int direction);
  // Past kMaxHolding directions: those whose gaps are overdue give up first;
  // young gaps wait within kHoldingBytes, past which the newest gives up.
  void KeepHoldingBounded(Buffer& b);
  // holding_[index] leaves the list.
  void Unlist(size_t index);
  // A TCP connection's entry; a datagram's flow has one state, for the flow
  // gathered last.
  ConnectionState& StateOf(const ConnectionKey& key);
  // The packet taken acknowledges bytes the capture missed in the other
  // direction: what waits behind that gap is read now.
  void PeerAcknowledges(Buffer& b);
  // The packet taken opens a TCP connection (a SYN): its numbering starts,
  // and an earlier connection on the same ports is over.
  void StreamOpens(Buffer& b);
  // The packet taken closes its direction at byte end (a FIN, after its
  // data): when the capture missed bytes before it, a URL they cut is
  // dropped; when it missed none, a URL at their very end is whole.
  void StreamCloses(Buffer& b, uint32_t end);
  // Nothing follows the direction's bytes gathered so far: what it left
  // waiting is scanned as its last bytes.
  void StreamEnded(Buffer& b, ConnectionState& state, const ConnectionKey& key, int direction);
  // Scans the tail a connection left waiting as its last bytes (b holds
  // nothing else).
  void ScanLastTail(Buffer& b, ConnectionState& state, const ConnectionKey& key, int direction);
  void ClearBuffer(Buffer& b);
  void ScanAlone(int64_t length);
  // Queues the excerpt of a scan with hits; false when it cannot be written.
  bool SaveExcerpt(const uint8_t* data, int64_t first, int64_t last, int64_t length,
                   const std::string& label);
  // Stops the search for the excerpts the writer could not write;
  // finalLabel's message names the disk.
  void ReportFailedExcerpts(const std::string& finalLabel);
  // An excerpt could not be written: the search stops, and its first such
  // failure is shown (the ones after it have the same cause).
  void ExcerptNotSaved(const std::string& label, bool last);
  // The name of the next excerpt file, made again only when the folder or the
  // counter changed since the last scan.
  const std::string& ExcerptLabel();
  std::string StatusText(int64_t received, int64_t queued) const;

  SniffHost& host_;
  SearchState& state_;
  TVuxNetMonitor& monitor_;
  VuxFileFinder& finder_;
  TVuxNetPacket packet_;  // reused for every packet taken
  bool simpleStatus_ = false;
  bool reopenAdapter_ = false;
  std::string adapterText_;
  // A packet's addresses and ports: whether the gathered bytes change hands
  // is decided by comparing these, so no text is made for it.
  struct Route {
    std::array<uint8_t, 4> source{}, dest{};
    uint16_t sourcePort = 0, destPort = 0;
    bool set = false;
    bool operator==(const Route&) const = default;
  };
  Route prevRoute_, curRoute_;
  std::string prevRemote_, curRemote_;
  // The addresses curRemote_ was made from: most packets repeat the last ones.
  Route curRemoteOf_;
  // The connection of the gathered bytes, and what the finder learnt of each.
  ConnectionKey prevConnection_;
  int prevDirection_ = 0;
  ConnectionTable connections_;
  // The directions with segments waiting behind a gap, oldest first.
  struct Holding {
    ConnectionKey key;
    int direction = 0;
    Route route;
    std::string remote;
  };
  std::vector<Holding> holding_;
  static constexpr size_t kMaxHolding = 64;
  // What holding_'s directions hold (ConnectionState::waitingBytes), and the
  // most it may when more than kMaxHolding wait.
  size_t holdingBytes_ = 0;
  static constexpr size_t kHoldingBytes = size_t{4} << 20;
  // A gap younger than this (whole seconds: a second at least) may still be
  // filled by a resend, so strangers' gaps never make it give up.
  static constexpr int64_t kResendSeconds = 2;
  // Datagrams keep no entry in connections_: another flow's cannot make room.
  ConnectionKey datagramKey_;
  ConnectionState datagram_;
  // Pieces a pass gives up for their age: the window is served between passes.
  static constexpr size_t kGiveUpPiecesPerPass = 2048;
  int64_t packets_ = 0, bytes_ = 0, results_ = 0;
  bool saveFailureShown_ = false;
  std::string label_, labelFolder_;
  int32_t labelCounter_ = 0;
  std::unique_ptr<ExcerptWriter> writer_;  // during a search
};
