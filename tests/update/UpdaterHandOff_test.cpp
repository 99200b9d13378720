// The hand-off to the updater tool, with stand-in tools written by the tests.

#include "update/UpdaterHandOff.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "TempDir.h"
#include "foundation/FolderProvider.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Permissions are set after writing, so each test decides whether the file is executable.
void WriteFile(const std::string& path, const std::string& text, fs::perms perms) {
  std::ofstream(path, std::ios::binary) << text;
  fs::permissions(path, perms);
}

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// A stand-in tool that writes its working folder and arguments, one a line,
// into "started.txt" beside itself (renamed into place when complete).
std::string StandIn(const std::string& folder) {
  // Writing started.tmp and then renaming it makes started.txt appear only once it is complete, so
  // the poll never reads half a report.
  return "#!/bin/sh\nprintf '%s\\n' \"$PWD\" \"$@\" > \"" + folder + "/started.tmp\" && mv \"" +
         folder + "/started.tmp\" \"" + folder + "/started.txt\"\n";
}

// Waits for the started tool's report; the deadline only guards a broken run.
std::optional<std::string> WaitForReport(const std::string& path) {
  // The loop polls every 10 ms. A report still missing after 60 s gives nullopt, so the test fails
  // instead of hanging.
  for (auto end = std::chrono::steady_clock::now() + 60s; std::chrono::steady_clock::now() < end;) {
    if (fs::exists(path)) return ReadFile(path);
    std::this_thread::sleep_for(10ms);
  }
  return std::nullopt;
}

constexpr auto kExec = fs::perms::owner_all;
constexpr auto kNoExec = fs::perms::owner_read | fs::perms::owner_write;

class HandOffTest : public ::testing::Test {
 protected:
  // dir_ and fixed_ are declared before scoped_, so both exist when Provider fills fixed_ with a
  // program folder and a common data folder under the temp folder. scoped_ then installs that
  // provider for the test's lifetime.
  HandOffTest() : scoped_(Provider()) {}
  const FolderProvider& Provider() {
    fixed_.exeDirectory = "/opt/tk/bin/";
    fixed_.folders[CSIDL_COMMON_APPDATA] = dir_ / "common";
    return fixed_;
  }
  // Runs the check; records the built-in check's request when it runs.
  bool Run(const std::string& scanFolder, const std::string& hint, const std::string& options,
           bool force = false) {
    // Clearing first keeps a request recorded by an earlier Run from passing for this one. The
    // lambda takes the place of the built-in check and only records its request; true means the
    // external tool was started.
    builtIn_.reset();
    return RunUpdateCheck("App", scanFolder, hint, options, "a", force,
                          [&](const UpdateCheckRequest& r) { builtIn_ = r; });
  }

  TempDir dir_;
  FixedFolderProvider fixed_;
  ScopedFolderProvider scoped_;
  std::optional<UpdateCheckRequest> builtIn_;
};

// Per the rows, an empty or "." folder means the program folder and ".." means its parent, and a
// trailing slash is dropped except on "/". " -check -closexits" and a quoted -scandir are
// appended, with no leading space when the options are empty. Title "a" becomes "Update Check for:
// " plus the name, or "Update Check" with no name; any other title is kept as is.
TEST_F(HandOffTest, RequestFolderOptionsAndTitleRules) {
  const struct {
    const char* folder;
    const char* options;
    const char* title;
    const char* name;
    std::string wantFolder, wantOptions, wantTitle;
  } cases[] = {
      {"/srv/app/", "-show", "a", "App", "/srv/app",
       "-show -check -closexits \"-scandir=/srv/app\"", "Update Check for: App"},
      {"", "", "a", "", "/opt/tk/bin", "-check -closexits \"-scandir=/opt/tk/bin\"",
       "Update Check"},
      {".", "-x", "A", "App", "/opt/tk/bin", "-x -check -closexits \"-scandir=/opt/tk/bin\"", "A"},
      {"..", "-show", "a ", "App", "/opt/tk", "-show -check -closexits \"-scandir=/opt/tk\"", "a "},
      {"/", "", "", "App", "/", "-check -closexits \"-scandir=/\"", ""},
  };
  for (const auto& c : cases) {
    const UpdateCheckRequest r = BuildUpdateCheckRequest(c.name, c.folder, c.options, c.title);
    EXPECT_EQ(r.scanFolder, c.wantFolder) << c.folder;
    EXPECT_EQ(r.options, c.wantOptions) << c.folder;
    EXPECT_EQ(r.title, c.wantTitle) << c.folder;
  }
  // Runs of blanks separate arguments, and quotes only group words, being removed even mid-word,
  // so x"y z" becomes "xy z".
  EXPECT_EQ(SplitOptionArguments("-show  -check \"-scandir=/a b/c\" x\"y z\""),
            (std::vector<std::string>{"-show", "-check", "-scandir=/a b/c", "xy z"}));
}

