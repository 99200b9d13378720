/*
 * Runs the file and page searches through the finder, bracketed by the shared search state. Begin
 * claims the search state, marks a scan busy, sets the status and resets the finder with the
 * window's keywords and subsequent-packet count. Finish shows the summary, stamps the finder's
 * LastSearchTime unless the search was stopped, and ends the search. The folder list applies the
 * finder's filters and scans only checked folders, while dropped paths and the page clear the date
 * and size limits. Both path loops check StopRequested before each item.
 */
#include "search/FileSearch.h"

#include <sys/stat.h>

#include <cmath>
#include <cstring>

#include "foundation/Prjconst.h"
#include "search/SearchState.h"
#include "urlfind/VuxFileFinder.h"

namespace {
// A path of a deep folder chain can be thousands of bytes: its middle goes.
std::string ShortenedPath(const std::string& path) {
  constexpr size_t kKeep = 60;
  // Paths up to 123 bytes (60 + 3 + 60) stay whole; longer ones keep about 60 bytes at each end
  // around "...".
  if (path.size() <= 2 * kKeep + 3) return path;
  // Cut between UTF-8 characters, never inside one.
  auto inside = [&](size_t i) { return (static_cast<unsigned char>(path[i]) & 0xC0) == 0x80; };
  // A continuation byte (10xxxxxx) at a cut means a character started earlier, so the head shrinks
  // to that start and the tail grows past it; a character straddling either cut is left out whole.
  size_t head = kKeep;
  while (head > 0 && inside(head)) --head;
  size_t tail = path.size() - kKeep;
  while (tail < path.size() && inside(tail)) ++tail;
  return path.substr(0, head) + "..." + path.substr(tail);
}
}  // namespace

FileSearch::FileSearch(FileSearchHost& host, SearchState& state, VuxFileFinder& finder)
    : host_(host), state_(state), finder_(finder) {}

bool FileSearch::Begin(const std::string& status) {
  if (!state_.BeginSearch()) return false;
  state_.ScanBusy = true;
  host_.SetStatusText(status);
  PrepareFinder();
  return true;
}

void FileSearch::PrepareFinder() {
  finder_.Reset();
  finder_.SetSearchKeywords(host_.AlsoFindKeywords());
  finder_.SetSubsequentPackets(host_.SaveSubsequentCount());
}

std::string FileSearch::SummaryText(const VuxFileFinder& finder) {
  // The trunc shows FilesScanned is a floating value; any fraction is dropped before it is printed
  // as an integer.
  const double files = std::trunc(finder.FilesScanned);
  std::string text = LoadMessage(Msg::SProcessed) + ": " +
                     std::to_string(static_cast<int64_t>(files)) + " " + LoadMessage(Msg::SFiles) +
                     " / " + finder.ScannedBytesText();
  // What the walk could not read is said, not left out quietly.
  if (finder.SkippedFolders > 0) {
    // Only the first skipped folder is named, with its error text, after the count of all of them.
    text += "; " + std::to_string(finder.SkippedFolders) + " " +
            LoadMessage(Msg::SFolderSCouldNot) + " " + ShortenedPath(finder.FirstSkippedFolder) +
            " (" + std::strerror(finder.FirstSkippedError) + ")";
  }
  return text;
}

void FileSearch::Finish(TDateTime start) {
  host_.ShowSummary(SummaryText(finder_));
  // A stopped search keeps the earlier LastSearchTime; start was taken before the search began.
  if (!state_.StopRequested) finder_.LastSearchTime = start;
  state_.EndSearch();
}

void FileSearch::SearchFolderList(const std::vector<SearchFolder>& folders) {
  const TDateTime start = TDateTime::Now();
  // Begin fails without side effects when another search runs, so nothing else is touched.
  if (!Begin(LoadMessage(Msg::SSearchingFiles))) return;
  // The search has already begun here (buttons switched, results maybe cleared), so an empty list
  // must end it itself.
  if (folders.empty()) {
    host_.ShowNotice(LoadMessage(Msg::SYouNeedToSpecify), LoadMessage(Msg::SNotice));
    host_.SetStatusText("");
    state_.EndSearch();
    return;
  }
  finder_.ApplySearchFilters();
  for (const SearchFolder& folder : folders) {
    // A stop takes effect between folders here; inside a folder it is up to the finder.
    if (state_.StopRequested) break;
    if (folder.checked)
      finder_.ScanDirectory(folder.path, true);
    else
      host_.SetStatusText(LoadMessage(Msg::SSkippingUncheckedD) + " " + folder.path + ".");
  }
  Finish(start);
}

void FileSearch::SearchPaths(const std::vector<std::string>& paths) {
  const TDateTime start = TDateTime::Now();
  if (!Begin(LoadMessage(Msg::SSearchingFiles))) return;
  // Dropped paths are scanned unfiltered: these -1 values lift the date and size limits.
  finder_.MinFileDate = TDateTime(-1);
  finder_.MaxFileSize = -1;
  for (const std::string& path : paths) {
    if (state_.StopRequested) break;
    struct stat st {};
    // Only a regular file is scanned singly; a failed stat, a folder or anything else goes to
    // ScanDirectory.
    if (::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode))
      finder_.ScanSingleFile(path);
    else
      finder_.ScanDirectory(path, true);
  }
  Finish(start);
}

void FileSearch::ScanPage(const std::string& file, const std::string& pageUrl) {
  host_.SetStatusText(LoadMessage(Msg::SWebPageDownloadCo));
  if (!Begin(LoadMessage(Msg::SSearchingWebPage))) return;
  finder_.MinFileDate = TDateTime(-1);
  finder_.MaxFileSize = -1;
  finder_.PageUrl = pageUrl;
  finder_.ScanSingleFile(file);
  // Cleared so the page address does not carry over into later scans.
  finder_.PageUrl.clear();
  // Ends without Finish, so a page scan shows no summary and leaves LastSearchTime as it was.
  state_.EndSearch();
  host_.SetStatusText(LoadMessage(Msg::SWebPageDownloadAn));
}
