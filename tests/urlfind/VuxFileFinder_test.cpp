/*
 * Tests for VuxFileFinder: how it splits the keyword list, formats byte totals, counts statistics
 * and searches bytes, and how it walks folders, reads files in chunks, filters by date and size,
 * and pumps events. RecordingFinder overrides the three virtual hooks so each test can compare the
 * order of visits and the exact bytes handed to the scanner. TempDir builds real file trees, links
 * and pipes under the system temp folder, so the walker runs against the real file system.
 * PumpInstall sets the global event pump only for its own scope.
 */
#include "urlfind/VuxFileFinder.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "foundation/EventPump.h"

namespace fs = std::filesystem;

namespace {

// A temporary folder removed with the test.
class TempDir {
 public:
  TempDir() {
    // mkdtemp rewrites the trailing XXXXXX in place, so the pattern is passed as writable data
    // and, on success, already holds the created folder's path.
    std::string pattern = (fs::temp_directory_path() / "tk_urlfind_XXXXXX").string();
    // On failure path_ stays empty.
    path_ = ::mkdtemp(pattern.data()) ? pattern : std::string();
  }
  ~TempDir() {
    // The error_code overload of remove_all reports failure through ec instead of throwing from
    // the destructor.
    std::error_code ec;
    fs::remove_all(path_, ec);
  }
  const std::string& path() const { return path_; }
  std::string Write(const std::string& name, const std::string& content) const {
    const std::string p = path_ + "/" + name;
    // Creates the missing parent folders, so nested names such as "s1/deep/h1" can be written in
    // one call.
    fs::create_directories(fs::path(p).parent_path());
    // The temporary stream is closed at the end of this statement, so the content is on disk
    // before the path is returned.
    std::ofstream(p, std::ios::binary) << content;
    return p;
  }
  std::string Mkdir(const std::string& name) const {
    const std::string p = path_ + "/" + name;
    fs::create_directories(p);
    return p;
  }

 private:
  std::string path_;
};

// One ScanRequest as it was received, with the bytes copied into a string so the record outlives
// the call.
struct Chunk {
  std::string bytes;
  std::string label;
  int64_t doneBefore;
  int64_t total;
  bool quiet;
  bool isFile;
  bool adjustOffsets;
  std::string peer;
};

// Records what the engine hands to the virtual operations.
class RecordingFinder : public VuxFileFinder {
 public:
  std::vector<std::string> events;  // "file <path>" and "dir <folder>|<name>"
  std::vector<Chunk> chunks;
  // Negative means never. Otherwise Aborted is set once this many files have been recorded; with
  // 1, that happens right after the first file.
  int abortAfterFiles = -1;
  // Runs after each chunk is stored, which lets a test act on the file while it is being read.
  std::function<void(const Chunk&)> onChunk;

  RecordingFinder() {
    // These are the values the AcceptFile test uses to accept a file whatever its date and size.
    MinFileDate = TDateTime(-1);
    MaxFileSize = -1;
  }

