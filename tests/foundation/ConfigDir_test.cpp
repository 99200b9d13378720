// Settings-folder choice, the key-file reader, first-run copies and the folder
// and file helpers, on folder fixtures in a temporary folder per test.

#include "foundation/ConfigDir.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>

#include "TempDir.h"
#include "foundation/FolderProvider.h"
#include "foundation/Qzutils.h"

namespace fs = std::filesystem;

namespace {

// Name of the probe file the writability check creates; tests look for it afterwards to see it was
// removed, and plant links or files under this name to see that the probe leaves them alone.
constexpr char kProbe[] = "testing_configdir_writability.dat";

// The stream is a temporary, so it is flushed and closed at the end of the statement; binary mode
// keeps "\r\n" and NUL bytes exactly as given, and an existing file is truncated.
void WriteFile(const std::string& path, const std::string& text) {
  std::ofstream(path, std::ios::binary) << text;
}

// Copies the whole file through its stream buffer, so NUL bytes and non-text data come back
// unchanged.
std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

// Lists only direct entries, by name. The error_code overload makes a missing or unreadable folder
// yield an empty set instead of throwing, so tests can compare against an empty set on any path.
std::set<std::string> Entries(const std::string& folder) {
  std::set<std::string> names;
  std::error_code ec;
  for (const auto& e : fs::directory_iterator(folder, ec)) names.insert(e.path().filename());
  return names;
}

// symlink_status does not follow links, so a link to a folder is not reported as a folder here.
bool IsDir(const std::string& path) {
  std::error_code ec;
  return fs::is_directory(fs::symlink_status(path, ec));
}

// Because links are not followed, a dangling link still exists; tests use this to tell a created
// link target from a left-alone link.
bool Exists(const std::string& path) {
  std::error_code ec;
  return fs::exists(fs::symlink_status(path, ec));
}

// A program folder and user folders inside one temporary folder; the program
// folder's name holds blanks, quotes and non-ASCII characters.
class ConfigDirTest : public ::testing::Test {
 protected:
  // Builds the folders and points the provider's personal-documents folder, app-data folder and
  // program folder at them. program_ keeps a trailing separator, so expected folders are plain
  // concatenations, while docs_ and appdata_ have none.
  void SetUp() override {
    ASSERT_FALSE(tmp_.path().empty());
    program_ = tmp_ / "Pro gram \"x\" Ü/";
    docs_ = tmp_ / "Dokumente";
    appdata_ = tmp_ / "cfg";
    fs::create_directories(program_);
    fs::create_directories(docs_);
    fs::create_directories(appdata_);
    fixed_.folders[CSIDL_PERSONAL] = docs_;
    fixed_.folders[CSIDL_APPDATA] = appdata_;
    fixed_.exeDirectory = program_;
    programArg_ = program_;
  }

  // What one settings-folder choice returns: whether the folder passed the write check, the folder
  // with a trailing separator, and the portable flag.
  struct Choice {
    bool writable;
    std::string folder;
    bool portable;
  };

  // portable is preset to true so a test sees the call clear it. The last two strings are the
  // product name and the subpath that default folders get appended; create lets the call make
  // missing folders.
  Choice Choose(bool create = true) {
    Choice c{};
    c.portable = true;  // must be reset by the call
    c.writable = QZ_GetConfigDirectory(programArg_, c.folder, create, "Tunekite",
                                       "Zedevido/Tunekite", c.portable);
    return c;
  }

  // Each call overwrites the same file in the program folder, so the case loops below reuse one
  // key file; the default name is the main key file.
  void KeyFile(const std::string& text, const std::string& name = "ConfigDir.ini") {
    WriteFile(program_ + name, text);
  }

  // The folder chosen when no key file applies: the documents folder plus the product subpath,
  // ending in a separator.
  std::string DocsDefault() const { return docs_ + "/Zedevido/Tunekite/"; }

