/*
 * Implements the settings store and its persistence helpers. Initialize fixes ConfigFolder, and
 * ProjectName must be set before loadfile or savefile will touch a file. loadfile and savefile
 * open the INI file in that folder and read or write the version keys in the ProjectName section.
 * Between those steps they call the Load or Save hook, and they set or clear SettingsChanged from
 * the outcome. The static helpers store forms in "<name>.form" sections and list views in
 * "<name>.listView" sections. Control states go to a caller-chosen section.
 */
#include "foundation/ConfigClass.h"

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <filesystem>
#include <limits>
#include <system_error>

#include "foundation/Prjconst.h"

namespace {

namespace fs = std::filesystem;

// A default that no real caption is expected to equal: reading it back means the row key is
// absent, which ends LoadListView's row loop.
constexpr const char* kDone = "___DONE___";
constexpr int kMaxListRows = 9999;

// Returns a reference to one of the arguments, so the result must not outlive them.
const std::string& Or(const std::string& given, const std::string& own) {
  return given.empty() ? own : given;
}

std::string Num(int64_t n) {
  // 24 bytes hold any int64_t in decimal, sign included (at most 20 characters), so to_chars
  // cannot run out of room here.
  char buf[24];
  const auto r = std::to_chars(buf, buf + sizeof buf, n);
  return std::string(buf, r.ptr);
}

int ClampInt(int64_t v) {
  return static_cast<int>(
      std::clamp<int64_t>(v, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
}

// Pulls a position back onto a screen of the given extent; a form larger than
// the screen first shrinks to its minimum size.
void KeepOnScreen(int& pos, int& size, int minSize, int screen) {
  // Works in 64 bits so pos + size cannot overflow int. Only overshoot past the far edge is
  // corrected. Example: screen 1920, pos 1800, size 400 gives p = 1520. With size 2500, p would be
  // -580, so s becomes minSize, say 300, and p = 1620.
  int64_t p = pos;
  int64_t s = size;
  if (p + s > screen) {
    p = int64_t{screen} - s;
    if (p < 0) {
      s = minSize;
      p = int64_t{screen} - s;
    }
  }
  pos = ClampInt(p);
  size = ClampInt(s);
}

std::string CouldNotOpen(const std::string& fileName, const std::string& purpose) {
  return LoadMessage(Msg::SErrorCouldNotOpe1) + " '" + fileName + "' " + purpose;
}

// The message table has no "for saving." fragment, so this one stays English.
constexpr const char* kForSaving = "for saving.";

}  // namespace

ConfigClass::ConfigClass(Notifier& notifier) : notifier_(&notifier) {}

bool ConfigClass::Initialize(const std::string& settingsFolder, const std::string& displayName,
                             const std::string& copyright, const std::string& projectName,
                             const std::string& programVersion, const std::string& formatVersion,
                             const std::string& fileExtension, const std::string& extraText) {
  DisplayName = displayName;
  Copyright = copyright;
  ProjectName = projectName;
  ProgramVersion = programVersion;
  FormatVersion = formatVersion;
  FileExtension = fileExtension;
  ExtraText = extraText;

  std::error_code ec;
  // Linux only. On failure ec is set and ProgramFile is empty; with no settings folder given,
  // ConfigFolder then ends up as "/".
  ProgramFile = fs::read_symlink("/proc/self/exe", ec).string();
  if (settingsFolder.empty()) {
    const fs::path folder = fs::path(ProgramFile).parent_path();
    ConfigFolder = folder.string();
    // Makes the program's folder the working directory, so relative paths resolve there; a failure
    // is ignored.
    fs::current_path(folder, ec);
  } else {
    ConfigFolder = settingsFolder;
  }
  // File names are appended directly to ConfigFolder, so it must end in a slash.
  if (ConfigFolder.empty() || ConfigFolder.back() != '/') ConfigFolder += '/';
  return true;
}

bool ConfigClass::ProcessCommandLine(const std::string&, bool) { return true; }

bool ConfigClass::LoadDefaultFile() {
  // The LoadFailed hook runs only from here, not from a direct loadfile call.
  const bool ok = loadfile(DefaultSettingsFile);
  if (!ok) LoadFailed();
  return ok;
}

bool ConfigClass::loadfile(const std::string& fileName) {
  // Recorded before any check, so a failed load still changes the current file name.
  CurrentSettingsFile = fileName;
  if (fileName.empty()) return false;
  if (ProjectName.empty()) {
    Show(LoadMessage(Msg::SProgrammingErrorN));
    return false;
  }
  IniFile ini(ConfigFolder + fileName);
  if (!ini.Load()) {
    Show(CouldNotOpen(fileName, LoadMessage(Msg::SForLoading)));
    return false;
  }
  // Missing keys default to the running program's own versions, and a missing date defaults to
  // today.
  LoadedFileVersion = ini.ReadString(ProjectName, "FileVersion", FormatVersion);
  LoadedCreatedByVersion = ini.ReadString(ProjectName, "CreatedByVersion", ProgramVersion);
  LoadedSaveDate = ini.ReadDate(ProjectName, "SaveDate", TDateTime::Now().DateOnly());
  bool ok = false;
  try {
    ok = Load(ini);
  } catch (...) {
    ok = false;  // a hook that throws has not loaded the settings
  }
  // A failed load marks the settings as changed, so they are written at exit.
  SettingsChanged = !ok;
  return ok;
}

bool ConfigClass::savefile(const std::string& fileName) {
  // Unlike loadfile, this returns silently and leaves CurrentSettingsFile unchanged.
  if (ProjectName.empty()) return false;
  CurrentSettingsFile = fileName;
  if (fileName.empty()) {
    Show(LoadMessage(Msg::SProgrammingErrorN1));
    return false;
  }
  // Keys the program does not write (other sections, other programs' keys) survive.
  IniFile ini(ConfigFolder + fileName);
  // The existing file is read first so the keys described above keep their values.
  if (!ini.Load()) {
    Show(CouldNotOpen(fileName, kForSaving));
    return false;
  }
  ini.WriteString(ProjectName, "FileVersion", FormatVersion);
  ini.WriteString(ProjectName, "CreatedByVersion", ProgramVersion);
  ini.WriteDate(ProjectName, "SaveDate", TDateTime::Now().DateOnly());
  bool ok = false;
  try {
    ok = Save(ini);
  } catch (...) {
    return false;  // half-written settings are not stored; the mark stays
  }
  // If the Save hook answered false, the file is still written and the mark still cleared, but the
  // call answers false.
  if (!ini.Save()) {
    Show(CouldNotOpen(fileName, kForSaving));
    return false;
  }
  SettingsChanged = false;
  return ok;
}

std::string ConfigClass::GetTitle() const { return DisplayName; }

// There is no registry here; nothing to write, so nothing can fail.
bool ConfigClass::SaveRegistryValues() { return true; }

bool ConfigClass::Load(IniFile&) { return true; }
bool ConfigClass::Save(IniFile&) { return true; }
void ConfigClass::LoadFailed() {}

bool ConfigClass::SaveFormBounds(IniFile& ini, const FormBounds& form, const std::string& name) {
  const std::string section = Or(name, form.name) + ".form";
  // Each write runs even after an earlier failure, because "&& ok" follows the call.
  bool ok = ini.WriteInteger(section, "Left", form.left);
  ok = ini.WriteInteger(section, "Top", form.top) && ok;
  ok = ini.WriteInteger(section, "Width", form.width) && ok;
  ok = ini.WriteInteger(section, "Height", form.height) && ok;
  return ok;
}

bool ConfigClass::LoadFormBounds(IniFile& ini, FormBounds& form, const std::string& name,
                                 ScreenSize screen) {
  const std::string section = Or(name, form.name) + ".form";
  form.left = ini.ReadInteger(section, "Left", form.left);
  form.top = ini.ReadInteger(section, "Top", form.top);
  form.width = ini.ReadInteger(section, "Width", form.width);
  form.height = ini.ReadInteger(section, "Height", form.height);
  // The stored values are applied first, then clamped to the screen, one axis at a time.
  KeepOnScreen(form.left, form.width, form.minWidth, screen.width);
  KeepOnScreen(form.top, form.height, form.minHeight, screen.height);
  return true;
}

bool ConfigClass::SaveControlText(IniFile& ini, const ControlText& control,
                                  const std::string& section, const std::string& key) {
  return ini.WriteString(section, Or(key, control.name), control.text);
}

bool ConfigClass::LoadControlText(IniFile& ini, ControlText& control, const std::string& section,
                                  const std::string& key) {
  control.text = ini.ReadString(section, Or(key, control.name), control.text);
  return true;
}

bool ConfigClass::SaveCheckBox(IniFile& ini, const CheckBoxState& checkBox,
                               const std::string& section, const std::string& key) {
  return ini.WriteBool(section, Or(key, checkBox.name), checkBox.checked);
}

bool ConfigClass::LoadCheckBox(IniFile& ini, CheckBoxState& checkBox, const std::string& section,
                               const std::string& key) {
  checkBox.checked = ini.ReadBool(section, Or(key, checkBox.name), checkBox.checked);
  return true;
}

bool ConfigClass::SaveComboBox(IniFile& ini, const ComboBoxState& comboBox,
                               const std::string& section, const std::string& key) {
  return ini.WriteString(section, Or(key, comboBox.name), comboBox.text);
}

namespace {

void Select(ComboBoxState& comboBox, size_t i) {
  comboBox.itemIndex = static_cast<int>(i);
  comboBox.text = comboBox.items[i];
}

// Selects the item equal to text; false when there is none.
bool SelectEqual(ComboBoxState& comboBox, const std::string& text) {
  const auto it = std::find(comboBox.items.begin(), comboBox.items.end(), text);
  if (it == comboBox.items.end()) return false;
  Select(comboBox, static_cast<size_t>(it - comboBox.items.begin()));
  return true;
}

}  // namespace

bool ConfigClass::LoadComboBox(IniFile& ini, ComboBoxState& comboBox, const std::string& section,
                               const std::string& key) {
  // A stored text matching no item leaves itemIndex and text as they were; a missing key
  // re-selects the current text if it is an item.
  SelectEqual(comboBox, ini.ReadString(section, Or(key, comboBox.name), comboBox.text));
  return true;
}

bool ConfigClass::LoadComboBoxPartial(IniFile& ini, ComboBoxState& comboBox,
                                      const std::string& section, const std::string& key) {
  const std::string text = ini.ReadString(section, Or(key, comboBox.name), comboBox.text);
  // The empty check matters: find("") matches every item at offset 0, so the loop below would
  // otherwise select the first item.
  if (SelectEqual(comboBox, text) || text.empty()) return true;
  for (size_t i = 0; i < comboBox.items.size(); ++i) {
    // The first item containing the text, in list order, wins.
    if (comboBox.items[i].find(text) != std::string::npos) {
      Select(comboBox, i);
      break;
    }
  }
  return true;
}

bool ConfigClass::SaveListView(IniFile& ini, const ListViewState& listView, bool withRows,
                               const std::string& name) {
  const std::string section = Or(name, listView.name) + ".listView";
  // Erasing first drops rows and columns left from an earlier, longer save.
  ini.EraseSection(section);
  bool ok = true;
  for (size_t n = 0; n < listView.columns.size(); ++n) {
    const ListViewColumn& c = listView.columns[n];
    const std::string N = Num(static_cast<int64_t>(n));
    ok = ini.WriteInteger(section, "columnid." + N, c.id) && ok;
    ok = ini.WriteInteger(section, "columnwidth." + N, c.width) && ok;
    ok = ini.WriteInteger(section, "columntag." + N, c.tag) && ok;
  }
  if (!withRows) return ok;

  // The number of sub-item columns; with no columns, only the caption and check mark are stored.
  const size_t further = listView.columns.empty() ? 0 : listView.columns.size() - 1;
  int64_t i = 0;
  std::vector<std::string> values;
  for (const ListViewRow& row : listView.rows) {
    values.clear();
    // Every value of a row is checked before any key is written, so a row is stored whole or not
    // at all.
    bool storable = IniFile::ValidValue(row.caption);
    for (size_t j = 1; j <= further; ++j) {
      // A row short of sub-items stores empty texts for the missing ones.
      const std::string& sub = j <= row.subItems.size() ? row.subItems[j - 1] : std::string();
      storable = storable && IniFile::ValidValue(sub);
      values.push_back("\"" + sub + "\"");
    }
    if (!storable) {
      ok = false;
      continue;
    }
    const std::string I = Num(i);
    ok = ini.WriteBool(section, I + ".c", row.checked) && ok;
    ok = ini.WriteString(section, I + ".0", row.caption) && ok;
    for (size_t j = 1; j <= further; ++j) {
      ok = ini.WriteString(section, I + "." + Num(static_cast<int64_t>(j)), values[j - 1]) && ok;
    }
    // i advances only for stored rows, keeping the keys consecutive; LoadListView stops at the
    // first missing index.
    ++i;
  }
  return ok;
}

bool ConfigClass::LoadListView(IniFile& ini, ListViewState& listView, bool withRows,
                               const std::string& name) {
  const std::string section = Or(name, listView.name) + ".listView";
  // Rows are cleared even when withRows is false.
  listView.rows.clear();
  const size_t columns = listView.columns.size();
  for (size_t n = 0; n < columns; ++n) {
    const std::string N = Num(static_cast<int64_t>(n));
    // Stored slots are matched to columns by id, not by position; an unknown id, or -1 for a
    // missing key, skips the slot. The order of listView.columns never changes.
    const int id = ini.ReadInteger(section, "columnid." + N, -1);
    const auto it = std::find_if(listView.columns.begin(), listView.columns.end(),
                                 [id](const ListViewColumn& c) { return c.id == id; });
    if (it == listView.columns.end()) continue;
    it->width = ini.ReadInteger(section, "columnwidth." + N, it->width);
    it->tag = ini.ReadInteger(section, "columntag." + N, it->tag);
  }
  if (!withRows) return true;

  // Reads rows until the first missing caption or kMaxListRows. Sub-items follow the current
  // column count, and missing ones read as "".
  for (int i = 0; i < kMaxListRows; ++i) {
    const std::string I = Num(i);
    std::string caption = ini.ReadString(section, I + ".0", kDone);
    if (caption == kDone) break;
    ListViewRow row;
    row.caption = std::move(caption);
    row.checked = ini.ReadBool(section, I + ".c", false);
    for (size_t j = 1; j < columns; ++j) {
      row.subItems.push_back(ini.ReadString(section, I + "." + Num(static_cast<int64_t>(j)), ""));
    }
    listView.rows.push_back(std::move(row));
  }
  return true;
}
