/*
 * Keeps settings keys, each a number with optional load and save callbacks, in a list sorted by
 * number, and reads or writes them through an IniFile. Load runs beforeLoad_ first and then each
 * loader in ascending number. Save walks kSaveOrder and calls the saver of whichever key holds
 * each number. The constructor registers keys for the class's two public fields, and other owners
 * add their keys through AddKeys.
 */
#include "app/UrlConfigClass.h"

#include <algorithm>
#include <array>
#include <stdexcept>

#include "foundation/IniFile.h"

namespace {

// The order the file has always been written in; reading goes 1, 2, 3, ...
constexpr std::array<int, 43> kSaveOrder = {
    1,  2,  3,  4,  5,  6,  9,  10, 11, 8,  12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23,
    26, 27, 28, 29, 30, 31, 32, 33, 34, 35, 36, 7,  24, 25, 37, 38, 39, 40, 41, 42, 43};

}  // namespace

UrlConfigClass::UrlConfigClass(std::function<void()> beforeLoad, Notifier& notifier)
    : ConfigClass(notifier), beforeLoad_(std::move(beforeLoad)) {
  using settingkeys::kDeviceSection;
  using settingkeys::kMainSection;
  // Each loader passes the field's current value as ReadString's third argument.
  AddKeys({
      {20,
       [this](IniFile& ini) {
         SaveUrlFilename = ini.ReadString(kMainSection, "SaveUrlFilename", SaveUrlFilename);
       },
       [this](IniFile& ini) { ini.WriteString(kMainSection, "SaveUrlFilename", SaveUrlFilename); }},
      {31,
       [this](IniFile& ini) {
         LastDeviceSerialNumber =
             ini.ReadString(kDeviceSection, "LastDeviceSerialNumber", LastDeviceSerialNumber);
       },
       [this](IniFile& ini) {
         ini.WriteString(kDeviceSection, "LastDeviceSerialNumber", LastDeviceSerialNumber);
       }},
  });
}

void UrlConfigClass::AddKeys(const SettingKeyList& keys) {
  for (const SettingKey& key : keys) {
    // A number missing from kSaveOrder would be loaded but never saved, so it is rejected before
    // insertion.
    if (std::find(kSaveOrder.begin(), kSaveOrder.end(), key.number) == kSaveOrder.end())
      throw std::logic_error("settings key " + std::to_string(key.number) +
                             " has no place in the file");
    // lower_bound keeps keys_ sorted. For example, with 20 and 31 present, adding 24 goes between
    // them, while adding 20 again finds the equal key and throws. A duplicate within the same list
    // throws too, and the keys added before it stay in keys_.
    const auto at =
        std::lower_bound(keys_.begin(), keys_.end(), key.number,
                         [](const SettingKey& k, int number) { return k.number < number; });
    if (at != keys_.end() && at->number == key.number)
      throw std::logic_error("settings key " + std::to_string(key.number) + " is taken");
    keys_.insert(at, key);
  }
}

bool UrlConfigClass::Load(IniFile& ini) {
  if (beforeLoad_) beforeLoad_();
  // Keys without a loader are skipped.
  for (const SettingKey& key : keys_)
    if (key.load) key.load(ini);
  return true;
}

bool UrlConfigClass::Save(IniFile& ini) {
  // Each of the 43 positions is looked up by linear search; a number with no registered key, or a
  // key without a saver, writes nothing.
  for (const int number : kSaveOrder) {
    const auto at = std::find_if(keys_.begin(), keys_.end(),
                                 [number](const SettingKey& k) { return k.number == number; });
    if (at != keys_.end() && at->save) at->save(ini);
  }
  return true;
}
