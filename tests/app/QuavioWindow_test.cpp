// The Quavio side of the main window: the URL tester's column, its menu entry
// and its check box.

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QColor>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTableView>
#include <QTemporaryDir>
#include <QTimer>

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <tuple>
#include <vector>

#include "QuavioFixture.h"
#include "app/FormFixture.h"
#include "app/FormSetZarvoPreset.h"
#include "app/ResultTableModel.h"
#include "player/ZarvoLibraries.h"

namespace {

using apptest::QuavioDeviceWindowTest;
using apptest::QuavioWindowTest;
using apptest::WaitFor;

// Whether the test library is mapped in this process (asked without loading it).
bool TestLibraryLoaded() {
  const std::string path = ZarvoLibraryFolder() + "/libZarvoTestUrl.so";
  void* handle = dlopen(path.c_str(), RTLD_LAZY | RTLD_NOLOAD);
  if (handle != nullptr) dlclose(handle);
  return handle != nullptr;
}

TEST_F(QuavioWindowTest, AutomaticTestingFillsTheSupportColumn) {
  ASSERT_EQ(Start(), -1);
  ShowAll();
  ASSERT_TRUE(AddHit("http://127.0.0.1/page.html", "HTTP"));
  ASSERT_TRUE(AddHit("http://127.0.0.1/a.mp3", "http .mp3 stream"));
  ASSERT_TRUE(WaitFor([&] { return Support(1) == QStringLiteral("Supported"); }));
  ASSERT_TRUE(WaitFor([&] { return Support(0) == QStringLiteral("Not Tested"); }));
  EXPECT_TRUE(Green(1));
  EXPECT_FALSE(Green(0));
  EXPECT_EQ(Tested(), std::vector<std::string>{"http://127.0.0.1/a.mp3"});
  EXPECT_TRUE(messages_.empty());
}

TEST_F(QuavioWindowTest, ManualTestingTestsTheSelectedRowOnly) {
  ASSERT_EQ(Start(), -1);
  form_->Quavio().CheckBoxZarvoTesting->setChecked(false);
  ShowAll();
  testCode_ = 11;
  ASSERT_TRUE(AddHit("http://127.0.0.1/a.mp3", "http .mp3 stream"));
  ASSERT_TRUE(AddHit("http://127.0.0.1/page.html", "HTTP"));
  form_->ResultsPane().Model()->FlushPendingRows();

  // Without a selection the request does nothing and says nothing.
  form_->ResultsPane().TestZarvoCompatibility->trigger();
  EXPECT_TRUE(messages_.empty());

  // A non-candidate is tested when asked for. The tester takes requests in
  // order: once this one has its result, anything the request without a
  // selection had asked for would have been tested before it.
  form_->ResultsPane().Grid()->selectRow(1);
  form_->ResultsPane().TestZarvoCompatibility->trigger();
  ASSERT_TRUE(WaitFor([&] { return Support(1) == QStringLiteral("Unsupported MP3 File"); }));
  EXPECT_FALSE(Green(1));
  EXPECT_EQ(Tested(), std::vector<std::string>{"http://127.0.0.1/page.html"});
  EXPECT_EQ(Support(0), QString());

  // Ticking the box again tests the rest.
  testCode_ = 0;
  form_->Quavio().CheckBoxZarvoTesting->setChecked(true);
  ASSERT_TRUE(WaitFor([&] { return Support(0) == QStringLiteral("Supported"); }));
  EXPECT_TRUE(Green(0));
}

TEST_F(QuavioWindowTest, ClearingStopsNothingAndLaterEntriesAreTested) {
  ASSERT_EQ(Start(), -1);
  ShowAll();
  ASSERT_TRUE(AddHit("http://127.0.0.1/a.mp3", "http .mp3 stream"));
  form_->ClearAllResults();
  ASSERT_TRUE(AddHit("http://127.0.0.1/b.mp3", "http .mp3 stream"));
  ASSERT_TRUE(WaitFor([&] { return Support(0) == QStringLiteral("Supported"); }));
  form_->close();
  EXPECT_TRUE(form_->IsShutDown());
  EXPECT_FALSE(form_->Quavio().UrlTesterAbandoned());
  EXPECT_FALSE(TestLibraryLoaded());
  EXPECT_EQ(form_->Results(), nullptr);
}

// A URL test that returns only when let go; its state lives as long as any
// copy of the test function.
struct Gate {
  std::mutex m;
  std::condition_variable cv;
  bool entered = false;
  bool open = false;
};

TEST_F(QuavioWindowTest, ShutdownGivesUpOnATestThatDoesNotReturn) {
  MakeForm();
  auto gate = std::make_shared<Gate>();
  const std::weak_ptr<Gate> watch = gate;
  form_->Quavio().SetUrlTestFunction([gate](const std::string&) {
    std::unique_lock<std::mutex> lock(gate->m);
    gate->entered = true;
    gate->cv.wait(lock, [&] { return gate->open; });
    return 0;
  });
  form_->Quavio().SetUrlTesterStopLimit(std::chrono::milliseconds(200));
  ASSERT_EQ(Start(), -1);
  ShowAll();
  ASSERT_TRUE(AddHit("http://127.0.0.1/a.mp3", "http .mp3 stream"));
  ASSERT_TRUE(WaitFor([&] {
    std::lock_guard<std::mutex> lock(gate->m);
    return gate->entered;
  }));
  ASSERT_TRUE(TestLibraryLoaded());

  // Returns at all: without the limit the shutdown would wait for ever.
  form_->ShutdownMain();
  EXPECT_TRUE(form_->IsShutDown());
  EXPECT_TRUE(form_->Quavio().UrlTesterAbandoned());
  EXPECT_TRUE(TestLibraryLoaded());  // kept: unloading would wait for the test
  EXPECT_EQ(form_->Results(), nullptr);

  // The window goes while the test still runs; the test ends afterwards and
  // its thread frees what it held without touching the window.
  form_.reset();
  {
    std::lock_guard<std::mutex> lock(gate->m);
    gate->open = true;
  }
  gate->cv.notify_all();
  gate.reset();
  EXPECT_TRUE(WaitFor([&] { return watch.expired(); }));
}

TEST(HostOfUrl, NameOfAPreset) {
  const std::pair<const char*, const char*> cases[] = {
      {"http://radio.example:8000/live.mp3", "radio.example:8000"},
      {"http://host", "host"},
      {"www.example.test/a/b", "www.example.test"},
      {"  http:// host.test /x", "host.test"},
      {"rtsp://", "rtsp:"},
      {" icy:// \t", "icy:"},
      {"", ""},
  };
  for (const auto& [url, host] : cases) EXPECT_EQ(QuavioPanel::HostOfUrl(url), host) << url;
}

class QuavioPlayTest : public QuavioDeviceWindowTest {
 protected:
  // Starts with the simulator listed and waits until it is shown.
  void StartWithDevice() {
    apptest::WriteFile(settings_ + "QuavioDevices.txt",
                       "127.0.0.1:" + SimPort() + "|Sim|Zarvo QV-1|SIM1\n");
    ASSERT_EQ(Start(), -1);
    ASSERT_TRUE(
        WaitFor([&] { return form_->Quavio().DeviceManager().Selected() != nullptr; }, 15000));
    ShowAll();
  }
  void AddAndSelect(const std::string& url) {
    ASSERT_TRUE(AddHit(url, "HTTP"));
    form_->ResultsPane().Model()->FlushPendingRows();
    form_->ResultsPane().Grid()->selectRow(form_->ResultsPane().Model()->rowCount() - 1);
  }
};

TEST_F(QuavioPlayTest, WithoutADeviceEachActionSaysSoAndSendsNothing) {
  ASSERT_EQ(Start(), -1);  // no devices file: the scan finds nothing
  ShowAll();
  ASSERT_TRUE(AddHit("http://127.0.0.1/a.mp3", "HTTP"));
  form_->ResultsPane().Model()->FlushPendingRows();
  form_->ResultsPane().Grid()->selectRow(0);
  const std::string rescan = "\r\n\r\n You can rescan for devices using the 'Quavio' Menu";
  form_->ResultsPane().PlaythisURLontheZarvo->trigger();
  form_->ResultsPane().StorethisURLinaZarvoPreset->trigger();
  form_->Quavio().ButtonZarvoViewPresets->click();
  ASSERT_EQ(messages_.size(), 3u);
  EXPECT_EQ(messages_[0].first,
            "You have to locate a Quavio before you can play a URL on it." + rescan);
  EXPECT_EQ(messages_[1].first,
            "You have to locate a Quavio before you can store a Preset." + rescan);
  EXPECT_EQ(messages_[2].first,
            "A Quavio has to be located before you can view its Presets." + rescan);
  // Without a device a double-click launches the URL instead.
  emit form_->ResultsPane().Grid()->doubleClicked(form_->ResultsPane().Grid()->currentIndex());
  ASSERT_EQ(opened_.size(), 1u);
  EXPECT_EQ(opened_[0].toString(), QStringLiteral("http://127.0.0.1/a.mp3"));
  EXPECT_TRUE(sim_->PlayedUrls().empty());
}

TEST_F(QuavioPlayTest, ADoubleClickPlaysOnTheSelectedDeviceAndASecondPlayInsideItIsRefused) {
  StartWithDevice();
  AddAndSelect("http://127.0.0.1:8000/live.mp3");
  bool secondResult = true;
  // Runs inside the first play, while the window shows what it does.
  QMetaObject::invokeMethod(
      form_.get(),
      [&] { secondResult = form_->Quavio().PlayUrlOnQuavio("http://127.0.0.1/other.mp3"); },
      Qt::QueuedConnection);
  emit form_->ResultsPane().Grid()->doubleClicked(form_->ResultsPane().Grid()->currentIndex());
  EXPECT_FALSE(secondResult);
  EXPECT_EQ(sim_->PlayedUrls(), std::vector<std::string>{"http://127.0.0.1:8000/live.mp3"});
  EXPECT_EQ(form_->StatusText(),
            QStringLiteral("Quavio is Trying to Play: http://127.0.0.1:8000/live.mp3"));
  EXPECT_FALSE(form_->Quavio().InfoWindow()->isVisible());
  EXPECT_FALSE(form_->Quavio().QuavioBusy());
  EXPECT_TRUE(opened_.empty());

  // Nothing selected: the notice, nothing sent.
  form_->ResultsPane().ClearResultSelection();
  form_->Quavio().ButtonZarvoPlayUrl->click();
  ASSERT_EQ(messages_.size(), 1u);
  EXPECT_EQ(sim_->PlayedUrls().size(), 1u);
}

// While sniffing, the search writes its progress many times a second: what
// the device was told stays readable first, then the progress shows again.
TEST_F(QuavioPlayTest, ThePlayConfirmationOutlastsTheSearchsProgress) {
  StartWithDevice();
  ASSERT_TRUE(form_->Searches().Search().BeginSearch());
  AddAndSelect("http://127.0.0.1:8000/live.mp3");
  form_->Searches().SetStatusText("10 packets received (0 buffered locally).");
  form_->Quavio().ButtonZarvoPlayUrl->click();
  const QString played = QStringLiteral("Quavio is Trying to Play: http://127.0.0.1:8000/live.mp3");
  EXPECT_EQ(form_->StatusText(), played);
  for (const char* progress :
       {"11 packets received (0 buffered locally).", "12 packets received (1 buffered locally)."}) {
    form_->Searches().SetStatusText(progress);
    EXPECT_EQ(form_->StatusText(), played);
  }
  // Then the latest progress.
  EXPECT_TRUE(WaitFor([&] {
    return form_->StatusText() == QStringLiteral("12 packets received (1 buffered locally).");
  }));
  form_->Searches().SetStatusText("13 packets received (0 buffered locally).");
  EXPECT_EQ(form_->StatusText(), QStringLiteral("13 packets received (0 buffered locally)."));
  form_->Searches().Search().EndSearch();
  EXPECT_TRUE(messages_.empty());
}

TEST_F(QuavioPlayTest, StoringAPresetReachesTheDevice) {
  StartWithDevice();
  AddAndSelect("http://radio.example:8000/play?a=1&amp;b=2&amp;amp;c=3");  // nested too
  bool enabledAtShow = true;
  form_->Quavio().SetPresetDialogRunner([&](TFormSetZarvoPreset& d) {
    enabledAtShow = d.ButtonOk->isEnabled();
    EXPECT_EQ(d.acEditName->text(), QStringLiteral("radio.example:8000"));
    EXPECT_EQ(d.acEditURL->text(), QStringLiteral("http://radio.example:8000/play?a=1&b=2&c=3"));
    EXPECT_EQ(d.LabelOldPreset->text(), QStringLiteral("<---- choose preset slot"));
    EXPECT_EQ(d.ComboBoxPresetSlot->count(), 18);
    d.ButtonZarvoViewPresets->click();  // the dialog stays open
    d.ComboBoxPresetSlot->setCurrentText(QStringLiteral("B3"));
    EXPECT_TRUE(d.ButtonOk->isEnabled());
    d.acEditName->setText(QStringLiteral("Radio & More"));
    return static_cast<int>(QDialog::Accepted);
  });
  form_->ResultsPane().StorethisURLinaZarvoPreset->trigger();
  EXPECT_FALSE(enabledAtShow);
  ASSERT_EQ(opened_.size(), 1u);
  EXPECT_EQ(opened_[0].toString(), QStringLiteral("http://127.0.0.1/QuavioPresets.html"));
  const auto presets = sim_->Presets();
  ASSERT_EQ(presets.count("B3"), 1u);
  EXPECT_EQ(presets.at("B3").name, "Radio & More");
  EXPECT_EQ(presets.at("B3").url, "http://radio.example:8000/play?a=1&b=2&c=3");
  EXPECT_EQ(form_->Quavio().InfoWindow()->Text(),
            QStringLiteral("Success:\r\n Quavio Preset Updated."));
  EXPECT_TRUE(form_->Quavio().InfoWindow()->OkEnabled());
  EXPECT_TRUE(messages_.empty());

  // Cancelling sends nothing and shows no information window.
  form_->Quavio().InfoWindow()->hide();
  form_->Quavio().SetPresetDialogRunner(
      [](TFormSetZarvoPreset&) { return static_cast<int>(QDialog::Rejected); });
  form_->Quavio().ButtonZarvoStorePreset->click();
  EXPECT_EQ(sim_->Presets().size(), presets.size());
  EXPECT_FALSE(form_->Quavio().InfoWindow()->isVisible());
}

TEST_F(QuavioPlayTest, TheDevicePictureOpensTheMainPageOrRescans) {
  ASSERT_EQ(Start(), -1);
  form_->Quavio().DeviceImageClicked();  // no device: a fresh scan
  EXPECT_TRUE(form_->Quavio().ScanTimer().isActive());
  EXPECT_TRUE(opened_.empty());
  form_.reset();
  opened_.clear();
  StartWithDevice();
  form_->Detector().Detection().AdapterConfirmed = true;  // no adapter detection
  form_->Quavio().DeviceImageClicked();
  ASSERT_EQ(opened_.size(), 1u);
  EXPECT_EQ(opened_[0].toString(), QStringLiteral("http://127.0.0.1/Quavio.html"));
}

// The simulator shown as the selected device at once, without a scan.
class QuavioActionTest : public QuavioPlayTest {
 protected:
  void StartWithSim() {
    ASSERT_EQ(Start(), -1);
    form_->Quavio().ScanTimer().stop();
    form_->Quavio().GrabNamesTimer().stop();
    form_->Quavio().DeviceManager().AppendDevice().Set("Sim", "127.0.0.1", "Zarvo QV-1", "SIM1");
    form_->Quavio().DeviceManager().Select(0);
    form_->Quavio().ShowCurrentDevice();
    form_->Detector().Detection().AdapterConfirmed = true;  // the picture starts no detection
    ShowAll();
  }
};

// A close asked for while a play or a store talks to the device waits for it:
// the shutdown would free what the action uses next.
TEST_F(QuavioActionTest, ClosingDuringAPlayOrAStoreClosesAfterIt) {
  struct Case {
    const char* what;
    std::function<void(TMainForm&)> act;
  };
  const std::string url = "http://127.0.0.1:8000/live.mp3";
  auto closeQueued = [](TMainForm& f) {
    QMetaObject::invokeMethod(
        &f, [&f] { f.close(); }, Qt::QueuedConnection);
  };
  auto store = [](TMainForm& f) {
    f.Quavio().SetPresetDialogRunner([](TFormSetZarvoPreset& d) {
      d.ComboBoxPresetSlot->setCurrentText(QStringLiteral("A1"));
      return static_cast<int>(QDialog::Accepted);
    });
    f.ResultsPane().StorethisURLinaZarvoPreset->trigger();
  };
  const Case table[] = {
      {"play, close queued before",
       [&](TMainForm& f) {
         closeQueued(f);
         emit f.ResultsPane().Grid()->doubleClicked(f.ResultsPane().Grid()->currentIndex());
       }},
      {"store, close queued before",
       [&](TMainForm& f) {
         closeQueued(f);
         store(f);
       }},
      {"store, closed from within the dialog",
       [&](TMainForm& f) {
         f.Quavio().SetPresetDialogRunner([&f](TFormSetZarvoPreset& d) {
           EXPECT_FALSE(f.close());
           d.ComboBoxPresetSlot->setCurrentText(QStringLiteral("A2"));
           return static_cast<int>(QDialog::Accepted);
         });
         f.ResultsPane().StorethisURLinaZarvoPreset->trigger();
       }},
  };
  for (const Case& c : table) {
    SCOPED_TRACE(c.what);
    form_.reset();
    messages_.clear();
    StartWithSim();
    AddAndSelect(url);
    bool closed = false;
    QObject::connect(form_.get(), &TMainForm::Closed, [&] { closed = true; });
    c.act(*form_);
    EXPECT_FALSE(form_->IsShutDown());
    EXPECT_FALSE(form_->Quavio().QuavioBusy());
    ASSERT_TRUE(WaitFor([&] { return closed; }, 15000));
    EXPECT_TRUE(form_->IsShutDown());
    EXPECT_TRUE(messages_.empty()) << messages_.front().first;
  }
  EXPECT_EQ(sim_->PlayedUrls(), std::vector<std::string>{url});
  EXPECT_EQ(sim_->Presets().count("A1"), 1u);
  EXPECT_EQ(sim_->Presets().count("A2"), 1u);
}

// A device that falls silent does not freeze the window: its timers fire and
// its events run while the play waits, and a second play among them is refused.
TEST_F(QuavioActionTest, TheWindowAnswersWhileTheDeviceIsSilent) {
  // A second of silence per read, set before the link is made.
  onStep_ = [this, previous = onStep_](const std::string& step) {
    previous(step);
    if (step == "StartupInitialise" && form_->Quavio().ZcpManager()) {
      MusicModuleLink::Timing timing;
      timing.readTimeoutMs = 1000;
      form_->Quavio().ZcpManager()->Link().SetTiming(timing);
    }
  };
  StartWithSim();
  const std::string url = "http://127.0.0.1:8000/live.mp3";
  AddAndSelect(url);
  sim_->QueueReply("QueueAndPlayOne", quaviosim::Reply{""});
  int ticksWhileSilent = 0;
  QTimer ticker;
  ticker.setInterval(20);
  QObject::connect(&ticker, &QTimer::timeout, [&] {
    const auto lines = sim_->Lines();
    if (form_->Quavio().QuavioBusy() &&
        std::count(lines.begin(), lines.end(), "QueueAndPlayOne working") == 1 &&
        ++ticksWhileSilent == 1)
      form_->Quavio().ButtonZarvoPlayUrl->click();  // refused: one play at a time
  });
  ticker.start();
  emit form_->ResultsPane().Grid()->doubleClicked(form_->ResultsPane().Grid()->currentIndex());
  ticker.stop();
  EXPECT_GT(ticksWhileSilent, 0);
  EXPECT_EQ(sim_->PlayedUrls(), std::vector<std::string>{url});
  EXPECT_EQ(form_->StatusText(), QString::fromStdString("Quavio is Trying to Play: " + url));
  EXPECT_FALSE(form_->Quavio().QuavioBusy());
  EXPECT_TRUE(messages_.empty());
}

// A double click on the picture is one click: the page opens once.
TEST_F(QuavioActionTest, ADoubleClickOnTheDevicePictureActsOnce) {
  StartWithSim();
  QLabel* picture = form_->Quavio().ZarvoImage;
  const QPointF at(4, 4);
  auto send = [&](QEvent::Type type) {
    QMouseEvent e(type, at, picture->mapToGlobal(at), Qt::LeftButton,
                  type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton,
                  Qt::NoModifier);
    QApplication::sendEvent(picture, &e);
  };
  auto click = [&] {
    send(QEvent::MouseButtonPress);
    send(QEvent::MouseButtonRelease);
  };
  auto doubleClick = [&] {
    click();
    send(QEvent::MouseButtonPress);
    send(QEvent::MouseButtonDblClick);
    send(QEvent::MouseButtonRelease);
  };
  const std::tuple<const char*, std::function<void()>, size_t> table[] = {
      {"one click", click, 1},
      {"a double click", doubleClick, 1},
      {"two clicks",
       [&] {
         click();
         click();
       },
       2},
      {"a double click, then a click",
       [&] {
         doubleClick();
         click();
       },
       2},
  };
  for (const auto& [what, act, opens] : table) {
    opened_.clear();
    act();
    EXPECT_EQ(opened_.size(), opens) << what;
    for (const QUrl& u : opened_)
      EXPECT_EQ(u.toString(), QStringLiteral("http://127.0.0.1/Quavio.html"));
  }
}

// Both libraries are loaded at start-up; a missing discovery library is told then.
TEST_F(QuavioWindowTest, TheDiscoveryLibraryIsLoadedAtStartup) {
  const std::string discover = ZarvoLibraryFolder() + "/libZarvoDiscover.so";
  bool loadedAtInitialise = false;
  size_t messagesAtInitialise = 99;
  onStep_ = [&](const std::string& step) {
    if (step != "StartupInitialise") return;
    void* handle = dlopen(discover.c_str(), RTLD_LAZY | RTLD_NOLOAD);
    loadedAtInitialise = handle != nullptr;
    if (handle) dlclose(handle);
    messagesAtInitialise = messages_.size();
  };
  ASSERT_EQ(Start(), -1);
  EXPECT_TRUE(loadedAtInitialise);
  EXPECT_EQ(messagesAtInitialise, 0u);
  form_.reset();

  // Without the library the start-up says so before anything else.
  QTemporaryDir empty;
  SetZarvoLibraryFolder(empty.path().toStdString());
  messages_.clear();
  ASSERT_EQ(Start(), -1);
  SetZarvoLibraryFolder("");
  EXPECT_EQ(messagesAtInitialise, 2u);
  ASSERT_GE(messages_.size(), 2u);
  EXPECT_EQ(messages_[1].first,
            "ERROR: Unable to load ZarvoDiscover.dll for Quavio hardware discovery.\r\n\r\n "
            "If you continue to run the program it will not be able to connect to your Quavio "
            "hardware.");
}

}  // namespace
