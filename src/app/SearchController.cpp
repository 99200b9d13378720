/*
 * Implements the search side of the window. The constructor creates the pcap monitor, gives the
 * search state the finder and sets up the start-sniff timer. SetAreas must run before any method
 * that reaches the options page, search panel, menus or raw view, because those pointers start
 * null. Each traffic search runs through a SniffSession that lives on the stack of
 * RealDoSniffSearch and is reachable through activeSession_ only while it runs. Work that arrives
 * during a search waits in idleJobs_ until no search runs, and the remaining methods pass the
 * core's callbacks on to the areas or to SearchControllerHost.
 */
#include "app/SearchController.h"

#include <QMenu>

#include <algorithm>

#include "app/FormHelpers.h"
#include "app/MainMenus.h"
#include "app/OptionsPage.h"
#include "app/RawPacketView.h"
#include "app/SearchPanel.h"
#include "capture/VuxPcapNetMonitor.h"
#include "foundation/Prjconst.h"
#include "sniff/Excerpt.h"

using namespace formkit;

SearchController::SearchController(SearchControllerHost& host)
    : host_(host), finder_(*this), state_(*this) {
  // The pcap monitor is made once and kept for the controller's whole life; the distinct monitor
  // is only made when that engine is chosen.
  pcapMonitor_ = std::make_unique<TVuxPcapNetMonitor>();
  state_.SetFinder(&finder_);
  timerStartSniff_.setInterval(kStartSniffMs);
  // The timer is only configured and connected here; each tick runs TimerStartSniffTimer under the
  // name TimerStartSniff.
  ConnectGuarded(host_, &timerStartSniff_, &QTimer::timeout, &timerStartSniff_, "TimerStartSniff",
                 [this] { TimerStartSniffTimer(); });
}

SearchController::~SearchController() = default;

void SearchController::SetAreas(OptionsPage& options, SearchPanel& search, MainMenus& menus,
                                RawPacketView& raw) {
  options_ = &options;
  search_ = &search;
  menus_ = &menus;
  rawView_ = &raw;
}

// ---------------------------------------------------------------------------
// Searches

void SearchController::OpenSniffingEngine() {
  // Whichever monitor is current is closed before switching, so reopening the same pcap monitor
  // starts from a closed state.
  if (monitor_) monitor_->Close();
  // Every "Distinct" choice makes a fresh monitor, and the previous distinct one, already closed
  // above, is destroyed by the reset.
  if (sniffingEngineName_ == "Distinct") {
    distinctMonitor_ = std::make_unique<TVuxNetMonitor>();
    monitor_ = distinctMonitor_.get();
  } else {
    // Any unknown name falls back to the pcap monitor after the message is shown.
    if (sniffingEngineName_ != "WinPcap")
      host_.Message(LoadMessage(Msg::SERRORUnknownNetwo1) + " '" + sniffingEngineName_ + "'. ", "");
    monitor_ = pcapMonitor_.get();
  }
  monitor_->Open();
  std::vector<std::string> items;
  monitor_->FillAdapterComboBox(items, false);
  // The adapter list is refilled from the monitor just opened, so options_ must already be set.
  options_->SetAdapterItems(items);
}

void SearchController::SnifferOptionsChanged() {
  // Without a running session nothing is recorded.
  if (activeSession_) activeSession_->SnifferOptionsChanged = true;
}

void SearchController::SniffingEngineChosen(const std::string& engine) {
  // Choosing the engine in use again changes nothing; a running search
  // keeps its monitor and reopens its adapter instead.
  if (engine == sniffingEngineName_ || sniffingEngineName_.empty()) return;
  host_.MarkSettingsChanged();
  // While searching, the new name is not stored; the running session is only flagged.
  if (state_.Searching) {
    SnifferOptionsChanged();
    return;
  }
  sniffingEngineName_ = engine;
  OpenSniffingEngine();
}

bool SearchController::RealDoSniffSearch(bool detectionRun) {
  // False when a search is already running, when OpenSniffingEngine has not yet set a monitor, or
  // when there is no result store.
  if (state_.Searching || !monitor_ || !host_.Results()) return false;
  SyncFilterOptions();
  // The session is a local; activeSession_ points at it only for the length of this call.
  SniffSession session(*this, state_, *monitor_, finder_);
  session.Detection = detection_;
  activeSession_ = &session;
  // The destructor clears activeSession_ on every exit, including an exception leaving the
  // session, so the pointer never outlives the session.
  struct Reset {
    SearchController* c;
    ~Reset() { c->activeSession_ = nullptr; }
  } reset{this};
  return session.RealDoSniffSearch(detectionRun);
}

void SearchController::TimerStartSniffTimer() {
  // Simple mode starts a search whatever the startup option says, but first waits for the window
  // to be visible.
  if (host_.IsSimpleMode()) {
    if (!host_.IsWindowVisible()) return;  // keeps ticking until the window shows
    timerStartSniff_.stop();
    StartSniffFromTimer();
    return;
  }
  timerStartSniff_.stop();
  // Outside simple mode the timer fires only once, and a search starts only when the startup
  // search box is ticked.
  if (options_->StartupSearchTicked()) StartSniffFromTimer();
}

