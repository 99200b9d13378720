// URL list exports: the quoted table line, the file text, writing it whole or
// not at all, and where the file dialog starts from a stored name.

#include "results/ResultExport.h"

#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "FifoGuard.h"
#include "FileSizeLimit.h"
#include "TempDir.h"

namespace {

namespace fs = std::filesystem;

std::string Get(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void Put(const std::string& path, const std::string& text) {
  std::ofstream(path, std::ios::binary) << text;
}

TEST(ResultExport, QuoteTableFieldDoublesQuotesAndWritesLineBreaksAsBackslashN) {
  const struct {
    std::string text;
    std::string quoted;
  } cases[] = {
      {"", "\"\""},
      {"http .mp3 stream", "\"http .mp3 stream\""},
      {"say \"hi\"", "\"say \"\"hi\"\"\""},
      {"a\r\nb", "\"a\\nb\""},
      {"a\rb\nc", "\"a\\nb\\nc\""},
      {"a\n\rb", "\"a\\n\\nb\""},    // LF CR is two breaks
      {"a\r\r\nb", "\"a\\n\\nb\""},  // a lone CR, then a pair
      {"\"\r\n\"", "\"\"\"\\n\"\"\""},
  };
  for (const auto& c : cases) EXPECT_EQ(QuoteTableField(c.text), c.quoted) << c.text;
}

TEST(ResultExport, TableLineHoldsEveryColumnWithTheHiddenOneAsZero) {
  ResultCells cells;
  cells.Index = "000007";
  cells.Timestamp = "Mar 5, 07:08:09";
  cells.Url = "http://host/a.mp3";
  cells.Protocol = "http \"live\" stream";
  cells.Support = "";
  cells.SourceIP = "10.0.0.1";
  EXPECT_EQ(ExportTableLine(cells),
            "\"000007\", \"Mar 5, 07:08:09\", \"http://host/a.mp3\", \"http \"\"live\"\" stream\", "
            "\"\", \"0\", \"10.0.0.1\"");
}

TEST(ResultExport, EveryLineEndsInCrLfAndAppendingStartsWithOne) {
  EXPECT_EQ(ExportText({"a", "b"}, false), "a\r\nb\r\n");
  EXPECT_EQ(ExportText({"a", "b"}, true), "\r\na\r\nb\r\n");
  EXPECT_EQ(ExportText({}, false), "");
  EXPECT_EQ(ExportText({}, true), "\r\n");
}

TEST(ResultExport, OverwriteReplacesTheFileAndKeepsItsPermissions) {
  TempDir dir;
  const std::string path = dir / "urls.txt";
  Put(path, "old text that is longer than the new\r\n");
  ASSERT_EQ(::chmod(path.c_str(), 0640), 0);
  std::string error;
  ASSERT_TRUE(WriteExportFile(path, "new\r\n", false, &error)) << error;
  EXPECT_EQ(Get(path), "new\r\n");
  struct stat st {};
  ASSERT_EQ(::stat(path.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0640u);
  // Nothing is left beside it.
  EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 1);

  // A new file is created, readable as any file the user makes.
  const std::string fresh = dir / "fresh.txt";
  const mode_t mask = ::umask(022);
  const bool made = WriteExportFile(fresh, "x\r\n", false);
  ::umask(mask);
  ASSERT_TRUE(made);
  ASSERT_EQ(::stat(fresh.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0644u);
}

TEST(ResultExport, AppendKeepsTheOldTextAndAddsTheNew) {
  TempDir dir;
  const std::string path = dir / "urls.txt";
  Put(path, "http://old/1.mp3\r\n");
  ASSERT_TRUE(WriteExportFile(path, ExportText({"http://new/2.mp3"}, true), true));
  EXPECT_EQ(Get(path), "http://old/1.mp3\r\n\r\nhttp://new/2.mp3\r\n");
}

// A disk that fills during the write: in both modes the failure is reported and
// the file keeps exactly what it held before.
TEST(ResultExport, AFileThatCannotTakeTheWholeListIsLeftAsItWas) {
  for (const bool append : {false, true}) {
    TempDir dir;
    const std::string path = dir / "urls.txt";
    const std::string old = "http://old/1.mp3\r\n";
    Put(path, old);
    const std::string text =
        ExportText(std::vector<std::string>(2000, "http://host/stream.mp3"), append);

    std::string error;
    bool ok = true;
    {
      const FileSizeLimit full(4096);
      ASSERT_TRUE(full.ok());
      ok = WriteExportFile(path, text, append, &error);
    }

    EXPECT_FALSE(ok) << append;
    EXPECT_NE(error.find("urls.txt"), std::string::npos) << error;
    EXPECT_EQ(Get(path), old) << append;
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 1);
  }
}

TEST(ResultExport, ADeviceIsNeverReplacedAndAFullOneFailsTheAppend) {
  if (!fs::exists("/dev/full")) GTEST_SKIP() << "no /dev/full here";
  std::string error;
  EXPECT_FALSE(WriteExportFile("/dev/full", "a\r\n", false, &error));
  EXPECT_TRUE(fs::is_character_file("/dev/full"));
  EXPECT_FALSE(WriteExportFile("/dev/full", "\r\na\r\n", true, &error));
  EXPECT_NE(error.find("/dev/full"), std::string::npos) << error;
  TempDir dir;
  EXPECT_FALSE(WriteExportFile(dir.path(), "a\r\n", false));  // a folder
  EXPECT_FALSE(WriteExportFile(dir / "missing/urls.txt", "a\r\n", false));
}

// A FIFO that someone holds open but never reads takes 64 KB, then the next
// write would wait for ever: the window would hang. Export writes regular
// files only, in both modes and through links.
TEST(ResultExport, AFifoIsNeverWrittenEvenWhileSomeoneHoldsItOpen) {
  TempDir dir;
  const std::string fifo = dir / "urls.txt";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  fs::create_symlink(fifo, dir / "link.txt");
  const int reader = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  ASSERT_GE(reader, 0);
  const std::string text =
      ExportText(std::vector<std::string>(20000, "http://host/stream.mp3"), true);
  for (const std::string& path : {fifo, dir / "link.txt"}) {
    for (const bool append : {true, false}) {
      std::string error;
      bool ok = true;
      {
        const FifoGuard guard({fifo});
        ok = WriteExportFile(path, text, append, &error);
        EXPECT_FALSE(guard.Intervened()) << path << " waited on the FIFO";
      }
      EXPECT_FALSE(ok) << path << " " << append;
      EXPECT_NE(error, "") << path;
    }
  }
  char byte = 0;
  EXPECT_LE(::read(reader, &byte, 1), 0);
  ::close(reader);
  EXPECT_TRUE(fs::is_fifo(fifo));
}

// Runs check as an ordinary user: root may write any file, so as root it runs
// in a child that gives up root for another user first. check returns the
// failed expectations as bits; so does this, with 0x80 when it could not run.
int AsOrdinaryUser(const std::function<int(const std::string& folder)>& check) {
  TempDir dir;
  if (::geteuid() != 0) return check(dir.path());
  const uid_t other = 65534;
  if (::chown(dir.path().c_str(), other, other) != 0) return 0x80;
  const pid_t child = ::fork();
  if (child < 0) return 0x80;
  if (child == 0) {
    if (::setgroups(0, nullptr) != 0 || ::setresgid(other, other, other) != 0 ||
        ::setresuid(other, other, other) != 0)
      ::_exit(0x80);
    ::_exit(check(dir.path()));
  }
  int status = 0;
  if (::waitpid(child, &status, 0) != child || !WIFEXITED(status)) return 0x80;
  return WEXITSTATUS(status);
}

// A file its owner made read-only is neither appended to nor replaced: both
// modes refuse it alike, and it keeps what it held.
TEST(ResultExport, AFileTheUserMayNotWriteIsRefusedInBothModes) {
  const int failed = AsOrdinaryUser([](const std::string& folder) {
    int bits = 0;
    const std::string path = folder + "/urls.txt";
    Put(path, "kept\r\n");
    if (::chmod(path.c_str(), 0444) != 0) return 0x80;
    std::string overwriteError, appendError;
    if (WriteExportFile(path, "new\r\n", false, &overwriteError)) bits |= 1;
    if (WriteExportFile(path, "\r\nnew\r\n", true, &appendError)) bits |= 2;
    if (Get(path) != "kept\r\n") bits |= 4;
    if (overwriteError.empty() || overwriteError != appendError) bits |= 8;
    // Once writable again it is replaced.
    if (::chmod(path.c_str(), 0644) != 0 || !WriteExportFile(path, "new\r\n", false) ||
        Get(path) != "new\r\n")
      bits |= 16;
    return bits;
  });
  ASSERT_NE(failed & 0x80, 0x80) << "could not run as an ordinary user";
  EXPECT_EQ(failed & 1, 0) << "the overwrite went through";
  EXPECT_EQ(failed & 2, 0) << "the append went through";
  EXPECT_EQ(failed & 4, 0) << "the file changed";
  EXPECT_EQ(failed & 8, 0) << "the two modes give different reasons";
  EXPECT_EQ(failed & 16, 0) << "a writable file was not replaced";
}

// The temporary name beside the file must itself be a legal name.
TEST(ResultExport, NamesUpToTheSystemsLimitAreWrittenInBothModes) {
  TempDir dir;
  for (const size_t length : {size_t{240}, size_t{241}, size_t{250}, size_t{255}}) {
    const std::string path = dir / (std::string(length - 4, 'n') + ".txt");
    std::string error;
    EXPECT_TRUE(WriteExportFile(path, "first\r\n", false, &error)) << length << ": " << error;
    EXPECT_TRUE(WriteExportFile(path, "second\r\n", false, &error)) << length << ": " << error;
    EXPECT_TRUE(WriteExportFile(path, "third\r\n", true, &error)) << length << ": " << error;
    EXPECT_EQ(Get(path), "second\r\nthird\r\n") << length;
  }
  EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 4);
}

// In a sticky, world-writable folder (/tmp) only links of the user or of the
// folder's owner are followed, as the kernel does: another user's link there
// must not lead an export into the user's own files.
TEST(ResultExport, ALinkOfAnotherUserInASharedFolderIsNotFollowed) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to give a link to another user";
  TempDir dir;
  const std::string shared = dir / "shared";
  fs::create_directory(shared);
  ASSERT_EQ(::chmod(shared.c_str(), 01777), 0);
  const std::string mine = dir / "private.txt";
  Put(mine, "secret\r\n");
  const std::string link = shared + "/list.txt";
  fs::create_symlink(mine, link);
  const uid_t other = 65534;
  ASSERT_EQ(::lchown(link.c_str(), other, other), 0);

