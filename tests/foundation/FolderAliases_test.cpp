// Folder aliases, the environment step and the system folder provider.

#include "foundation/FolderAliases.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "TempDir.h"
#include "foundation/FolderProvider.h"
#include "foundation/Qzutils.h"

namespace fs = std::filesystem;

namespace {

// Each test runs against a FixedFolderProvider with known folders, program folder and environment,
// installed by ScopedFolderProvider for the fixture's life. Member order builds fixed_ before
// scope_. Tests change fixed_ after construction and the expansions below see those changes.
class FolderAliasesTest : public ::testing::Test {
 protected:
  FolderAliasesTest() {
    fixed_.folders = {
        {CSIDL_PERSONAL, "/home/u/Documents"},
        {CSIDL_MYPICTURES, "/home/u/Pictures"},
        {CSIDL_APPDATA, "/home/u/.config"},
        {CSIDL_PROFILE, "/home/u"},
        {CSIDL_COMMON_APPDATA, "/var/lib"},
        {CSIDL_STARTMENU, "/home/u/.local/share/applications"},
    };
    fixed_.exeDirectory = "/opt/tk/";
    fixed_.env = {{"SystemRoot", "C:\\Windows"}, {"HOME", "/home/env"}};
  }

  // Expands the text in place, checks that the reported "something was replaced" matches the
  // expected flag, and returns the result.
  std::string Expand(std::string text, bool expectReplaced) {
    EXPECT_EQ(QZ_ExpandFolderAliases(text), expectReplaced) << text;
    return text;
  }

