#include "app/UrlConfigClass.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QSpinBox>
#include <QSplitter>
#include <QTabWidget>

#include <algorithm>

#include "app/MainForm.h"
#include "app/WidgetBinding.h"

namespace {
const std::string kMain = "Main.form";
const std::string kMisc = "Misc";
const std::string kDevice = "Device";

QString Q(const std::string& s) { return QString::fromStdString(s); }
}  // namespace

UrlConfigClass::UrlConfigClass(TMainForm& form, Notifier& notifier)
    : ConfigClass(notifier), form_(form) {}

bool UrlConfigClass::Load(IniFile& ini) {
  TMainForm& f = form_;
  f.ClearAllResults();
  binding::LoadForm(ini, f, "Main");
  // A pane's height: within what a widget can be.
  f.SetSplitterPosition(std::clamp(ini.ReadInteger(kMain, "SplitterPosition", f.SplitterPosition()),
                                   0, QWIDGETSIZE_MAX));
  const int page = ini.ReadInteger(kMain, "CurrentPage", f.MainPageControl->currentIndex());
  if (page >= 0 && page < f.MainPageControl->count() && f.MainPageControl->isTabVisible(page))
    f.MainPageControl->setCurrentIndex(page);
  binding::LoadCheckBox(ini, *f.SearchPane().ViewPacketsCheckBox, kMain);
  binding::LoadCheckBox(ini, *f.SearchPane().CheckBoxAutoShowNewPackets, kMain);
  binding::LoadCheckBox(ini, *f.Options().RemoveDuplicates, kMain);
  f.SetSimpleMode(ini.ReadBool(kMain, "SimpleMode", f.IsSimpleMode()));
  f.Menus().AdvancedModeItem->setChecked(!f.IsSimpleMode());
  binding::LoadCombo(ini, *f.SearchPane().FilterComboBox, kMain, false);
  binding::LoadText(ini, *f.SearchPane().QuickSearchString, kMain);
  binding::LoadText(ini, *f.SearchPane().KeywordFilterEdit, kMain);
  binding::LoadText(ini, *f.SearchPane().EditMustContainString, kMain);
  binding::LoadCheckBox(ini, *f.Options().ClearSearch, kMain);
  binding::LoadCombo(ini, *f.Options().ComAdapter, kMain, true);
  binding::LoadCheckBox(ini, *f.Options().SniffFilterIPBox, kMain);
  binding::LoadCombo(ini, *f.Options().SniffingEngine_ComboBox, kMain, false);
  binding::LoadList(ini, *f.Options().PatternList);
  binding::LoadCheckBox(ini, *f.Options().CheckBoxDiscardFilteredUrls, kMain);
  binding::LoadList(ini, *f.Options().LinkList);
  binding::LoadText(ini, *f.Options().NondefaultBrowserEdit, kMain);
  SaveUrlFilename = ini.ReadString(kMain, "SaveUrlFilename", SaveUrlFilename);
  f.Menus().AlwaysonTopMenuItem->setChecked(
      ini.ReadBool(kMisc, "MenuOnTop", f.Menus().AlwaysonTopMenuItem->isChecked()));
  f.Options().CheckBoxManualBrowser->setChecked(
      ini.ReadBool(kMisc, "CheckBoxManualBrowser", f.Options().CheckBoxManualBrowser->isChecked()));
  f.SetMainTopmost(f.Menus().AlwaysonTopMenuItem->isChecked());
  binding::LoadCheckBox(ini, *f.Options().DebugCheckBox, kMain);
  f.Options().DebugCheckBox->setChecked(false);
  f.Options().CheckBoxAutoDetermineAdapter->setChecked(
      ini.ReadBool(kMain, "AutoDetermineAdapter", f.Options().CheckBoxAutoDetermineAdapter->isChecked()));
  f.Options().CheckBoxCheckUpdatesStartup->setChecked(ini.ReadBool(
      kMain, "CheckBoxCheckUpdatesStartup", f.Options().CheckBoxCheckUpdatesStartup->isChecked()));
  LastDeviceSerialNumber = ini.ReadString(kDevice, "LastDeviceSerialNumber", LastDeviceSerialNumber);
  f.Quavio().CheckBoxZarvoTesting->setChecked(ini.ReadBool(
      kDevice, "BackgroundCompatibilityTest", f.Quavio().CheckBoxZarvoTesting->isChecked()));
  f.Quavio().CheckBoxEnableCustomZarvo->setChecked(ini.ReadBool(
      kDevice, "EnableCustomZarvo", f.Quavio().CheckBoxEnableCustomZarvo->isChecked()));
  f.Quavio().acIPEditCustomZarvo->setText(Q(ini.ReadString(
      kDevice, "IPEditCustomZarvo", f.Quavio().acIPEditCustomZarvo->text().toStdString())));
  f.Quavio().acEditCustomZarvoName->setText(Q(ini.ReadString(
      kDevice, "EditCustomZarvoName", f.Quavio().acEditCustomZarvoName->text().toStdString())));
  f.Quavio().CheckBox_ZarvoIgnoreUrlFromZarvo->setChecked(ini.ReadBool(
      kDevice, "IgnoreUrlFromZarvo", f.Quavio().CheckBox_ZarvoIgnoreUrlFromZarvo->isChecked()));
  f.SetIgnoreUrlsFromDevice(f.Quavio().CheckBox_ZarvoIgnoreUrlFromZarvo->isChecked());
  f.Options().EditAutoDetectURL->setText(Q(
      ini.ReadString(kMisc, "EditAutoDetectURL", f.Options().EditAutoDetectURL->text().toStdString())));
  f.Options().EditAutoDetectLookString->setText(Q(ini.ReadString(
      kMisc, "EditAutoDetectLookString", f.Options().EditAutoDetectLookString->text().toStdString())));
  f.Options().CheckBoxSaveNearby->setChecked(
      ini.ReadBool(kMain, "CheckBoxSaveNearby", f.Options().CheckBoxSaveNearby->isChecked()));
  f.Options().acNumberEditSubequents->setValue(
      ini.ReadInteger(kMisc, "acNumberEditSubequents", f.Options().acNumberEditSubequents->value()));
  f.Options().CheckBoxMinimizeToTray->setChecked(
      ini.ReadBool(kMain, "CheckBoxMinimizeToTray", f.Options().CheckBoxMinimizeToTray->isChecked()));
  f.Options().CheckBoxStartupSearch->setChecked(
      ini.ReadBool(kMain, "CheckBoxStartupSearch", f.Options().CheckBoxStartupSearch->isChecked()));
  f.Options().CheckBoxAlsoFindAll->setChecked(
      ini.ReadBool(kMain, "CheckBoxAlsoFindAll", f.Options().CheckBoxAlsoFindAll->isChecked()));
  return true;
}