  void ProcessFile(const std::string& path, const DirectoryEntry& entry) override {
    events.push_back("file " + path);
    AddFileToStatistics(entry);
    // Reads the file through the engine, which calls back into ScanBuffer below once per chunk.
    ScanFileContents(path);
    // Checked after this file's event is stored, so the file that reaches the limit is still
    // counted.
    if (abortAfterFiles >= 0 && static_cast<int>(Files().size()) >= abortAfterFiles) Aborted = true;
  }
  void EnterDirectory(const std::string& folder, const DirectoryEntry& entry) override {
    events.push_back("dir " + folder + "|" + entry.name);
  }
  ScanResult ScanBuffer(const ScanRequest& r) override {
    chunks.push_back(
        {std::string(reinterpret_cast<const char*>(r.buffer), static_cast<size_t>(r.length)),
         r.label, r.doneBefore, r.total, r.quiet, r.isFile, r.adjustOffsets, r.peer});
    if (onChunk) onChunk(chunks.back());
    // Reports one hit per chunk, so the count returned by ScanFileContents equals the number of
    // chunks, as the chunk test checks.
    return {.count = 1};
  }
  std::vector<std::string> Files() const {
    std::vector<std::string> out;
    for (const auto& e : events) {
      // rfind at position 0 is a prefix test, and substr(5) drops the "file " prefix.
      if (e.rfind("file ", 0) == 0) out.push_back(e.substr(5));
    }
    return out;
  }
};

TEST(VuxFileFinder, StartsEmptyAndResetClearsTheRun) {
  RecordingFinder f;
  EXPECT_EQ(f.BufferSize, 100000);
  EXPECT_EQ(f.PatternCount, 0);
  EXPECT_EQ(f.BuiltinPatternCount, 0);
  EXPECT_EQ(f.LastSearchTime.value, 0.0);
  EXPECT_FALSE(f.Aborted);
  f.Aborted = true;
  f.FilesScanned = 3;
  f.BytesScanned = 4;
  f.Reset();
  EXPECT_FALSE(f.Aborted);
  EXPECT_EQ(f.FilesScanned, 0);
  EXPECT_EQ(f.BytesScanned, 0);
}

struct KeywordCase {
  std::string text;
  std::vector<std::string> keywords;
};

// Lets gtest print a case by its text instead of its raw bytes.
void PrintTo(const KeywordCase& c, std::ostream* os) { *os << ::testing::PrintToString(c.text); }

class KeywordTable : public ::testing::TestWithParam<KeywordCase> {};

// Slots 0 to 4 always hold the built-in patterns, and the user's keywords start at slot 5.
TEST_P(KeywordTable, SplitsTheAlsoFindList) {
  VuxFileFinder f;
  f.SetSearchKeywords(GetParam().text);
  ASSERT_EQ(f.BuiltinPatternCount, 5);
  EXPECT_EQ(f.PatternText(0), " href");
  EXPECT_EQ(f.PatternText(1), ":\\\\");
  EXPECT_EQ(f.PatternText(2), "://");
  EXPECT_EQ(f.PatternText(3), "www.");
  EXPECT_EQ(f.PatternText(4), "get /");
  std::vector<std::string> got;
  for (int32_t i = 5; i < f.PatternCount; ++i) got.push_back(f.PatternText(i));
  EXPECT_EQ(got, GetParam().keywords) << GetParam().text;
}

// The cases pin down the splitting. "a;b|c" keeps "a;b" whole, while "a|b;c" also splits at the
// semicolon. A trailing empty entry is dropped. Only the first entry loses its surrounding spaces,
// and "a|| b" yields "a" and "| b". A 79-character keyword is kept, while 80-character ones are
// left out.
INSTANTIATE_TEST_SUITE_P(
    Lists, KeywordTable,
    ::testing::Values(
        KeywordCase{"", {}}, KeywordCase{"a;b|c", {"a;b", "c"}},
        KeywordCase{"a|b;c", {"a", "b", "c"}}, KeywordCase{"|ab", {"|ab"}},
        KeywordCase{"|a;b", {"|a", "b"}}, KeywordCase{"a|", {"a"}},
        KeywordCase{" a | b ", {"a", " b "}}, KeywordCase{"a|| b", {"a", "| b"}},
        KeywordCase{"RADIO", {"RADIO"}},
        KeywordCase{std::string(79, 'k') + "|" + std::string(80, 'l') + "|" + std::string(80, 'm'),
                    {std::string(79, 'k')}},
        // Eight keywords fill the table; the rest are left out.
        KeywordCase{"1|2|3|4|5|6|7|8|9|10", {"1", "2", "3", "4", "5", "6", "7", "8"}}));

// Below 1024 the count is printed as whole bytes. From 1024 on it is shown with one decimal in kb,
// mb or gb, so 1536 gives 1.5kb.
TEST(VuxFileFinder, ScannedBytesText) {
  const std::vector<std::pair<double, std::string>> rows = {{0, "0 bytes"},
                                                            {1023, "1023 bytes"},
                                                            {1024, "1.0kb"},
                                                            {1536, "1.5kb"},
                                                            {1048576, "1.0mb"},
                                                            {1073741824, "1.0gb"},
                                                            {5.0 * 1073741824, "5.0gb"}};
  VuxFileFinder f;
  for (const auto& [bytes, text] : rows) {
    f.BytesScanned = bytes;
    EXPECT_EQ(f.ScannedBytesText(), text);
  }
}

// A 10-byte file adds 1033, which is its size plus 1023. A 4294967296-byte file adds exactly its
// size, which also shows that BytesScanned holds totals above 32 bits.
TEST(VuxFileFinder, StatisticsCountEachSmallFile1023BytesMore) {
  VuxFileFinder f;
  f.AddFileToStatistics({"a", false, 10});
  EXPECT_EQ(f.FilesScanned, 1);
  EXPECT_EQ(f.BytesScanned, 1033);
  f.AddFileToStatistics({"big", false, 4294967296ULL});
  EXPECT_EQ(f.FilesScanned, 2);
  EXPECT_EQ(f.BytesScanned, 1033 + 4294967296.0);
}

// FindBytes takes the data, its length, the pattern, its length and a start index, and returns the
// match index or -1. The search is case-sensitive, and a start index past the end returns -1.
TEST(VuxFileFinder, FindBytesBounds) {
  const std::string d = "abcabc";
  const auto* data = reinterpret_cast<const uint8_t*>(d.data());
  const auto* bc = reinterpret_cast<const uint8_t*>("bc");
  EXPECT_EQ(VuxFileFinder::FindBytes(data, 6, bc, 2, 0), 1);
  EXPECT_EQ(VuxFileFinder::FindBytes(data, 6, bc, 2, 2), 4);  // ends on the last byte
  EXPECT_EQ(VuxFileFinder::FindBytes(data, 6, bc, 2, 5), -1);
  EXPECT_EQ(VuxFileFinder::FindBytes(data, 6, bc, 2, 100), -1);
  EXPECT_EQ(VuxFileFinder::FindBytes(data, 6, reinterpret_cast<const uint8_t*>("BC"), 2, 0), -1);
  EXPECT_EQ(VuxFileFinder::FindBytes(data, 1, bc, 2, 0), -1);
}

TEST(ScanDirectory, FilesOfAFolderComeBeforeItsSubfoldersDepthFirst) {
  TempDir t;
  t.Write("f1", "x");
  t.Write("f2", "x");
  t.Write("s1/g1", "x");
  t.Write("s1/deep/h1", "x");
  t.Write("s2/g2", "x");
  RecordingFinder f;
  f.ScanDirectory(t.path(), true);
  // Five files plus three folder announcements: s1, deep and s2.
  ASSERT_EQ(f.events.size(), 8u);
  // Both files of the top folder first.
  EXPECT_EQ(f.events[0].rfind("file ", 0), 0u);
  EXPECT_EQ(f.events[1].rfind("file ", 0), 0u);
  // Each subfolder is announced, then walked completely, before the next.
  for (size_t i = 2; i < f.events.size(); ++i) {
    const std::string& e = f.events[i];
    // EnterDirectory receives the parent folder and the entry name separately, which the recorder
    // joins as "dir <parent>|<name>".
    if (e == "dir " + t.path() + "|s1") {
      EXPECT_EQ(f.events[i + 1], "file " + t.path() + "/s1/g1");
      EXPECT_EQ(f.events[i + 2], "dir " + t.path() + "/s1|deep");
      EXPECT_EQ(f.events[i + 3], "file " + t.path() + "/s1/deep/h1");
    }
  }
  EXPECT_EQ(f.FilesScanned, 5);
}

// With one trailing slash, paths come out with a single separator. With two, only one slash is
// dropped. With recursion off, the subfolder is still announced, but b inside it is never visited.
TEST(ScanDirectory, TrailingSeparatorAndRecursionFlag) {
  TempDir t;
  t.Write("a", "x");
  t.Write("sub/b", "x");
  RecordingFinder once;
  once.ScanDirectory(t.path() + "/", false);
  EXPECT_EQ(once.events,
            (std::vector<std::string>{"file " + t.path() + "/a", "dir " + t.path() + "|sub"}));
  RecordingFinder twice;
  twice.ScanDirectory(t.path() + "//", false);
  EXPECT_EQ(twice.events,
            (std::vector<std::string>{"file " + t.path() + "//a", "dir " + t.path() + "/|sub"}));
}

TEST(ScanDirectory, AbortDuringTheFilePassSkipsTheRest) {
  TempDir t;
  t.Write("a", "x");
  t.Write("b", "x");
  t.Write("c", "x");
  t.Write("sub/d", "x");
  RecordingFinder f;
  f.abortAfterFiles = 1;
  f.ScanDirectory(t.path(), true);
  // One file triggers the abort, and the remaining files and the subfolder are skipped.
  EXPECT_EQ(f.events.size(), 1u);
  // It stays stopped until the next Reset.
  f.ScanDirectory(t.path(), true);
  EXPECT_EQ(f.events.size(), 1u);
  f.Reset();
  f.abortAfterFiles = -1;
  f.ScanDirectory(t.path(), true);
  // The one event from before plus five new ones: four files and the announcement of sub.
  EXPECT_EQ(f.events.size(), 6u);
}

// Only the real file and the link to it count as files. Links to a folder loop, to nowhere and to
// a device, and the pipe, all yield no file.
TEST(ScanDirectory, SkipsLinksLoopsPipesAndDevicesAndFollowsFileLinks) {
  TempDir t;
  const std::string target = t.Write("real/song.txt", "x");
  t.Mkdir("real/inner");
  ASSERT_EQ(::symlink((t.path() + "/real").c_str(), (t.path() + "/real/inner/up").c_str()), 0);
  ASSERT_EQ(::symlink("/nowhere/at/all", (t.path() + "/real/dangling").c_str()), 0);
  ASSERT_EQ(::symlink(target.c_str(), (t.path() + "/real/alias.txt").c_str()), 0);
  ASSERT_EQ(::symlink("/dev/zero", (t.path() + "/real/zero").c_str()), 0);
  ASSERT_EQ(::mkfifo((t.path() + "/real/pipe").c_str(), 0600), 0);
  RecordingFinder f;
  f.ScanDirectory(t.path(), true);
  std::vector<std::string> files = f.Files();
  // Directory order is not fixed, so the names are sorted before comparing.
  std::sort(files.begin(), files.end());
  EXPECT_EQ(files,
            (std::vector<std::string>{t.path() + "/real/alias.txt", t.path() + "/real/song.txt"}));
  // The loop back to "real" is not walked again.
  EXPECT_EQ(std::count(f.events.begin(), f.events.end(), "dir " + t.path() + "/real/inner|up"), 0);
}

// A folder, a missing path and a pipe produce no events and no statistics. A regular file yields
// one chunk whose peer is the bare file name and whose label is the full path.
TEST(ScanSingleFile, OnlyRegularFilesAreScanned) {
  TempDir t;
  const std::string file = t.Write("one.htm", "hello");
  ASSERT_EQ(::mkfifo((t.path() + "/pipe").c_str(), 0600), 0);
  RecordingFinder f;
  f.ScanSingleFile(t.path());
  f.ScanSingleFile(t.path() + "/missing");
  f.ScanSingleFile(t.path() + "/pipe");
  EXPECT_TRUE(f.events.empty());
  EXPECT_EQ(f.FilesScanned, 0);
  f.ScanSingleFile(file);
  ASSERT_EQ(f.chunks.size(), 1u);
  EXPECT_EQ(f.chunks[0].bytes, "hello");
  EXPECT_EQ(f.chunks[0].peer, "one.htm");
  EXPECT_EQ(f.chunks[0].label, file);
  EXPECT_FALSE(f.chunks[0].quiet);
  EXPECT_TRUE(f.chunks[0].isFile);
  EXPECT_FALSE(f.chunks[0].adjustOffsets);
  EXPECT_EQ(f.FilesScanned, 1);
}

struct ChunkCase {
  std::string name;
  std::string content;
  std::vector<int64_t> sizes;  // empty: only check the lines rule
};

// Builds lines of lineLength bytes, each ending in '\n', cut to total bytes. With 250000 and 100
// that is 2500 complete lines.
std::string Lines(size_t total, size_t lineLength) {
  std::string s;
  while (s.size() < total) {
    s.append(lineLength - 1, 'a');
    s.push_back('\n');
  }
  s.resize(total);
  return s;
}

// Chunks are at most BufferSize (100000) bytes. If a break byte falls past the chunk's midpoint,
// the chunk ends right after it. In "binary", the byte at 70000 ends the first chunk at 70001,
// leaving 100000 and then 79999, which add up to 250000. A break at 40000 is before the midpoint
// and changes nothing.
TEST(ScanFileContents, ChunksEndAfterABreakByteInTheirSecondHalf) {
  TempDir t;
  std::string noBreaks(250000, 'x');
  std::string lateBinary(250000, 'x');
  lateBinary[70000] = '\x01';
  std::string earlyBreak(250000, 'x');
  earlyBreak[40000] = '\n';  // in the first half: does not count
  const std::vector<ChunkCase> cases = {
      {"lines", Lines(250000, 100), {}},
      {"plain", noBreaks, {100000, 100000, 50000}},
      {"exact", std::string(100000, 'y'), {100000}},
      {"binary", lateBinary, {70001, 100000, 79999}},
      {"early", earlyBreak, {100000, 100000, 50000}},
  };
  for (const ChunkCase& c : cases) {
    const std::string path = t.Write(c.name, c.content);
    RecordingFinder f;
    const int32_t count = f.ScanFileContents(path);
    EXPECT_EQ(count, static_cast<int32_t>(f.chunks.size()));
    std::string joined;
    int64_t done = 0;
    for (const Chunk& ch : f.chunks) {
      // doneBefore is the number of bytes in all earlier chunks, and total is the whole file size.
      EXPECT_EQ(ch.doneBefore, done) << c.name;
      EXPECT_EQ(ch.total, static_cast<int64_t>(c.content.size())) << c.name;
      EXPECT_EQ(ch.peer, c.name);
      done += static_cast<int64_t>(ch.bytes.size());
      joined += ch.bytes;
    }
    EXPECT_EQ(joined, c.content) << c.name;
    if (c.sizes.empty()) {
      // For the lines case, every chunk except the last must end in '\n' and be longer than 50000
      // bytes.
      for (size_t i = 0; i + 1 < f.chunks.size(); ++i) {
        EXPECT_EQ(f.chunks[i].bytes.back(), '\n') << c.name;
        EXPECT_GT(f.chunks[i].bytes.size(), 50000u) << c.name;
      }
    } else {
      std::vector<int64_t> sizes;
      for (const Chunk& ch : f.chunks) sizes.push_back(static_cast<int64_t>(ch.bytes.size()));
      EXPECT_EQ(sizes, c.sizes) << c.name;
    }
  }
}

TEST(ScanFileContents, MissingEmptyAndShrinkingFiles) {
  TempDir t;
  RecordingFinder f;
  // A missing file, an empty file and a folder each return 0 without reaching ScanBuffer.
  EXPECT_EQ(f.ScanFileContents(t.path() + "/missing"), 0);
  EXPECT_EQ(f.ScanFileContents(t.Write("empty", "")), 0);
  EXPECT_EQ(f.ScanFileContents(t.path()), 0);  // a folder
  EXPECT_TRUE(f.chunks.empty());

  // The file loses its tail while it is read: the scan ends quietly.
  const std::string path = t.Write("shrinks", std::string(300000, 'z'));
  // The cut happens after the first 100000-byte chunk. The test expects no further chunk, so the
  // call returns 1.
  f.onChunk = [&](const Chunk&) { ::truncate(path.c_str(), 150000); };
  EXPECT_EQ(f.ScanFileContents(path), 1);
  ASSERT_EQ(f.chunks.size(), 1u);
  EXPECT_EQ(f.chunks[0].bytes.size(), 100000u);
}

// A minimum date before the file's time accepts it, and one after rejects it. A missing file is
// rejected while the date filter is on. MaxFileSize is inclusive: 5 accepts the 5-byte entry, and
// 4 rejects it.
TEST(AcceptFile, DateAndSizeFilters) {
  TempDir t;
  const std::string path = t.Write("old", "12345");
  struct timespec times[2] = {{1000000000, 0}, {1000000000, 0}};  // September 2001
  ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
  const DirectoryEntry entry{"old", false, 5};
  VuxFileFinder f;
  f.MinFileDate = TDateTime(-1);
  f.MaxFileSize = -1;
  EXPECT_TRUE(f.AcceptFile(path, entry));
  f.MinFileDate = TDateTime::FromParts(2001, 1, 1);
  EXPECT_TRUE(f.AcceptFile(path, entry));
  f.MinFileDate = TDateTime::FromParts(2002, 1, 1);
  EXPECT_FALSE(f.AcceptFile(path, entry));
  EXPECT_FALSE(f.AcceptFile(t.path() + "/missing", entry));  // no date to compare
  f.MinFileDate = TDateTime(-1);
  f.MaxFileSize = 5;
  EXPECT_TRUE(f.AcceptFile(path, entry));
  f.MaxFileSize = 4;
  EXPECT_FALSE(f.AcceptFile(path, entry));
}

class CountingPump : public EventPump {
 public:
  int calls = 0;
  std::function<void()> onPump;
  // Reports being on the GUI thread, which is the setting under which this test expects pumping.
  bool IsGuiThread() const override { return true; }
  void ProcessPendingEvents() override {
    ++calls;
    if (onPump) onPump();
  }
};

// Installs the pump for one scope and clears it afterwards, so later tests run without it.
struct PumpInstall {
  explicit PumpInstall(EventPump* p) { SetEventPump(p); }
  ~PumpInstall() { SetEventPump(nullptr); }
};

TEST(ScanDirectory, ProcessesEventsThrottledAndStopsWhenAnEventAborts) {
  TempDir t;
  for (int i = 0; i < 40; ++i) t.Write("f" + std::to_string(i), "x");
  CountingPump pump;
  PumpInstall install(&pump);
  RecordingFinder f;
  f.ScanDirectory(t.path(), true);
  EXPECT_EQ(f.Files().size(), 40u);
  EXPECT_GE(pump.calls, 1);
  // At least one pump but fewer than one per file shows the calls are throttled.
  EXPECT_LT(pump.calls, 40);  // not once per file

  // A stop command handled among the events ends the walk.
  RecordingFinder g;
  pump.onPump = [&] { g.Aborted = true; };
  g.ScanDirectory(t.path(), true);
  // Exactly one file means the first pump comes after the first file, and the Aborted flag set
  // inside it ends the walk.
  EXPECT_EQ(g.Files().size(), 1u);
}

}  // namespace