  TempDir tmp_;
  // Absolute paths inside the per-test temporary folder, fixed by SetUp.
  std::string program_, docs_, appdata_;
  std::string programArg_;  // what the call is given as the program folder
  // Members are built in declaration order and destroyed in reverse, so scope_ is installed after
  // fixed_ exists and removed before fixed_ goes away.
  FixedFolderProvider fixed_;
  ScopedFolderProvider scope_{fixed_};
};

// With no key file the documents default is chosen, created, passes the write check and is left
// empty.
TEST_F(ConfigDirTest, WithoutKeyFileDocumentsFolderIsCreated) {
  const Choice c = Choose();
  EXPECT_TRUE(c.writable);
  EXPECT_EQ(c.folder, DocsDefault());
  EXPECT_FALSE(c.portable);
  EXPECT_TRUE(IsDir(c.folder));
  EXPECT_EQ(Entries(c.folder), std::set<std::string>{});  // the probe is gone

  // An empty program folder means the program's own folder.
  KeyFile("PORTABLE=1\n");
  // An empty program-folder argument falls back to the provider's program folder; the next steps
  // show the separator is added whether the provider or the caller gives the folder without one.
  programArg_ = "";
  EXPECT_EQ(Choose().folder, program_);
  fixed_.exeDirectory = program_.substr(0, program_.size() - 1);  // without separator
  EXPECT_EQ(Choose().folder, program_);
  programArg_ = fixed_.exeDirectory;  // given without separator
  EXPECT_EQ(Choose().folder, program_);
}

// Only "false" in all lowercase or all uppercase turns portable off, after blanks and "\r" are
// trimmed; any other value, an empty one, a missing "=" or a quoted value keeps it on. The key is
// case-sensitive, a line opening with "//" is ignored, and with two PORTABLE lines the first wins.
TEST_F(ConfigDirTest, PortableKey) {
  const std::pair<std::string, bool> cases[] = {
      {"PORTABLE=false", false},
      {"PORTABLE=FALSE", false},
      {"PORTABLE = false \r\n", false},
      {"PORTABLE=False", true},
      {"PORTABLE=0", true},
      {"PORTABLE=", true},
      {"PORTABLE", true},
      {"PORTABLE=\"false\"", true},
      {"portable=1", false},
      {"// PORTABLE=1", false},
      {"PORTABLE=1\nPORTABLE=false", true},
      {"PORTABLE=false\nPORTABLE=1", false},
  };
  // Portable means the program folder itself is the settings folder; otherwise the documents
  // default applies.
  for (const auto& [text, portable] : cases) {
    KeyFile(text);
    const Choice c = Choose();
    EXPECT_EQ(c.portable, portable) << text;
    EXPECT_EQ(c.folder, portable ? program_ : DocsDefault()) << text;
    EXPECT_TRUE(c.writable) << text;
  }
}

// The fixture's environment is searched by these expansions; "%other%" below still finds OTHER
// despite its case.
TEST_F(ConfigDirTest, ConfigDirValues) {
  fixed_.env["TKHOME"] = tmp_ / "MyTunekiteData";
  fixed_.env["OTHER"] = tmp_ / "other";
  const std::string odd = tmp_ / "sett ings \"q\" ä";
  // "." and "./" or ".\\" prefixes mean the program folder. %EXEDIR% and %APPDIR% expand to the
  // program folder with its separator, so "%EXEDIR%Data" needs none. A bare app-data or variable
  // folder gets the product subpath appended, but one with a further path does not. An empty or
  // blank value gives the documents default.
  const std::pair<std::string, std::string> cases[] = {
      {".", program_},
      {"./Data", program_ + "Data/"},
      {".\\Data", program_ + "Data/"},
      {"%EXEDIR%Data", program_ + "Data/"},
      {"%APPDIR%/Data2", program_ + "Data2/"},
      {"%APPDATA%", appdata_ + "/Zedevido/Tunekite/"},
      {"%APPDATA%/Mine", appdata_ + "/Mine/"},
      {"%TKHOME%", tmp_ / "MyTunekiteData/"},  // already names the product
      {"%other%", tmp_ / "other/Zedevido/Tunekite/"},
      {"", DocsDefault()},
      {"  ", DocsDefault()},
      {odd, odd + "/"},
  };
  // Every value must end up created, pass the write check, keep no probe and stay non-portable.
  for (const auto& [value, folder] : cases) {
    // A leading "//" line checks that a comment line before the key is skipped.
    KeyFile("// settings folder\nCONFIGDIR=" + value + "\n");
    const Choice c = Choose();
    EXPECT_EQ(c.folder, folder) << value;
    EXPECT_TRUE(c.writable) << value;
    EXPECT_TRUE(IsDir(folder)) << value;
    EXPECT_FALSE(Exists(folder + kProbe)) << value;
    EXPECT_FALSE(c.portable) << value;
  }
}

// Started from another folder: a relative CONFIGDIR still means the program
// folder's subfolder, and nothing lands where the user happened to be.
TEST_F(ConfigDirTest, RelativeConfigDirIsTheProgramFolders) {
  const std::string elsewhere = tmp_ / "elsewhere";
  fs::create_directories(elsewhere);
  std::error_code ec;
  // The working folder is saved before the change and restored at the end; the ASSERT stops the
  // test before any change if saving fails.
  const fs::path before = fs::current_path(ec);
  ASSERT_FALSE(ec);
  fs::current_path(elsewhere);
  fixed_.env["TKREL"] = "rel";
  // Relative values are joined to the program folder without normalising, so "../Shared" stays
  // literally in the result. A variable that expands to a relative path is joined the same way and
  // gets the product subpath, since "rel" names no product.
  const std::pair<std::string, std::string> cases[] = {
      {"Data", program_ + "Data/"},
      {"sub/dir", program_ + "sub/dir/"},
      {"../Shared", program_ + "../Shared/"},
      {"%TKREL%", program_ + "rel/Zedevido/Tunekite/"},
  };
  for (const auto& [value, folder] : cases) {
    KeyFile("CONFIGDIR=" + value + "\n");
    const Choice c = Choose();
    EXPECT_EQ(c.folder, folder) << value;
    EXPECT_TRUE(c.writable) << value;
    EXPECT_TRUE(IsDir(folder)) << value;
  }
  // Nothing may appear in the working folder, so no relative path was resolved against it.
  EXPECT_TRUE(Entries(elsewhere).empty());
  fs::current_path(before);
}

// ConfigDir_Default.ini is read when ConfigDir.ini is missing, and a last line without a line end
// still counts.
TEST_F(ConfigDirTest, KeyFileChoiceAndLastLineWithoutLineEnd) {
  KeyFile("CONFIGDIR=./FromDefault", "ConfigDir_Default.ini");
  EXPECT_EQ(Choose().folder, program_ + "FromDefault/");
  // ConfigDir_Default.ini is still present; ConfigDir.ini is read first and its CONFIGDIR wins.
  KeyFile("PORTABLE=false\nCONFIGDIR=./FromMain");
  EXPECT_EQ(Choose().folder, program_ + "FromMain/");  // ConfigDir.ini wins
  KeyFile("CONFIGDIR=./Other\nPORTABLE=1");            // portable, but CONFIGDIR still rules
  const Choice c = Choose();
  EXPECT_EQ(c.folder, program_ + "Other/");
  EXPECT_TRUE(c.portable);
}

TEST_F(ConfigDirTest, ShippedDefaultKeyFileLeadsToAppData) {
  // Uses the real provider, so the test binary's own folder must hold the shipped file; whatever
  // it holds must lead to the app-data default with the product subpath.
  const std::string shipped = SystemFolderProvider().ExeDirectory() + "ConfigDir_Default.ini";
  ASSERT_TRUE(QZ_FileExists(shipped.c_str())) << "not copied beside the program: " << shipped;
  fs::copy_file(shipped, program_ + "ConfigDir_Default.ini");
  const Choice c = Choose();
  EXPECT_EQ(c.folder, appdata_ + "/Zedevido/Tunekite/");
  EXPECT_TRUE(c.writable);
  EXPECT_FALSE(c.portable);
  EXPECT_TRUE(IsDir(c.folder));
}

TEST_F(ConfigDirTest, FolderThatCannotBeCreatedFallsBackToDefault) {
  // A plain file where a parent folder should be makes the configured folder impossible to create.
  WriteFile(tmp_ / "plainfile", "x");
  KeyFile("CONFIGDIR=" + (tmp_ / "plainfile/sub"));
  Choice c = Choose();
  // The default is not created here, so it is not writable yet either.
  EXPECT_EQ(c.folder, DocsDefault());
  EXPECT_FALSE(c.writable);
  EXPECT_FALSE(Exists(DocsDefault()));

  // Once the default exists it passes the write check, so the same choice now reports writable.
  fs::create_directories(DocsDefault());
  c = Choose();
  EXPECT_EQ(c.folder, DocsDefault());
  EXPECT_TRUE(c.writable);

  // A network path counts as missing and cannot be created.
  KeyFile("CONFIGDIR=\\\\server\\share\\tk");
  c = Choose();
  EXPECT_EQ(c.folder, DocsDefault());
  EXPECT_TRUE(c.writable);
}

TEST_F(ConfigDirTest, WithoutCreateMissingFolderIsNotMade) {
  KeyFile("CONFIGDIR=./New");
  // create is false, so neither the configured folder nor the fallback is made, and the missing
  // fallback fails the write check.
  const Choice c = Choose(false);
  EXPECT_FALSE(Exists(program_ + "New"));
  // Not writable, so the documents fallback, which is not created either.
  EXPECT_EQ(c.folder, DocsDefault());
  EXPECT_FALSE(c.writable);
  EXPECT_FALSE(Exists(DocsDefault()));
}

TEST_F(ConfigDirTest, UnwritableFolderFallsBackToDocuments) {
  // /proc refuses new files even for root.
  KeyFile("CONFIGDIR=/proc");
  Choice c = Choose();
  EXPECT_EQ(c.folder, DocsDefault());
  EXPECT_FALSE(c.writable);  // the fallback is not created

  fs::create_directories(DocsDefault());
  c = Choose();
  EXPECT_EQ(c.folder, DocsDefault());
  EXPECT_TRUE(c.writable);
}

// Mode 0500 gives the owner read and search but no write, so the probe fails there; root ignores
// those bits, hence the skip. The default is made first, so the fallback reports writable.
TEST_F(ConfigDirTest, ReadOnlyFolderFallsBackToDocuments) {
  if (geteuid() == 0) GTEST_SKIP() << "root writes regardless of permission bits";
  const std::string ro = tmp_ / "readonly";
  fs::create_directories(ro);
  fs::create_directories(DocsDefault());
  ASSERT_EQ(chmod(ro.c_str(), 0500), 0);
  KeyFile("CONFIGDIR=" + ro);
  const Choice c = Choose();
  EXPECT_EQ(c.folder, DocsDefault());
  EXPECT_TRUE(c.writable);
}

// One key-file case: file text, key asked for, whether it is found, and the value expected
// afterwards.
struct KeyCase {
  std::string text;
  std::string key;
  bool found;
  std::string value;
};

// Lines shorter than three characters are ignored, so "AB" is missing while "PORTABLE" alone is
// found with an empty value. Only a "//" in the first column makes a comment. Trailing blanks and
// control characters are trimmed, and text after a NUL on a line is dropped. A key containing "="
// is found, so a line is matched against the whole key rather than split at one "=".
TEST_F(ConfigDirTest, ReadKeyFromTextFileLineRules) {
  // "B=" plus 2020 characters; lines are read in pieces of this length, so text past the cut is a
  // new line and a longer value is cut to the first piece, as the 3000-character case shows.
  const std::string longName = "B=" + std::string(2020, 'x');  // exactly 2022 characters
  const KeyCase cases[] = {
      {"A=1\nA=2\n", "A", true, "1"},
      {"a=1\nA=2", "A", true, "2"},
      {"X=1\nA=last", "A", true, "last"},
      {"AB\n", "AB", false, ""},
      {"AB=", "AB", true, ""},
      {"PORTABLE\n", "PORTABLE", true, ""},
      {"//A=1\n", "//A", false, ""},
      {"  //A=1\n", "//A", true, "1"},
      {"  //A=1\n", "A", false, ""},
      {"A=1\r\n", "A", true, "1"},
      {"A=v\t\x01\x1f \n", "A", true, "v"},
      {" A = \"x=y\" \n", "A", true, "\"x=y\""},
      {"\"A=B\"=c\n", "\"A=B\"", true, "c"},
      {"A=Ordner ü\n", "A", true, "Ordner ü"},
      {"A=naïve\xc3\xa9", "A", true, "naïve\xc3\xa9"},
      {std::string("A=1\0junk\n", 9), "A", true, "1"},
      {std::string("\0A=1\nA=2", 8), "A", true, "2"},
      {longName + "A=3\n", "A", true, "3"},  // a long line is read as several
      {longName + "\nA=4", "B", true, std::string(2020, 'x')},
      {"B=" + std::string(3000, 'y') + "\n", "B", true, std::string(2020, 'y')},
      {"", "A", false, ""},
      {"=v\n", "", false, ""},  // two characters
      {"= v\n", "", true, "v"},
  };
  for (const auto& c : cases) {
    KeyFile(c.text, "keys.ini");
    // The value is preset so each case also checks that a miss clears it to an empty string.
    std::string value = "stale";
    EXPECT_EQ(QZ_ReadKeyFromTextFile(program_ + "keys.ini", c.key, value), c.found)
        << c.text.substr(0, 40);
    EXPECT_EQ(value, c.value) << c.text.substr(0, 40);
  }

  std::string value = "stale";
  // A missing file, a folder and a FIFO are all reported as missing; the FIFO must fail without
  // waiting for a writer.
  EXPECT_FALSE(QZ_ReadKeyFromTextFile(program_ + "missing.ini", "A", value));
  EXPECT_EQ(value, "");
  EXPECT_FALSE(QZ_ReadKeyFromTextFile(program_, "A", value));  // a folder
  ASSERT_EQ(mkfifo((program_ + "fifo.ini").c_str(), 0600), 0);
  EXPECT_FALSE(QZ_ReadKeyFromTextFile(program_ + "fifo.ini", "A", value));  // must not block
}

// Only the first 64 KB of a key file count: a key past them, or on a line
// they cut, is missing, so a file without end cannot hold start-up.
TEST_F(ConfigDirTest, ReadKeyFromTextFileReadsOnlyTheFirst64KB) {
  // 64 KB is 65536 bytes; pad(65532) plus "A=1\n" makes a file of exactly 65536 bytes whose key
  // line ends at the bound, so it is found.
  constexpr size_t kBound = 64 * 1024;
  // n bytes of lines that name no key.
  const auto pad = [](size_t n) { return std::string(n - 1, '#') + "\n"; };
  // A line whose newline falls past the bound is dropped even if its key fits, while a last line
  // without a newline counts when the file itself ends at the bound. Text after the bound never
  // affects a key found before it.
  const KeyCase cases[] = {
      {pad(kBound - 4) + "A=1\n", "A", true, "1"},  // ends at the bound
      {pad(kBound - 3) + "A=1", "A", true, "1"},    // the file ends at the bound
      {"A=1\n" + pad(kBound), "A", true, "1"},
      {pad(kBound - 3) + "A=1\n", "A", false, ""},  // its line end lies past it
      {pad(kBound - 2) + "A=12\n", "A", false, ""},
      {pad(kBound) + "A=1\n", "A", false, ""},
      {pad(kBound - 4) + "A=1\n" + pad(10), "A", true, "1"},
  };
  for (const auto& c : cases) {
    KeyFile(c.text, "keys.ini");
    std::string value = "stale";
    EXPECT_EQ(QZ_ReadKeyFromTextFile(program_ + "keys.ini", c.key, value), c.found)
        << c.text.size() << " " << c.text.substr(c.text.size() - 6);
    EXPECT_EQ(value, c.value) << c.text.size();
  }

  // A sparse file of 16 GB with its key at the end.
  const std::string path = program_ + "ConfigDir.ini";
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  ASSERT_GE(fd, 0);
  // 16 shifted left by 30 is 17179869184 bytes; the key is written just past that, so a reader
  // honouring the bound never reaches it.
  const off_t size = off_t{16} << 30;
  const std::string late = "\nCONFIGDIR=/elsewhere\n";
  // ftruncate makes the file sparse, and pwrite places the late key at the given offset without
  // touching the file position; either failing means the file system cannot hold it.
  const bool sparse = ::ftruncate(fd, size) == 0 &&
                      ::pwrite(fd, late.data(), late.size(), size) == ssize_t(late.size());
  ::close(fd);
  if (!sparse) GTEST_SKIP() << "no sparse files of 16 GB here";
  std::string value = "stale";
  EXPECT_FALSE(QZ_ReadKeyFromTextFile(path, "CONFIGDIR", value));
  EXPECT_EQ(value, "");
  ::unlink(path.c_str());
}

TEST_F(ConfigDirTest, FolderExistsAndForceDirectories) {
  WriteFile(tmp_ / "file", "x");
  fs::create_directory_symlink(docs_, tmp_ / "docslink");
  // The folder test accepts a trailing separator and follows a link to a folder; a file, a missing
  // path, an empty path and a "\\srv\share" path all count as missing.
  const std::pair<std::string, bool> exists[] = {
      {docs_, true},
      {docs_ + "/", true},
      {tmp_ / "docslink", true},
      {tmp_ / "file", false},
      {tmp_ / "none", false},
      {"", false},
      {"\\\\srv\\share", false},
  };
  for (const auto& [path, result] : exists)
    EXPECT_EQ(QZ_FolderExists(path.c_str()), result) << path;
  // A null pointer is refused instead of being read.
  EXPECT_FALSE(QZ_FolderExists(nullptr));

  // The doubled separator collapses, a backslash is an ordinary name character, and blanks,
  // including a trailing one, stay part of the name.
  const std::string deep = tmp_ / "a b//\"c\" ü/back\\slash/ trail /";
  EXPECT_TRUE(QZ_ForceDirectories(deep));
  EXPECT_TRUE(IsDir(tmp_ / "a b/\"c\" ü/back\\slash/ trail "));
  EXPECT_FALSE(Exists(tmp_ / "a b/\"c\" ü/back"));
  struct stat st {};
  ASSERT_EQ(stat((tmp_ / "a b").c_str(), &st), 0);
  // New folders get no group or other permission bits.
  EXPECT_EQ(st.st_mode & 0077, 0u);        // new folders are private
  EXPECT_TRUE(QZ_ForceDirectories(deep));  // already there
  // An empty path counts as success and creates nothing.
  EXPECT_TRUE(QZ_ForceDirectories(""));

  // A file in the way fails the call and leaves nothing under it.
  EXPECT_FALSE(QZ_ForceDirectories(tmp_ / "file/sub"));
  EXPECT_FALSE(Exists(tmp_ / "file/sub"));

  const fs::path before = fs::current_path();
  fs::current_path(tmp_.path());
  // Run from inside the temporary folder so a relative path lands there; the "\\server\share\x"
  // path is refused and no entry of that literal name appears, while "rel/dir" is made relative to
  // the working folder.
  EXPECT_FALSE(QZ_ForceDirectories("\\\\server\\share\\x"));
  EXPECT_TRUE(QZ_ForceDirectories("rel/dir"));
  fs::current_path(before);
  EXPECT_TRUE(IsDir(tmp_ / "rel/dir"));
  EXPECT_EQ(Entries(tmp_.path()).count("\\\\server\\share\\x"), 0u);
}

TEST_F(ConfigDirTest, WritabilityProbe) {
  // Either form of the folder passes, and the probe is removed each time, which the empty listing
  // below confirms.
  EXPECT_TRUE(QZ_IsDirectoryWritable(docs_ + "/"));
  EXPECT_TRUE(QZ_IsDirectoryWritable(docs_));  // separator added
  EXPECT_TRUE(QZ_IsDirectoryWritable(program_));
  EXPECT_EQ(Entries(docs_), std::set<std::string>{});
  EXPECT_FALSE(QZ_IsDirectoryWritable(tmp_ / "missing/"));
  EXPECT_FALSE(QZ_IsDirectoryWritable("/proc/"));
}

// Any entry already at the probe's name makes the check fail. A link is neither followed nor
// removed, a dangling link's target is never created, and a leftover plain file keeps its
// contents.
TEST_F(ConfigDirTest, WritabilityProbeNeverFollowsOrTruncatesExistingEntry) {
  const std::string victim = tmp_ / "victim.txt";
  WriteFile(victim, "precious");

  fs::create_symlink(victim, docs_ + "/" + kProbe);
  EXPECT_FALSE(QZ_IsDirectoryWritable(docs_ + "/"));
  EXPECT_EQ(ReadFile(victim), "precious");
  EXPECT_TRUE(fs::is_symlink(docs_ + "/" + kProbe));

  fs::create_symlink(tmp_ / "not-yet", program_ + kProbe);  // dangling: nothing created
  EXPECT_FALSE(QZ_IsDirectoryWritable(program_));
  EXPECT_FALSE(Exists(tmp_ / "not-yet"));

  const std::string plain = appdata_ + "/" + kProbe;
  WriteFile(plain, "left over");
  EXPECT_FALSE(QZ_IsDirectoryWritable(appdata_));
  EXPECT_EQ(ReadFile(plain), "left over");
}

TEST_F(ConfigDirTest, ReadOnlyFolderIsNotWritable) {
  if (geteuid() == 0) GTEST_SKIP() << "root writes regardless of permission bits";
  // Owner read and search only; root ignores the bits, hence the skip.
  ASSERT_EQ(chmod(docs_.c_str(), 0500), 0);
  EXPECT_FALSE(QZ_IsDirectoryWritable(docs_));
}

TEST_F(ConfigDirTest, CopyFileReplacesAtomically) {
  // Over 200 KB of varied byte values, zero included, so the copy must be binary-exact across many
  // reads and writes.
  std::string data(200 * 1024 + 7, '\0');
  for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<char>(i * 31 % 251);
  const std::string source = program_ + "Sett ings \"ü\".ini";
  WriteFile(source, data);
  // The copy must carry these permission bits to the target.
  chmod(source.c_str(), 0640);

  const std::string target = docs_ + "/copy.ini";
  EXPECT_TRUE(QZ_CopyFile(source, target));
  EXPECT_EQ(ReadFile(target), data);
  struct stat st {};
  ASSERT_EQ(stat(target.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0640u);

  // A shorter source over a longer target must leave no old tail.
  WriteFile(target, "old and longer than the new one");
  WriteFile(source, "new");
  EXPECT_TRUE(QZ_CopyFile(source, target));  // replaces
  EXPECT_EQ(ReadFile(target), "new");

  // A link at the target is replaced, not written through.
  const std::string victim = tmp_ / "victim";
  WriteFile(victim, "precious");
  // The target name is a link to another file; the copy puts a plain file in its place and leaves
  // the link's target untouched.
  fs::create_symlink(victim, docs_ + "/linked.ini");
  EXPECT_TRUE(QZ_CopyFile(source, docs_ + "/linked.ini"));
  EXPECT_EQ(ReadFile(victim), "precious");
  EXPECT_FALSE(fs::is_symlink(docs_ + "/linked.ini"));
  EXPECT_EQ(ReadFile(docs_ + "/linked.ini"), "new");
  // Only the two targets remain in the folder, so no temporary copy was left behind.
  EXPECT_EQ(Entries(docs_), (std::set<std::string>{"copy.ini", "linked.ini"}));
}

TEST_F(ConfigDirTest, FailedCopyLeavesTargetAndNoTemporaryFile) {
  const std::string target = docs_ + "/target.ini";
  WriteFile(target, "intact");
  fs::create_directory(docs_ + "/folder.ini");
  WriteFile(program_ + "s.ini", "data");
  ASSERT_EQ(mkfifo((program_ + "fifo").c_str(), 0600), 0);

  // Each failure leaves the existing target unchanged and no temporary file in the target's
  // folder: a missing source, a folder, a FIFO that must not block, a folder at the target name
  // that fails the final rename, and a target folder that does not exist.
  EXPECT_FALSE(QZ_CopyFile(program_ + "missing.ini", target));
  EXPECT_FALSE(QZ_CopyFile(program_, target));                           // a folder as source
  EXPECT_FALSE(QZ_CopyFile(program_ + "fifo", target));                  // must not block
  EXPECT_FALSE(QZ_CopyFile(program_ + "s.ini", docs_ + "/folder.ini"));  // fails at the rename
  EXPECT_FALSE(QZ_CopyFile(program_ + "s.ini", tmp_ / "no/such/target.ini"));
  EXPECT_EQ(ReadFile(target), "intact");
  EXPECT_EQ(Entries(docs_), (std::set<std::string>{"folder.ini", "target.ini"}));
  EXPECT_EQ(Entries(docs_ + "/folder.ini"), std::set<std::string>{});
}

// Deletes files and links but not folders; a link is removed without touching its target, and a
// second delete or an empty path fails.
TEST_F(ConfigDirTest, DeleteFile) {
  WriteFile(docs_ + "/f", "x");
  WriteFile(tmp_ / "victim", "x");
  fs::create_symlink(tmp_ / "victim", docs_ + "/link");
  fs::create_directory(docs_ + "/dir");
  EXPECT_TRUE(QZ_DeleteFile(docs_ + "/f"));
  EXPECT_FALSE(Exists(docs_ + "/f"));
  EXPECT_FALSE(QZ_DeleteFile(docs_ + "/f"));
  EXPECT_TRUE(QZ_DeleteFile(docs_ + "/link"));
  EXPECT_TRUE(Exists(tmp_ / "victim"));
  EXPECT_FALSE(QZ_DeleteFile(docs_ + "/dir"));
  EXPECT_TRUE(IsDir(docs_ + "/dir"));
  EXPECT_FALSE(QZ_DeleteFile(""));
}

TEST_F(ConfigDirTest, CopyFileToConfigDirNeverOverwrites) {
  WriteFile(program_ + "Settings.ini", "defaults");
  const std::string settings = tmp_ / "new settings/deep";

  // Without create a missing settings folder fails the call and nothing is made; with create the
  // whole path is made and the file copied.
  EXPECT_FALSE(QZ_CopyFileToConfigDir(program_, "Settings.ini", settings, false));
  EXPECT_FALSE(Exists(settings));
  EXPECT_TRUE(QZ_CopyFileToConfigDir(program_, "Settings.ini", settings, true));
  EXPECT_EQ(ReadFile(settings + "/Settings.ini"), "defaults");

  // An existing settings file is never replaced, yet the call still succeeds; the trailing
  // separator in the folder is accepted.
  WriteFile(settings + "/Settings.ini", "user's own");
  EXPECT_TRUE(QZ_CopyFileToConfigDir(program_, "Settings.ini", settings + "/", true));
  EXPECT_EQ(ReadFile(settings + "/Settings.ini"), "user's own");

  // Not even through a dangling link at the settings file's place.
  const std::string other = tmp_ / "other";
  fs::create_directories(other);
  fs::create_symlink(tmp_ / "elsewhere.ini", other + "/Settings.ini");
  // A dangling link at the settings file's place counts as an existing file: it is left as it is
  // and its target is not created.
  EXPECT_TRUE(QZ_CopyFileToConfigDir(program_, "Settings.ini", other, true));
  EXPECT_FALSE(Exists(tmp_ / "elsewhere.ini"));
  EXPECT_TRUE(fs::is_symlink(other + "/Settings.ini"));

  // Portable: the settings folder is the program folder; nothing to copy.
  EXPECT_TRUE(QZ_CopyFileToConfigDir(program_, "Settings.ini", program_, true));
  EXPECT_EQ(ReadFile(program_ + "Settings.ini"), "defaults");

  // No source: nothing is copied and no folder is made.
  EXPECT_TRUE(QZ_CopyFileToConfigDir(program_, "Missing.ini", tmp_ / "unmade", true));
  EXPECT_FALSE(Exists(tmp_ / "unmade"));

  // A settings folder that cannot be made.
  WriteFile(tmp_ / "plainfile", "x");
  EXPECT_FALSE(QZ_CopyFileToConfigDir(program_, "Settings.ini", tmp_ / "plainfile/s", true));

  // An empty program folder means the program's own folder.
  const std::string third = tmp_ / "third";
  // An empty program folder falls back to the provider's program folder, which holds Settings.ini.
  EXPECT_TRUE(QZ_CopyFileToConfigDir("", "Settings.ini", third, true));
  EXPECT_EQ(ReadFile(third + "/Settings.ini"), "defaults");
}

TEST_F(ConfigDirTest, VirtualStoreAndOldSystemsDoNotApply) {
  // On this platform the system counts as new enough and there is never a virtual-store copy to
  // remove.
  EXPECT_TRUE(QZ_IsVistaOrLater());
  EXPECT_FALSE(QZ_RemoveVirtualStoreCopy(program_ + "Settings.ini"));
}

class FolderTreeTest : public ConfigDirTest {
 protected:
  // Builds a tree with a hidden file, a non-ASCII name, nested folders, a link to a file outside,
  // a folder link back to the top, a link to the temporary root and a FIFO, to show what a tree
  // copy skips.
  void SetUp() override {
    ConfigDirTest::SetUp();
    src_ = program_ + "workingdir";
    fs::create_directories(src_ + "/sub/deeper");
    WriteFile(src_ + "/a.dat", "A");
    WriteFile(src_ + "/.hidden", "H");
    WriteFile(src_ + "/sub/b dat ü", "B");
    WriteFile(src_ + "/sub/deeper/c", "C");
    WriteFile(tmp_ / "outside", "O");
    fs::create_symlink(tmp_ / "outside", src_ + "/filelink");
    fs::create_directory_symlink(src_, src_ + "/sub/loop");  // back to the top
    fs::create_directory_symlink(tmp_.path(), src_ + "/up");
    ASSERT_EQ(mkfifo((src_ + "/fifo").c_str(), 0600), 0);
  }
  std::string src_;
};

TEST_F(FolderTreeTest, CopiesRegularFilesAndRealFoldersOnly) {
  // The named folder under the program folder is copied as a new folder of that name under the
  // target; links and the FIFO are skipped, so the looping link cannot make the copy recurse
  // without end.
  EXPECT_TRUE(QZ_CopyFolderTree("workingdir", docs_, program_));
  const std::string dst = docs_ + "/workingdir";
  EXPECT_EQ(Entries(dst), (std::set<std::string>{"a.dat", ".hidden", "sub"}));
  EXPECT_EQ(Entries(dst + "/sub"), (std::set<std::string>{"b dat ü", "deeper"}));
  EXPECT_EQ(ReadFile(dst + "/sub/b dat ü"), "B");
  EXPECT_EQ(ReadFile(dst + "/sub/deeper/c"), "C");
  EXPECT_EQ(ReadFile(dst + "/.hidden"), "H");
}

// An existing target folder is left exactly as it is, with nothing added.
TEST_F(FolderTreeTest, ExistingTargetOrEmptySource) {
  const std::string dst = docs_ + "/workingdir";
  fs::create_directories(dst);
  EXPECT_TRUE(QZ_CopyFolderTree("workingdir", docs_, program_));
  EXPECT_EQ(Entries(dst), std::set<std::string>{});  // not even missing files

  // With an empty program folder the provider's program folder is used; no source of that name
  // exists there, so an empty target folder is made, as it is for a missing source.
  EXPECT_TRUE(QZ_CopyFolderTree("fresh", docs_ + "/", ""));
  EXPECT_TRUE(IsDir(docs_ + "/fresh"));
  EXPECT_EQ(Entries(docs_ + "/fresh"), std::set<std::string>{});

  EXPECT_TRUE(QZ_CopyFolderTree("nosource", docs_, tmp_ / "absent"));
  EXPECT_TRUE(IsDir(docs_ + "/nosource"));

  WriteFile(tmp_ / "plainfile", "x");
  // A file as the target parent makes the copy fail.
  EXPECT_FALSE(QZ_CopyFolderTree("w", tmp_ / "plainfile", program_));
}

// Files already in the target keep their contents, missing ones are added, and an existing
// subfolder is not entered; a missing source still succeeds.
TEST_F(FolderTreeTest, ContentsKeepExistingFilesAndFolders) {
  const std::string dst = docs_ + "/dst";
  fs::create_directories(dst + "/sub");
  WriteFile(dst + "/a.dat", "mine");
  EXPECT_TRUE(QZ_CopyFolderContents(src_, dst));
  EXPECT_EQ(ReadFile(dst + "/a.dat"), "mine");
  EXPECT_EQ(ReadFile(dst + "/.hidden"), "H");
  EXPECT_EQ(Entries(dst + "/sub"), std::set<std::string>{});  // existing folder: left alone
  EXPECT_TRUE(QZ_CopyFolderContents(tmp_ / "absent", dst));
}

// The target lies inside the source, and the copy of "sub" holds "deeper" but not "inner", so the
// copy does not walk into its own target.
TEST_F(FolderTreeTest, CopyIntoOwnSubfolderEnds) {
  const std::string dst = src_ + "/sub/inner";
  fs::create_directories(dst);
  EXPECT_TRUE(QZ_CopyFolderContents(src_, dst));
  EXPECT_EQ(ReadFile(dst + "/a.dat"), "A");
  EXPECT_TRUE(IsDir(dst + "/sub/deeper"));
  EXPECT_FALSE(Exists(dst + "/sub/inner"));

  // The tree copied into a new folder of its own.
  EXPECT_TRUE(QZ_CopyFolderTree("workingdir", src_, program_));
  EXPECT_EQ(ReadFile(src_ + "/workingdir/sub/deeper/c"), "C");
  EXPECT_FALSE(Exists(src_ + "/workingdir/workingdir"));
}

}  // namespace
