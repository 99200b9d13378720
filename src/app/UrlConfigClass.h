#pragma once
// The program's settings on the settings store. Each area of the window hands
// in the keys it owns; the store reads them in their numbered order and writes
// them in the file's own order.

#include <functional>
#include <string>

#include "app/SettingKeys.h"
#include "foundation/ConfigClass.h"

class UrlConfigClass : public ConfigClass {
 public:
  // beforeLoad runs first on every load (the window clears its results).
  UrlConfigClass(std::function<void()> beforeLoad, Notifier& notifier);

  // Throws std::logic_error for a number the file's order lacks or that is
  // taken already: a key that would never be written, or written twice.
  void AddKeys(const SettingKeyList& keys);

  bool Load(IniFile& ini) override;
  bool Save(IniFile& ini) override;

  std::string SaveUrlFilename;
  std::string LastDeviceSerialNumber;

 private:
  std::function<void()> beforeLoad_;
  SettingKeyList keys_;  // sorted by number
};
