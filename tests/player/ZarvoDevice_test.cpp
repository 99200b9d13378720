// The device list against our discovery library reading a devices file that
// points at simulators on loopback.

#include "player/ZarvoDevice.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "QuavioSim.h"
#include "player/ZarvoZcpManager.h"

namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

// SetUp points the settings folder at a fresh temporary directory. TearDown shuts the manager
// down, unloads the discovery library and clears the folder setting before it deletes the
// directory.
class ZarvoDeviceManagerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp rewrites the XXXXXX in place, so the template must be a writable array, not a
    // literal.
    char name[] = "/tmp/zarvo-devices-XXXXXX";
    ASSERT_NE(mkdtemp(name), nullptr);
    settings_ = name;
    SetZarvoSettingsFolder(settings_);
  }
  void TearDown() override {
    manager_.Shutdown();
    LoadZarvoDiscover(false);
    SetZarvoSettingsFolder("");
    std::error_code ec;
    fs::remove_all(settings_, ec);
  }

  std::string Port(quaviosim::Simulator& sim) { return std::to_string(sim.Port()); }
  quaviosim::Simulator& AddSim() {
    quaviosim::Options o;
    o.address = "127.0.0.1";
    // Port 0 gives each simulator an ephemeral port, which Port() reads back for the devices file.
    o.port = 0;
    sims_.push_back(std::make_unique<quaviosim::Simulator>(o));
    // EXPECT rather than ASSERT, because an ASSERT cannot return from a function that returns a
    // reference.
    EXPECT_TRUE(sims_.back()->Start());
    return *sims_.back();
  }
  void WriteDevices(const std::string& text) {
    // Binary mode writes the "\n" line endings exactly as given.
    std::ofstream(settings_ + "/QuavioDevices.txt", std::ios::binary) << text;
  }
  // A scan as the window runs it: wait for the change, then read.
  int Scan() {
    // Every Scan calls Init for a new finder and ends with Shutdown, so consecutive scans share
    // nothing. It polls every 20 ms for up to 10 s and returns Rescan's count.
    EXPECT_TRUE(manager_.Init());
    const auto until = std::chrono::steady_clock::now() + 10s;
    while (!manager_.WaitForDeviceChange() && std::chrono::steady_clock::now() < until)
      std::this_thread::sleep_for(20ms);
    const int n = manager_.Rescan();
    manager_.Shutdown();
    return n;
  }
  std::vector<std::string> Serials() const {
    std::vector<std::string> out;
    for (const ZarvoDevice& d : manager_.Devices()) out.push_back(d.GetSerial());
    return out;
  }

  // Plays a URL on the device the way the window does: the control link goes
  // where the device list says.
  bool PlayOn(const ZarvoDevice& d, const std::string& url) {
    ZarvoZcpManager zcp;
    // PlayUrl runs only if Open succeeded.
    return zcp.Open(d.GetAddress(), d.GetPort()) && zcp.PlayUrl(url);
  }

  std::string settings_;
  std::vector<std::unique_ptr<quaviosim::Simulator>> sims_;
  ZarvoDeviceManager manager_;
};

TEST(ZarvoDeviceTexts, DottedIPv4Only) {
  for (const char* good : {"127.0.0.1", "192.168.1.20", "10.0.0.255"})
    EXPECT_TRUE(IsDottedIPv4(good)) << good;
  // The last string is 11 bytes long, so the embedded NUL and the "x" after it are part of the
  // input and must make it invalid.
  for (const std::string& bad : std::vector<std::string>{
           "", "127.1", "host", "127.0.0.1:4444", "::1", "1.2.3.4.5", " 127.0.0.1", "127.0.0.1 ",
           "256.0.0.1", std::string("127.0.0.1\0x", 11)})
    EXPECT_FALSE(IsDottedIPv4(bad)) << bad;
}

TEST_F(ZarvoDeviceManagerTest, ListsAnsweringDevicesOfTheModelAndReselectsBySerial) {
  quaviosim::Simulator& a = AddSim();
  quaviosim::Simulator& b = AddSim();
  quaviosim::Simulator& other = AddSim();
  WriteDevices("127.0.0.1:" + Port(a) + "|Living Room|Zarvo QV-1|SER1\n" +
               "127.0.0.1:" + Port(other) + "|Printer|Acme Box|SER9\n" + "127.0.0.1:" + Port(b) +
               "|Kitchen & Bath|Zarvo QV-2|SER2\n");
  EXPECT_EQ(Scan(), 3);  // the finder's count, not the number kept
  // The Acme Box line answers but is left out of the list; the kept devices stay in file order.
  EXPECT_EQ(Serials(), (std::vector<std::string>{"SER1", "SER2"}));
  EXPECT_EQ(manager_.SelectedIndex(), -1);
  EXPECT_TRUE(manager_.SelectBySerial("SER2"));
  EXPECT_EQ(manager_.Selected()->GetName(), "Kitchen & Bath");
  // Both page URLs are built from the selected device's address alone; its port does not appear.
  EXPECT_EQ(manager_.GetPresetsPageUrl(), "http://127.0.0.1/QuavioPresets.html");
  EXPECT_EQ(manager_.GetDevicePageUrl(), "http://127.0.0.1/Quavio.html");
  EXPECT_FALSE(manager_.SelectBySerial("SER"));  // exact comparison, no change
  // The failed select leaves SER2 selected at index 1 of the kept list.
  EXPECT_EQ(manager_.SelectedIndex(), 1);

  // The next scan starts from an empty list without a selection.
  b.Stop();
  WriteDevices("127.0.0.1:" + Port(a) + "|Living Room|Zarvo QV-1|SER1\n");
  EXPECT_EQ(Scan(), 1);
  EXPECT_EQ(manager_.SelectedIndex(), -1);
  EXPECT_FALSE(manager_.SelectBySerial("SER2"));
  EXPECT_EQ(Serials(), std::vector<std::string>{"SER1"});
}

