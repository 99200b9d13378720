// Replays a capture file through the sniff session the window uses (file-fed
// monitor at full speed, gathering buffer, URL finder, filter pipeline and
// excerpt files in a private temporary working folder) and prints the listed
// entries, one per line: the columns results/ResultColumns.h marks as listed,
// then the excerpt file and its span:
//   index <TAB> URL <TAB> protocol <TAB> remote address <TAB> excerpt file <TAB> offset <TAB> end
// Tabs, line ends and backslashes inside a field are written as \t, \n, \r, \\.

#include <dirent.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <time.h>
#include <unistd.h>

#include <charconv>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <string>
#include <string_view>
#include <vector>

#include "ReplayHost.h"
#include "capture/VuxPcapNetMonitor.h"
#include "foundation/Text.h"
#include "results/ResultList.h"
#include "sniff/Excerpt.h"
#include "sniff/SniffSession.h"
#include "urlfind/FinderHost.h"
#include "urlfind/UrlVuxFileFinder.h"

namespace {

void Usage() {
  std::fputs(
      "usage: tk-replay [options] capture.pcap\n"
      "  --before-filters      list every URL the finder reports, one per line, instead of the\n"
      "                        entries (no filters, no entry limit)\n"
      "  --filter N            protocol filter entry 0-4 (0 Show All, 1 Multimedia URLs,\n"
      "                        2 simplify some, 3 simplify all, 4 Quavio Compatible URLs)\n"
      "  --remove-duplicates   --discard-filtered   --also-find-all\n"
      "  --exclude TEXT        exclusion filter     --must-contain TEXT\n"
      "  --also-find TEXT      Also Find keywords   --advanced (advanced-mode texts)\n"
      "  --keep-excerpts DIR   write the excerpt files to DIR and keep them\n"
      "  --stats               summary on standard error\n"
      "  --still-clock         time stands still: no buffer or gap ages, so the listing does\n"
      "                        not depend on how fast this machine replays\n"
      "exit status: 0 replayed; 1 the capture cannot be read; 2 wrong usage; 3 the capture is\n"
      "truncated or damaged (what lies before the damage is listed)\n",
      stderr);
}

// True when one of the 8 bytes of w is a tab, CR, LF or backslash.
bool HasEscapedByte(uint64_t w) {
  constexpr uint64_t kOnes = 0x0101010101010101ULL;
  constexpr uint64_t kHigh = 0x8080808080808080ULL;
  auto zeroByte = [](uint64_t x) { return (x - kOnes) & ~x & kHigh; };
  return (zeroByte(w ^ (kOnes * '\t')) | zeroByte(w ^ (kOnes * '\n')) |
          zeroByte(w ^ (kOnes * '\r')) | zeroByte(w ^ (kOnes * '\\'))) != 0;
}

// Appends s to out with its tabs, line ends and backslashes escaped. Runs
// without any of them, the usual case, are passed over eight bytes at a time.
void AppendField(std::string& out, const std::string& s) {
  const char* const data = s.data();
  const size_t size = s.size();
  size_t from = 0;
  size_t i = 0;
  for (;;) {
    while (i + 8 <= size) {
      uint64_t w;
      std::memcpy(&w, data + i, 8);
      if (HasEscapedByte(w)) break;
      i += 8;
    }
    if (i >= size) break;
    const char* escape = nullptr;
    switch (data[i]) {
      case '\t': escape = "\\t"; break;
      case '\n': escape = "\\n"; break;
      case '\r': escape = "\\r"; break;
      case '\\': escape = "\\\\"; break;
      default: ++i; continue;
    }
    out.append(data + from, i - from).append(escape, 2);
    from = ++i;
  }
  out.append(data + from, size - from);
}

// Standard output through a reused block, so no listing is held whole.
class Output {
 public:
  Output() { text_.reserve(kBlock + 4096); }
  ~Output() { Flush(); }
  std::string& Text() { return text_; }
  // Writes the block once it is full.
  void Line() {
    text_.push_back('\n');
    if (text_.size() >= kBlock) Flush();
  }
  void Flush() {
    if (!text_.empty()) std::fwrite(text_.data(), 1, text_.size(), stdout);
    text_.clear();
  }

