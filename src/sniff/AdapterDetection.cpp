/*
 * Drives adapter auto-detection as steps polled by the sniff loop. BeginSearch decides whether a
 * search detects and records the starting engine and adapter pair. Once an adapter's turn has
 * lasted over kTurnSeconds and no test fetch is pending, SwitchAdapter moves to the next adapter,
 * then the next engine. StartFetch triggers the test page download, and TestPacket looks for the
 * look string in IPv4-carrying frames. A hit marks the adapter proved; a search that ends while
 * detection is still active restores the starting pair and shows the failure.
 */
#include "sniff/AdapterDetection.h"

#include <chrono>
#include <string_view>

#include "capture/VuxNetPacket.h"
#include "foundation/EventPump.h"
#include "foundation/Prjconst.h"

namespace {

int64_t SteadySeconds() {
  // Plus one: 0 is the "switch now" mark.
  return std::chrono::duration_cast<std::chrono::seconds>(
             std::chrono::steady_clock::now().time_since_epoch())
             .count() +
         1;
}

void ProcessPendingEvents() {
  // Called between an engine change and the adapter selection, so the window handles the engine
  // change before the adapter index is set.
  if (EventPump* pump = GetEventPump()) pump->ProcessPendingEvents();
}

bool CarriesIPv4(const TVuxNetPacket& packet) {
  switch (packet.PacketType) {
    case PacketOtherIP:
    case PacketTCP:
    case PacketTCPData:
    case PacketUDP:
    case PacketUDPData:
    case PacketICMP: return true;
    default: return false;
  }
}

}  // namespace

// Clock defaults to the steady clock, so turns are not upset by changes to the wall clock.
AdapterDetection::AdapterDetection(DetectionHost& host) : Clock(SteadySeconds), host_(host) {}

void AdapterDetection::StartInSearch() {
  DetectionStartEngineIndex = host_.EngineIndex();
  DetectionStartAdapterIndex = host_.AdapterIndex();
  DetectionDone = false;
  DetectionActive = true;
  // A new command counts its rounds afresh.
  cycles_ = 0;
  lookString_ = host_.AdapterTestLookString();
  // A fetch still in flight keeps its turn start, so the abort timeout still counts from it, and
  // no second fetch is queued.
  if (!DetectionDownloadPending) {
    LastAdapterSwitchTime = Clock();
    PendingTestUrl = host_.AdapterTestUrl();
  }
}

void AdapterDetection::BeginSearch(bool detectionRun) {
  detectionRun_ = detectionRun;
  if (detectionRun) {
    DetectionDone = false;
    DetectionActive = true;
  } else {
    // A normal search detects only when the auto-determine box is ticked and no adapter has been
    // proved yet.
    DetectionActive = host_.AutoDetermineAdapterTicked() && !DetectionDone;
  }
  // Detection with no adapter shown starts from the first engine and adapter; empty boxes are left
  // as they are.
  if (DetectionActive && host_.AdapterText().empty()) {
    if (host_.EngineItemCount() > 0) host_.SetEngineIndex(0);
    if (host_.AdapterItemCount() > 0) host_.SetAdapterIndex(0);
  }
  DetectionStartEngineIndex = host_.EngineIndex();
  DetectionStartAdapterIndex = host_.AdapterIndex();
}

void AdapterDetection::SearchStarted() {
  LastAdapterSwitchTime = Clock();
  DetectionDownloadPending = false;
  PendingTestUrl = host_.AdapterTestUrl();
  lookString_ = host_.AdapterTestLookString();
  cycles_ = 0;
}

AdapterDetection::Switch AdapterDetection::SwitchAdapter(bool stopping) {
  if (!DetectionActive || stopping) return Switch::None;
  const int64_t now = Clock();
  // Turn still running: with kTurnSeconds 2, a turn begun at second 10 holds until 13. A zero time
  // switches at once.
  if (LastAdapterSwitchTime != 0 && now - LastAdapterSwitchTime <= kTurnSeconds)
    return Switch::None;
  if (DetectionDownloadPending) {
    // With kFetchAbortSeconds 6, a fetch in a turn begun at 10 is aborted at 17; the pass after
    // that rotates, since the turn is long over.
    if (now - LastAdapterSwitchTime > kFetchAbortSeconds) {
      // Given up: counts as a failed fetch, so the rotation goes on next pass.
      DetectionDownloadPending = false;
      host_.AbortTestFetch();
    }
    return Switch::None;
  }

  const int adapter = host_.AdapterIndex();
  const int engine = host_.EngineIndex();
  // Next adapter in this engine, else the first adapter of the next engine, else wrap to the first
  // pair; with a single pair nothing moves.
  if (adapter < host_.AdapterItemCount() - 1) {
    host_.SetAdapterIndex(adapter + 1);
  } else if (engine < host_.EngineItemCount() - 1) {
    host_.SetEngineIndex(engine + 1);
    ProcessPendingEvents();
    host_.SetAdapterIndex(0);
  } else if (adapter != 0 || engine != 0) {
    host_.SetEngineIndex(0);
    ProcessPendingEvents();
    host_.SetAdapterIndex(0);
  }
  // Each return to the starting pair counts one round; with kRounds 2, the second return fails the
  // detection.
  if (host_.EngineIndex() == DetectionStartEngineIndex &&
      host_.AdapterIndex() == DetectionStartAdapterIndex && ++cycles_ >= kRounds)
    return Switch::Failed;

  host_.ShowTesting(host_.AdapterText());
  PendingTestUrl = host_.AdapterTestUrl();
  lookString_ = host_.AdapterTestLookString();
  return Switch::Switched;
}

void AdapterDetection::StartFetch(const std::string& adapter) {
  host_.SetStatusText(LoadMessage(Msg::STesting) + " " + adapter + " " + LoadMessage(Msg::SAt) +
                      " " + PendingTestUrl);
  DetectionDownloadPending = true;
  // Copied before clearing, so WantsFetch turns false and this adapter's fetch starts once.
  const std::string url = PendingTestUrl;
  PendingTestUrl.clear();
  host_.StartTestFetch(url);
}

AdapterDetection::Probe AdapterDetection::TestPacket(const TVuxNetPacket& packet) {
  // Frames are matched as raw bytes; an empty look string matches nothing rather than every frame.
  if (!DetectionActive || lookString_.empty() || !CarriesIPv4(packet)) return Probe::NoHit;
  const std::string_view frame(reinterpret_cast<const char*>(packet.Data.data()),
                               packet.Data.size());
  if (frame.find(lookString_) == std::string_view::npos) return Probe::NoHit;
  Proved();
  const std::string description = host_.SniffingEngineName() + " " + host_.AdapterText();
  // A detection-only run ends once proved; in a normal search the probe packet is dropped and the
  // search goes on.
  if (detectionRun_) {
    host_.ShowSuccess(description);
    return Probe::EndSearch;
  }
  if (host_.DetectionWindowVisible()) host_.ShowSuccess(description);
  return Probe::DropPacket;
}

void AdapterDetection::Proved() {
  AdapterConfirmed = true;
  host_.ShowNetworkAdapterMenu(false);
  DetectionDone = true;
  DetectionActive = false;
}

void AdapterDetection::SearchEnded(bool closing) {
  // Nothing to undo once the adapter was proved or if detection never ran.
  if (!DetectionActive) return;
  // Restores the pair that was selected when the detection began.
  host_.SetEngineIndex(DetectionStartEngineIndex);
  host_.SetAdapterIndex(DetectionStartAdapterIndex);
  if (!closing) host_.ShowFailure();
  host_.ShowNetworkAdapterMenu(true);
  DetectionActive = false;
}
