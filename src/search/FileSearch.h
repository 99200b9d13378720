#pragma once
// The searches of files and pages on disk: the folder list of the file
// search (with its date and size filters), dropped files and folders, and the
// downloaded page. Each is a search like the traffic search: it begins and
// ends through the shared search state and stops on its stop request.

#include <cstdint>
#include <string>
#include <vector>

#include "foundation/DateTime.h"

class SearchState;
class VuxFileFinder;

// What these searches read of and write to the window.
class FileSearchHost {
 public:
  virtual ~FileSearchHost() = default;
  virtual void SetStatusText(const std::string& text) = 0;
  // The summary a finished search leaves in the status line; it outlasts a
  // passing hint.
  virtual void ShowSummary(const std::string& text) { SetStatusText(text); }
  // A message box with its caption.
  virtual void ShowNotice(const std::string& text, const std::string& caption) = 0;
  // The "Also Find:" keywords.
  virtual std::string AlsoFindKeywords() = 0;
  // 0 when "Save subsequent packet(s):" is not ticked, else its count.
  virtual int32_t SaveSubsequentCount() = 0;
};

// One row of the folder list.
struct SearchFolder {
  std::string path;
  bool checked = true;
};

class FileSearch {
 public:
  FileSearch(FileSearchHost& host, SearchState& state, VuxFileFinder& finder);

  // The folder list, filtered by the finder's search filters. The finder's
  // LastSearchTime becomes now unless the search was stopped.
  void SearchFolderList(const std::vector<SearchFolder>& folders);
  // Dropped paths, without filters: files are scanned, anything else is
  // walked as a folder.
  void SearchPaths(const std::vector<std::string>& paths);
  // The downloaded page, without filters; its links join to pageUrl, the
  // address it came from.
  void ScanPage(const std::string& file, const std::string& pageUrl);

  // The summary of a file search: "Processed: 12 files / 1.5mb".
  static std::string SummaryText(const VuxFileFinder& finder);

 private:
  // false when another search runs.
  bool Begin(const std::string& status);
  void PrepareFinder();
  void Finish(TDateTime start);

  FileSearchHost& host_;
  SearchState& state_;
  VuxFileFinder& finder_;
};
