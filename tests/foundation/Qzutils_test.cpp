// String, number and path helpers.

#include "foundation/Qzutils.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "TempDir.h"
#include "foundation/FolderProvider.h"

namespace fs = std::filesystem;

namespace {

// The stream is opened in binary mode, so the text is written byte for byte and any existing file
// is truncated; if the open fails the insertion does nothing and no error is raised here.
void WriteFile(const std::string& path, const std::string& text) {
  std::ofstream(path, std::ios::binary) << text;
}

// One row of the QZ_SplitToken table: input text, separator, expected return value, the token it
// should yield and what should be left in the text afterwards.
struct SplitCase {
  std::string text;
  char separator;
  bool result;
  std::string token;
  std::string rest;
};

TEST(QzSplitToken, SplitsAtFirstSeparatorOutsideQuotes) {
  // Blanks around the token and the rest are dropped, a separator inside a closed quote pair is
  // passed over, and an unclosed quote takes everything as token with an empty rest. In the
  // backslash rows the literal "C:\\\\x" holds C:\\x, which splits at the first backslash into C:
  // and \x.
  const SplitCase cases[] = {
      {"k=", '=', true, "k", ""},
      {"=v", '=', true, "", "v"},
      {"  key \t", '=', true, "key", ""},
      {"", '=', false, "", ""},
      {" a = b ", '=', true, "a", "b"},
      {"a=b=c", '=', true, "a", "b=c"},
      {"\"a=b\"=c", '=', true, "\"a=b\"", "c"},
      {"\"a=b=c", '=', true, "\"a=b=c", ""},  // unclosed quote: no split
      {"x\"=\"y=z", '=', true, "x\"=\"y", "z"},
      {"C:\\\\x", '\\', true, "C:", "\\x"},
      {"\\x", '\\', true, "", "x"},
      {"\r\n", '=', true, "", ""},
  };
  for (const auto& c : cases) {
    std::string text = c.text;
    // Seeding the token with "stale" proves each call overwrites it, including the empty-text row
    // that returns false and must still leave an empty token.
    std::string token = "stale";
    EXPECT_EQ(QZ_SplitToken(text, token, c.separator), c.result) << c.text;
    EXPECT_EQ(token, c.token) << c.text;
    EXPECT_EQ(text, c.rest) << c.text;
  }
}

TEST(QzTrim, RemovesOnlyBlanksTabsCrLfAtTheEnds) {
  // Only space, tab, CR and LF count as blanks: vertical tabs stay, and blanks inside the text are
  // kept.
  const std::pair<std::string, std::string> cases[] = {
      {"  a b\t\r\n", "a b"}, {" \t\r\n", ""}, {"", ""},
      {"\va\v", "\va\v"},     {"x", "x"},      {"\n a\tb \r", "a\tb"},
  };
  for (const auto& [in, out] : cases) {
    std::string text = in;
    QZ_Trim(text);
    EXPECT_EQ(text, out) << in;
  }
}

struct ReplaceCase {
  std::string target, pattern, replacement;
  bool skipEscaped;
  std::string result;
  int64_t count;
};

TEST(QzReplaceAll, NeverSearchesReplacedTextAgain) {
  // The scan resumes after each inserted replacement: "aaa" with "aa" gives "ba" and a count of 1,
  // and "a" to "aa" stops after one. The literal "\\\\n" holds backslash, backslash, n; with
  // skipEscaped the match after a backslash is left alone (count 0), without it the match is
  // replaced. An empty pattern changes nothing and counts 0.
  const ReplaceCase cases[] = {
      {"aaa", "aa", "b", false, "ba", 1},     {"a", "a", "aa", false, "aa", 1},
      {"%X%/%X%", "%X%", "", false, "/", 2},  {"abc", "d", "e", false, "abc", 0},
      {"Aba", "a", "x", false, "Abx", 1},     {"\\\\n", "\\n", "N", true, "\\\\n", 0},
      {"\\\\n", "\\n", "N", false, "\\N", 1}, {"\\n\\\\n", "\\n", "N", true, "N\\\\n", 1},
      {"abc", "", "x", false, "abc", 0},
  };
  for (const auto& c : cases) {
    std::string target = c.target;
    EXPECT_EQ(QZ_ReplaceAll(target, c.pattern, c.replacement, c.skipEscaped), c.count)
        << c.target << " / " << c.pattern;
    EXPECT_EQ(target, c.result) << c.target << " / " << c.pattern;
  }
}

TEST(QzStrToLong, LeadingDecimalNumberSaturatedTo32Bits) {
  // Leading whitespace and one sign are accepted, a blank between sign and digit yields 0, reading
  // stops at the first non-digit, and values past the 32-bit range clamp to INT32_MAX or INT32_MIN
  // instead of wrapping.
  const std::pair<const char*, int32_t> cases[] = {
      {"12abc", 12},
      {"abc", 0},
      {"", 0},
      {nullptr, 0},
      {"  \t\n-42x", -42},
      {"+7", 7},
      {"- 5", 0},
      {"2147483647", INT32_MAX},
      {"2147483648", INT32_MAX},
      {"99999999999999999999999", INT32_MAX},
      {"-2147483648", INT32_MIN},
      {"-99999999999999999999999", INT32_MIN},
      {"007", 7},
  };
  for (const auto& [text, value] : cases) {
    EXPECT_EQ(QZ_StrToLong(text), value) << (text ? text : "(null)");
  }
}

TEST(QzTrailingSeparators, StripAndAdd) {
  // Only one trailing separator is removed per call ("a//" gives "a/"), while a lone "/" or "\\"
  // is kept as it is.
  const std::pair<std::string, std::string> strip[] = {
      {"C:\\", "C:"}, {"\\", "\\"}, {"/", "/"},   {"/a/", "/a"},
      {"a//", "a/"},  {"", ""},     {"ab", "ab"},
  };
  for (const auto& [in, out] : strip) {
    std::string text = in;
    QZ_StripTrailingSlash(text);
    EXPECT_EQ(text, out) << in;
  }
  // An empty path stays empty, a path already ending in either separator is unchanged, and
  // otherwise a forward slash is appended.
  const std::pair<std::string, std::string> add[] = {
      {"", ""}, {"C:/x/", "C:/x/"}, {"a\\", "a\\"}, {"/tmp", "/tmp/"}, {"/", "/"},
  };
  for (const auto& [in, out] : add) {
    std::string text = in;
    QZ_AddTrailingBackslash(text);
    EXPECT_EQ(text, out) << in;
  }
}

TEST(QzParentPath, CutsAtLastSeparatorButNotAtEndOrStart) {
  // A trailing separator is ignored before the cut, and a path whose only separator is at its
  // start, or that has none, comes back unchanged.
  const std::pair<std::string, std::string> cases[] = {
      {"C:\\Tools\\App\\", "C:\\Tools"},
      {"C:\\Tools\\App", "C:\\Tools"},
      {"http://host/dir/file.txt", "http://host/dir"},
      {"C:\\", "C:\\"},
      {"name", "name"},
      {"\\name", "\\name"},
      {"/opt/tk/bin/", "/opt/tk"},
      {"/opt", "/opt"},
      {"a/b", "a"},
      {"", ""},
      {"/", "/"},
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(QZ_ParentPath(in), out) << in;
}

TEST(QzGetExeDirectory, ProgramFolderWithSubfolderAndTrailingSeparator) {
  FixedFolderProvider fixed;
  fixed.exeDirectory = "/opt/tk/";
  // The expectations below rely on QZ_GetExeDirectory reading the provider's exeDirectory on each
  // call: changes made to fixed after the scope is created still change the answer.
  ScopedFolderProvider scope(fixed);
  EXPECT_EQ(QZ_GetExeDirectory(), "/opt/tk/");
  EXPECT_EQ(QZ_GetExeDirectory(nullptr), QZ_GetExeDirectory(""));
  EXPECT_EQ(QZ_GetExeDirectory("lang"), "/opt/tk/lang/");
  EXPECT_EQ(QZ_GetExeDirectory("lang/"), "/opt/tk/lang/");

  fixed.exeDirectory = "/opt/tk";  // a provider answer without the separator
  EXPECT_EQ(QZ_GetExeDirectory(), "/opt/tk/");
  fixed.exeDirectory.clear();  // unknown program folder
  EXPECT_EQ(QZ_GetExeDirectory("lang"), "");
}

TEST(QzGetExeDirectory, SystemAnswerIsTheFolderOfThisExecutable) {
  const std::string dir = QZ_GetExeDirectory();
  ASSERT_FALSE(dir.empty());
  EXPECT_EQ(dir.front(), '/');
  EXPECT_EQ(dir.back(), '/');
  std::error_code ec;
  const fs::path self = fs::read_symlink("/proc/self/exe", ec);
  ASSERT_FALSE(ec);
  // Joining the returned folder with the file name of /proc/self/exe must rebuild that link's
  // target exactly, so the folder keeps exactly one trailing separator.
  EXPECT_EQ(dir + self.filename().string(), self.string());
}

TEST(QzSetCurrentDirToExeDir, ChangesToProgramFolderAndIgnoresFailure) {
  TempDir tmp;
  ASSERT_FALSE(tmp.path().empty());
  fs::create_directory(tmp / "sub dir");
  const fs::path before = fs::current_path();
  FixedFolderProvider fixed;
  fixed.exeDirectory = tmp.path() + "/";
  {
    ScopedFolderProvider scope(fixed);
    QZ_SetCurrentDirToExeDir("sub dir");
    EXPECT_EQ(fs::current_path(), fs::canonical(tmp / "sub dir"));
    QZ_SetCurrentDirToExeDir("missing");  // stays where it was
    EXPECT_EQ(fs::current_path(), fs::canonical(tmp / "sub dir"));
  }
  // The working directory belongs to the whole process, so it is restored here for the tests that
  // run after this one.
  fs::current_path(before);
}

TEST(QzRegReadStringHKLM, NoRegistryAnswersEmpty) {
  // The registry read has nothing to consult here, so it returns an empty string even for this
  // key.
  EXPECT_EQ(QZ_RegReadStringHKLM("SOFTWARE\\Microsoft\\Windows\\CurrentVersion", "ProgramFilesDir"),
            "");
}

TEST(QzFileExists, AlwaysLooksAtTheDisk) {
  TempDir tmp;
  ASSERT_FALSE(tmp.path().empty());
  const std::string odd = tmp / "a b \"q\" Grüße.ini";
  WriteFile(odd, "x");
  WriteFile(tmp / "file", "x");
  fs::create_directory(tmp / "folder");
  fs::create_symlink(tmp / "file", tmp / "link");
  fs::create_symlink(tmp / "gone", tmp / "dangling");

  // Only regular files and links that resolve to regular files count. Folders, dangling links, an
  // empty path and null all give false.
  const std::pair<std::string, bool> cases[] = {
      {odd, true},
      {tmp / "file", true},
      {tmp / "link", true},
      {tmp / "folder", false},
      {tmp / "folder/", false},
      {tmp / "missing", false},
      {tmp / "dangling", false},
      {"", false},
      // Would be accepted unseen by the Windows rule (no drive letter, network path).
      {"tk-surely-not-here-Settings.ini", false},
      {"\\\\server\\share\\Settings.ini", false},
  };
  for (const auto& [path, exists] : cases) EXPECT_EQ(QZ_FileExists(path.c_str()), exists) << path;
  EXPECT_FALSE(QZ_FileExists(nullptr));

  // The skip check answers false for every kind of path, so each of them is looked up on disk
  // rather than accepted unseen.
  for (const char* p : {"Settings.ini", "\\\\server\\x", "", "/etc/passwd", "C:\\x"}) {
    EXPECT_FALSE(QZ_ShouldSkipFileCheck(p)) << p;
  }
}

TEST(QzIsUncPath, TwoLeadingBackslashes) {
  // Exactly two leading backslashes are needed; forward slashes, a single backslash, an empty
  // string and null do not count.
  EXPECT_TRUE(QZ_IsUncPath("\\\\server\\share"));
  EXPECT_TRUE(QZ_IsUncPath("\\\\"));
  EXPECT_FALSE(QZ_IsUncPath("\\server"));
  EXPECT_FALSE(QZ_IsUncPath("//server/share"));
  EXPECT_FALSE(QZ_IsUncPath(""));
  EXPECT_FALSE(QZ_IsUncPath(nullptr));
}

}  // namespace
