/*
 * Keeps the one-search-at-a-time flags. BeginSearch claims them, and EndSearch resets them and the
 * window's buttons, also completing a close that waited for the search. Stops set StopRequested
 * and the finder's Aborted flag.
 */
#include "search/SearchState.h"

#include "foundation/Prjconst.h"
#include "urlfind/VuxFileFinder.h"

bool SearchState::BeginSearch() {
  if (Searching) return false;
  Searching = true;
  // WantStopSearching works while idle too, so a stop from then must not carry into the new
  // search.
  StopRequested = false;
  stoppedOnError_ = false;
  host_.SetSearchButtons(true);
  if (host_.ClearSearchTicked()) host_.ClearAllResults();
  return true;
}

void SearchState::EndSearch() {
  Searching = false;
  ScanBusy = false;
  Sniffing = false;
  StopRequested = false;
  stoppedOnError_ = false;
  host_.SetSearchButtons(false);
  // The pause click toggles, so this call unpauses a paused viewer.
  if (ParsingPaused) PacketViewer_PauseClick();
  host_.SetPacketViewerButtons(false, false);
  if (CloseAfterStop) {
    CloseAfterStop = false;
    // Returns without SearchEnded, so waiting work is not started for a closing window.
    host_.CloseMainWindow();
    return;
  }
  host_.SearchEnded();
}

void SearchState::WantStopSearching() {
  StopRequested = true;
  host_.SetInterruptEnabled(false);
  if (finder_) finder_->Aborted = true;
}

void SearchState::StopSearchingOnError() {
  stoppedOnError_ = true;
  WantStopSearching();
}

bool SearchState::RequestClose() {
  if (!Searching) return true;
  ParsingPaused = false;
  ParseOnePacket = false;
  CloseAfterStop = true;
  WantStopSearching();
  return false;
}

void SearchState::PacketViewer_PauseClick() {
  ParsingPaused = !ParsingPaused;
  host_.SetPacketViewerButtons(true, true);
  host_.SetPauseCaption(LoadMessage(ParsingPaused ? Msg::SResume : Msg::SPause));
}