 private:
  static constexpr size_t kBlock = 256 * 1024;
  std::string text_;
};

// Empties and removes the private working folder: names relative to the open
// folder spare a path walk per file; anything unexpected falls back to the
// library's recursive removal.
void RemoveWorkFolder(const std::string& folder) {
  std::error_code ec;
  if (DIR* dir = ::opendir(folder.c_str())) {
    const int fd = ::dirfd(dir);
    while (const dirent* e = ::readdir(dir)) {
      const std::string_view name = e->d_name;
      if (name == "." || name == "..") continue;
      (void)::unlinkat(fd, e->d_name, 0);
    }
    ::closedir(dir);
    if (::rmdir(folder.c_str()) == 0) return;
  }
  std::filesystem::remove_all(folder, ec);
}

double ThreadCpuSeconds() {
  timespec t{};
  if (::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t) != 0) return 0;
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

// Reads the file at full speed; at its end the search is asked to stop.
class ReplayMonitor : public FileFeed {
 public:
  using FileFeed::FileFeed;
  bool reading = false;   // the capture is open and its packets are being read
  std::string file;       // the capture's path
  std::string openError;  // why the capture could not be opened
  std::string readError;  // why reading stopped before the end of the capture

  PcapHandle OpenCapture(const std::string& name, std::string& error) override {
    PcapHandle p = TVuxPcapFileNetMonitor::OpenCapture(name, error);
    if (!p) openError = error.empty() ? "cannot be opened" : error;
    return p;
  }
  void User_Error() override {
    if (reading) {
      if (readError.empty()) {
        static constexpr std::string_view kComplaint = "WinPcap driver complained: ";
        readError = ErrorText();
        if (std::string_view(readError).substr(0, kComplaint.size()) == kComplaint)
          readError.erase(0, kComplaint.size());
      }
    } else if (Bound() && openError.empty()) {
      // Open, but not to be read, such as a link type the filter cannot take:
      // the capture cannot be read, said with the library's reason only.
      openError = ErrorText();
      const size_t at = openError.find(file + ": ");
      if (at != std::string::npos) openError.erase(0, at + file.size() + 2);
    }
    TVuxPcapFileNetMonitor::User_Error();
  }

 protected:
  void Reading() override {
    if (Bound()) reading = true;
  }
};

class Replay : public ReplayHost {
 public:
  ReplayMonitor* monitor = nullptr;
  std::string alsoFind;
  bool simple = true;
  Output* reported = nullptr;  // every URL, in report order (before the filters)
  int64_t reports = 0;
  std::string status;

  bool SimpleMode() override { return simple; }
  std::string AlsoFindKeywords() override { return alsoFind; }
  std::string SupportForumAddress() override { return "https://www.zedevido.com/forum"; }
  void SetStatusText(const std::string& text) override { status = text; }
  void ShowMessage(const std::string& text) override {
    // A capture that cannot be opened is told once, with its reason, at the end.
    if (monitor && !monitor->openError.empty()) return;
    std::fprintf(stderr, "%s\n", text.c_str());
  }
  bool AddResultEntry(const std::string& url, const std::string& label, int64_t start, int64_t end,
                      const std::string& description, bool isUrl, TDateTime timestamp,
                      const std::string& peer, bool alsoFindHit) override {
    ++reports;
    return ReplayHost::AddResultEntry(url, label, start, end, description, isUrl, timestamp, peer,
                                      alsoFindHit);
  }

 protected:
  void Reported(const std::string& url) override {
    AppendField(reported->Text(), url);
    reported->Line();
  }
};

// The entries the filters let through, one line each.
void PrintEntries(const Replay& replay, Output& out) {
  ResultCells c;
  for (const TResultEntry* e : replay.rows) {
    ResultStore::MakeCells(*e, replay.store.SimplifyLevel(), c);
    std::string& t = out.Text();
    for (const ResultColumnInfo& column : kResultColumns) {
      if (!column.listed) continue;
      AppendField(t, c.*column.text);
      t.push_back('\t');
    }
    AppendField(t, e->FileName);
    t.push_back('\t');
    t.append(Decimal(e->Offset)).push_back('\t');
    t.append(Decimal(e->End));
    out.Line();
  }
}

// What the command line asks for, beside what it sets in the replay.
struct Args {
  std::string path;
  std::string keepDir;
  bool stats = false;
  bool stillClock = false;
  FilterOptions options;
};

// Reads the command line into args and replay: -1 to go on, else the exit status.
int ParseArgs(int argc, char** argv, Args& args, Replay& replay) {
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    auto value = [&]() -> std::string {
      if (i + 1 >= argc) {
        Usage();
        std::exit(2);
      }
      return argv[++i];
    };
    if (a == "--before-filters") {
      replay.beforeFilters = true;
    } else if (a == "--filter") {
      const std::string v = value();
      int n = -1;
      std::from_chars(v.data(), v.data() + v.size(), n);
      if (n < 0 || n > 4) {
        Usage();
        return 2;
      }
      args.options.Filter = static_cast<ProtocolFilter>(n);
    } else if (a == "--remove-duplicates") {
      args.options.RemoveDuplicates = true;
    } else if (a == "--discard-filtered") {
      args.options.DiscardFiltered = true;
    } else if (a == "--also-find-all") {
      args.options.AlsoFindAll = true;
    } else if (a == "--exclude") {
      args.options.ExclusionText = value();
    } else if (a == "--must-contain") {
      args.options.MustContainText = value();
    } else if (a == "--also-find") {
      replay.alsoFind = value();
    } else if (a == "--advanced") {
      replay.simple = false;
    } else if (a == "--keep-excerpts") {
      args.keepDir = value();
    } else if (a == "--still-clock") {
      args.stillClock = true;
    } else if (a == "--stats") {
      args.stats = true;
    } else if (a == "-h" || a == "--help") {
      Usage();
      return 0;
    } else if (!a.empty() && a[0] == '-') {
      Usage();
      return 2;
    } else {
      args.path = a;
    }
  }
  if (args.path.empty()) {
    Usage();
    return 2;
  }
  return -1;
}

}  // namespace

