/*
 * Tests IniFile, which keeps INI text in memory. Load reads a file and SetText sets the text
 * directly. Reads match section and key names without regard to case. Writes change or add single
 * lines and keep every other line as it was. Save writes the whole text back. The tests check the
 * exact text written, refusals of names and values that would add lines, loading of damaged files,
 * and how Save replaces a file: with mode 0600, through symbolic links, leaving nothing behind
 * when it fails, and with a killed save's leftover removed by the next Load.
 */
#include "foundation/IniFile.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "FileSizeLimit.h"

namespace {

namespace fs = std::filesystem;
using namespace std::string_literals;

// Each test gets a fresh folder from mkdtemp, removed with everything in it afterwards; removal
// errors are swallowed by the error_code overload.
class IniFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string tmpl = (fs::temp_directory_path() / "tk_ini_XXXXXX").string();
    ASSERT_NE(::mkdtemp(tmpl.data()), nullptr);
    dir_ = tmpl;
  }
  void TearDown() override {
    std::error_code ec;
    fs::remove_all(dir_, ec);
  }

  std::string Path(const std::string& name) const { return (dir_ / name).string(); }

  static void Put(const std::string& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
  }
  static std::string Get(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  // Names in the folder, to see that no temporary file is left behind.
  std::vector<std::string> Listing() const {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(dir_))
      names.push_back(e.path().filename().string());
    // Sorted, so comparisons do not depend on the order the folder is listed in.
    std::sort(names.begin(), names.end());
    return names;
  }

  fs::path dir_;
};

TEST_F(IniFileTest, ValuesRoundTripThroughARealFile) {
  IniFile ini(Path("a.ini"));
  ASSERT_TRUE(ini.Load());
  EXPECT_TRUE(ini.WriteString("Main.form", "Name", "Tune kite"));
  EXPECT_TRUE(ini.WriteString("Main.form", "Blanks", "\"  kept  \""));
  EXPECT_TRUE(ini.WriteInteger("Main.form", "Neg", -42));
  EXPECT_TRUE(ini.WriteInteger("Main.form", "Max", INT_MAX));
  EXPECT_TRUE(ini.WriteBool("Misc", "On", true));
  EXPECT_TRUE(ini.WriteBool("Misc", "Off", false));
  const TDateTime day = TDateTime::FromParts(2026, 2, 28, 17, 45);
  EXPECT_TRUE(ini.WriteDate("Misc", "When", day));
  std::string error;
  ASSERT_TRUE(ini.Save(&error)) << error;

  // Sections are separated by a blank line. Integers are written in decimal, booleans as 1 and 0,
  // and the date as year-month-day. The quoted value is stored exactly as given.
  EXPECT_EQ(Get(Path("a.ini")),
            "[Main.form]\nName=Tune kite\nBlanks=\"  kept  \"\nNeg=-42\nMax=2147483647\n\n"
            "[Misc]\nOn=1\nOff=0\nWhen=2026-02-28\n");
  struct stat st {};
  ASSERT_EQ(::stat(Path("a.ini").c_str(), &st), 0);
  // A new file is created with owner read and write only.
  EXPECT_EQ(st.st_mode & 0777, 0600u);

  IniFile back(Path("a.ini"));
  ASSERT_TRUE(back.Load());
  EXPECT_EQ(back.ReadString("Main.form", "Name", "x"), "Tune kite");
  // Reading strips the pair of quotes, so the blanks inside the value survive.
  EXPECT_EQ(back.ReadString("Main.form", "Blanks", "x"), "  kept  ");
  EXPECT_EQ(back.ReadInteger("Main.form", "Neg", 0), -42);
  EXPECT_EQ(back.ReadInteger("Main.form", "Max", 0), INT_MAX);
  EXPECT_TRUE(back.ReadBool("Misc", "On", false));
  EXPECT_FALSE(back.ReadBool("Misc", "Off", true));
  // Only the day is stored, so the 17:45 time does not come back.
  EXPECT_EQ(back.ReadDate("Misc", "When", TDateTime()), day.DateOnly());
}

