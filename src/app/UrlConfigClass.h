#pragma once
// The program's settings on the settings store: the keys of the main window
// that start-up, the modes and the options need, read from and written to the
// window's controls.

#include <string>

#include "foundation/ConfigClass.h"

class TMainForm;

class UrlConfigClass : public ConfigClass {
 public:
  explicit UrlConfigClass(TMainForm& form, Notifier& notifier);

  bool Load(IniFile& ini) override;
  bool Save(IniFile& ini) override;

  std::string SaveUrlFilename;
  std::string LastDeviceSerialNumber;

 private:
  TMainForm& form_;
};
