#pragma once
// One key (or group of keys) of the settings file, owned by the area of the
// window whose controls it stores. Keys are numbered in the order they are
// read; the settings store writes them in an order of its own, so a new file
// keeps the layout users and older versions know.

#include <functional>
#include <string>
#include <vector>

class IniFile;

struct SettingKey {
  int number = 0;
  std::function<void(IniFile&)> load;
  std::function<void(IniFile&)> save;
};

using SettingKeyList = std::vector<SettingKey>;

namespace settingkeys {
inline const std::string kMainSection = "Main.form";
inline const std::string kMiscSection = "Misc";
inline const std::string kDeviceSection = "Device";
}  // namespace settingkeys
