// The program's settings file, key by key: every key is read into the window
// and written back under the name the settings file has always used.

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QSpinBox>
#include <QTabWidget>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "FormFixture.h"
#include "app/UrlConfigClass.h"
#include "foundation/IniFile.h"
#include "foundation/Notifier.h"

namespace {

using apptest::FormFixture;
using apptest::WriteFile;

std::string S(const QString& s) { return s.toStdString(); }
std::string B(bool on) { return on ? "1" : "0"; }

// One key with a value that differs from the window's default. `arrived` reads
// what the window made of it, in the file's spelling; `saved` is what a save
// must write (the value itself unless the window changes it on reading).
struct Key {
  std::string section, key, value;
  std::function<std::string(TMainForm&)> arrived;
  std::string saved = {};
  bool quoted = false;  // stored between double quotes
};

template <typename W>
W* Child(TMainForm& f, const char* name) {
  return f.findChild<W*>(QString::fromLatin1(name));
}

// The control of the key's own name.
std::function<std::string(TMainForm&)> Box(const char* name) {
  return [name](TMainForm& f) { return B(Child<QCheckBox>(f, name)->isChecked()); };
}
std::function<std::string(TMainForm&)> Text(const char* name) {
  return [name](TMainForm& f) { return S(Child<QLineEdit>(f, name)->text()); };
}
std::function<std::string(TMainForm&)> Combo(const char* name) {
  return [name](TMainForm& f) { return S(Child<QComboBox>(f, name)->currentText()); };
}
// A check box known by its caption.
std::function<std::string(TMainForm&)> Captioned(const char* caption) {
  return [caption](TMainForm& f) {
    for (QCheckBox* c : f.findChildren<QCheckBox*>())
      if (c->text() == QString::fromUtf8(caption)) return B(c->isChecked());
    return std::string("no box '") + caption + "'";
  };
}
std::function<std::string(TMainForm&)> Cell(const char* list, int row, int column) {
  return [=](TMainForm& f) {
    const QTreeWidgetItem* item = Child<QTreeWidget>(f, list)->topLevelItem(row);
    if (!item) return std::string("no row");
    return column < 0 ? B(item->checkState(0) == Qt::Checked) : S(item->text(column));
  };
}
std::function<std::string(TMainForm&)> ColumnWidth(const char* list, int column) {
  return [=](TMainForm& f) {
    return std::to_string(Child<QTreeWidget>(f, list)->columnWidth(column));
  };
}

// The keys, their sections and spellings as the settings file has them.
std::vector<Key> AllKeys(const std::string& adapter) {
  const std::string main = "Main.form", misc = "Misc", device = "Device";
  const std::string patterns = "PatternList.listView", links = "LinkList.listView";
  const std::string fileSearch = "FileSearch.form", folders = "DirectoryList.listView";
  std::vector<Key> keys = {
      {main, "Left", "30", [](TMainForm& f) { return std::to_string(f.geometry().x()); }},
      {main, "Top", "40", [](TMainForm& f) { return std::to_string(f.geometry().y()); }},
      {main, "Width", "700", [](TMainForm& f) { return std::to_string(f.geometry().width()); }},
      {main, "Height", "520", [](TMainForm& f) { return std::to_string(f.geometry().height()); }},
      {main, "SplitterPosition", "150", nullptr},
      {main, "CurrentPage", "1",
       [](TMainForm& f) {
         return std::to_string(Child<QTabWidget>(f, "MainPageControl")->currentIndex());
       }},
      {main, "ViewPacketsCheckBox", "1", Captioned("View raw packet contents")},
      {main, "CheckBoxAutoShowNewPackets", "0", Captioned("Auto show new packets")},
      {main, "RemoveDuplicates", "0", Captioned("Remove Duplicates")},
      {main, "SimpleMode", "0", [](TMainForm& f) { return B(f.IsSimpleMode()); }},
      {main, "FilterComboBox", "Show All", Combo("FilterComboBox")},
      {main, "QuickSearchString", "alpha", Text("QuickSearchString")},
      {main, "KeywordFilterEdit", "beta", Text("KeywordFilterEdit")},
      {main, "EditMustContainString", "gamma", Text("EditMustContainString")},
      {main, "ClearSearch", "0", Captioned("Clear Results Before New Search")},
      {main, "SniffFilterIP", "0", Captioned("Only scan this computer (non-promiscuous)")},
      {main, "SniffingEngine_ComboBox", "WinPcap", Combo("SniffingEngine_ComboBox")},
      {patterns, "columnid.2", "2", nullptr},
      {patterns, "columnwidth.2", "123", ColumnWidth("PatternList", 2)},
      {patterns, "0.c", "1", Cell("PatternList", 0, -1)},
      {patterns, "0.0", "Shoutcast", Cell("PatternList", 0, 0)},
      {patterns, "0.1", "Audio", Cell("PatternList", 0, 1), "", true},
      {patterns, "0.2", " icy:// ", Cell("PatternList", 0, 2), "", true},
      {patterns, "0.3", "%URL%", Cell("PatternList", 0, 3), "", true},
      {main, "CheckBoxDiscardFilteredUrls", "1", Captioned("Discard Filtered URLs")},
      {links, "columnid.1", "1", nullptr},
      {links, "columnwidth.1", "111", ColumnWidth("LinkList", 1)},
      {links, "0.c", "1", Cell("LinkList", 0, -1)},
      {links, "0.0", "Play in player", Cell("LinkList", 0, 0)},
      {links, "0.1", "/usr/bin/player", Cell("LinkList", 0, 1), "", true},
      {links, "0.2", "--url %URL%", Cell("LinkList", 0, 2), "", true},
      {main, "NondefaultBrowserEdit", "/usr/bin/browser", Text("NondefaultBrowserEdit")},
      {main, "SaveUrlFilename", "/home/me/urls list.txt",
       [](TMainForm& f) { return f.Settings().SaveUrlFilename; }},
      {misc, "MenuOnTop", "1",
       [](TMainForm& f) { return B(Child<QAction>(f, "AlwaysonTopMenuItem")->isChecked()); }},
      {misc, "CheckBoxManualBrowser", "0", Box("CheckBoxManualBrowser")},
      {main, "DebugCheckBox", "1", Box("DebugCheckBox"), "0"},  // always read as off
      {main, "AutoDetermineAdapter", "0", Captioned("Auto determine Network Adapter on Startup")},
      {main, "CheckBoxCheckUpdatesStartup", "0", Captioned("Check for updates at startup")},
      {fileSearch, "TimeFilter", "In last hour", Combo("TimeFilter")},
      {fileSearch, "ExcludeSize", "10 k", Combo("ExcludeSize")},
      {fileSearch, "IncludeFiles", "*.pls", Text("IncludeFiles")},
      {fileSearch, "ExcludeFiles", "*.tmp", Text("ExcludeFiles")},
      {folders, "columnid.0", "0", nullptr},
      {folders, "columnwidth.0", "222", ColumnWidth("DirectoryList", 0)},
      {folders, "0.c", "0", Cell("DirectoryList", 0, -1)},
      {folders, "0.0", "/home/me/music", Cell("DirectoryList", 0, 0)},
      {folders, "1.c", "1", Cell("DirectoryList", 1, -1)},
      // A folder name that is no UTF-8 is written back byte for byte.
      {folders, "1.0", "/home/me/\xff\xfe", nullptr},
      {device, "LastDeviceSerialNumber", "SN-4711",
       [](TMainForm& f) { return f.Settings().LastDeviceSerialNumber; }},
      {device, "BackgroundCompatibilityTest", "0",
       Captioned("Test Quavio compatibility of URLs automatically in the background")},
      {device, "EnableCustomZarvo", "1", Captioned("Enable this manually specified device")},
      {device, "IPEditCustomZarvo", "127.0.0.9", Text("acIPEditCustomZarvo")},
      {device, "EditCustomZarvoName", "Den", Text("acEditCustomZarvoName")},
      {device, "IgnoreUrlFromZarvo", "0",
       Captioned("Ignore URLs retrieved from the current Quavio (when viewing presets, etc.)")},
      {misc, "EditAutoDetectURL", "http://127.0.0.1:9/probe", Text("EditAutoDetectURL")},
      {misc, "EditAutoDetectLookString", "needle", Text("EditAutoDetectLookString")},
      {main, "CheckBoxSaveNearby", "1", Captioned("Save subsequent packet(s):")},
      {misc, "acNumberEditSubequents", "40",
       [](TMainForm& f) {
         return std::to_string(Child<QSpinBox>(f, "acNumberEditSubequents")->value());
       }},
      {main, "CheckBoxMinimizeToTray", "1", Box("CheckBoxMinimizeToTray")},
      {main, "CheckBoxStartupSearch", "1", Captioned("Start searching on Startup")},
      {main, "CheckBoxAlsoFindAll", "0",
       Captioned("\"Also Find\" text not restricted to url filter")},
  };
  // Only a second adapter gives a value other than the default one; with one
  // adapter the key goes untested.
  if (!adapter.empty()) keys.push_back({main, "ComAdapter", adapter, Combo("ComAdapter")});
  for (Key& k : keys)
    if (k.saved.empty()) k.saved = k.value;
  return keys;
}

std::string FileText(const std::vector<Key>& keys) {
  IniFile ini;
  for (const Key& k : keys)
    EXPECT_TRUE(ini.WriteString(k.section, k.key, k.quoted ? "\"" + k.value + "\"" : k.value));
  return ini.Text();
}

class SettingsFileTest : public FormFixture {
 protected:
  void ExpectArrived(const std::vector<Key>& keys, const char* when) {
    for (const Key& k : keys) {
      if (!k.arrived) continue;
      EXPECT_EQ(k.arrived(*form_), k.saved) << when << ": [" << k.section << "] " << k.key;
    }
  }
};

TEST_F(SettingsFileTest, EveryKeyIsReadAndWrittenBackUnderItsOwnName) {
  ASSERT_EQ(Start(), -1);
  // The pages of the options show in advanced mode only.
  form_->findChild<QAction*>(QStringLiteral("AdvancedModeItem"))->trigger();
  ASSERT_FALSE(form_->IsSimpleMode());
  const QComboBox* adapters = form_->findChild<QComboBox*>(QStringLiteral("ComAdapter"));
  const std::string adapter =
      adapters->count() > 1 ? S(adapters->itemText(adapters->count() - 1)) : "";
  const std::vector<Key> keys = AllKeys(adapter);

  WriteFile(SettingsFile(), FileText(keys));
  ASSERT_TRUE(form_->Settings().loadfile("Settings.ini"));
  ExpectArrived(keys, "loaded");

  // Saved into a new file, so a key written under another name cannot hide
  // behind the one the test wrote.
  ASSERT_TRUE(std::filesystem::remove(SettingsFile()));
  form_->FileSave();
  IniFile saved(SettingsFile());
  ASSERT_TRUE(saved.Load());
  for (const Key& k : keys)
    EXPECT_EQ(saved.ReadString(k.section, k.key, "(missing)"), k.saved)
        << "saved: [" << k.section << "] " << k.key;

  // A new window starts from the saved file. Start-up chooses the protocol
  // filter itself, so the file is read once more.
  form_->Searches().StartSniffTimer().stop();
  form_.reset();
  messages_.clear();
  ASSERT_EQ(Start(), -1);
  EXPECT_FALSE(form_->IsSimpleMode());
  ASSERT_TRUE(form_->Settings().loadfile("Settings.ini"));
  ExpectArrived(keys, "reloaded");
}

// Areas hand in their keys in any order; the file is read in the keys' order
// and written in the order it has always had.
TEST(SettingKeyTable, ReadsInNumberOrderAndWritesInTheFileOrder) {
  std::vector<int> log;
  bool cleared = false;
  UrlConfigClass config([&] { cleared = log.empty(); }, SilentNotifier());
  SettingKeyList keys;
  for (int n = 43; n >= 1; --n) {
    if (n == 20 || n == 31) continue;  // the store's own
    keys.push_back(
        {n, [&log, n](IniFile&) { log.push_back(n); }, [&log, n](IniFile&) { log.push_back(n); }});
  }
  config.AddKeys(keys);
  IniFile ini;
  config.Load(ini);
  EXPECT_TRUE(cleared) << "the results are cleared before the first key";
  std::vector<int> expected;
  for (int n = 1; n <= 43; ++n)
    if (n != 20 && n != 31) expected.push_back(n);
  EXPECT_EQ(log, expected);

  log.clear();
  config.Save(ini);
  EXPECT_EQ(log, (std::vector<int>{1,  2,  3,  4,  5,  6,  9,  10, 11, 8,  12, 13, 14, 15,
                                   16, 17, 18, 19, 21, 22, 23, 26, 27, 28, 29, 30, 32, 33,
                                   34, 35, 36, 7,  24, 25, 37, 38, 39, 40, 41, 42, 43}));
  // The store's own two keys sit in their places.
  const std::string text = ini.Text();
  ASSERT_NE(text.find("LastDeviceSerialNumber"), std::string::npos);
  EXPECT_LT(text.find("SaveUrlFilename"), text.find("LastDeviceSerialNumber"));

  // A key that would never be written, or written twice, is refused.
  EXPECT_THROW(config.AddKeys({{44, nullptr, nullptr}}), std::logic_error);
  EXPECT_THROW(config.AddKeys({{6, nullptr, nullptr}}), std::logic_error);
  EXPECT_THROW(config.AddKeys({{20, nullptr, nullptr}}), std::logic_error);
}

}  // namespace