TEST_F(ZarvoDeviceManagerTest, WithoutAFinderEverythingAnswersAtOnce) {
  // With no Init there is no finder: WaitForDeviceChange answers true at once, and Rescan returns
  // -1 and leaves the list alone.
  EXPECT_TRUE(manager_.WaitForDeviceChange());
  EXPECT_EQ(manager_.Rescan(), -1);
  manager_.AppendDevice().Set("Mine", "192.168.1.9", "Custom Device", "0");
  EXPECT_EQ(manager_.Rescan(), -1);  // changes nothing
  EXPECT_EQ(manager_.Devices().size(), 1u);
  EXPECT_EQ(manager_.GetDevicePageUrl(), "");
  // Index 1 is past the one device, so nothing is selected and the page URL stays empty.
  EXPECT_FALSE(manager_.Select(1));
  EXPECT_TRUE(manager_.Select(0));
  EXPECT_EQ(manager_.GetDevicePageUrl(), "http://192.168.1.9/Quavio.html");
  manager_.Clear();
  EXPECT_EQ(manager_.Selected(), nullptr);
}

TEST_F(ZarvoDeviceManagerTest, AnUnfinishedScanIsEndedByTheNextInit) {
  quaviosim::Simulator& a = AddSim();
  WriteDevices("127.0.0.1:" + Port(a) + "|Living Room|Zarvo QV-1|SER1\n");
  ASSERT_TRUE(manager_.Init());
  ASSERT_TRUE(manager_.Init());  // deletes the first finder, creates another
  EXPECT_EQ(Scan(), 1);
  // The Shutdown at the end of Scan leaves no finder behind.
  EXPECT_FALSE(manager_.HasFinder());
}

TEST_F(ZarvoDeviceManagerTest, APortInTheDevicesFileIsWhereTheControlLinkGoes) {
  quaviosim::Simulator& a = AddSim();
  WriteDevices("127.0.0.1:" + Port(a) + "|Den|Zarvo QV-2|D1\n");
  ASSERT_EQ(Scan(), 1);
  const ZarvoDevice d = manager_.Devices().at(0);
  EXPECT_EQ(d.GetAddress(), "127.0.0.1");
  // The port written in the devices line is carried into the device and used by the control link.
  EXPECT_EQ(d.GetPort(), a.Port());
  EXPECT_TRUE(PlayOn(d, "http://h/den"));
  EXPECT_EQ(a.PlayedUrls(), std::vector<std::string>{"http://h/den"});
}

TEST_F(ZarvoDeviceManagerTest, WithoutAPortDiscoveryAndTheControlLinkUse4444) {
  // A loopback address of our own, so a simulator already on 127.0.0.1:4444
  // does not get in the way.
  std::unique_ptr<quaviosim::Simulator> sim;
  std::string address;
  for (const char* a : {"127.44.44.1", "127.44.44.2", "127.44.44.3"}) {
    quaviosim::Options o;
    o.address = a;
    o.port = 4444;
    sim = std::make_unique<quaviosim::Simulator>(o);
    if (sim->Start()) {
      address = a;
      break;
    }
  }
  if (address.empty()) GTEST_SKIP() << "port 4444 is taken on every loopback address tried";

  WriteDevices(address + "|Den|Zarvo QV-2|D1\n");
  ASSERT_EQ(Scan(), 1);
  const ZarvoDevice found = manager_.Devices().at(0);
  // A line without a port gets 4444.
  EXPECT_EQ(found.GetPort(), 4444);
  EXPECT_TRUE(PlayOn(found, "http://h/found"));

  // The manual device names no port.
  ZarvoZcpManager manual;
  EXPECT_TRUE(manual.Open(address));
  EXPECT_TRUE(manual.PlayUrl("http://h/manual"));
  // Both plays reached the same simulator in order, so Open with no port also goes to 4444.
  EXPECT_EQ(sim->PlayedUrls(), (std::vector<std::string>{"http://h/found", "http://h/manual"}));
}

}  // namespace
