#pragma once
// The Quavio devices found by discovery, with the one selected for playing.
// GUI thread only.

#include <cstdint>
#include <string>
#include <vector>

#include "player/ZarvoLibraries.h"

class ZarvoDevice {
 public:
  void Set(std::string name, std::string address, std::string model, std::string serial);
  std::string GetName() const { return name_; }
  std::string GetAddress() const { return address_; }
  std::string GetModel() const { return model_; }
  std::string GetSerial() const { return serial_; }
  // The control port that discovery named; 0 (the manual device, or a
  // library that names none): the default one.
  void SetPort(uint16_t port) { port_ = port; }
  uint16_t GetPort() const { return port_; }

 private:
  std::string name_;
  std::string address_;
  std::string model_;
  std::string serial_;
  uint16_t port_ = 0;
};

// Whether text is a dotted IPv4 address (the only kind of device address used).
bool IsDottedIPv4(const std::string& text);

class ZarvoDeviceManager {
 public:
  // Only models whose text holds this are listed.
  static constexpr const char* kModelKey = "Zarvo";

  ZarvoDeviceManager() = default;
  ~ZarvoDeviceManager();
  ZarvoDeviceManager(const ZarvoDeviceManager&) = delete;
  ZarvoDeviceManager& operator=(const ZarvoDeviceManager&) = delete;

  // Ends a finder left from an unfinished scan, then creates one; true when
  // one was created.
  bool Init();
  // True without a finder; otherwise whether the finder reports a change.
  // Asks once, never waits.
  bool WaitForDeviceChange();
  // Rebuilds the list from the finder; the finder's device count, -1 without
  // a finder. Devices of other models, or without a dotted IPv4 address, are
  // left out.
  int Rescan();
  // Deletes the finder (which unloads the discovery library).
  void Shutdown();
  bool HasFinder() const { return finder_ != nullptr; }

  bool SelectBySerial(const std::string& serial);
  // The new, empty device at the end of the list.
  ZarvoDevice& AppendDevice();
  void Clear();
  // Selects device i; false and no change when i is not an index.
  bool Select(int64_t i);
  int64_t SelectedIndex() const { return selected_; }
  const ZarvoDevice* Selected() const;
  const std::vector<ZarvoDevice>& Devices() const { return devices_; }

  // "http://" + address + page of the selected device; empty without one.
  std::string GetPresetsPageUrl() const;
  std::string GetDevicePageUrl() const;

 private:
  ZarvoDeviceFinder finder_ = nullptr;
  std::vector<ZarvoDevice> devices_;
  int64_t selected_ = -1;
};
