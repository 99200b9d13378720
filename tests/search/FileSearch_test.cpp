// The file search, dropped paths and the page scan on folder trees made here.

#include "search/FileSearch.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "TempDir.h"
#include "foundation/Prjconst.h"
#include "search/SearchState.h"
#include "urlfind/RecordingHost.h"
#include "urlfind/UrlVuxFileFinder.h"

namespace {

// Search host whose window calls do nothing; it only counts ClearAllResults calls in cleared and
// answers false to ClearSearchTicked.
struct QuietSearchHost : SearchHost {
  int cleared = 0;
  void SetSearchButtons(bool) override {}
  void SetInterruptEnabled(bool) override {}
  void SetPacketViewerButtons(bool, bool) override {}
  void SetPauseCaption(const std::string&) override {}
  bool ClearSearchTicked() override { return false; }
  void ClearAllResults() override { ++cleared; }
  void CloseMainWindow() override {}
};

// Keeps every status text and every notice with its caption in arrival order, so tests can check
// the first and last status and the exact notice shown.
struct Window : FileSearchHost {
  std::vector<std::string> status;
  std::vector<std::pair<std::string, std::string>> notices;
  void SetStatusText(const std::string& text) override { status.push_back(text); }
  void ShowNotice(const std::string& text, const std::string& caption) override {
    notices.emplace_back(text, caption);
  }
  std::string AlsoFindKeywords() override { return ""; }
  int32_t SaveSubsequentCount() override { return 0; }
};

// Stops the search at its first hit when asked to.
struct StoppingFinderHost : RecordingHost {
  // Must be set before any hit arrives, since both AddResultEntry with stopAtFirstHit and
  // StopRequested use it; SetUp sets it first.
  SearchState* state = nullptr;
  bool stopAtFirstHit = false;
  bool AddResultEntry(const std::string& url, const std::string& label, int64_t start, int64_t end,
                      const std::string& description, bool isUrl, TDateTime timestamp,
                      const std::string& peer, bool alsoFindHit) override {
    // The stop is asked for before the hit is recorded, so the first hit still reaches hits while
    // the finder sees the stop afterwards.
    if (stopAtFirstHit) state->WantStopSearching();
    return RecordingHost::AddResultEntry(url, label, start, end, description, isUrl, timestamp,
                                         peer, alsoFindHit);
  }
  // Hands the finder the stop that AddResultEntry asked for through WantStopSearching.
  bool StopRequested() override { return state->FinderStopRequested(); }
};

// Makes missing parent folders, writes text byte for byte, then sets access and modification time
// to mtime, whole seconds, so the time filters see a known age.
void Write(const std::string& path, const std::string& text, std::time_t mtime) {
  std::filesystem::create_directories(std::filesystem::path(path).parent_path());
  std::ofstream(path, std::ios::binary) << text;
  const timeval times[2] = {{mtime, 0}, {mtime, 0}};
  ::utimes(path.c_str(), times);
}

// One-entry playlist whose URL ends in name; Url(name) in the fixture builds the same URL, so
// found sets compare directly.
std::string Playlist(const std::string& name) {
  return "[playlist]\nFile1=http://radio.example:8000/" + name + "\nLength1=-1\n";
}

class FileSearchTest : public ::testing::Test {
 protected:
  // The finder host needs the state before any search; the files differ in age and size so that
  // each filter drops a known one.
  void SetUp() override {
    finderHost_.state = &state_;
    state_.SetFinder(&finder_);
    root_ = dir_.path();
    const std::time_t now = std::time(nullptr);
    // An old small playlist, a new one in a subfolder, and a large one.
    Write(root_ + "/lists/old.pls", Playlist("old"), now - 3 * 86400);
    Write(root_ + "/lists/deeper/new.m3u", "http://radio.example:8000/new\n", now - 10);
    // Playlist plus 4000 padding bytes puts this file above the "1 k" size filter, while old.pls
    // and new.m3u stay below it.
    Write(root_ + "/lists/big.pls", Playlist("big") + std::string(4000, '#'), now - 10);
  }

  // Empties the recorded hits while reading them, so each search is judged on its own URLs.
  std::set<std::string> Found() {
    std::set<std::string> urls;
    for (const RecordedHit& h : finderHost_.hits) urls.insert(h.url);
    finderHost_.hits.clear();
    return urls;
  }
  std::string Url(const std::string& name) { return "http://radio.example:8000/" + name; }