int main(int argc, char** argv) {
  auto replay = std::make_unique<Replay>();
  Args args;
  if (const int status = ParseArgs(argc, argv, args, *replay); status >= 0) return status;
  const std::string& path = args.path;
  const std::string& keepDir = args.keepDir;
  const bool stats = args.stats;
  const FilterOptions& options = args.options;

  std::error_code ec;
  std::string error;
  if (keepDir.empty()) {
    std::string tmpl = (std::filesystem::temp_directory_path(ec) / "tk-replay-XXXXXX").string();
    if (!mkdtemp(tmpl.data())) {
      std::perror("tk-replay: working folder");
      return 1;
    }
    replay->workDir = tmpl;
  } else {
    replay->workDir = keepDir;
  }
  if (!MakePrivateFolder(replay->workDir, error)) {
    std::fprintf(stderr, "tk-replay: working folder %s: %s\n", replay->workDir.c_str(),
                 error.c_str());
    return 1;
  }

  ReplayMonitor monitor(path);
  monitor.file = path;
  monitor.MaxPacketsPerCall = 160;
  monitor.state = &replay->state;
  replay->monitor = &monitor;
  replay->capture = &monitor;
  if (!monitor.Open()) {
    std::fprintf(stderr, "tk-replay: cannot open %s\n", path.c_str());
    return 1;
  }
  replay->adapter = monitor.get_adapterdescription_long(0);
  replay->store.SetOptions(options);

  Output out;
  replay->reported = &out;
  UrlVuxFileFinder finder(*replay);
  SniffSession session(*replay, replay->state, monitor, finder);
  if (args.stillClock) session.Clock = [] { return int64_t{0}; };
  const auto t0 = std::chrono::steady_clock::now();
  const double cpu0 = ThreadCpuSeconds();
  session.RealDoSniffSearch(false);
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  // The search's own thread: the window's in the program, so what its speed rests on.
  const double loopCpu = ThreadCpuSeconds() - cpu0;

  if (!replay->beforeFilters) PrintEntries(*replay, out);
  out.Flush();
  std::fflush(stdout);

  if (stats) {
    rusage ru{};
    getrusage(RUSAGE_SELF, &ru);
    const double mb = static_cast<double>(session.BytesProcessed()) / 1e6;
    std::fprintf(
        stderr,
        "packets %lld bytes %lld seconds %.3f loop-cpu-seconds %.3f MB/s %.1f reports %lld "
        "entries %d rows %zu excerpts-next %d peak-rss-kb %ld\n%s\n",
        static_cast<long long>(session.PacketsProcessed()),
        static_cast<long long>(session.BytesProcessed()), seconds, loopCpu,
        seconds > 0 ? mb / seconds : 0.0, static_cast<long long>(replay->reports),
        replay->store.ResultCount(), replay->rows.size(), SniffSession::PacketFileCounter,
        ru.ru_maxrss, replay->status.c_str());
  }
  if (keepDir.empty()) RemoveWorkFolder(replay->workDir);
  int status = 0;
  if (!monitor.openError.empty()) {
    std::string& why = monitor.openError;
    if (why.compare(0, path.size() + 2, path + ": ") == 0) why.erase(0, path.size() + 2);
    std::fprintf(stderr, "tk-replay: cannot read %s: %s\n", path.c_str(),
                 monitor.openError.c_str());
    status = 1;
  } else if (!monitor.readError.empty()) {
    std::fprintf(stderr,
                 "tk-replay: %s is truncated or damaged: only what lies before that point was "
                 "replayed (%s)\n",
                 path.c_str(), monitor.readError.c_str());
    status = 3;
  }
  // Everything is written and the working folder is gone: the entries, the
  // store and the capture are left to the system, which frees them at once,
  // instead of one by one.
  std::fflush(nullptr);
  std::_Exit(status);
}