TEST_F(IniFileTest, NamesMatchWithoutCaseAndTheFirstDuplicateWins) {
  IniFile ini;
  // "[Main]" and "[main]" are the same section, and "Key" and "KEY" the same key; reads and writes
  // use the first copy of each.
  ini.SetText("[Main]\nKey=first\nKEY=second\n[main]\nOther=x\nkey=third\n");
  EXPECT_EQ(ini.ReadString("MAIN", "key", "-"), "first");
  EXPECT_TRUE(ini.SectionExists("mAIN"));
  // The later copy of the section is shadowed as a whole.
  EXPECT_FALSE(ini.ValueExists("Main", "Other"));

  ASSERT_TRUE(ini.WriteString("main", "kEY", "new"));
  ASSERT_TRUE(ini.WriteString("MAIN", "added", "1"));
  // The write changes the first Key line in place. The new key goes after the last line of the
  // first [Main] block, before the shadowed [main].
  EXPECT_EQ(ini.Text(), "[Main]\nKey=new\nKEY=second\nadded=1\n[main]\nOther=x\nkey=third\n");
  EXPECT_EQ(ini.ReadString("Main", "KEY", "-"), "new");
}

TEST_F(IniFileTest, UnknownLinesAreKeptAndWrittenBack) {
  const std::string original =
      "; written by hand\n"
      "junk before any section\n"
      "\n"
      "[Main.form]  ; trailing note\n"
      "  Left = 10  \n"
      "=orphan value\n"
      "[unclosed\n"
      "Top=20\n"
      "; comment after the keys\n"
      "\n"
      "[Misc]\n"
      "just words\n";
  Put(Path("b.ini"), original);
  IniFile ini(Path("b.ini"));
  ASSERT_TRUE(ini.Load());
  // "  Left = 10  " reads as 10, so spaces around keys and values are trimmed.
  EXPECT_EQ(ini.ReadInteger("Main.form", "Left", 0), 10);
  // "[unclosed" is not a section header, so Top still belongs to [Main.form].
  EXPECT_EQ(ini.ReadInteger("main.form", "top", 0), 20);
  // The "=orphan value" line does not create a value with an empty key.
  EXPECT_FALSE(ini.ValueExists("Main.form", ""));

  ASSERT_TRUE(ini.WriteInteger("Main.form", "Top", 25));
  ASSERT_TRUE(ini.WriteInteger("Main.form", "Width", 300));
  ASSERT_TRUE(ini.WriteBool("Misc", "Flag", true));
  ASSERT_TRUE(ini.WriteString("New", "k", "v"));
  ASSERT_TRUE(ini.Save());
  // A new key goes after the last key line of its section, before trailing comments and blank
  // lines: "Width" lands before the comment, and "Flag" directly after "[Misc]" because "just
  // words" is no key. A new section is added at the end after a blank line.
  EXPECT_EQ(Get(Path("b.ini")),
            "; written by hand\n"
            "junk before any section\n"
            "\n"
            "[Main.form]  ; trailing note\n"
            "  Left = 10  \n"
            "=orphan value\n"
            "[unclosed\n"
            "Top=25\n"
            "Width=300\n"
            "; comment after the keys\n"
            "\n"
            "[Misc]\n"
            "Flag=1\n"
            "just words\n"
            "\n"
            "[New]\n"
            "k=v\n");
}

TEST_F(IniFileTest, RefusesNamesAndValuesThatWouldInjectLines) {
  const std::string before = "[S]\nK=old\n";
  struct Case {
    std::string section, key, value;
  };
  // Each refused write must leave the text exactly as it was. Refused are CR, LF or NUL anywhere;
  // "]" in a section; "=", "]" or a leading "[" in a key; and empty or blank names.
  const std::vector<Case> cases = {
      {"S", "K", "a\rb"},   {"S", "K", "a\nNew=1"},
      {"S", "K", "a\0b"s},  {"S", "K", "\r\n[Other]\r\nX=1"},
      {"S]\n[T", "K", "v"}, {"S", "K=x", "v"},
      {"S", "K]", "v"},     {"S", "K\nX", "v"},
      {"S", "K\0"s, "v"},   {"S\r", "K", "v"},
      {"S", "", "v"},       {"", "K", "v"},
      {"   ", "K", "v"},    {"S", "[Other", "v"},
  };
  for (const Case& c : cases) {
    IniFile ini;
    ini.SetText(before);
    EXPECT_FALSE(ini.WriteString(c.section, c.key, c.value))
        << "section '" << c.section << "' key '" << c.key << "'";
    EXPECT_EQ(ini.Text(), before);
  }
  IniFile ini;
  EXPECT_FALSE(ini.WriteInteger("S", "a=b", 1));
  EXPECT_FALSE(ini.WriteBool("S\n", "b", true));
  EXPECT_FALSE(ini.WriteDate("S", "d", TDateTime(1e9)));  // no calendar date
  // The failed writes did not add even an empty section.
  EXPECT_EQ(ini.Text(), "");
}

