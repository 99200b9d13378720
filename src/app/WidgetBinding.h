#pragma once
// Thin adapters between Qt widgets and the settings store's plain-data
// helpers: copy the widget's state out, call the helper, copy the result back.

#include <string>

#include "app/SettingKeys.h"
#include "foundation/ConfigClass.h"

class QCheckBox;
class QComboBox;
class QLineEdit;
class QSpinBox;
class QTreeWidget;
class QWidget;

namespace binding {

bool SaveForm(IniFile& ini, const QWidget& form, const std::string& name);
bool LoadForm(IniFile& ini, QWidget& form, const std::string& name);
bool SaveCheckBox(IniFile& ini, const QCheckBox& box, const std::string& section);
// Sets the box, which runs its change handlers as a click would.
bool LoadCheckBox(IniFile& ini, QCheckBox& box, const std::string& section);
bool SaveText(IniFile& ini, const QLineEdit& edit, const std::string& section);
bool LoadText(IniFile& ini, QLineEdit& edit, const std::string& section);
bool SaveCombo(IniFile& ini, const QComboBox& combo, const std::string& section);
// Chooses the stored entry (partial: else the first containing it); no handler runs.
bool LoadCombo(IniFile& ini, QComboBox& combo, const std::string& section, bool partial);
bool SaveList(IniFile& ini, const QTreeWidget& list);
bool LoadList(IniFile& ini, QTreeWidget& list);

// Settings keys stored under the control's own name, by the routines above.
SettingKey CheckBoxKey(int number, QCheckBox* box, const std::string& section);
SettingKey TextKey(int number, QLineEdit* edit, const std::string& section);
SettingKey ComboKey(int number, QComboBox* combo, const std::string& section, bool partial);
SettingKey ListKey(int number, QTreeWidget* list);
// Settings keys under a name of their own, read and written as plain values.
// Setting a box or a text runs its change handlers as the user's change would.
SettingKey BoolKey(int number, QCheckBox* box, const std::string& section, const std::string& key);
SettingKey StringKey(int number, QLineEdit* edit, const std::string& section,
                     const std::string& key);
SettingKey IntegerKey(int number, QSpinBox* spin, const std::string& section,
                      const std::string& key);

}  // namespace binding
