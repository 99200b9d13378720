/*
 * Tests the settings class: what a default-built and an initialized instance hold, and how
 * savefile, loadfile and LoadDefaultFile write and read the version keys in the project's section.
 * They also check which failures show a message through the Notifier and what happens to
 * SettingsChanged and CurrentSettingsFile on each path. A TestConfig subclass routes the Load and
 * Save hooks to swappable functions, so a test can make them succeed, answer false or throw. The
 * static helpers that store list views, form bounds, edits, check boxes and combo boxes are tested
 * through a real file and through in-memory IniFile text.
 */
#include "foundation/ConfigClass.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <stdexcept>
#include <string>
#include <vector>

#include "FileSizeLimit.h"
#include "foundation/Prjconst.h"

namespace {

namespace fs = std::filesystem;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

// Keeps each message in the order it was shown instead of displaying it, so tests can compare
// exact texts and their count.
class RecordingNotifier : public Notifier {
 public:
  void ShowMessage(const std::string& text) override { shown.push_back(text); }
  std::vector<std::string> shown;
};

// A program's settings class: the hooks run whatever the test gives them.
class TestConfig : public ConfigClass {
 public:
  using ConfigClass::ConfigClass;
  // Both hooks succeed until a test replaces them, so a plain save or load writes and reads only
  // the version keys.
  std::function<bool(IniFile&)> onLoad = [](IniFile&) { return true; };
  std::function<bool(IniFile&)> onSave = [](IniFile&) { return true; };
  // Counts calls to LoadFailed, which the tests expect once for each failed load hook.
  int loadFailedCalls = 0;

  // The overrides only forward to the hook functions, so every save and load path runs whatever
  // behaviour the current test installed.
  bool Load(IniFile& ini) override { return onLoad(ini); }
  bool Save(IniFile& ini) override { return onSave(ini); }
  void LoadFailed() override { ++loadFailedCalls; }
};

// Binary mode keeps the bytes exactly as written, so tests can compare whole files, newlines
// included.
std::string Get(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

void Put(const std::string& path, const std::string& bytes) {
  // The temporary stream is flushed and closed at the end of the statement, before the next line
  // reads the file.
  std::ofstream(path, std::ios::binary) << bytes;
}

// Each test gets a fresh folder from mkdtemp with config_ already initialized into it. TearDown
// removes it with an error_code so a failed removal does not throw.
class ConfigTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string tmpl = (fs::temp_directory_path() / "tk_cfg_XXXXXX").string();
    // mkdtemp rewrites the XXXXXX in place, hence the mutable buffer; the ASSERT stops the test if
    // no folder could be made.
    ASSERT_NE(::mkdtemp(tmpl.data()), nullptr);
    dir_ = tmpl;
    // Runs only after dir_ is set, since the folder passed to Initialize is dir_.
    Init(config_);
  }
  void TearDown() override {
    std::error_code ec;
    fs::remove_all(dir_, ec);
  }

  void Init(ConfigClass& c) {
    c.Initialize(dir_, "Tunekite 2.5", "(c) Zedevido", "Tunekite", "2.5.0", "1", ".cfg", "");
  }
  std::string Path(const std::string& name) const { return dir_ + "/" + name; }
  // The EXPECT marks the test failed if the file cannot be loaded, but the IniFile is still
  // returned so later checks can run.
  IniFile Stored(const std::string& name) const {
    IniFile ini(Path(name));
    EXPECT_TRUE(ini.Load());
    return ini;
  }
  // SaveDate is written as the date part only, in this text form.
  static std::string Today() { return TDateTime::Now().DateOnly().DateText(); }

  std::string dir_;
  // Declared before config_ because config_ takes it by reference; members are built in
  // declaration order.
  RecordingNotifier notifier_;
  TestConfig config_{notifier_};
};