  // Declaration order is construction order: state_ needs searchHost_, finder_ needs finderHost_,
  // and search_ needs window_, state_ and finder_, so these must stay after what they use.
  TempDir dir_;
  std::string root_;
  QuietSearchHost searchHost_;
  SearchState state_{searchHost_};
  StoppingFinderHost finderHost_;
  UrlVuxFileFinder finder_{finderHost_};
  Window window_;
  FileSearch search_{window_, state_, finder_};
};

TEST_F(FileSearchTest, FolderListHonoursTheFilters) {
  struct Case {
    std::string time, size;
    std::set<std::string> found;
  };
  // "In last hour" drops old.pls (three days old), "1 k" drops big.pls, and "in last day" with "1
  // k" leaves only new.m3u.
  const std::vector<Case> cases = {
      {"", "", {Url("old"), Url("new"), Url("big")}},
      {LoadMessage(Msg::SInLastHour), "", {Url("new"), Url("big")}},
      {"", "1 k", {Url("old"), Url("new")}},
      {LoadMessage(Msg::SInLastDay), "1 k", {Url("new")}},
  };
  for (const Case& c : cases) {
    finderHost_.timeFilter = c.time;
    finderHost_.sizeFilter = c.size;
    search_.SearchFolderList({{root_ + "/lists", true}});
    EXPECT_EQ(Found(), c.found) << "'" << c.time << "' '" << c.size << "'";
    // Each finished search must clear Searching, or the next case would be refused.
    EXPECT_FALSE(state_.Searching);
  }
  EXPECT_EQ(window_.status.front(), LoadMessage(Msg::SSearchingFiles));
  // The last case passes a single file, so its summary must begin with a count of 1.
  EXPECT_EQ(window_.status.back().rfind(
                LoadMessage(Msg::SProcessed) + ": 1 " + LoadMessage(Msg::SFiles) + " / ", 0),
            0u)
      << window_.status.back();
}

TEST_F(FileSearchTest, SinceLastSearchTakesOnlyFilesChangedSinceTheLastOneBegan) {
  finderHost_.timeFilter = LoadMessage(Msg::SSinceLastSearch);
  // With no earlier search recorded, "since last search" takes all three files and the search
  // stores its start time.
  search_.SearchFolderList({{root_ + "/lists", true}});
  EXPECT_EQ(Found().size(), 3u) << "the first search takes every file";
  const TDateTime began = finder_.LastSearchTime;
  EXPECT_GT(began.value, 0.0);

  // Changed after that search began.
  Write(root_ + "/lists/later.pls", Playlist("later"), began.ToTimeT() + 3600);
  // Only later.pls is dated after the stored start, an hour past it, so it alone is found.
  search_.SearchFolderList({{root_ + "/lists", true}});
  EXPECT_EQ(Found(), std::set<std::string>{Url("later")});

  // An edited folder list forgets the last search.
  finder_.LastSearchTime = TDateTime(0);
  // A zero time counts as no earlier search, so all four files come back.
  search_.SearchFolderList({{root_ + "/lists", true}});
  EXPECT_EQ(Found().size(), 4u);
}

TEST_F(FileSearchTest, AStoppedSearchKeepsTheLastSearchTime) {
  finder_.LastSearchTime = TDateTime(1234.5);
  finderHost_.stopAtFirstHit = true;
  // The same folder twice would give several hits; stopping at the first ends the whole walk, and
  // a stopped search leaves LastSearchTime at its old value.
  search_.SearchFolderList({{root_ + "/lists", true}, {root_ + "/lists", true}});
  EXPECT_EQ(Found().size(), 1u) << "the walk ends at the stop";
  EXPECT_EQ(finder_.LastSearchTime, TDateTime(1234.5));
  EXPECT_FALSE(state_.Searching);
}

TEST_F(FileSearchTest, UntickedFoldersAreSkippedAndAnEmptyListOnlyTellsTheUser) {
  // An unticked folder is not walked; the status names it with a trailing full stop.
  search_.SearchFolderList({{root_ + "/lists/deeper", false}});
  EXPECT_TRUE(Found().empty());
  EXPECT_NE(std::find(window_.status.begin(), window_.status.end(),
                      LoadMessage(Msg::SSkippingUncheckedD) + " " + root_ + "/lists/deeper."),
            window_.status.end());

  window_.status.clear();
  finder_.LastSearchTime = TDateTime(77);
  // An empty list only shows the notice, blanks the status, keeps LastSearchTime and leaves no
  // search running.
  search_.SearchFolderList({});
  ASSERT_EQ(window_.notices.size(), 1u);
  EXPECT_EQ(window_.notices[0].first, "You need to specify which directories to search first");
  EXPECT_EQ(window_.notices[0].second, "Notice");
  EXPECT_EQ(window_.status.back(), "");
  EXPECT_EQ(finder_.LastSearchTime, TDateTime(77));
  EXPECT_FALSE(state_.Searching);
}

// Names may hold "|", blanks and bytes that are no UTF-8; the filters are off.
TEST_F(FileSearchTest, DroppedFilesAndFoldersAreScannedWithoutFilters) {
  const std::string odd = root_ + "/odd | name \xff\xfe.pls";
  Write(odd, Playlist("odd"), std::time(nullptr) - 5 * 86400);
  // These filters would reject every file here by age and size; all are still found, so dropped
  // paths ignore them, and the missing path stops none of the others.
  finderHost_.timeFilter = LoadMessage(Msg::SInLastSeconds);
  finderHost_.sizeFilter = "1 k";
  search_.SearchPaths({odd, root_ + "/lists", root_ + "/nothing here"});
  EXPECT_EQ(Found(), (std::set<std::string>{Url("odd"), Url("old"), Url("new"), Url("big")}));
  EXPECT_FALSE(state_.Searching);
}

TEST_F(FileSearchTest, NothingStartsWhileAnotherSearchRuns) {
  // A search already running makes both calls do nothing and leaves Searching set.
  ASSERT_TRUE(state_.BeginSearch());
  search_.SearchPaths({root_ + "/lists"});
  search_.SearchFolderList({{root_ + "/lists", true}});
  EXPECT_TRUE(Found().empty());
  EXPECT_TRUE(state_.Searching) << "the running search is not ended by the refused one";
}

TEST_F(FileSearchTest, ThePageIsScannedWithoutFiltersAndReportsItsSteps) {
  const std::string page = root_ + "/webpage.htm";
  // Five days old and over 3000 bytes: the filters set below would drop this page if ScanPage used
  // them.
  Write(page, "<a href=\"http://radio.example:8000/page\">x</a>" + std::string(3000, ' '),
        std::time(nullptr) - 5 * 86400);
  finderHost_.timeFilter = LoadMessage(Msg::SInLastSeconds);
  finderHost_.sizeFilter = "1 k";
  search_.ScanPage(page, "");
  EXPECT_EQ(Found(), std::set<std::string>{Url("page")});
  ASSERT_GE(window_.status.size(), 3u);
  EXPECT_EQ(window_.status[0], "Web page download complete.  Scanning page text..");
  EXPECT_EQ(window_.status[1], "Searching web page... ");
  EXPECT_EQ(window_.status.back(), "Web page download and scan is finished.");
}

// Lowers the limit of open files for the length of a scope.
class OpenFileLimit {
 public:
  // Lowers only the soft limit and never raises it: with files 1024 and a soft limit of 4096 it
  // becomes 1024, with 512 it stays 512. The hard limit is kept.
  explicit OpenFileLimit(rlim_t files) {
    if (::getrlimit(RLIMIT_NOFILE, &saved_) != 0) return;
    rlimit low = saved_;
    low.rlim_cur = std::min<rlim_t>(files, saved_.rlim_cur);
    set_ = ::setrlimit(RLIMIT_NOFILE, &low) == 0;
  }
  // Restores the saved limits only if lowering them worked.
  ~OpenFileLimit() {
    if (set_) ::setrlimit(RLIMIT_NOFILE, &saved_);
  }
  OpenFileLimit(const OpenFileLimit&) = delete;
  OpenFileLimit& operator=(const OpenFileLimit&) = delete;
  bool ok() const { return set_; }

