/*
 * Keeps the list of devices that discovery found and the index of the one selected. Init creates a
 * finder through the discovery wrappers, WaitForDeviceChange polls it, and Rescan rebuilds the
 * list from it between a lock and an unlock; Shutdown deletes it. Any Clear, and so every Rescan,
 * resets the selection to -1, so Selected and both page URLs are empty until Select or
 * SelectBySerial picks again.
 */
#include "player/ZarvoDevice.h"

#include <arpa/inet.h>

#include <utility>

void ZarvoDevice::Set(std::string name, std::string address, std::string model,
                      std::string serial) {
  name_ = std::move(name);
  address_ = std::move(address);
  model_ = std::move(model);
  serial_ = std::move(serial);
}

bool IsDottedIPv4(const std::string& text) {
  in_addr a{};
  // inet_pton takes exactly four decimal parts; a text with a NUL inside is refused.
  return !text.empty() && text.size() <= 15 && text.find('\0') == std::string::npos &&
         inet_pton(AF_INET, text.c_str(), &a) == 1;
}

// Deleting the finder here also unloads the discovery library, so no finder outlives the manager.
ZarvoDeviceManager::~ZarvoDeviceManager() { Shutdown(); }

bool ZarvoDeviceManager::Init() {
  // A second Init would otherwise drop a live finder; deleting it unloads the library, which
  // CallCreateDeviceFinder then loads afresh.
  Shutdown();
  finder_ = CallCreateDeviceFinder();
  return finder_ != nullptr;
}

bool ZarvoDeviceManager::WaitForDeviceChange() {
  if (finder_ == nullptr) return true;
  return CallIsDeviceChange(finder_) != 0;
}

// Returns the finder's count, not the kept count: 3 reported with one of another model lists 2 and
// returns 3.
int ZarvoDeviceManager::Rescan() {
  if (finder_ == nullptr) return -1;
  // Without the library n is -1, the loop runs no times and the list stays empty.
  const int n = CallLockDeviceFinder(finder_);
  Clear();
  for (int i = 0; i < n; ++i) {
    ZarvoDeviceTexts texts;
    CallGetDeviceInfo(finder_, i, texts);
    if (texts.model.find(kModelKey) == std::string::npos) continue;
    if (!IsDottedIPv4(texts.address)) continue;
    // The reference points into devices_ and holds only until the next append, so it is filled at
    // once.
    ZarvoDevice& d = AppendDevice();
    d.Set(std::move(texts.name), std::move(texts.address), std::move(texts.model),
          std::move(texts.serial));
    d.SetPort(texts.port);
  }
  CallUnlockDeviceFinder(finder_);
  return n;
}

void ZarvoDeviceManager::Shutdown() {
  if (finder_ == nullptr) return;
  CallDeleteDeviceFinder(finder_);
  finder_ = nullptr;
}

// On duplicate serials the first wins; without a match the selection is unchanged.
bool ZarvoDeviceManager::SelectBySerial(const std::string& serial) {
  for (size_t i = 0; i < devices_.size(); ++i) {
    if (devices_[i].GetSerial() == serial) {
      selected_ = static_cast<int64_t>(i);
      return true;
    }
  }
  return false;
}

ZarvoDevice& ZarvoDeviceManager::AppendDevice() { return devices_.emplace_back(); }

void ZarvoDeviceManager::Clear() {
  devices_.clear();
  selected_ = -1;
}

bool ZarvoDeviceManager::Select(int64_t i) {
  if (i < 0 || i >= static_cast<int64_t>(devices_.size())) return false;
  selected_ = i;
  return true;
}

const ZarvoDevice* ZarvoDeviceManager::Selected() const {
  if (selected_ < 0 || selected_ >= static_cast<int64_t>(devices_.size())) return nullptr;
  return &devices_[static_cast<size_t>(selected_)];
}

std::string ZarvoDeviceManager::GetPresetsPageUrl() const {
  const ZarvoDevice* d = Selected();
  return d ? "http://" + d->GetAddress() + "/QuavioPresets.html" : std::string();
}

std::string ZarvoDeviceManager::GetDevicePageUrl() const {
  const ZarvoDevice* d = Selected();
  return d ? "http://" + d->GetAddress() + "/Quavio.html" : std::string();
}