// A default-built instance has the stock file name and extension, AutoSave on, no texts, and base
// command-line and registry hooks that report success.
TEST(ConfigClass, ConstructionValues) {
  ConfigClass c;
  EXPECT_EQ(c.DefaultSettingsFile, "Settings.ini");
  EXPECT_EQ(c.CurrentSettingsFile, "Settings.ini");
  EXPECT_EQ(c.FileExtension, ".cfg");
  EXPECT_TRUE(c.AutoSave);
  EXPECT_FALSE(c.SettingsChanged);
  for (const std::string* s : {&c.DisplayName, &c.Copyright, &c.ProjectName, &c.ProgramVersion,
                               &c.FormatVersion, &c.ExtraText, &c.ProgramFile, &c.ConfigFolder,
                               &c.LoadedCreatedByVersion, &c.LoadedFileVersion}) {
    EXPECT_EQ(*s, "");
  }
  EXPECT_TRUE(c.ProcessCommandLine("--anything", true));
  EXPECT_TRUE(c.SaveRegistryValues());
}

TEST_F(ConfigTest, InitializeStoresTheTextsAndTheFolder) {
  EXPECT_EQ(config_.GetTitle(), "Tunekite 2.5");
  EXPECT_EQ(config_.Copyright, "(c) Zedevido");
  EXPECT_EQ(config_.ProjectName, "Tunekite");
  EXPECT_EQ(config_.ProgramVersion, "2.5.0");
  EXPECT_EQ(config_.FormatVersion, "1");
  // The folder gets a trailing slash appended, and ProgramFile is the path /proc/self/exe links
  // to.
  EXPECT_EQ(config_.ConfigFolder, dir_ + "/");
  std::error_code ec;
  const fs::path exe = fs::read_symlink("/proc/self/exe", ec);
  EXPECT_EQ(config_.ProgramFile, exe.string());

  ConfigClass slash;
  // A folder that already ends in a slash is not given a second one.
  slash.Initialize(dir_ + "/", "", "", "P", "", "", ".x", "extra");
  EXPECT_EQ(slash.ConfigFolder, dir_ + "/");
  EXPECT_EQ(slash.FileExtension, ".x");
  EXPECT_EQ(slash.ExtraText, "extra");

  // No settings folder: the program's folder, which also becomes the current one.
  const fs::path before = fs::current_path();
  ConfigClass beside;
  beside.Initialize("", "", "", "P", "", "", "", "");
  // Read before restoring the old directory, because Initialize with no folder also changes the
  // current directory and would affect later tests.
  const fs::path now = fs::current_path();
  fs::current_path(before);
  EXPECT_EQ(beside.ConfigFolder, exe.parent_path().string() + "/");
  EXPECT_EQ(now, exe.parent_path());
}

// A save writes FileVersion from the format version, CreatedByVersion from the program version and
// SaveDate, then clears the mark and records the file name.
TEST_F(ConfigTest, SaveWritesTheVersionKeysAndLoadReadsThem) {
  config_.SettingsChanged = true;
  ASSERT_TRUE(config_.savefile("Settings.ini"));
  EXPECT_FALSE(config_.SettingsChanged);
  EXPECT_EQ(config_.CurrentSettingsFile, "Settings.ini");
  EXPECT_THAT(notifier_.shown, IsEmpty());
  EXPECT_EQ(Get(Path("Settings.ini")),
            "[Tunekite]\nFileVersion=1\nCreatedByVersion=2.5.0\nSaveDate=" + Today() + "\n");

  // A later program version reads what the earlier one wrote.
  TestConfig later(notifier_);
  // The project name in another letter case still finds the stored section. The loaded values come
  // from the file, not from this instance's 3.0.0 and 2.
  later.Initialize(dir_, "", "", "TUNEKITE", "3.0.0", "2", ".cfg", "");
  later.SettingsChanged = true;
  ASSERT_TRUE(later.loadfile("Settings.ini"));
  EXPECT_FALSE(later.SettingsChanged);
  EXPECT_EQ(later.LoadedFileVersion, "1");
  EXPECT_EQ(later.LoadedCreatedByVersion, "2.5.0");
  EXPECT_EQ(later.LoadedSaveDate, TDateTime::Now().DateOnly());
}