TEST_F(IniFileTest, NumbersAndBooleansReadTheirValueOrTheDefault) {
  struct Case {
    std::string value;
    int asInteger;  // default 42
    bool asBool;    // default true
  };
  // Integers accept surrounding spaces, a sign and one pair of quotes; anything else falls back to
  // the default, including overflow, decimals and hex. Of these values, only "0" reads as false
  // for ReadBool with a default of true.
  const std::vector<Case> cases = {
      {"12", 12, true},   {" -7 ", -7, true}, {"+5", 5, true},           {"0", 0, false},
      {"\"3\"", 3, true}, {"abc", 42, true},  {"12abc", 42, true},       {"", 42, true},
      {"1.5", 42, true},  {"1,5", 42, true},  {"99999999999", 42, true},  // too big for an int,
                                                                          // still non-zero
      {"-", 42, true},    {"0x10", 42, true},
  };
  for (const Case& c : cases) {
    IniFile ini;
    ini.SetText("[S]\nK=" + c.value + "\n");
    EXPECT_EQ(ini.ReadInteger("S", "K", 42), c.asInteger) << c.value;
    EXPECT_EQ(ini.ReadBool("S", "K", true), c.asBool) << c.value;
  }
  IniFile ini;
  ini.SetText("[S]\nD=2026-02-30\nE=soon\nF=7.3.2025\n");
  const TDateTime def(123.0);
  // An impossible day or non-date text gives the default, while day.month.year is read.
  EXPECT_EQ(ini.ReadDate("S", "D", def), def);
  EXPECT_EQ(ini.ReadDate("S", "E", def), def);
  EXPECT_EQ(ini.ReadDate("S", "F", def), TDateTime::FromParts(2025, 3, 7));
  EXPECT_EQ(ini.ReadDate("S", "missing", def), def);
  EXPECT_EQ(ini.ReadInteger("Nope", "K", -1), -1);
  EXPECT_FALSE(ini.ReadBool("Nope", "K", false));
  EXPECT_EQ(ini.ReadString("S", "missing", "dflt"), "dflt");
}

TEST_F(IniFileTest, OnePairOfDoubleQuotesIsStrippedOnReading) {
  // Spaces are trimmed first, then only one outer pair of double quotes is removed: "a"b" gives
  // a"b, and four quotes give two. A lone quote, an unmatched opening quote and single quotes
  // stay.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"\"  a  \"", "  a  "}, {"\"\"", ""},         {"\"", "\""},
      {"\"a", "\"a"},         {"  \"x\"  ", "x"},   {"\"a\"b\"", "a\"b"},
      {"'q'", "'q'"},         {"\"\"\"\"", "\"\""}, {"  plain  ", "plain"},
  };
  for (const auto& [stored, read] : cases) {
    IniFile ini;
    ini.SetText("[S]\nK=" + stored + "\n");
    EXPECT_EQ(ini.ReadString("S", "K", "-"), read) << stored;
  }
}

TEST_F(IniFileTest, EraseSectionRemovesEveryCopyWithItsLines) {
  IniFile ini;
  // Both copies of the section, matched without case, are removed together with their lines up to
  // the next header.
  ini.SetText("[A]\nx=1\n; note\n[L.listView]\n0.0=old\n[B]\ny=2\n[l.LISTVIEW]\n1.0=older\n");
  ini.EraseSection("L.listView");
  EXPECT_EQ(ini.Text(), "[A]\nx=1\n; note\n[B]\ny=2\n");
  // No stale copy comes back into view.
  EXPECT_FALSE(ini.SectionExists("L.listView"));
  EXPECT_EQ(ini.ReadString("B", "y", ""), "2");
  // Writing the erased name afterwards creates a fresh section.
  ASSERT_TRUE(ini.WriteString("L.listView", "0.0", "new"));
  EXPECT_EQ(ini.ReadString("L.listView", "0.0", ""), "new");
}

