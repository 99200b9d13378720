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
  f.splitterPosition_ =
      std::clamp(ini.ReadInteger(kMain, "SplitterPosition", f.splitterPosition_), 0, QWIDGETSIZE_MAX);
  const int page = ini.ReadInteger(kMain, "CurrentPage", f.MainPageControl->currentIndex());
  if (page >= 0 && page < f.MainPageControl->count() && f.MainPageControl->isTabVisible(page))
    f.MainPageControl->setCurrentIndex(page);
  binding::LoadCheckBox(ini, *f.ViewPacketsCheckBox, kMain);
  binding::LoadCheckBox(ini, *f.CheckBoxAutoShowNewPackets, kMain);
  binding::LoadCheckBox(ini, *f.RemoveDuplicates, kMain);
  f.simpleMode_ = ini.ReadBool(kMain, "SimpleMode", f.simpleMode_);
  f.AdvancedModeItem->setChecked(!f.simpleMode_);
  binding::LoadCombo(ini, *f.FilterComboBox, kMain, false);
  binding::LoadText(ini, *f.QuickSearchString, kMain);
  binding::LoadText(ini, *f.KeywordFilterEdit, kMain);
  binding::LoadText(ini, *f.EditMustContainString, kMain);
  binding::LoadCheckBox(ini, *f.ClearSearch, kMain);
  binding::LoadCombo(ini, *f.ComAdapter, kMain, true);
  binding::LoadCheckBox(ini, *f.SniffFilterIPBox, kMain);
  binding::LoadCombo(ini, *f.SniffingEngine_ComboBox, kMain, false);
  binding::LoadList(ini, *f.PatternList);
  binding::LoadCheckBox(ini, *f.CheckBoxDiscardFilteredUrls, kMain);
  binding::LoadList(ini, *f.LinkList);
  binding::LoadText(ini, *f.NondefaultBrowserEdit, kMain);
  SaveUrlFilename = ini.ReadString(kMain, "SaveUrlFilename", SaveUrlFilename);
  f.AlwaysonTopMenuItem->setChecked(
      ini.ReadBool(kMisc, "MenuOnTop", f.AlwaysonTopMenuItem->isChecked()));
  f.CheckBoxManualBrowser->setChecked(
      ini.ReadBool(kMisc, "CheckBoxManualBrowser", f.CheckBoxManualBrowser->isChecked()));
  f.SetMainTopmost(f.AlwaysonTopMenuItem->isChecked());
  binding::LoadCheckBox(ini, *f.DebugCheckBox, kMain);
  f.DebugCheckBox->setChecked(false);
  f.CheckBoxAutoDetermineAdapter->setChecked(
      ini.ReadBool(kMain, "AutoDetermineAdapter", f.CheckBoxAutoDetermineAdapter->isChecked()));
  f.CheckBoxCheckUpdatesStartup->setChecked(ini.ReadBool(
      kMain, "CheckBoxCheckUpdatesStartup", f.CheckBoxCheckUpdatesStartup->isChecked()));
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
  f.ignoreUrlsFromDevice_ = f.Quavio().CheckBox_ZarvoIgnoreUrlFromZarvo->isChecked();
  f.EditAutoDetectURL->setText(Q(
      ini.ReadString(kMisc, "EditAutoDetectURL", f.EditAutoDetectURL->text().toStdString())));
  f.EditAutoDetectLookString->setText(Q(ini.ReadString(
      kMisc, "EditAutoDetectLookString", f.EditAutoDetectLookString->text().toStdString())));
  f.CheckBoxSaveNearby->setChecked(
      ini.ReadBool(kMain, "CheckBoxSaveNearby", f.CheckBoxSaveNearby->isChecked()));
  f.acNumberEditSubequents->setValue(
      ini.ReadInteger(kMisc, "acNumberEditSubequents", f.acNumberEditSubequents->value()));
  f.CheckBoxMinimizeToTray->setChecked(
      ini.ReadBool(kMain, "CheckBoxMinimizeToTray", f.CheckBoxMinimizeToTray->isChecked()));
  f.CheckBoxStartupSearch->setChecked(
      ini.ReadBool(kMain, "CheckBoxStartupSearch", f.CheckBoxStartupSearch->isChecked()));
  f.CheckBoxAlsoFindAll->setChecked(
      ini.ReadBool(kMain, "CheckBoxAlsoFindAll", f.CheckBoxAlsoFindAll->isChecked()));
  return true;
}

bool UrlConfigClass::Save(IniFile& ini) {
  TMainForm& f = form_;
  binding::SaveForm(ini, f, "Main");
  ini.WriteInteger(kMain, "SplitterPosition", f.splitterPosition_);
  ini.WriteInteger(kMain, "CurrentPage", f.MainPageControl->currentIndex());
  binding::SaveCheckBox(ini, *f.ViewPacketsCheckBox, kMain);
  binding::SaveCheckBox(ini, *f.CheckBoxAutoShowNewPackets, kMain);
  binding::SaveCheckBox(ini, *f.RemoveDuplicates, kMain);
  binding::SaveText(ini, *f.QuickSearchString, kMain);
  binding::SaveText(ini, *f.KeywordFilterEdit, kMain);
  binding::SaveText(ini, *f.EditMustContainString, kMain);
  binding::SaveCombo(ini, *f.FilterComboBox, kMain);
  binding::SaveCheckBox(ini, *f.ClearSearch, kMain);
  binding::SaveCombo(ini, *f.ComAdapter, kMain);
  binding::SaveCheckBox(ini, *f.SniffFilterIPBox, kMain);
  binding::SaveCombo(ini, *f.SniffingEngine_ComboBox, kMain);
  binding::SaveList(ini, *f.PatternList);
  binding::SaveCheckBox(ini, *f.CheckBoxDiscardFilteredUrls, kMain);
  binding::SaveList(ini, *f.LinkList);
  binding::SaveText(ini, *f.NondefaultBrowserEdit, kMain);
  ini.WriteString(kMain, "SaveUrlFilename", SaveUrlFilename);
  ini.WriteBool(kMisc, "MenuOnTop", f.AlwaysonTopMenuItem->isChecked());
  ini.WriteBool(kMisc, "CheckBoxManualBrowser", f.CheckBoxManualBrowser->isChecked());
  binding::SaveCheckBox(ini, *f.DebugCheckBox, kMain);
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
  ini.WriteBool(kMain, "SimpleMode", f.simpleMode_);
  ini.WriteBool(kMain, "AutoDetermineAdapter", f.CheckBoxAutoDetermineAdapter->isChecked());
  ini.WriteBool(kMain, "CheckBoxCheckUpdatesStartup", f.CheckBoxCheckUpdatesStartup->isChecked());
  ini.WriteString(kMisc, "EditAutoDetectURL", f.EditAutoDetectURL->text().toStdString());
  ini.WriteString(kMisc, "EditAutoDetectLookString", f.EditAutoDetectLookString->text().toStdString());
  ini.WriteBool(kMain, "CheckBoxSaveNearby", f.CheckBoxSaveNearby->isChecked());
  ini.WriteInteger(kMisc, "acNumberEditSubequents", f.acNumberEditSubequents->value());
  ini.WriteBool(kMain, "CheckBoxMinimizeToTray", f.CheckBoxMinimizeToTray->isChecked());
  ini.WriteBool(kMain, "CheckBoxStartupSearch", f.CheckBoxStartupSearch->isChecked());
  ini.WriteBool(kMain, "CheckBoxAlsoFindAll", f.CheckBoxAlsoFindAll->isChecked());
  return true;
}