  FixedFolderProvider fixed_;
  ScopedFolderProvider scope_{fixed_};
};

struct AliasCase {
  std::string text;
  std::string expanded;
  bool replaced;
};

TEST_F(FolderAliasesTest, TableAliasesCaseSensitiveInOrder) {
  // Table aliases match only the spellings listed: "%mydocuments%" stays as it is. An alias whose
  // folder or variable is empty is replaced by nothing and still counts as a replacement. %APPDIR%
  // and %APPDRIVE% are replaced only while no other %...% token comes first in the text.
  const AliasCase cases[] = {
      {"no aliases here", "no aliases here", false},
      {"%MYDOCUMENTS%/Zedevido/Tunekite", "/home/u/Documents/Zedevido/Tunekite", true},
      {"%MyDocuments%|%MyPictures%|%MYPICTURES%",
       "/home/u/Documents|/home/u/Pictures|/home/u/Pictures", true},
      {"%APPDATA%/x %PROFILE% %COMMONAPPDATA%", "/home/u/.config/x /home/u /var/lib", true},
      {"%StartMenu%", "/home/u/.local/share/applications", true},
      {"%SystemRoot%\\x", "C:\\Windows\\x", true},
      {"[%WinDir%]", "[]", true},  // missing variable: empty
      {"[%Drives%]", "[]", true},  // no path, still counts
      {"[%ProgramFiles%][%ProgramFilesX86%][%SystemDirectory%][%Favorites%]", "[][][][]", true},
      {"%mydocuments%", "%mydocuments%", false},
      {"%APPDIR%/data", "/opt/tk/data", true},
      {"%APPDRIVE%etc", "/etc", true},
      {"%HOME%", "%HOME%", false},  // environment names are not table aliases
      {"/100% sure/%APPDIR%", "/100% sure/%APPDIR%", false},
      {"%FOO%%APPDIR%", "%FOO%%APPDIR%", false},
      {"%MYDOCUMENTS%%FOO%%APPDIR%", "/home/u/Documents%FOO%%APPDIR%", true},
  };
  for (const auto& c : cases) EXPECT_EQ(Expand(c.text, c.replaced), c.expanded) << c.text;
}

TEST_F(FolderAliasesTest, RowsRunInTableOrder) {
  // An earlier row's value is seen by later rows, never the other way round.
  fixed_.env["SystemRoot"] = "%MYDOCUMENTS%";
  fixed_.folders[CSIDL_PERSONAL] = "/docs/%SystemRoot%";
  // Traced: the SystemRoot row gives "%MYDOCUMENTS%", the later MYDOCUMENTS row turns that into
  // "/docs/%SystemRoot%", and the SystemRoot row does not run again.
  EXPECT_EQ(Expand("%SystemRoot%", true), "/docs/%SystemRoot%");
}

TEST_F(FolderAliasesTest, FallbacksAndEmptyFolders) {
  fixed_.folders.erase(CSIDL_APPDATA);
  fixed_.folders.erase(CSIDL_PROFILE);
  fixed_.folders.erase(CSIDL_MYPICTURES);
  // With APPDATA and PROFILE gone, both fall back to the documents folder, while a missing
  // pictures folder gives an empty string.
  EXPECT_EQ(Expand("%APPDATA%|%PROFILE%|%MYPICTURES%", true),
            "/home/u/Documents|/home/u/Documents|");
  fixed_.folders.erase(CSIDL_PERSONAL);
  // With the documents folder also gone, APPDATA has nothing left to fall back on and becomes
  // empty.
  EXPECT_EQ(Expand("%APPDATA%/x", true), "/x");

  std::string text = "%APPDATA%";
  // Called directly, the function reports true when the alias was found even though the folder is
  // empty. Once the alias has been consumed, the second call reports false.
  EXPECT_TRUE(QZ_ReplaceSpecialFolderAlias(text, "%APPDATA%", CSIDL_APPDATA, -1));
  EXPECT_EQ(text, "");
  EXPECT_FALSE(QZ_ReplaceSpecialFolderAlias(text, "%APPDATA%", CSIDL_APPDATA, -1));
}

TEST_F(FolderAliasesTest, EnvAliasLengthLimits) {
  fixed_.env["LONG"] = std::string(2022, 'v');
  std::string text = "%LONG%";
  // 2022 characters come through whole. In both this case and the next, the call reports true
  // because the alias was found.
  EXPECT_TRUE(QZ_ReplaceEnvAlias(text, "%LONG%"));
  EXPECT_EQ(text, std::string(2022, 'v'));

  fixed_.env["LONG"] = std::string(2023, 'v');  // too long for the buffer: empty
  text = "a%LONG%b";
  EXPECT_TRUE(QZ_ReplaceEnvAlias(text, "%LONG%"));
  EXPECT_EQ(text, "ab");

  text = "%%";
  EXPECT_FALSE(QZ_ReplaceEnvAlias(text, "%%"));  // alias shorter than 3
  EXPECT_EQ(text, "%%");
  text = "none";
  // When the alias does not appear in the text, the call reports false and leaves the text
  // unchanged.
  EXPECT_FALSE(QZ_ReplaceEnvAlias(text, "%SystemRoot%"));
}

TEST_F(FolderAliasesTest, SpecialsStopAtForeignTokenAndAfter26Passes) {
  std::string text;
  // Worked example: 30 copies go in, 26 are replaced and the last four stay, so the number of
  // passes bounds the work however many aliases the text holds. Each value is inserted without its
  // trailing slash.
  for (int i = 0; i < 30; ++i) text += "%APPDIR%;";
  EXPECT_TRUE(QZ_LaunchFileReplace_Specials(text));
  std::string expected;
  for (int i = 0; i < 26; ++i) expected += "/opt/tk;";
  for (int i = 0; i < 4; ++i) expected += "%APPDIR%;";
  EXPECT_EQ(text, expected);

  text = "";
  // Empty text and an unclosed "%APPDIR" both report false.
  EXPECT_FALSE(QZ_LaunchFileReplace_Specials(text));
  text = "%APPDIR";
  EXPECT_FALSE(QZ_LaunchFileReplace_Specials(text));
}

TEST_F(FolderAliasesTest, ProgramAtRootOrUnknown) {
  // With the program at the root, both aliases give "/". With no known program folder, neither is
  // replaced and the call reports false.
  fixed_.exeDirectory = "/";
  EXPECT_EQ(Expand("%APPDIR%|%APPDRIVE%", true), "/|/");
  fixed_.exeDirectory.clear();
  EXPECT_EQ(Expand("%APPDIR%|%APPDRIVE%", false), "%APPDIR%|%APPDRIVE%");
}

struct EnvCase {
  const char* text;
  std::string expanded;
};

TEST_F(FolderAliasesTest, EnvironmentStepThenTable) {
  // Environment values under the program's own alias names, in any case, must not win. As the
  // cases show, %APPDIR% still gives the program folder, while "%EXEDIR%" and "%appdir%" are taken
  // neither from the table nor from the environment.
  fixed_.env["APPDIR"] = "/evil";
  fixed_.env["appdrive"] = "/evil";
  fixed_.env["ExeDir"] = "/evil";
  fixed_.env["A"] = "%B%";
  fixed_.env["B"] = "b";
  fixed_.env["Tk_Data"] = "/srv/tk data";
  // Unknown names stay in the text and the scan goes on after them. A lone or unmatched percent
  // sign is kept as text; in "%%B%" the first sign stays and "%B%" still expands, giving "%b".
  const EnvCase cases[] = {
      {"plain/%", "plain/%"},
      {"no percent", "no percent"},
      {"%home%/x", "/home/env/x"},  // names match without regard to case
      {"%TK_DATA%/ü", "/srv/tk data/ü"},
      {"%APPDIR%", "/opt/tk"},  // the program's own aliases beat the environment
      {"%APPDRIVE%", "/"},
      {"%EXEDIR%x", "%EXEDIR%x"},
      {"%appdir%", "%appdir%"},
      {"%APPDATA%", "/home/u/.config"},  // no such variable: the table answers
      {"%UNKNOWN%/%APPDATA%", "%UNKNOWN%//home/u/.config"},
      {"%A%", "%B%"},  // inserted values are not scanned again
      {"%%B%", "%b"},
      {"100%", "100%"},
  };
  for (const auto& c : cases) EXPECT_EQ(QZ_LaunchFileReplaceEnvVars(c.text), c.expanded) << c.text;
  // A null pointer gives an empty string.
  EXPECT_EQ(QZ_LaunchFileReplaceEnvVars(nullptr), "");
}

TEST_F(FolderAliasesTest, OverlongEnvironmentExpansionIsRefusedNotCut) {
  fixed_.env["BIG"] = std::string(2000, 'x');
  // Worked example: two 2000-character values make 4000 characters and are returned, while three
  // would make 6000 and the whole result becomes empty.
  EXPECT_EQ(QZ_LaunchFileReplaceEnvVars("%BIG%%BIG%").size(), 4000u);
  EXPECT_EQ(QZ_LaunchFileReplaceEnvVars("%BIG%%BIG%%BIG%"), "");
}

// The system provider with its environment redirected into a temporary home.
class RedirectedSystemProvider : public SystemFolderProvider {
 public:
  std::map<std::string, std::string> env;
  // Exact-case lookup in the test's own map stands in for the process environment, so HOME and
  // XDG_CONFIG_HOME come from the test alone.
  std::optional<std::string> Env(const std::string& name) const override {
    const auto it = env.find(name);
    if (it == env.end()) return std::nullopt;
    return it->second;
  }
};

TEST(SystemFolderProvider, XdgFoldersUnderHome) {
  TempDir home;
  ASSERT_FALSE(home.path().empty());
  RedirectedSystemProvider sys;
  // HOME is given with a trailing slash; the profile folder comes back without it.
  sys.env["HOME"] = home.path() + "/";

  EXPECT_EQ(sys.SpecialFolder(CSIDL_PROFILE), home.path());
  EXPECT_EQ(sys.SpecialFolder(CSIDL_APPDATA), home / ".config");
  EXPECT_EQ(sys.SpecialFolder(CSIDL_PERSONAL), home / "Documents");  // no user-dirs.dirs
  EXPECT_EQ(sys.SpecialFolder(CSIDL_MYPICTURES), home / "Pictures");
  EXPECT_EQ(sys.SpecialFolder(CSIDL_COMMON_APPDATA), "/var/lib");
  EXPECT_EQ(sys.SpecialFolder(CSIDL_STARTMENU), home / ".local/share/applications");
  // Folders the system provider has no answer for, and unknown numbers, give an empty string.
  for (int csidl : {CSIDL_SYSTEM, CSIDL_PROGRAM_FILES, CSIDL_PROGRAM_FILESX86, CSIDL_FAVORITES,
                    CSIDL_DRIVES, 0, 1000}) {
    EXPECT_EQ(sys.SpecialFolder(csidl), "") << csidl;
  }

  fs::create_directories(home / ".config");
  // $HOME in a value becomes the home folder. Pictures has no line in the file, so it keeps its
  // default under HOME.
  std::ofstream(home / ".config/user-dirs.dirs") << "# written by xdg-user-dirs-update\n"
                                                    "XDG_DESKTOP_DIR=\"$HOME/Schreibtisch\"\n"
                                                    "XDG_DOCUMENTS_DIR=\"$HOME/Dokumente mit Ä\"\n";
  EXPECT_EQ(sys.SpecialFolder(CSIDL_PERSONAL), home / "Dokumente mit Ä");
  EXPECT_EQ(sys.SpecialFolder(CSIDL_MYPICTURES), home / "Pictures");

  // XDG_CONFIG_HOME moves APPDATA and the user-dirs.dirs file; a relative one is invalid.
  TempDir config;
  sys.env["XDG_CONFIG_HOME"] = config.path();
  // Once XDG_CONFIG_HOME is set, the user-dirs.dirs under HOME is no longer read, which is why
  // documents go back to the default.
  EXPECT_EQ(sys.SpecialFolder(CSIDL_APPDATA), config.path());
  EXPECT_EQ(sys.SpecialFolder(CSIDL_PERSONAL), home / "Documents");
  std::ofstream(config / "user-dirs.dirs") << "XDG_PICTURES_DIR=\"/srv/pics/\"\n";
  // The trailing slash of "/srv/pics/" is removed.
  EXPECT_EQ(sys.SpecialFolder(CSIDL_MYPICTURES), "/srv/pics");
  sys.env["XDG_CONFIG_HOME"] = "relative/cfg";
  // A relative XDG_CONFIG_HOME is ignored and APPDATA returns to HOME/.config.
  EXPECT_EQ(sys.SpecialFolder(CSIDL_APPDATA), home / ".config");
}

TEST(SystemFolderProvider, UserDirsFileThatIsNoFileIsIgnored) {
  TempDir home;
  ASSERT_FALSE(home.path().empty());
  RedirectedSystemProvider sys;
  sys.env["HOME"] = home.path();
  fs::create_directories(home / ".config/user-dirs.dirs");  // a folder, not a file
  // A folder at the user-dirs.dirs name does not count as the file, and neither does the FIFO
  // below; both leave the default documents folder.
  EXPECT_EQ(sys.SpecialFolder(CSIDL_PERSONAL), home / "Documents");
  fs::remove(home / ".config/user-dirs.dirs");
  ASSERT_EQ(mkfifo((home / ".config/user-dirs.dirs").c_str(), 0600), 0);  // must not block
  EXPECT_EQ(sys.SpecialFolder(CSIDL_PERSONAL), home / "Documents");
}

TEST(SystemFolderProvider, RealEnvironmentAndProgramFolder) {
  SystemFolderProvider sys;
  // Against the real process environment, Env is case-sensitive and EnvIgnoreCase is not, but both
  // need the whole name. A name containing "=" finds nothing.
  ASSERT_EQ(setenv("TK_ALIAS_TEST_Var", "v1", 1), 0);
  EXPECT_EQ(sys.Env("TK_ALIAS_TEST_Var"), "v1");
  EXPECT_EQ(sys.Env("tk_alias_test_var"), std::nullopt);
  EXPECT_EQ(sys.EnvIgnoreCase("tk_alias_test_var"), "v1");
  EXPECT_EQ(sys.EnvIgnoreCase("TK_ALIAS_TEST_VA"), std::nullopt);
  EXPECT_EQ(sys.Env("A=B"), std::nullopt);
  unsetenv("TK_ALIAS_TEST_Var");

  // ExeDirectory ends in a slash and, joined with the running program's file name, must name the
  // same file as /proc/self/exe.
  const std::string dir = sys.ExeDirectory();
  ASSERT_FALSE(dir.empty());
  EXPECT_EQ(dir.back(), '/');
  EXPECT_TRUE(fs::equivalent(dir + fs::read_symlink("/proc/self/exe").filename().string(),
                             "/proc/self/exe"));
}

struct UserDirCase {
  std::string text;
  std::optional<std::string> path;
};

TEST(ParseXdgUserDir, DefensiveLineRules) {
  const std::string home = "/home/u";
  // A value must be in double quotes and start with "/" or with "$HOME" followed by "/" or the
  // closing quote. A backslash escapes a quote or a backslash. A tab, newline or NUL inside fails
  // the value. A trailing slash is dropped except on "/". A later valid line overrides an earlier
  // one, but an invalid later line leaves the earlier one. Spaces around the key and "=" and a
  // trailing comment are allowed. Only the exact key name matches.
  const UserDirCase cases[] = {
      {"XDG_DOCUMENTS_DIR=\"$HOME/Documents\"\n", "/home/u/Documents"},
      {"XDG_DOCUMENTS_DIR=\"/data/docs/\"", "/data/docs"},
      {"  XDG_DOCUMENTS_DIR = \"$HOME/A B\"  # note\r\n", "/home/u/A B"},
      {"XDG_DOCUMENTS_DIR=\"$HOME\"", "/home/u"},
      {"XDG_DOCUMENTS_DIR=\"$HOME/\"", "/home/u"},
      {"XDG_DOCUMENTS_DIR=\"/\"", "/"},
      {"XDG_DOCUMENTS_DIR=\"/a\\\"b\\\\c\"", "/a\"b\\c"},
      {"XDG_DOCUMENTS_DIR=\"$HOME/Документы\"", "/home/u/Документы"},
      {"XDG_DOCUMENTS_DIR=\"/first\"\nXDG_DOCUMENTS_DIR=\"/second\"", "/second"},
      {"XDG_DOCUMENTS_DIR=\"/first\"\nXDG_DOCUMENTS_DIR=\"relative\"", "/first"},
      {"XDG_DOCUMENTS_DIR=\"$HOMEX/a\"", std::nullopt},
      {"XDG_DOCUMENTS_DIR=\"relative\"", std::nullopt},
      {"XDG_DOCUMENTS_DIR=\"\"", std::nullopt},
      {"XDG_DOCUMENTS_DIR=$HOME/x", std::nullopt},
      {"XDG_DOCUMENTS_DIR=\"$HOME/unterminated", std::nullopt},
      {"XDG_DOCUMENTS_DIR=\"/a\\", std::nullopt},
      {"XDG_DOCUMENTS_DIR=\"/a\tb\"", std::nullopt},
      {"XDG_DOCUMENTS_DIR=\"/a\nb\"", std::nullopt},
      {"# XDG_DOCUMENTS_DIR=\"/c\"", std::nullopt},
      {"XDG_DOCUMENTS_DIRX=\"/x\"", std::nullopt},
      {"MY_XDG_DOCUMENTS_DIR=\"/x\"", std::nullopt},
      {"XDG_DOCUMENTS_DIR", std::nullopt},
      {"", std::nullopt},
      {std::string("XDG_DOCUMENTS_DIR=\"/a\0b\"", 24), std::nullopt},
  };
  // The last case is built with an explicit length of 24 so its NUL byte stays inside the string.
  for (const auto& c : cases)
    EXPECT_EQ(ParseXdgUserDir(c.text, "XDG_DOCUMENTS_DIR", home), c.path) << c.text;
  // An empty home makes a $HOME value fail, and an empty key matches nothing.
  EXPECT_EQ(ParseXdgUserDir("XDG_DOCUMENTS_DIR=\"$HOME/x\"", "XDG_DOCUMENTS_DIR", ""),
            std::nullopt);
  EXPECT_EQ(ParseXdgUserDir("XDG_DOCUMENTS_DIR=\"$HOME/x\"", "", home), std::nullopt);
}

}  // namespace
