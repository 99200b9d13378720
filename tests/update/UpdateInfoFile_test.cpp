// The update info file beside the program.

#include "update/UpdateInfoFile.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "TempDir.h"

namespace {

// Binary mode makes CRLF endings and missing final newlines reach the parser exactly as written.
void Write(const std::string& path, const std::string& text) {
  std::ofstream(path, std::ios::binary) << text;
}

// Per the rows, the result is true only when a WebPage pair was found, even an empty one, and
// outputs with no pair end empty. Tags match case-sensitively, blanks inside values are kept, a
// later line overrides an earlier one, and pairs may share a line with other text.
TEST(UpdateInfoFile, ParsesTheTable) {
  // 1015 filler bytes put "<Version>" at offset 1015, so the pair crosses byte 1023 and is not
  // seen. In the later row, 1003 bytes plus the 20 pair bytes end exactly at 1023, and the pair is
  // read.
  const std::string longLine = std::string(1015, 'x') + "<Version>9</Version>\n";
  const struct {
    const char* what;
    std::string text;
    bool result;
    std::string webPage, version, versionFile;
  } cases[] = {
      {"later line wins", "<Version>1.0</Version>\n<Version>1.1</Version>\n", false, "", "1.1", ""},
      {"all on one line",
       "x<WebPage>http://a/</WebPage> <VersionFileRemote>http://a/v.txt</VersionFileRemote>"
       "<Version>2.0</Version>y\r\n",
       true, "http://a/", "2.0", "http://a/v.txt"},
      {"empty web page counts", "<WebPage></WebPage>\n", true, "", "", ""},
      {"no web page pair", "<Version>1</Version><VersionFileRemote>u</VersionFileRemote>\n", false,
       "", "1", "u"},
      {"last line without line end", "<WebPage>w</WebPage>\n<Version>3.1</Version>", true, "w",
       "3.1", ""},
      {"closing before opening", "</WebPage>w<WebPage>\n<Version>1</Version>\n", false, "", "1",
       ""},
      {"other letter case", "<webpage>w</webpage>\n", false, "", "", ""},
      {"blanks kept", "<WebPage> w </WebPage>\n", true, " w ", "", ""},
      {"pair split at 1023 bytes", longLine, false, "", "", ""},
      {"pair just inside 1023 bytes", std::string(1003, 'x') + "<Version>9</Version>\n", false, "",
       "9", ""},
  };
  TempDir dir;
  for (const auto& c : cases) {
    Write(dir / "a.fwupdate", c.text);
    // The "old" seeds show that every output is rewritten on each parse.
    std::string webPage = "old", version = "old", versionFile = "old";
    EXPECT_EQ(ParseUpdateInfoFile(dir / "a.fwupdate", webPage, version, versionFile), c.result)
        << c.what;
    EXPECT_EQ(webPage, c.webPage) << c.what;
    EXPECT_EQ(version, c.version) << c.what;
    EXPECT_EQ(versionFile, c.versionFile) << c.what;
  }
  std::string webPage = "old", version = "old", versionFile = "old";
  // A missing file returns false and clears all three outputs.
  EXPECT_FALSE(ParseUpdateInfoFile(dir / "missing.fwupdate", webPage, version, versionFile));
  EXPECT_EQ(webPage + version + versionFile, "");
}

// Only a regular file with a name before ".fwupdate" counts: the directory, the FIFO,
// "e.fwupdate.txt" and ".fwupdate" are passed over. Of c and d, the first by name wins, and a
// trailing slash on the folder gives the same path.
TEST(UpdateInfoFile, FindsTheFirstRegularFileByName) {
  TempDir dir;
  EXPECT_EQ(FindUpdateInfoFile(dir.path()), "");
  std::filesystem::create_directory(dir / "a.fwupdate");
  mkfifo((dir / "b.fwupdate").c_str(), 0600);
  EXPECT_EQ(FindUpdateInfoFile(dir.path()), "");
  Write(dir / "d.fwupdate", "<WebPage>d</WebPage>\n");
  Write(dir / "c.fwupdate", "<WebPage>c</WebPage>\n");
  Write(dir / "e.fwupdate.txt", "");
  Write(dir / ".fwupdate", "");
  EXPECT_EQ(FindUpdateInfoFile(dir.path()), dir / "c.fwupdate");
  EXPECT_EQ(FindUpdateInfoFile(dir.path() + "/"), dir / "c.fwupdate");

  std::string webPage = "kept", version = "kept", versionFile = "kept";
  // ReadUpdateInfoFile finds the file, then parses it. With no file found, it returns false and
  // leaves the outputs as they were, unlike a missing path given straight to the parser.
  EXPECT_TRUE(ReadUpdateInfoFile(dir.path(), webPage, version, versionFile));
  EXPECT_EQ(webPage, "c");
  TempDir empty;
  webPage = "kept";
  EXPECT_FALSE(ReadUpdateInfoFile(empty.path(), webPage, version, versionFile));
  EXPECT_EQ(webPage, "kept");
}

}  // namespace