void SearchController::StartSniffFromTimer() {
  // When sniffing is already on, parsing is resumed instead of starting a second search.
  if (!state_.Sniffing)
    DoSniffSearch();
  else
    state_.ParsingPaused = false;
}

void SearchController::WantStopSearching() { state_.WantStopSearching(); }

void SearchController::AbortSearch() {
  WantStopSearching();
  // Besides the stop request, the finder is told to give up at once.
  finder_.Aborted = true;
}

void SearchController::RunWhenIdle(std::function<void()> job) {
  // After shutdown, new jobs are dropped without running.
  if (shutDown_) return;
  idleJobs_.push_back(std::move(job));
  if (!state_.Searching) RunIdleJobs();
}

// The drain is queued with timerStartSniff_ as the context object, so it is skipped if the
// controller is gone before the event loop reaches it.
void SearchController::SearchEnded() {
  // The ended search is still on the stack: its jobs run once it has unwound.
  if (!idleJobs_.empty())
    QMetaObject::invokeMethod(
        &timerStartSniff_, [this] { RunIdleJobs(); }, Qt::QueuedConnection);
}

void SearchController::RunIdleJobs() {
  // The searching flag is checked before every job, because a job may start a search; the jobs
  // left then wait for the next SearchEnded.
  while (!idleJobs_.empty() && !state_.Searching && !shutDown_) {
    // Each job is taken off the queue before it runs, so a job that calls RunWhenIdle and drains
    // the queue again cannot run itself twice.
    std::function<void()> job = std::move(idleJobs_.front());
    idleJobs_.pop_front();
    host_.Guard("RunIdleJobs", job);
  }
}

void SearchController::StopForShutdown() {
  // The flag is set first so that jobs queued while closing are refused and any pending drain
  // stops.
  shutDown_ = true;
  idleJobs_.clear();
  // Only searching when the window goes while a search is still on the stack.
  if (state_.Searching) AbortSearch();
  if (monitor_) monitor_->Close();
  // No excerpt is written after the files are gone.
  FlushExcerpts();
}

void SearchController::SyncFilterOptions() {
  ResultStore* results = host_.Results();
  // Without a store the controls are not read at all.
  if (!results) return;
  FilterOptions o;
  // The search panel fills the protocol filter, the exclusion text and the must-contain text; the
  // options page then adds its own fields.
  search_->ReadFilterOptions(o);
  options_->ReadFilterOptions(o);
  results->SetOptions(o);
}

void SearchController::FlushExcerpts() {
  // Excerpts are only flushed while a traffic search runs.
  if (activeSession_) activeSession_->FlushExcerpts();
}

// ---------------------------------------------------------------------------
// Hosts

bool SearchController::AddResultEntry(const std::string& url, const std::string& label,
                                      int64_t start, int64_t end, const std::string& description,
                                      bool isUrl, TDateTime timestamp, const std::string& peer,
                                      bool alsoFindHit) {
  ResultStore* results = host_.Results();
  // Without a store the entry is dropped and false is returned.
  if (!results) return false;
  return results->AddResultEntry(url, label, start, end, description, isUrl, timestamp, peer,
                                 alsoFindHit);
}

int64_t SearchController::ExcerptStartOffset(int64_t firstHitStart) {
  // The global qualifier calls the free function of the same name instead of this member.
  return ::ExcerptStartOffset(firstHitStart);
}

std::string SearchController::AdapterTestUrl() { return options_->AdapterTestUrl(); }

void SearchController::SetSearchButtons(bool searching) { search_->SetSearchButtons(searching); }

void SearchController::SetInterruptEnabled(bool enabled) { search_->SetInterruptEnabled(enabled); }

void SearchController::SetPacketViewerButtons(bool parseOneEnabled, bool pauseEnabled) {
  search_->SetPacketViewerButtons(parseOneEnabled, pauseEnabled);
}

void SearchController::SetPauseCaption(const std::string& caption) {
  search_->SetPauseCaption(caption);
}

bool SearchController::ClearSearchTicked() { return options_->ClearSearchTicked(); }

int SearchController::AdapterItemCount() { return options_->AdapterItemCount(); }

std::string SearchController::AdapterText() { return options_->AdapterText(); }

bool SearchController::SniffFilterIP() { return options_->SniffFilterIP(); }

bool SearchController::AutoShowPackets() { return search_->AutoShowPackets(); }

std::string SearchController::AlsoFindKeywords() { return search_->AlsoFindKeywords(); }

int32_t SearchController::SaveSubsequentCount() { return options_->SaveSubsequentCount(); }

std::string SearchController::TakeUrlToOpenOnCapture() {
  std::string url;
  // The swap leaves the stored URL empty, so each URL is handed out once.
  url.swap(urlToOpenOnCapture_);
  return url;
}

void SearchController::ShowMessage(const std::string& text) { host_.Message(text, ""); }

void SearchController::ShowAttention(const std::string& text) {
  host_.Message(text, LoadMessage(Msg::SAttention));
}

void SearchController::AdapterConfirmed() { menus_->AdapterConfirmed(); }

void SearchController::ShowRawPacket(std::vector<uint8_t> frame) { rawView_->ShowRawPacket(frame); }

void SearchController::TickDiscardFiltered() { options_->TickDiscardFiltered(); }

void SearchController::UpdateClearButton(bool hasEntries) {
  search_->UpdateClearButton(hasEntries);
}