TEST_F(IniFileTest, MalformedFilesLoadWithoutCrashing) {
  std::string allBytes;
  for (int i = 0; i < 256; ++i) allBytes += static_cast<char>(i);
  struct Case {
    const char* what;
    std::string bytes;
    std::optional<std::string> valueOfSK;  // what [S] K reads, nullopt for missing
  };
  // A lone CR ends a line like LF. A UTF-8 byte order mark before the first header is skipped. A
  // NUL byte inside a value is kept. "[S" without "]" makes no section, so K is missing there.
  const std::vector<Case> cases = {
      {"CRLF lines", "[S]\r\nK=v\r\nL=w\r\n", "v"},
      {"lone CR", "[S]\rK=v\rL=w", "v"},
      {"no final newline", "[S]\nK=v", "v"},
      {"UTF-8 byte order mark", "\xEF\xBB\xBF[S]\nK=v\n", "v"},
      {"NUL bytes in a junk line", "[S]\n\0\0junk\0\nK=v\n"s, "v"},
      {"NUL byte in a value", "[S]\nK=a\0b\n"s, "a\0b"s},
      {"very long line", "[S]\nK=" + std::string(1 << 20, 'x') + "\n", std::string(1 << 20, 'x')},
      {"very long junk", std::string(1 << 20, '[') + "\n[S]\nK=v", "v"},
      {"brackets only", "[\n]\n[]\n=\n[S\nK=v\n", std::nullopt},
      {"empty", "", std::nullopt},
      {"every byte value", allBytes + "\n[S]\n" + allBytes + "\nK=v\n", "v"},
      {"only line breaks", "\n\r\n\r\r\n\n", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Put(Path("m.ini"), c.bytes);
    IniFile ini(Path("m.ini"));
    std::string error;
    ASSERT_TRUE(ini.Load(&error)) << error;
    if (c.valueOfSK) {
      EXPECT_EQ(ini.ReadString("S", "K", "-"), *c.valueOfSK);
    } else {
      EXPECT_FALSE(ini.ValueExists("S", "K"));
    }
    // Whatever was read is written back as read, and reads the same again.
    ASSERT_TRUE(ini.WriteString("T", "k", "v"));
    ASSERT_TRUE(ini.Save(&error)) << error;
    IniFile again(Path("m.ini"));
    ASSERT_TRUE(again.Load());
    EXPECT_EQ(again.Text(), ini.Text());
    EXPECT_EQ(again.ReadString("T", "k", "-"), "v");
  }
}

TEST_F(IniFileTest, MissingFileReadsEmptyButUnreadableFileIsAnError) {
  Put(Path("plain"), "x");
  // Missing files, including paths whose folder does not exist or is a plain file, load as empty
  // text and clear the text set before.
  for (const std::string& missing :
       {Path("none.ini"), Path("no/such/dir/a.ini"), Path("plain/a.ini")}) {
    IniFile ini(missing);
    ini.SetText("[Stale]\nk=v\n");
    EXPECT_TRUE(ini.Load()) << missing;
    EXPECT_EQ(ini.Text(), "") << missing;
  }
  fs::create_directory(Path("folder.ini"));
  ASSERT_EQ(::mkfifo(Path("fifo.ini").c_str(), 0600), 0);
  // A folder or FIFO at the file's name fails to load with a message.
  for (const std::string& bad : {Path("folder.ini"), Path("fifo.ini")}) {
    IniFile ini(bad);
    std::string error;
    EXPECT_FALSE(ini.Load(&error)) << bad;  // the FIFO must not block either
    EXPECT_NE(error, "") << bad;
  }
}

TEST_F(IniFileTest, FailedSaveIsReportedAndLeavesNothingBehind) {
  Put(Path("plain"), "x");
  fs::create_directory(Path("folder.ini"));
  Put(Path("folder.ini/inside"), "keep");
  for (const std::string& target :
       {Path("missing/a.ini"), Path("plain/a.ini"), Path("folder.ini"), std::string()}) {
    IniFile ini(target);
    ASSERT_TRUE(ini.WriteString("S", "K", "v"));
    std::string error;
    EXPECT_FALSE(ini.Save(&error)) << target;
    EXPECT_NE(error, "") << target;
  }
  EXPECT_EQ(Get(Path("folder.ini/inside")), "keep");
  EXPECT_EQ(Listing(), (std::vector<std::string>{"folder.ini", "plain"}));
}

// A full disk, simulated with a file size limit: the write fails part way and
// the old file must survive whole.
TEST_F(IniFileTest, WriteFailingPartWayLeavesTheOldFileWhole) {
  const std::string old = "[S]\nK=old\n";
  Put(Path("s.ini"), old);
  IniFile ini(Path("s.ini"));
  ASSERT_TRUE(ini.Load());
  // The 64 KiB value makes the new text far larger than the 4096-byte limit set below, so writing
  // must fail part way.
  ASSERT_TRUE(ini.WriteString("S", "Big", std::string(64 * 1024, 'b')));

  std::string error;
  bool saved_ok = true;
  {
    const FileSizeLimit full(4096);
    ASSERT_TRUE(full.ok());
    saved_ok = ini.Save(&error);
  }

  EXPECT_FALSE(saved_ok);
  EXPECT_NE(error, "");
  EXPECT_EQ(Get(Path("s.ini")), old);
  EXPECT_EQ(Listing(), std::vector<std::string>{"s.ini"});
}

TEST_F(IniFileTest, SaveReplacesTheFileAndMakesItPrivate) {
  Put(Path("s.ini"), "[S]\nK=old\n");
  // Starting from 0644 shows that Save sets 0600 rather than keeping the old mode.
  ASSERT_EQ(::chmod(Path("s.ini").c_str(), 0644), 0);
  IniFile ini(Path("s.ini"));
  ASSERT_TRUE(ini.Load());
  ASSERT_TRUE(ini.WriteString("S", "K", "new"));
  ASSERT_TRUE(ini.Save());
  EXPECT_EQ(Get(Path("s.ini")), "[S]\nK=new\n");
  struct stat st {};
  ASSERT_EQ(::stat(Path("s.ini").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  EXPECT_EQ(Listing(), std::vector<std::string>{"s.ini"});
}

// A settings file that is a link (to a dotfiles folder, say) stays a link: the
// save replaces the file at the end of the chain, in that file's folder.
TEST_F(IniFileTest, SaveWritesThroughLinksToTheirTarget) {
  fs::create_directory(Path("real"));
  Put(Path("real/direct.ini"), "[S]\nK=old\n");
  Put(Path("real/chained.ini"), "[S]\nK=old\n");
  fs::create_symlink("real/direct.ini", Path("direct.ini"));
  fs::create_symlink(Path("real/chained.ini"), Path("middle.ini"));
  fs::create_symlink("middle.ini", Path("chained.ini"));
  fs::create_symlink("real/new.ini", Path("dangling.ini"));
  struct Case {
    std::string link, target;
  };
  // Covered are a relative link, a chain of two links with an absolute middle target, and a
  // dangling link whose target does not exist yet. After each save the link keeps its text and the
  // content lands in the final target.
  for (const Case& c :
       {Case{"direct.ini", "real/direct.ini"}, Case{"chained.ini", "real/chained.ini"},
        Case{"dangling.ini", "real/new.ini"}}) {
    const fs::path linkText = fs::read_symlink(Path(c.link));
    IniFile ini(Path(c.link));
    ASSERT_TRUE(ini.Load()) << c.link;
    ASSERT_TRUE(ini.WriteString("S", "K", "new"));
    std::string error;
    ASSERT_TRUE(ini.Save(&error)) << c.link << ": " << error;
    std::error_code ec;
    EXPECT_EQ(fs::read_symlink(Path(c.link), ec), linkText) << c.link << " is no longer a link";
    EXPECT_EQ(Get(Path(c.target)), "[S]\nK=new\n") << c.link;
  }
  EXPECT_TRUE(fs::is_symlink(Path("middle.ini")));
  // No temporary file is left in either folder, and the dangling link's save has created
  // real/new.ini.
  EXPECT_EQ(Listing(), (std::vector<std::string>{"chained.ini", "dangling.ini", "direct.ini",
                                                 "middle.ini", "real"}));
  std::vector<std::string> real;
  for (const auto& e : fs::directory_iterator(Path("real"))) real.push_back(e.path().filename());
  std::sort(real.begin(), real.end());
  EXPECT_EQ(real, (std::vector<std::string>{"chained.ini", "direct.ini", "new.ini"}));

  // A loop of links is refused, and the links stay as they were.
  fs::create_symlink("loop2.ini", Path("loop1.ini"));
  fs::create_symlink("loop1.ini", Path("loop2.ini"));
  IniFile loop(Path("loop1.ini"));
  ASSERT_TRUE(loop.WriteString("S", "K", "v"));
  std::string error;
  // The loop fails with a message instead of following links without end.
  EXPECT_FALSE(loop.Save(&error));
  EXPECT_NE(error, "");
  EXPECT_TRUE(fs::is_symlink(Path("loop1.ini")));
  EXPECT_TRUE(fs::is_symlink(Path("loop2.ini")));
}

// A program killed while saving leaves its temporary file; the next load
// removes it (and only what is ours and no longer being written).
TEST_F(IniFileTest, LoadRemovesTheLeftoversOfAKilledSave) {
  const std::string old = "[S]\nK=old\n";
  Put(Path("s.ini"), old);
  // Killed by the file size limit part way through writing its file.
  const auto killedSave = [this] {
    IniFile ini(Path("s.ini"));
    if (!ini.Load() || !ini.WriteString("S", "Big", std::string(64 * 1024, 'b'))) ::_exit(1);
    const rlimit small{4096, 4096};
    ::setrlimit(RLIMIT_FSIZE, &small);
    std::signal(SIGXFSZ, SIG_DFL);
    (void)ini.Save();
    ::_exit(2);
  };
  EXPECT_EXIT(killedSave(), ::testing::KilledBySignal(SIGXFSZ), "");
  // The two names are the old file, still whole, and the killed save's temporary file.
  ASSERT_EQ(Listing().size(), 2u);  // the file and the killed save's leftover
  EXPECT_EQ(Get(Path("s.ini")), old);

  IniFile ini(Path("s.ini"));
  // This Load removes the leftover and still reads the old value.
  ASSERT_TRUE(ini.Load());
  EXPECT_EQ(ini.ReadString("S", "K", ""), "old");
  EXPECT_EQ(Listing(), std::vector<std::string>{"s.ini"});
}

TEST_F(IniFileTest, LoadRemovesOnlyUnlockedTemporariesOfItsOwnFile) {
  fs::create_directory(Path("real"));
  Put(Path("real/t.ini"), "[S]\nK=v\n");
  fs::create_symlink("real/t.ini", Path("s.ini"));
  const std::vector<std::string> stale = {"s.ini.tk-save-AbC123", "real/t.ini.tk-save-x0Y9zQ"};
  // Removed are temporaries of both the link and the file it points to; judging by the cases,
  // their names are the file name, ".tk-save-" and six letters or digits. Kept are other names,
  // suffixes of other lengths, another file's temporary and a locked one. A folder or link with
  // the matching name is kept as well.
  const std::vector<std::string> kept = {
      "s.ini.backup",              // the user's
      "s.ini.tk-save-12345",       // not our naming
      "s.ini.tk-save-1234567",     //
      "other.ini.tk-save-abcdef",  // another file's
      "s.ini.tk-save-LiVe01",      // a save in progress: locked below
  };
  for (const std::string& name : stale) Put(Path(name), "x");
  for (const std::string& name : kept) Put(Path(name), "x");
  fs::create_directory(Path("s.ini.tk-save-dir123"));
  fs::create_symlink("s.ini.backup", Path("s.ini.tk-save-lnk123"));
  const int live = ::open(Path("s.ini.tk-save-LiVe01").c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(live, 0);
  // The exclusive lock stands for a save in progress and is held until Load has returned, so Load
  // must leave that file in place.
  ASSERT_EQ(::flock(live, LOCK_EX), 0);

  IniFile ini(Path("s.ini"));
  ASSERT_TRUE(ini.Load());
  ::close(live);
  EXPECT_EQ(ini.ReadString("S", "K", ""), "v");
  for (const std::string& name : stale) EXPECT_FALSE(fs::exists(Path(name))) << name;
  for (const std::string& name : kept) EXPECT_TRUE(fs::exists(Path(name))) << name;
  EXPECT_TRUE(fs::is_directory(Path("s.ini.tk-save-dir123")));
  EXPECT_TRUE(fs::is_symlink(Path("s.ini.tk-save-lnk123")));
}

}  // namespace
