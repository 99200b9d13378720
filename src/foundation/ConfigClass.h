#pragma once
// The settings store: knows the settings folder and file, writes the version
// keys into the project's section and leaves the program's own keys to the
// Load/Save hooks of a subclass. Also carries the "settings changed" mark that
// decides whether the settings are saved at exit.
//
// The helpers that store form positions, control states and list views work on
// plain data; the GUI copies a widget into these structs, calls the helper and
// copies the result back.

#include <string>
#include <vector>

#include "foundation/DateTime.h"
#include "foundation/IniFile.h"
#include "foundation/Notifier.h"

// A form's position and size in pixels, with its smallest allowed size.
struct FormBounds {
  std::string name;  // the form's own name, used when no name is given
  int left = 0;
  int top = 0;
  int width = 0;
  int height = 0;
  int minWidth = 0;
  int minHeight = 0;
};

struct ScreenSize {
  int width = 0;
  int height = 0;
};

struct ControlText {
  std::string name;
  std::string text;
};

struct CheckBoxState {
  std::string name;
  bool checked = false;
};

struct ComboBoxState {
  std::string name;
  std::vector<std::string> items;
  int itemIndex = -1;  // -1: nothing selected
  std::string text;    // the shown text
};

struct ListViewColumn {
  int id = 0;  // stable identifier; stored columns are matched by it
  int width = 0;
  int tag = 0;
};

struct ListViewRow {
  bool checked = false;
  std::string caption;
  std::vector<std::string> subItems;  // columns 1, 2, ...
};

struct ListViewState {
  std::string name;
  std::vector<ListViewColumn> columns;
  std::vector<ListViewRow> rows;
};

class ConfigClass {
 public:
  explicit ConfigClass(Notifier& notifier = SilentNotifier());
  virtual ~ConfigClass() = default;

  void SetNotifier(Notifier& notifier) { notifier_ = &notifier; }

  std::string DisplayName;
  std::string Copyright;
  std::string ProjectName;
  std::string ProgramVersion;
  std::string FormatVersion;
  std::string ExtraText;
  std::string DefaultSettingsFile = "Settings.ini";
  bool AutoSave = true;
  std::string ProgramFile;
  std::string ConfigFolder;  // ends with "/"
  std::string FileExtension = ".cfg";
  std::string LoadedCreatedByVersion;
  std::string LoadedFileVersion;
  TDateTime LoadedSaveDate;
  std::string CurrentSettingsFile = "Settings.ini";
  bool SettingsChanged = false;

  bool Initialize(const std::string& settingsFolder, const std::string& displayName,
                  const std::string& copyright, const std::string& projectName,
                  const std::string& programVersion, const std::string& formatVersion,
                  const std::string& fileExtension, const std::string& extraText);
  bool ProcessCommandLine(const std::string& commandLine, bool flag);
  bool LoadDefaultFile();
  bool loadfile(const std::string& fileName);
  // False, with a message, when the file could not be written; SettingsChanged
  // then stays as it was so that the settings are not dropped silently.
  bool savefile(const std::string& fileName);
  std::string GetTitle() const;
  bool SaveRegistryValues();

  // Hooks for the program's own keys.
  virtual bool Load(IniFile& ini);
  virtual bool Save(IniFile& ini);
  virtual void LoadFailed();

  // Persistence helpers. An empty name or key means the item's own name.
  // Saves answer false when the file refused a value (see IniFile).
  static bool SaveFormBounds(IniFile& ini, const FormBounds& form, const std::string& name);
  // Applies the stored bounds, then keeps the form on the screen.
  static bool LoadFormBounds(IniFile& ini, FormBounds& form, const std::string& name,
                             ScreenSize screen);
  static bool SaveControlText(IniFile& ini, const ControlText& control, const std::string& section,
                              const std::string& key);
  static bool LoadControlText(IniFile& ini, ControlText& control, const std::string& section,
                              const std::string& key);
  static bool SaveCheckBox(IniFile& ini, const CheckBoxState& checkBox, const std::string& section,
                           const std::string& key);
  static bool LoadCheckBox(IniFile& ini, CheckBoxState& checkBox, const std::string& section,
                           const std::string& key);
  static bool SaveComboBox(IniFile& ini, const ComboBoxState& comboBox, const std::string& section,
                           const std::string& key);
  // Selects the item equal to the stored text; nothing changes when none is.
  static bool LoadComboBox(IniFile& ini, ComboBoxState& comboBox, const std::string& section,
                           const std::string& key);
  // As LoadComboBox, else the first item containing the stored text.
  static bool LoadComboBoxPartial(IniFile& ini, ComboBoxState& comboBox, const std::string& section,
                                  const std::string& key);
  // A row holding a line break or NUL cannot be stored: it is left out (the
  // rows after it keep theirs) and the answer is false.
  static bool SaveListView(IniFile& ini, const ListViewState& listView, bool withRows,
                           const std::string& name);
  static bool LoadListView(IniFile& ini, ListViewState& listView, bool withRows,
                           const std::string& name);

 private:
  void Show(const std::string& text) const { notifier_->ShowMessage(text); }

  Notifier* notifier_;  // not owned
};