TEST_F(ConfigTest, MissingFileLoadsWithDefaults) {
  // Preset to a value the load must overwrite, so the check below sees it replaced.
  config_.LoadedSaveDate = TDateTime(1.0);
  config_.SettingsChanged = true;
  // With no file on disk the load still succeeds: the Loaded values become this program's own
  // versions and today's date, and nothing is written.
  EXPECT_TRUE(config_.LoadDefaultFile());
  EXPECT_EQ(config_.CurrentSettingsFile, "Settings.ini");
  EXPECT_EQ(config_.LoadedFileVersion, "1");
  EXPECT_EQ(config_.LoadedCreatedByVersion, "2.5.0");
  EXPECT_EQ(config_.LoadedSaveDate, TDateTime::Now().DateOnly());
  EXPECT_FALSE(config_.SettingsChanged);
  EXPECT_EQ(config_.loadFailedCalls, 0);
  EXPECT_THAT(notifier_.shown, IsEmpty());
  EXPECT_FALSE(fs::exists(Path("Settings.ini")));
}

// Each case starts from a fresh instance with the mark set and before.ini current. The cases
// differ: load with no project shows a message, save with no project stays silent and keeps
// before.ini, and a folder used as a file fails to open in both directions.
TEST_F(ConfigTest, BadNamesAndUnopenableFilesGiveTheirMessages) {
  fs::create_directory(Path("adir"));
  const std::string open = LoadMessage(Msg::SErrorCouldNotOpe1);
  struct Case {
    const char* what;
    bool save;
    std::string project, file;
    std::vector<std::string> messages;
    std::string current;  // CurrentSettingsFile afterwards
  };
  const std::vector<Case> cases = {
      {"load, no file name", false, "Tunekite", "", {}, ""},
      {"load, no project",
       false,
       "",
       "x.ini",
       {"Programming Error: no filename or projectname specified in call to loadfile()."},
       "x.ini"},
      {"save, no project", true, "", "x.ini", {}, "before.ini"},
      {"save, no file name",
       true,
       "Tunekite",
       "",
       {"Programming Error: no filename or projectname specified in call to savefile()."},
       ""},
      {"load, a folder",
       false,
       "Tunekite",
       "adir",
       {"Error: could not open configuration file 'adir' for loading."},
       "adir"},
      {"save, a folder",
       true,
       "Tunekite",
       "adir",
       {"Error: could not open configuration file 'adir' for saving."},
       "adir"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    RecordingNotifier n;
    TestConfig cfg(n);
    Init(cfg);
    cfg.ProjectName = c.project;
    cfg.CurrentSettingsFile = "before.ini";
    cfg.SettingsChanged = true;
    // Every case returns false and leaves SettingsChanged set, whether or not a message was shown.
    EXPECT_FALSE(c.save ? cfg.savefile(c.file) : cfg.loadfile(c.file));
    EXPECT_EQ(n.shown, c.messages);
    EXPECT_EQ(cfg.CurrentSettingsFile, c.current);
    EXPECT_TRUE(cfg.SettingsChanged);
  }
  // Nothing was written by any of them.
  EXPECT_EQ(std::distance(fs::directory_iterator(dir_), fs::directory_iterator()), 1);
}

TEST_F(ConfigTest, HookResultsDecideTheChangedMark) {
  // A load hook that fails leaves the settings marked, so the defaults get written at exit.
  config_.onLoad = [](IniFile&) { return false; };
  // A load hook that answers false makes LoadDefaultFile fail and calls LoadFailed once.
  EXPECT_FALSE(config_.LoadDefaultFile());
  EXPECT_TRUE(config_.SettingsChanged);
  EXPECT_EQ(config_.loadFailedCalls, 1);

  // An exception from the load hook is caught and counts as a failed load, so the mark is set
  // again.
  config_.onLoad = [](IniFile&) -> bool { throw std::runtime_error("bad"); };
  config_.SettingsChanged = false;
  EXPECT_FALSE(config_.loadfile("Settings.ini"));
  EXPECT_TRUE(config_.SettingsChanged);

  // A save hook that answers false: the file is still stored and the mark cleared.
  config_.onSave = [](IniFile& ini) { return ini.WriteString("Misc", "k", "v") && false; };
  // The hook's false is returned, yet the file holds what it wrote, as the check two lines down
  // reads back.
  EXPECT_FALSE(config_.savefile("Settings.ini"));
  EXPECT_FALSE(config_.SettingsChanged);
  EXPECT_EQ(Stored("Settings.ini").ReadString("Misc", "k", ""), "v");

  // A save hook that throws: nothing half-done is stored and the mark stays.
  config_.onSave = [](IniFile& ini) -> bool {
    ini.WriteString("Misc", "k", "half");
    throw std::runtime_error("bad");
  };
  config_.SettingsChanged = true;
  EXPECT_FALSE(config_.savefile("Settings.ini"));
  EXPECT_TRUE(config_.SettingsChanged);
  EXPECT_EQ(Stored("Settings.ini").ReadString("Misc", "k", ""), "v");
  // None of these hook failures shows a message; only open and write failures do.
  EXPECT_THAT(notifier_.shown, IsEmpty());
}

TEST_F(ConfigTest, FailedWriteIsReportedAndKeepsTheChangedMark) {
  Put(Path("plain"), "x");
  // The expected text is the open-error message with the quoted file name and " for saving."
  // appended; %s is replaced per case below.
  const std::string message = LoadMessage(Msg::SErrorCouldNotOpe1) + " '%s' for saving.";
  // One path has a missing folder and the other has a plain file where a folder should be; both
  // fail to open.
  for (const std::string file : {"missing/Settings.ini", "plain/Settings.ini"}) {
    SCOPED_TRACE(file);
    notifier_.shown.clear();
    config_.SettingsChanged = true;
    EXPECT_FALSE(config_.savefile(file));
    EXPECT_TRUE(config_.SettingsChanged);
    std::string expected = message;
    expected.replace(expected.find("%s"), 2, file);
    EXPECT_THAT(notifier_.shown, ElementsAre(expected));
    // The new name becomes current even though the save failed.
    EXPECT_EQ(config_.CurrentSettingsFile, file);
  }
}

TEST_F(ConfigTest, DiskFullDuringSaveKeepsTheOldFileAndTheChangedMark) {
  const std::string old = "[Tunekite]\nFileVersion=1\n[Misc]\nk=old\n";
  Put(Path("Settings.ini"), old);
  // A 64 KiB value cannot fit under the 4096-byte limit set below.
  config_.onSave = [](IniFile& ini) {
    return ini.WriteString("Misc", "k", std::string(64 * 1024, 'n'));
  };
  config_.SettingsChanged = true;

  bool ok = true;
  {
    // The limit lasts only for this block, so the checks after it run without it.
    const FileSizeLimit full(4096);
    ASSERT_TRUE(full.ok());
    ok = config_.savefile("Settings.ini");
  }

  EXPECT_FALSE(ok);
  EXPECT_TRUE(config_.SettingsChanged);
  // The earlier file is byte-for-byte unchanged, so a save that fails part-way does not cut the
  // old settings short.
  EXPECT_EQ(Get(Path("Settings.ini")), old);
  ASSERT_EQ(notifier_.shown.size(), 1u);
  EXPECT_THAT(notifier_.shown[0], ::testing::HasSubstr("'Settings.ini'"));
}

TEST_F(ConfigTest, SaveKeepsWhatOthersStoredInTheFile) {
  // A comment line, a foreign section and a custom key in a lower-case spelling of the project's
  // section.
  Put(Path("Settings.ini"), "; hand note\n[Other]\nx=1\n[tunekite]\nFileVersion=0\nCustom=keep\n");
  ASSERT_TRUE(config_.savefile("Settings.ini"));
  // Everything else is kept as it was: FileVersion is replaced in place, the section keeps its own
  // spelling, and the new keys are added at its end.
  EXPECT_EQ(Get(Path("Settings.ini")),
            "; hand note\n[Other]\nx=1\n[tunekite]\nFileVersion=1\nCustom=keep\n"
            "CreatedByVersion=2.5.0\nSaveDate=" +
                Today() + "\n");
}

// The helpers through a real file, as a program's hooks use them.
TEST_F(ConfigTest, HelpersRoundTripThroughTheSettingsFile) {
  // Columns are {id, width, tag}; rows are {checked, caption, subitems}. The rows cover padding
  // spaces, quotes and an all-empty row.
  ListViewState list{"LinkList", {{0, 120, 0}, {1, 300, 5}}, {}};
  list.rows = {{true, "Player", {"  /usr/bin/player %url%  "}},
               {false, "Recorder", {"rec \"%url%\""}},
               {true, "", {""}}};
  // After the name: left, top, width, height, then the width and height used when a stored size
  // does not fit the screen, as the LoadFormBounds cases show.
  FormBounds form{"Main", 300, 333, 607, 620, 607, 460};
  ControlText edit{"KeywordFilterEdit", "ads|promo"};
  CheckBoxState box{"RemoveDuplicates", true};
  ComboBoxState combo{
      "FilterComboBox", {"Show All", "Quavio Compatible URLs"}, 1, "Quavio Compatible URLs"};

  config_.onSave = [&](IniFile& ini) {
    // The && chain stops at the first helper that fails, and that result becomes the save's
    // result.
    return ConfigClass::SaveListView(ini, list, true, "") &&
           ConfigClass::SaveFormBounds(ini, form, "") &&
           ConfigClass::SaveControlText(ini, edit, "Main.form", "") &&
           ConfigClass::SaveCheckBox(ini, box, "Main.form", "") &&
           ConfigClass::SaveComboBox(ini, combo, "Main.form", "");
  };
  ASSERT_TRUE(config_.savefile("Settings.ini"));

  // The reader starts from different values and a stale row, so every checked value must come from
  // the file.
  ListViewState list2{"LinkList", {{0, 50, 0}, {1, 50, 0}}, {{false, "stale", {}}}};
  FormBounds form2{"Main", 0, 0, 100, 100, 607, 460};
  ControlText edit2{"KeywordFilterEdit", ""};
  CheckBoxState box2{"RemoveDuplicates", false};
  ComboBoxState combo2{"FilterComboBox", {"Show All", "Quavio Compatible URLs"}, 0, "Show All"};
  TestConfig reader(notifier_);
  Init(reader);
  reader.onLoad = [&](IniFile& ini) {
    // The stored bounds fit a 1920x1080 screen, so they are loaded unchanged.
    return ConfigClass::LoadListView(ini, list2, true, "") &&
           ConfigClass::LoadFormBounds(ini, form2, "", {1920, 1080}) &&
           ConfigClass::LoadControlText(ini, edit2, "Main.form", "") &&
           ConfigClass::LoadCheckBox(ini, box2, "Main.form", "") &&
           ConfigClass::LoadComboBox(ini, combo2, "Main.form", "");
  };
  ASSERT_TRUE(reader.loadfile("Settings.ini"));

  ASSERT_EQ(list2.rows.size(), 3u);
  for (size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(list2.rows[i].checked, list.rows[i].checked) << i;
    EXPECT_EQ(list2.rows[i].caption, list.rows[i].caption) << i;
    EXPECT_EQ(list2.rows[i].subItems, list.rows[i].subItems) << i;
  }
  EXPECT_EQ(list2.columns[1].width, 300);
  EXPECT_EQ(list2.columns[1].tag, 5);
  EXPECT_EQ(form2.left, 300);
  EXPECT_EQ(form2.top, 333);
  EXPECT_EQ(form2.width, 607);
  EXPECT_EQ(form2.height, 620);
  EXPECT_EQ(edit2.text, "ads|promo");
  EXPECT_TRUE(box2.checked);
  EXPECT_EQ(combo2.itemIndex, 1);
  EXPECT_EQ(combo2.text, "Quavio Compatible URLs");

  const IniFile stored = Stored("Settings.ini");
  // Key "0.1" is row 0, column 1 (the first subitem); column 0 holds the caption. The padding
  // spaces survive storage.
  EXPECT_EQ(stored.ReadString("LinkList.listView", "0.1", ""), "  /usr/bin/player %url%  ");
  EXPECT_EQ(stored.ReadString("Main.form", "KeywordFilterEdit", ""), "ads|promo");
  EXPECT_TRUE(stored.ValueExists("Main.form", "Left"));
}

// An empty name argument means the item's own name. A given one replaces it, and forms and list
// views still get their .form and .listView suffix.
TEST(ConfigHelpers, GivenNamesAndKeysOverrideTheItemsOwn) {
  IniFile ini;
  ControlText edit{"EditName", "t"};
  CheckBoxState box{"BoxName", true};
  FormBounds form{"FormName", 1, 2, 3, 4, 0, 0};
  ListViewState list{"ListName", {{0, 10, 0}}, {}};
  ASSERT_TRUE(ConfigClass::SaveControlText(ini, edit, "S", "Given"));
  ASSERT_TRUE(ConfigClass::SaveCheckBox(ini, box, "S", "GivenBox"));
  ASSERT_TRUE(ConfigClass::SaveFormBounds(ini, form, "Other"));
  // With rows off, only the column keys are written.
  ASSERT_TRUE(ConfigClass::SaveListView(ini, list, false, "OtherList"));
  EXPECT_EQ(ini.Text(),
            "[S]\nGiven=t\nGivenBox=1\n\n[Other.form]\nLeft=1\nTop=2\nWidth=3\nHeight=4\n\n"
            "[OtherList.listView]\ncolumnid.0=0\ncolumnwidth.0=10\ncolumntag.0=0\n");
}

TEST(ConfigHelpers, LoadFormBoundsKeepsTheFormOnTheScreen) {
  struct Case {
    const char* what;
    std::string stored;   // the Main.form section's keys
    FormBounds expected;  // left, top, width, height
  };
  const FormBounds start{"Main", 300, 333, 607, 620, 607, 460};
  // For a 1920x1080 screen, an item that runs off an edge is moved back inside. Off the right:
  // 1920-800 gives left 1120. Off the bottom: 1080-620 gives top 460. A size larger than the
  // screen falls back to 607x460, then 1920-607 gives left 1313. Values that are not plain
  // integers keep the current ones.
  const std::vector<Case> cases = {
      {"fits", "Left=10\nTop=20\nWidth=800\nHeight=600\n", {"", 10, 20, 800, 600, 0, 0}},
      {"off to the right", "Left=5000\nWidth=800\n", {"", 1120, 333, 800, 620, 0, 0}},
      {"off the bottom", "Top=900\n", {"", 300, 460, 607, 620, 0, 0}},
      {"wider than the screen", "Left=0\nWidth=2500\n", {"", 1313, 333, 607, 620, 0, 0}},
      {"taller than the screen", "Top=0\nHeight=1500\n", {"", 300, 620, 607, 460, 0, 0}},
      {"no section", "", {"", 300, 333, 607, 620, 0, 0}},
      {"unreadable numbers", "Left=far\nTop=1e3\n", {"", 300, 333, 607, 620, 0, 0}},
      {"extreme numbers",
       "Left=2147483647\nTop=-2147483648\nWidth=2147483647\n",
       {"", 1313, INT_MIN, 607, 620, 0, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    IniFile ini;
    ini.SetText(c.stored.empty() ? "" : "[Main.form]\n" + c.stored);
    FormBounds form = start;
    EXPECT_TRUE(ConfigClass::LoadFormBounds(ini, form, "", {1920, 1080}));
    EXPECT_EQ(form.left, c.expected.left);
    EXPECT_EQ(form.top, c.expected.top);
    EXPECT_EQ(form.width, c.expected.width);
    EXPECT_EQ(form.height, c.expected.height);
  }
}

// The exact load needs the whole text; the partial one takes the first item containing it,
// matching letter case. With no match, both keep item 3.
TEST(ConfigHelpers, ComboBoxSelectsTheEqualItemOrWithPartialTheFirstContainingIt) {
  const ComboBoxState adapters{
      "ComAdapter", {"lo", "eth0 Intel PRO/1000", "eth0 Intel PRO/1000 (2)", "wlan0"}, 3, "wlan0"};
  struct Case {
    std::string stored;
    int exact;    // itemIndex after LoadComboBox
    int partial;  // itemIndex after LoadComboBoxPartial
  };
  const std::vector<Case> cases = {
      {"eth0 Intel PRO/1000 (2)", 2, 2},
      {"Intel PRO", 3, 1},  // part of the second and third: the second
      {"intel pro", 3, 3},  // letter case counts
      {"Realtek", 3, 3},
      {"", 3, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.stored);
    IniFile ini;
    ini.SetText("[Main.form]\nComAdapter=" + c.stored + "\n");
    ComboBoxState exact = adapters;
    ComboBoxState partial = adapters;
    ConfigClass::LoadComboBox(ini, exact, "Main.form", "");
    ConfigClass::LoadComboBoxPartial(ini, partial, "Main.form", "");
    EXPECT_EQ(exact.itemIndex, c.exact);
    EXPECT_EQ(exact.text, adapters.items[static_cast<size_t>(c.exact)]);
    EXPECT_EQ(partial.itemIndex, c.partial);
    EXPECT_EQ(partial.text, adapters.items[static_cast<size_t>(c.partial)]);
  }
  // A stored empty text selects an empty entry when the box has one.
  ComboBoxState time{"TimeFilter", {"", "In last hour"}, 1, "In last hour"};
  IniFile ini;
  // An empty stored text selects the empty entry, which here is item 0.
  ini.SetText("[FileSearch.form]\nTimeFilter=\n");
  ConfigClass::LoadComboBox(ini, time, "FileSearch.form", "");
  EXPECT_EQ(time.itemIndex, 0);
}

TEST(ConfigHelpers, LoadListViewCases) {
  const std::vector<ListViewColumn> cols = {{5, 50, 0}, {7, 60, 0}};
  struct Case {
    const char* what;
    std::string section;  // the L.listView section's lines, "" for no section
    std::vector<std::string> captions;
    std::vector<ListViewColumn> columns;
  };
  // Rows are read from key "n.0" counting up from 0 and stop at the first missing key or at the
  // sentinel caption. Columns are matched by their stored id, so unknown ids are ignored.
  const std::vector<Case> cases = {
      {"the sentinel caption ends the list", "0.0=a\n1.0=___DONE___\n2.0=c\n", {"a"}, cols},
      {"a gap ends the list", "0.0=a\n2.0=c\n", {"a"}, cols},
      {"no section: no rows, columns as they were", "", {}, cols},
      {"columns matched by identifier",
       "columnid.0=7\ncolumnwidth.0=70\ncolumntag.0=3\n"
       "columnid.1=99\ncolumnwidth.1=5\n",
       {},
       {{5, 50, 0}, {7, 70, 3}}},
      {"unreadable column values keep the current ones",
       "columnid.0=5\ncolumnwidth.0=wide\n",
       {},
       cols},
      {"empty caption is a row", "0.0=\n1.0=b\n", {"", "b"}, cols},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    IniFile ini;
    ini.SetText(c.section.empty() ? "" : "[L.listView]\n" + c.section);
    // The one "old" row shows that every case replaces the rows, even when none are stored.
    ListViewState view{"L", cols, {{true, "old", {"x"}}}};
    EXPECT_TRUE(ConfigClass::LoadListView(ini, view, true, ""));
    std::vector<std::string> captions;
    for (const ListViewRow& r : view.rows) captions.push_back(r.caption);
    EXPECT_EQ(captions, c.captions);
    ASSERT_EQ(view.columns.size(), c.columns.size());
    for (size_t i = 0; i < c.columns.size(); ++i) {
      EXPECT_EQ(view.columns[i].id, c.columns[i].id);
      EXPECT_EQ(view.columns[i].width, c.columns[i].width);
      EXPECT_EQ(view.columns[i].tag, c.columns[i].tag);
    }
  }
}

TEST(ConfigHelpers, LoadListViewDefaultsCapAndWithoutRows) {
  IniFile ini;
  std::string text = "[L.listView]\n";
  // Stores 10001 rows, more than the load accepts.
  for (int i = 0; i < 10001; ++i) text += std::to_string(i) + ".0=r" + std::to_string(i) + "\n";
  text += "0.c=5\n";
  ini.SetText(text);

  ListViewState view{"L", {{0, 10, 0}, {1, 10, 0}, {2, 10, 0}}, {}};
  ConfigClass::LoadListView(ini, view, true, "");
  // At most 9999 rows are loaded, so the last is r9998.
  ASSERT_EQ(view.rows.size(), 9999u);
  EXPECT_EQ(view.rows.back().caption, "r9998");
  EXPECT_TRUE(view.rows[0].checked);  // any non-zero number
  EXPECT_FALSE(view.rows[1].checked);
  // Missing subitems are filled with empty texts up to the column count minus the caption column:
  // 3 - 1 = 2.
  EXPECT_EQ(view.rows[1].subItems, (std::vector<std::string>{"", ""}));

  // Without rows the view is still emptied.
  ConfigClass::LoadListView(ini, view, false, "");
  EXPECT_THAT(view.rows, IsEmpty());
}

TEST(ConfigHelpers, SaveListViewReplacesTheSectionAndLeavesOutUnstorableRows) {
  IniFile ini;
  ListViewState view{"L", {{0, 10, 0}, {1, 20, 0}, {2, 30, 0}}, {}};
  view.rows = {{false, "a", {"1", "2"}}, {false, "b", {"x"}}, {false, "c", {"3", "4"}}};
  ASSERT_TRUE(ConfigClass::SaveListView(ini, view, true, ""));
  // A row with fewer subitems than columns stores an empty text for the missing ones.
  EXPECT_EQ(ini.ReadString("L.listView", "1.2", "-"), "");  // short row: empty text

  // Fewer rows and one with a line break: no stale row survives, none after it is lost.
  view.rows = {{true, "multi\nline", {"", ""}}, {false, "d", {"5", "6\r"}}, {true, "e", {"", ""}}};
  // Rows whose texts hold a line break or carriage return cannot be stored, so the save reports
  // false but keeps the other rows.
  EXPECT_FALSE(ConfigClass::SaveListView(ini, view, true, ""));
  ListViewState back{"L", view.columns, {}};
  ConfigClass::LoadListView(ini, back, true, "");
  // Of a, b and c from the first save only e remains: the section was replaced, and e was
  // renumbered to row 0 so no gap ends the list early.
  ASSERT_EQ(back.rows.size(), 1u);
  EXPECT_EQ(back.rows[0].caption, "e");
  EXPECT_TRUE(back.rows[0].checked);
  EXPECT_FALSE(ini.ValueExists("L.listView", "1.0"));
}

}  // namespace
