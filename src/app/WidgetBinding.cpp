/*
 * Saves and loads the state of Qt widgets through an IniFile. Each widget kind is first turned
 * into a plain state struct keyed by the widget's objectName, which ConfigClass reads and writes.
 * Each load fills a state from the widget as it stands, passes it to ConfigClass, writes whatever
 * the state holds afterwards back into the widget, and returns ConfigClass's result. The *Key
 * functions wrap a load and save pair into a numbered SettingKey whose closures hold raw widget
 * pointers, so each widget must outlive its key.
 */
#include "app/WidgetBinding.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGuiApplication>
#include <QHeaderView>
#include <QLineEdit>
#include <QScreen>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QTreeWidget>

#include <algorithm>

#include "app/WindowPlacement.h"

namespace binding {
namespace {

// The object name is the key a widget is stored under, so widgets saved this way need distinct
// names.
std::string Name(const QObject& o) { return o.objectName().toStdString(); }
QString Q(const std::string& s) { return QString::fromStdString(s); }

ComboBoxState ComboState(const QComboBox& combo) {
  ComboBoxState state;
  state.name = Name(combo);
  for (int i = 0; i < combo.count(); ++i) state.items.push_back(combo.itemText(i).toStdString());
  state.itemIndex = combo.currentIndex();
  state.text = combo.currentText().toStdString();
  return state;
}

ListViewState ListState(const QTreeWidget& list) {
  ListViewState state;
  state.name = Name(list);
  for (int c = 0; c < list.columnCount(); ++c)
    state.columns.push_back(ListViewColumn{c, list.columnWidth(c), 0});
  for (int r = 0; r < list.topLevelItemCount(); ++r) {
    const QTreeWidgetItem* item = list.topLevelItem(r);
    ListViewRow row;
    // Column 0 holds both the check mark and the caption; later columns become subItems in order.
    row.checked = item->checkState(0) == Qt::Checked;
    row.caption = item->text(0).toStdString();
    for (int c = 1; c < list.columnCount(); ++c)
      row.subItems.push_back(item->text(c).toStdString());
    state.rows.push_back(std::move(row));
  }
  return state;
}

}  // namespace

bool SaveForm(IniFile& ini, const QWidget& form, const std::string& name) {
  const QRect g = form.geometry();
  FormBounds b{Name(form),          g.x(), g.y(), g.width(), g.height(), form.minimumWidth(),
               form.minimumHeight()};
  return ConfigClass::SaveFormBounds(ini, b, name);
}

bool LoadForm(IniFile& ini, QWidget& form, const std::string& name) {
  const QRect g = form.geometry();
  FormBounds b{Name(form),          g.x(), g.y(), g.width(), g.height(), form.minimumWidth(),
               form.minimumHeight()};
  // With no primary screen, the form's own extent stands in for the screen: at (10,20) with size
  // 300x200, right is 309 and bottom is 219, giving 310x220.
  ScreenSize screen{g.right() + 1, g.bottom() + 1};
  if (const QScreen* s = QGuiApplication::primaryScreen()) {
    const QRect a = s->availableGeometry();
    screen = {a.width(), a.height()};
  }
  const bool ok = ConfigClass::LoadFormBounds(ini, b, name, screen);
  // The loaded bounds are fitted to the form's minimum and maximum size before being placed on the
  // screens.
  form.setGeometry(PlaceOnScreens(
      ClampWindowBounds(b.left, b.top, b.width, b.height, form.minimumSize(), form.maximumSize())));
  return ok;
}

bool SaveCheckBox(IniFile& ini, const QCheckBox& box, const std::string& section) {
  return ConfigClass::SaveCheckBox(ini, CheckBoxState{Name(box), box.isChecked()}, section, "");
}

bool LoadCheckBox(IniFile& ini, QCheckBox& box, const std::string& section) {
  CheckBoxState state{Name(box), box.isChecked()};
  const bool ok = ConfigClass::LoadCheckBox(ini, state, section, "");
  box.setChecked(state.checked);
  return ok;
}

bool SaveText(IniFile& ini, const QLineEdit& edit, const std::string& section) {
  return ConfigClass::SaveControlText(ini, ControlText{Name(edit), edit.text().toStdString()},
                                      section, "");
}

bool LoadText(IniFile& ini, QLineEdit& edit, const std::string& section) {
  ControlText control{Name(edit), edit.text().toStdString()};
  const bool ok = ConfigClass::LoadControlText(ini, control, section, "");
  edit.setText(Q(control.text));
  return ok;
}

bool SaveCombo(IniFile& ini, const QComboBox& combo, const std::string& section) {
  return ConfigClass::SaveComboBox(ini, ComboState(combo), section, "");
}

bool LoadCombo(IniFile& ini, QComboBox& combo, const std::string& section, bool partial) {
  ComboBoxState state = ComboState(combo);
  const bool ok = partial ? ConfigClass::LoadComboBoxPartial(ini, state, section, "")
                          : ConfigClass::LoadComboBox(ini, state, section, "");
  // Only the index is written back, and an index outside the current items is ignored, so the
  // combo keeps its choice; the loaded text and item list are not applied.
  if (state.itemIndex >= 0 && state.itemIndex < combo.count())
    combo.setCurrentIndex(state.itemIndex);
  return ok;
}

bool SaveList(IniFile& ini, const QTreeWidget& list) {
  return ConfigClass::SaveListView(ini, ListState(list), true, "");
}

bool LoadList(IniFile& ini, QTreeWidget& list) {
  ListViewState state = ListState(list);
  const bool ok = ConfigClass::LoadListView(ini, state, true, "");
  // Widths from the file are kept only for existing columns and positive values, and are clamped
  // to the header's section limits.
  for (const ListViewColumn& c : state.columns)
    if (c.id >= 0 && c.id < list.columnCount() && c.width > 0)
      list.setColumnWidth(c.id, std::clamp(c.width, list.header()->minimumSectionSize(),
                                           list.header()->maximumSectionSize()));
  // The rows are replaced entirely by the loaded state, which started as a copy of the current
  // rows.
  list.clear();
  for (const ListViewRow& row : state.rows) {
    auto* item = new QTreeWidgetItem(&list);
    item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
    item->setCheckState(0, row.checked ? Qt::Checked : Qt::Unchecked);
    item->setText(0, Q(row.caption));
    // Sub items beyond the list's columns are dropped: with 3 columns, only the first 2 of 4 sub
    // items land in columns 1 and 2.
    for (size_t c = 0; c < row.subItems.size() && int(c) + 1 < list.columnCount(); ++c)
      item->setText(int(c) + 1, Q(row.subItems[c]));
  }
  return ok;
}

SettingKey CheckBoxKey(int number, QCheckBox* box, const std::string& section) {
  return {number, [=](IniFile& ini) { LoadCheckBox(ini, *box, section); },
          [=](IniFile& ini) { SaveCheckBox(ini, *box, section); }};
}

SettingKey TextKey(int number, QLineEdit* edit, const std::string& section) {
  return {number, [=](IniFile& ini) { LoadText(ini, *edit, section); },
          [=](IniFile& ini) { SaveText(ini, *edit, section); }};
}

SettingKey ComboKey(int number, QComboBox* combo, const std::string& section, bool partial) {
  return {number, [=](IniFile& ini) { LoadCombo(ini, *combo, section, partial); },
          [=](IniFile& ini) { SaveCombo(ini, *combo, section); }};
}

SettingKey ListKey(int number, QTreeWidget* list) {
  return {number, [=](IniFile& ini) { LoadList(ini, *list); },
          [=](IniFile& ini) { SaveList(ini, *list); }};
}

SettingKey BoolKey(int number, QCheckBox* box, const std::string& section, const std::string& key) {
  // Reads with the box's current state as the default, so a missing key leaves the box unchanged.
  return {number,
          [=](IniFile& ini) { box->setChecked(ini.ReadBool(section, key, box->isChecked())); },
          [=](IniFile& ini) { ini.WriteBool(section, key, box->isChecked()); }};
}

SettingKey StringKey(int number, QLineEdit* edit, const std::string& section,
                     const std::string& key) {
  return {number,
          [=](IniFile& ini) {
            // The edit's current text is the default, so a missing key leaves it as it was.
            edit->setText(Q(ini.ReadString(section, key, edit->text().toStdString())));
          },
          [=](IniFile& ini) { ini.WriteString(section, key, edit->text().toStdString()); }};
}

SettingKey IntegerKey(int number, QSpinBox* spin, const std::string& section,
                      const std::string& key) {
  return {number,
          [=](IniFile& ini) { spin->setValue(ini.ReadInteger(section, key, spin->value())); },
          [=](IniFile& ini) { ini.WriteInteger(section, key, spin->value()); }};
}

}  // namespace binding