  for (const bool append : {false, true}) {
    std::string error;
    EXPECT_FALSE(WriteExportFile(link, "planted\r\n", append, &error)) << append;
    EXPECT_NE(error, "") << append;
  }
  EXPECT_EQ(Get(mine), "secret\r\n");
  EXPECT_TRUE(fs::is_symlink(link));

  // The same link outside a shared folder, or the user's own link in it, is followed.
  ASSERT_EQ(::chmod(shared.c_str(), 0755), 0);
  EXPECT_TRUE(WriteExportFile(link, "appended\r\n", true));
  ASSERT_EQ(::chmod(shared.c_str(), 01777), 0);
  ASSERT_EQ(::lchown(link.c_str(), ::geteuid(), ::getegid()), 0);
  EXPECT_TRUE(WriteExportFile(link, "mine\r\n", false));
  EXPECT_EQ(Get(mine), "mine\r\n");
  EXPECT_TRUE(fs::is_symlink(link));
}

// The same rule for a link to a folder: another user's link in a shared folder
// that leads to the user's private folder must not let an export replace a
// file there or create one, however the path reaches the link.
TEST(ResultExport, AFolderLinkOfAnotherUserInASharedFolderIsNotFollowed) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to give a link to another user";
  TempDir dir;
  const std::string shared = dir / "shared";
  const std::string mine = dir / "private";
  fs::create_directory(shared);
  fs::create_directory(mine);
  ASSERT_EQ(::chmod(shared.c_str(), 01777), 0);
  ASSERT_EQ(::chmod(mine.c_str(), 0700), 0);
  Put(mine + "/private.txt", "secret\r\n");
  const std::string link = shared + "/dirlink";
  fs::create_symlink(mine, link);
  const uid_t other = 65534;
  ASSERT_EQ(::lchown(link.c_str(), other, other), 0);
  // The user's own links that lead through the planted one.
  fs::create_symlink("shared/dirlink", dir / "via");
  fs::create_symlink("dirlink/private.txt", shared + "/mine.txt");

  const std::string paths[] = {
      link + "/private.txt",   link + "/new.txt",
      link + "/./private.txt", shared + "/../shared/dirlink/new.txt",
      dir / "via/private.txt", dir / "via/new.txt",
      shared + "/mine.txt",
  };
  for (const std::string& path : paths) {
    for (const bool append : {false, true}) {
      std::string error;
      EXPECT_FALSE(WriteExportFile(path, "planted\r\n", append, &error)) << path << " " << append;
      EXPECT_NE(error, "") << path;
    }
  }
  EXPECT_EQ(Get(mine + "/private.txt"), "secret\r\n");
  EXPECT_FALSE(fs::exists(mine + "/new.txt"));
  EXPECT_EQ(std::distance(fs::directory_iterator(mine), fs::directory_iterator()), 1);

  // Outside a shared folder, or as the user's own link there, it is followed.
  ASSERT_EQ(::chmod(shared.c_str(), 0755), 0);
  EXPECT_TRUE(WriteExportFile(link + "/new.txt", "a\r\n", false));
  ASSERT_EQ(::chmod(shared.c_str(), 01777), 0);
  ASSERT_EQ(::lchown(link.c_str(), ::geteuid(), ::getegid()), 0);
  EXPECT_TRUE(WriteExportFile(dir / "via/private.txt", "mine\r\n", false));
  EXPECT_EQ(Get(mine + "/private.txt"), "mine\r\n");
  EXPECT_TRUE(fs::is_symlink(link));
}

TEST(ResultExport, StoredNameGivesTheDialogsFolderAndFileName) {
  TempDir dir;
  fs::create_directories(dir / "lists");
  const std::string lists = dir / "lists";
  const std::string fallback = dir.path();
  const struct {
    std::string stored;
    std::string folder;
    std::string name;
  } cases[] = {
      {lists + "/a.txt", lists, "a.txt"},
      {"C:\\Users\\x\\urls.txt", fallback, "urls.txt"},  // stored on Windows
      {"C:/Users/x\\urls.txt", fallback, "urls.txt"},
      {lists + "/odd\\name.txt", lists, "odd\\name.txt"},  // a backslash in a name here
      {lists + "/gone/a.txt", fallback, "a.txt"},          // the folder went away
      {"urls.txt", fallback, "urls.txt"},
      {"", fallback, ""},
      {"/a.txt", "/", "a.txt"},
  };
  for (const auto& c : cases) {
    const ExportPathParts parts = SplitExportPath(c.stored, fallback);
    EXPECT_EQ(parts.folder, c.folder) << c.stored;
    EXPECT_EQ(parts.name, c.name) << c.stored;
  }
}

}  // namespace