 private:
  rlimit saved_{};
  bool set_ = false;
};

// A chain of `levels` folders named `name` under base, made and removed one
// level at a time through descriptors, so that it may be deeper than any path
// the system takes whole. The last folder holds one playlist.
class FolderChain {
 public:
  FolderChain(const std::string& base, const std::string& name, int levels, const std::string& file,
              const std::string& text)
      : name_(name) {
    // Each level is made and entered through the parent's descriptor, and the parent is closed at
    // once, so at most two descriptors are open however deep the chain goes.
    int fd = ::open(base.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    for (int i = 0; i < levels && fd >= 0; ++i) {
      if (::mkdirat(fd, name.c_str(), 0700) != 0) break;
      const int next = ::openat(fd, name.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
      ::close(fd);
      fd = next;
      ++made_;
    }
    // made_ counts the levels made; the chain is complete only if every level was made and the
    // whole text written.
    if (fd < 0) return;
    const int out = ::openat(fd, file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (out >= 0) {
      complete_ = made_ == levels &&
                  ::write(out, text.data(), text.size()) == static_cast<ssize_t>(text.size());
      ::close(out);
    }
    ::close(fd);
    // Set only when the last folder could be opened.
    base_ = base;
    file_ = file;
  }
  ~FolderChain() {
    // The top folder's only subfolder is moved up in its place, one level at a
    // time, until the last folder is on top: remove its file and it.
    const int base = ::open(base_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (base < 0) return;
    const std::string spare = ".next";
    // Each pass moves the top folder's child up as .next, removes the emptied top and renames
    // .next back to name_; at the last folder there is no child, so the rename fails, the playlist
    // is removed, then the folder, and the loop ends.
    for (int left = made_; left > 0; --left) {
      const int top = ::openat(base, name_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
      if (top < 0) break;
      const bool moved = ::renameat(top, name_.c_str(), base, spare.c_str()) == 0;
      if (!moved) ::unlinkat(top, file_.c_str(), 0);
      ::close(top);
      ::unlinkat(base, name_.c_str(), AT_REMOVEDIR);
      if (!moved || ::renameat(base, spare.c_str(), base, name_.c_str()) != 0) break;
    }
    ::close(base);
  }
  // A copy would try to remove the same chain twice.
  FolderChain(const FolderChain&) = delete;
  FolderChain& operator=(const FolderChain&) = delete;
  bool complete() const { return complete_; }

 private:
  std::string name_, base_, file_;
  int made_ = 0;
  bool complete_ = false;
};

// A chain of 2,000 folders is walked to its end under the usual limit of 1,024
// open files; a chain whose path no system call takes is skipped and said so.
TEST_F(FileSearchTest, DeepFolderChainsAreWalkedAndWhatCannotBeReadIsTold) {
  const std::string base = root_ + "/chains";
  std::filesystem::create_directories(base + "/deep");
  std::filesystem::create_directories(base + "/long");
  FolderChain deep(base + "/deep", "d", 2000, "bottom.m3u", Url("bottom") + "\n");
  // 25 levels of 201 characters make a path above 5000 bytes, beyond the 4096 bytes Linux takes in
  // one path, so reading it fails with ENAMETOOLONG.
  FolderChain tooLong(base + "/long", std::string(200, 'n'), 25, "lost.m3u", Url("lost") + "\n");
  ASSERT_TRUE(deep.complete());
  ASSERT_TRUE(tooLong.complete());
  // Under 1024 open files, a walk that kept one descriptor open per level could not reach the end
  // of the 2,000-level chain.
  OpenFileLimit limit(1024);
  ASSERT_TRUE(limit.ok());

  struct Case {
    const char* what;
    std::string folder;
    std::set<std::string> found;
    bool toldSkipped;
  };
  const Case cases[] = {
      {"2,000 deep", base + "/deep", {Url("bottom")}, false},
      {"deeper than a path can name", base + "/long", {}, true},
      {"both", base, {Url("bottom")}, true},
  };
  for (const Case& c : cases) {
    window_.status.clear();
    search_.SearchFolderList({{c.folder, true}});
    EXPECT_EQ(Found(), c.found) << c.what;
    ASSERT_FALSE(window_.status.empty());
    const std::string& summary = window_.status.back();
    // The summary counts the one folder that could not be read and must give the error text.
    const std::string told = "; 1 " + LoadMessage(Msg::SFolderSCouldNot) + " ";
    EXPECT_EQ(summary.find(told) != std::string::npos, c.toldSkipped) << c.what << ": " << summary;
    if (c.toldSkipped) {
      EXPECT_NE(summary.find(std::strerror(ENAMETOOLONG)), std::string::npos) << summary;
      // The skipped path is over 5000 characters, so the summary must shorten it.
      EXPECT_LT(summary.size(), 400u) << "the path is shortened";
    }
  }
}

}  // namespace