TEST_F(HandOffTest, StartsTheToolWithAnArgumentList) {
  const std::string folder = dir_ / "with blank";
  fs::create_directory(folder);
  // The first name is not executable and a folder carries the second name
  // elsewhere: only the executable file is started.
  WriteFile(folder + "/DoRizeduve.exe", StandIn(folder), kNoExec);
  WriteFile(folder + "/zereviviz.exe", StandIn(folder), kExec);
  fs::create_directory(dir_ / "DoRizeduve.exe");
  // zereviviz.exe is returned because the earlier name is not executable here, and in the hint
  // folder only a directory carries it.
  EXPECT_EQ(FindUpdaterTool(folder, dir_.path()), folder + "/zereviviz.exe");

  // The options hold shell syntax, yet the report shows each argument arriving verbatim, with the
  // folder holding a blank as the working folder: the tool gets an argument list, not a shell
  // line. A started tool returns true, and the built-in check is not called.
  EXPECT_TRUE(Run(folder + "/", "", "-show \"quoted $(x) ; word\""));
  EXPECT_FALSE(builtIn_.has_value());
  const std::optional<std::string> report = WaitForReport(folder + "/started.txt");
  ASSERT_TRUE(report.has_value());
  EXPECT_EQ(*report,
            folder + "\n-show\nquoted $(x) ; word\n-check\n-closexits\n-scandir=" + folder + "\n");
}

// A hint folder is searched for the first tool name, and a hint file is used directly even under
// another name. With no hint and no tool in the scan folder, the result is empty.
TEST_F(HandOffTest, HintNamesTheToolOrItsFolder) {
  const std::string tools = dir_ / "tools";
  fs::create_directory(tools);
  WriteFile(tools + "/DoRizeduve.exe", StandIn(tools), kExec);
  WriteFile(tools + "/other", StandIn(tools), kExec);
  EXPECT_EQ(FindUpdaterTool(dir_.path(), tools), tools + "/DoRizeduve.exe");
  EXPECT_EQ(FindUpdaterTool(dir_.path(), tools + "/other"), tools + "/other");
  EXPECT_EQ(FindUpdaterTool(dir_.path(), ""), "");
}

TEST_F(HandOffTest, WithoutAStartableToolTheBuiltInCheckRuns) {
  const std::string folder = dir_.path();
  // Not executable: never started.
  WriteFile(folder + "/DoRizeduve.exe", StandIn(folder), kNoExec);
  EXPECT_FALSE(Run(folder, "", "-show"));
  ASSERT_TRUE(builtIn_.has_value());
  // The built-in check receives the same request that BuildUpdateCheckRequest builds: the folder,
  // the default title and the appended options.
  EXPECT_EQ(builtIn_->scanFolder, folder);
  EXPECT_EQ(builtIn_->title, "Update Check for: App");
  EXPECT_EQ(builtIn_->options, "-show -check -closexits \"-scandir=" + folder + "\"");

  // Executable but it cannot start: the built-in check all the same.
  WriteFile(folder + "/zereviviz.exe", "#!/nonexistent/interpreter\n", kExec);
  // A tool that fails to start falls back to the built-in check, and the call still returns false.
  EXPECT_FALSE(Run(folder, "", "-show"));
  EXPECT_TRUE(builtIn_.has_value());

  // A tool that would start, but built-in is forced.
  WriteFile(folder + "/zereviviz.exe", StandIn(folder), kExec);
  EXPECT_FALSE(Run(folder, "", "-show", true));
  EXPECT_TRUE(builtIn_.has_value());
  // Forcing the built-in check skips the tool entirely, so no report is ever written.
  EXPECT_FALSE(fs::exists(folder + "/started.txt"));
}

// The redirect file under the common data folder is written only when the program folder holds
// zereviviz.exe. The failed first attempt creates no folders.
TEST_F(HandOffTest, RedirectFileOnlyWhenAToolIsInstalled) {
  const std::string program = dir_ / "program";
  fs::create_directory(program);
  const std::string redirect =
      dir_ / "common/Zedevido/ZeReviviz/RedirectFiles/App.zerevivizedirect";
  EXPECT_FALSE(WriteUpdaterRedirectFile("App", program + "/"));
  EXPECT_FALSE(fs::exists(dir_ / "common"));

  WriteFile(program + "/zereviviz.exe", StandIn(program), kExec);
  EXPECT_TRUE(WriteUpdaterRedirectFile("App", program + "/"));
  // The file holds the program folder with no trailing slash.
  EXPECT_EQ(ReadFile(redirect), program);
  WriteFile(redirect, "older and longer content", fs::perms::owner_read | fs::perms::owner_write);
  // Rewriting replaces the longer old content completely, and a folder given without a slash gives
  // the same content.
  EXPECT_TRUE(WriteUpdaterRedirectFile("App", program));
  EXPECT_EQ(ReadFile(redirect), program);

  // No shared folder on this system: nothing is written anywhere.
  fixed_.folders.erase(CSIDL_COMMON_APPDATA);
  // When the provider has no common data folder, the call returns false.
  EXPECT_FALSE(WriteUpdaterRedirectFile("App", program));
}

}  // namespace