bool UrlConfigClass::Save(IniFile& ini) {
  TMainForm& f = form_;
  binding::SaveForm(ini, f, "Main");
  ini.WriteInteger(kMain, "SplitterPosition", f.SplitterPosition());
  ini.WriteInteger(kMain, "CurrentPage", f.MainPageControl->currentIndex());
  binding::SaveCheckBox(ini, *f.SearchPane().ViewPacketsCheckBox, kMain);
  binding::SaveCheckBox(ini, *f.SearchPane().CheckBoxAutoShowNewPackets, kMain);
  binding::SaveCheckBox(ini, *f.Options().RemoveDuplicates, kMain);
  binding::SaveText(ini, *f.SearchPane().QuickSearchString, kMain);
  binding::SaveText(ini, *f.SearchPane().KeywordFilterEdit, kMain);
  binding::SaveText(ini, *f.SearchPane().EditMustContainString, kMain);
  binding::SaveCombo(ini, *f.SearchPane().FilterComboBox, kMain);
  binding::SaveCheckBox(ini, *f.Options().ClearSearch, kMain);
  binding::SaveCombo(ini, *f.Options().ComAdapter, kMain);
  binding::SaveCheckBox(ini, *f.Options().SniffFilterIPBox, kMain);
  binding::SaveCombo(ini, *f.Options().SniffingEngine_ComboBox, kMain);
  binding::SaveList(ini, *f.Options().PatternList);
  binding::SaveCheckBox(ini, *f.Options().CheckBoxDiscardFilteredUrls, kMain);
  binding::SaveList(ini, *f.Options().LinkList);
  binding::SaveText(ini, *f.Options().NondefaultBrowserEdit, kMain);
  ini.WriteString(kMain, "SaveUrlFilename", SaveUrlFilename);
  ini.WriteBool(kMisc, "MenuOnTop", f.Menus().AlwaysonTopMenuItem->isChecked());
  ini.WriteBool(kMisc, "CheckBoxManualBrowser", f.Options().CheckBoxManualBrowser->isChecked());
  binding::SaveCheckBox(ini, *f.Options().DebugCheckBox, kMain);
  ini.WriteString(kDevice, "LastDeviceSerialNumber", LastDeviceSerialNumber);
  ini.WriteBool(kDevice, "BackgroundCompatibilityTest",
                f.Quavio().CheckBoxZarvoTesting->isChecked());
  ini.WriteBool(kDevice, "EnableCustomZarvo", f.Quavio().CheckBoxEnableCustomZarvo->isChecked());
  ini.WriteString(kDevice, "IPEditCustomZarvo",
                  f.Quavio().acIPEditCustomZarvo->text().toStdString());
  ini.WriteString(kDevice, "EditCustomZarvoName",
                  f.Quavio().acEditCustomZarvoName->text().toStdString());
  ini.WriteBool(kDevice, "IgnoreUrlFromZarvo",
                f.Quavio().CheckBox_ZarvoIgnoreUrlFromZarvo->isChecked());
  ini.WriteBool(kMain, "SimpleMode", f.IsSimpleMode());
  ini.WriteBool(kMain, "AutoDetermineAdapter", f.Options().CheckBoxAutoDetermineAdapter->isChecked());
  ini.WriteBool(kMain, "CheckBoxCheckUpdatesStartup", f.Options().CheckBoxCheckUpdatesStartup->isChecked());
  ini.WriteString(kMisc, "EditAutoDetectURL", f.Options().EditAutoDetectURL->text().toStdString());
  ini.WriteString(kMisc, "EditAutoDetectLookString", f.Options().EditAutoDetectLookString->text().toStdString());
  ini.WriteBool(kMain, "CheckBoxSaveNearby", f.Options().CheckBoxSaveNearby->isChecked());
  ini.WriteInteger(kMisc, "acNumberEditSubequents", f.Options().acNumberEditSubequents->value());
  ini.WriteBool(kMain, "CheckBoxMinimizeToTray", f.Options().CheckBoxMinimizeToTray->isChecked());
  ini.WriteBool(kMain, "CheckBoxStartupSearch", f.Options().CheckBoxStartupSearch->isChecked());
  ini.WriteBool(kMain, "CheckBoxAlsoFindAll", f.Options().CheckBoxAlsoFindAll->isChecked());
  return true;
}
