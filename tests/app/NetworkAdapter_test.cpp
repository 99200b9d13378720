// The network adapter's area of the window: the detection window's three
// states, the "Network Adapter" menu, the adapter box's handler, the detection
// command waiting for a running search, and one live detection on lo.

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QFocusEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTabWidget>
#include <QThread>
#include <QTimer>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "FormFixture.h"
#include "LoopbackHttpServer.h"
#include "app/TestPageFetch.h"
#include "capture/LoopbackCapture.h"
#include "capture/VuxNetMonitor.h"
#include "foundation/Prjconst.h"

namespace {

using apptest::FormFixture;
using apptest::WaitFor;
using apptest::WriteFile;

std::string S(const QString& s) { return s.toStdString(); }

class NetworkAdapterTest : public FormFixture {
 protected:
  TNetworkDetectionForm& Window() { return form_->Detector().Form(); }
  // Every line of the window's text has room, as the window shows it now.
  static bool TextFits(const TNetworkDetectionForm& w) {
    const QLabel& info = *w.LabelInfo;
    return info.contentsRect().height() >= info.heightForWidth(info.width()) &&
           w.height() >= w.heightForWidth(w.width());
  }
  void UseTestPage(const std::string& url) {
    form_->Options().EditAutoDetectURL->setText(QString::fromStdString(url));
    form_->ApplyDisplayOptions();
  }
};

TEST(TestPageFetchTest, ReportsOnTheGuiThreadAndASupersededOrAbortedFetchNeverReports) {
  LoopbackServer server;
  server.Serve("/page", Http("text/html", "<html>results</html>"));
  Reply stall;
  stall.mode = Reply::Mode::Stall;
  server.Serve("/stall", stall);
  TestPageFetch fetch;
  std::vector<std::string> reports;
  auto report = [&](const char* what) {
    return [&reports, what](bool ok) {
      EXPECT_EQ(QThread::currentThread(), QCoreApplication::instance()->thread());
      reports.push_back(std::string(what) + (ok ? " ok" : " failed"));
    };
  };
  fetch.Start(server.Url("/stall"), report("stall"));
  fetch.Start(server.Url("/page"), report("page"));  // supersedes the stalled one
  ASSERT_TRUE(WaitFor([&] { return !reports.empty() && fetch.Running() == 0; }));
  fetch.Start(server.Url("/stall"), report("aborted"));
  fetch.Abort();
  fetch.Start(server.Url("/missing"), report("missing"));
  ASSERT_TRUE(WaitFor([&] { return fetch.Running() == 0; }));
  EXPECT_EQ(reports, (std::vector<std::string>{"page ok", "missing failed"}));
}

TEST_F(NetworkAdapterTest, TheDetectionWindowShowsTestingSuccessAndFailure) {
  ASSERT_EQ(Start(), -1);
  TMainForm& f = *form_;
  f.show();
  TNetworkDetectionForm& w = Window();
  EXPECT_TRUE(w.windowFlags().testFlag(Qt::WindowStaysOnTopHint));

  w.ShowTesting("eth0 card");
  EXPECT_TRUE(w.isVisible());
  EXPECT_EQ(S(w.LabelInfo->text()),
            LoadMessage(Msg::STestingInternetCon) + "\r\n\r\nTesting eth0 card");
  EXPECT_FALSE(w.ButtonAutodetect->isEnabled());
  EXPECT_TRUE(w.ButtonCancel->isVisible());
  EXPECT_FALSE(w.ButtonOK2->isVisible());
  EXPECT_FALSE(w.LabelResult->isVisible());
  EXPECT_TRUE(WaitFor([&] { return TextFits(w); }, 2000)) << "testing";

  w.ShowSuccess("WinPcap eth0 card");
  EXPECT_TRUE(WaitFor([&] { return TextFits(w); }, 2000)) << "success";
  EXPECT_EQ(S(w.LabelInfo->text()),
            "A network adapter was found that can sniff traffic:\r\n   WinPcap eth0 card.\r\n\r\n"
            "You are now ready to start sniffing internet traffic for URLs.");
  EXPECT_EQ(w.LabelResult->text(), QStringLiteral("SUCCESS!"));
  EXPECT_TRUE(w.LabelResult->isVisible());
  EXPECT_TRUE(w.ButtonOK2->isVisible());
  EXPECT_FALSE(w.ButtonCancel->isVisible());
  EXPECT_TRUE(f.IsSimpleMode());

  w.ShowFailure();
  EXPECT_EQ(S(w.LabelInfo->text()),
            "ERROR: Failed to find a suitable network driver.\r\n\r\nDon't panic!\r\n\r\n"
            "There are many reasons that automatic adapter detection can fail.\r\n\r\n"
            "The easiest fix is to switch to advanced mode and select your network adaptter "
            "manually.");
  EXPECT_EQ(w.LabelResult->text(), QStringLiteral("FAILED"));
  // The longest text, shown while the window is up: all of it readable.
  EXPECT_TRUE(WaitFor([&] { return TextFits(w); }, 2000)) << "failure";
  EXPECT_TRUE(w.ButtonAutodetect->isEnabled());
  EXPECT_TRUE(w.ButtonCancel->isVisible());
  // The failure leaves the window in advanced mode on the options page.
  EXPECT_FALSE(f.IsSimpleMode());
  EXPECT_TRUE(f.Menus().AdvancedModeItem->isChecked());
  EXPECT_EQ(f.MainPageControl->currentWidget(), f.TabSheetOptions);

  // Cancel hides it and asks the search to stop; "Always on Top" is kept.
  f.Menus().AlwaysonTopMenuItem->setChecked(true);
  w.ButtonCancel->click();
  EXPECT_FALSE(w.isVisible());
  EXPECT_TRUE(f.Menus().AlwaysonTopMenuItem->isChecked());
  EXPECT_TRUE(f.windowFlags().testFlag(Qt::WindowStaysOnTopHint));
  EXPECT_TRUE(f.Searches().Search().StopRequested);
}

TEST_F(NetworkAdapterTest, TheAdapterMenuIsOfferedOnlyAfterAFailedDetection) {
  ASSERT_EQ(Start(), -1);
  TMainForm& f = *form_;
  QMenu* menu = f.Menus().NetworkAdapterMenu;
  EXPECT_FALSE(menu->menuAction()->isVisible());
  EXPECT_EQ(f.Menus().AutodetectBestNetworkAdapterforSniffingURLs->text(),
            QStringLiteral("Detect Best Network Adapter for Sniffing URLs Now"));
  EXPECT_EQ(menu->menuAction()->text(), QStringLiteral("Network Adapter"));

  AdapterDetection& d = f.Detector().Detection();
  d.DetectionActive = true;
  d.SearchEnded(false);
  EXPECT_TRUE(menu->menuAction()->isVisible());
  d.TrafficSeen();
  f.Searches().AdapterConfirmed();
  EXPECT_FALSE(menu->menuAction()->isVisible());
}

TEST_F(NetworkAdapterTest, OnlyAChoiceByHandOnTheOptionsPageEndsTheDetectionAtStartUp) {
  // The stored adapter is part of a listed name: loading picks it and the
  // monitor selects it, without unticking the box.
  ASSERT_EQ(Start(), -1);
  TMainForm& f = *form_;
  QComboBox* box = f.Options().ComAdapter;
  QCheckBox* autoBox = f.Options().CheckBoxAutoDetermineAdapter;
  if (box->count() < 2) GTEST_SKIP() << "fewer than two adapters are listed";
  const std::string second = S(box->itemText(1));
  WriteFile(SettingsFile(),
            "[Main.form]\nComAdapter=" + second.substr(0, second.size() - 1) + "\n");
  ASSERT_TRUE(f.Settings().LoadDefaultFile());
  EXPECT_EQ(box->currentIndex(), 1);
  EXPECT_EQ(f.Searches().Monitor()->SelectedAdapter(), 1);
  EXPECT_TRUE(autoBox->isChecked());

  f.show();
  struct Case {
    const char* name;
    bool optionsPage, focused;
    bool unticked;
  };
  for (const Case& c : std::vector<Case>{{"search page", false, true, false},
                                         {"options page, not focused", true, false, false},
                                         {"options page, focused", true, true, true}}) {
    SCOPED_TRACE(c.name);
    autoBox->setChecked(true);
    f.MainPageControl->setTabVisible(f.MainPageControl->indexOf(f.TabSheetOptions), true);
    f.MainPageControl->setCurrentWidget(c.optionsPage ? f.TabSheetOptions : f.TabSheetSearch);
    QFocusEvent focus(c.focused ? QEvent::FocusIn : QEvent::FocusOut);
    QCoreApplication::sendEvent(box, &focus);
    box->setCurrentIndex(0);
    emit box->activated(0);
    EXPECT_EQ(!autoBox->isChecked(), c.unticked);
    EXPECT_EQ(f.Searches().Monitor()->SelectedAdapter(), 0);
  }
}

TEST_F(NetworkAdapterTest, ADetectionAskedForDuringAnotherSearchRunsOnceItEnds) {
  ASSERT_EQ(Start(), -1);
  TMainForm& f = *form_;
  // No adapter: the detection's search, once it runs, ends with the notice.
  f.Searches().SetSniffingEngineName("Distinct");
  f.Searches().OpenSniffingEngine();
  SearchState& search = f.Searches().Search();
  ASSERT_TRUE(search.BeginSearch());  // a file search holds the gate
  search.ScanBusy = true;

  f.Menus().AutodetectBestNetworkAdapterforSniffingURLs->trigger();
  f.Detector().AutodetectAdapter();  // asked twice, runs once
  EXPECT_TRUE(Window().isVisible());
  QCoreApplication::processEvents();
  EXPECT_TRUE(messages_.empty());

  search.EndSearch();
  ASSERT_TRUE(WaitFor([&] { return !messages_.empty(); }));
  QCoreApplication::processEvents();
  ASSERT_EQ(messages_.size(), 1u);
  EXPECT_EQ(messages_[0].second, LoadMessage(Msg::SAttention));
  // A search that never ran leaves no testing window behind.
  EXPECT_FALSE(Window().isVisible());
  EXPECT_FALSE(f.Detector().Detection().DetectionActive);
}

TEST_F(NetworkAdapterTest, TheDevicePictureDetectsOnlyWhileNoAdapterIsConfirmed) {
  ASSERT_EQ(Start(), -1);
  TMainForm& f = *form_;
  // No adapter: a detection's search ends at once with the notice.
  f.Searches().SetSniffingEngineName("Distinct");
  f.Searches().OpenSniffingEngine();
  f.Quavio().ScanTimer().stop();
  f.Quavio().DeviceManager().AppendDevice().Set("Sim", "127.0.0.1", "Zarvo QV-1", "SIM1");
  f.Quavio().DeviceManager().Select(0);
  for (const bool confirmed : {true, false}) {
    SCOPED_TRACE(confirmed ? "confirmed" : "not confirmed");
    messages_.clear();
    opened_.clear();
    f.Detector().Detection().AdapterConfirmed = confirmed;
    f.Quavio().DeviceImageClicked();
    EXPECT_EQ(opened_.size(), 1u);  // the device's page in both cases
    EXPECT_EQ(messages_.size(), confirmed ? 0u : 1u);
  }
}

TEST_F(NetworkAdapterTest, TheDefaultTestPageIsPlainHttpWithTheLookStringInItsRequest) {
  // The window as built, before the fixture points the test page here.
  TMainForm f(program_);
  const std::string url = S(f.Options().EditAutoDetectURL->text());
  EXPECT_EQ(url.rfind("http://", 0), 0u) << url;
  const std::string look = S(f.Options().EditAutoDetectLookString->text());
  EXPECT_EQ(look, "search");
  const size_t path = url.find('/', std::string("http://").size());
  ASSERT_NE(path, std::string::npos);
  EXPECT_NE(url.find(look, path), std::string::npos) << url;
}

TEST_F(NetworkAdapterTest, AStartUpSearchEndsSniffingTheAdapterThatCarriesTheTestPage) {
  SKIP_WITHOUT_CAPTURE_RIGHTS();
  LoopbackServer server;
  server.Serve("/search?q=tunekite-probe", Http("text/html", "<html>results</html>"));

  ASSERT_EQ(Start(), -1);
  TMainForm& f = *form_;
  UseTestPage(server.Url("/search?q=tunekite-probe"));
  // A text no other traffic of this machine is likely to carry.
  f.Options().EditAutoDetectLookString->setText(QStringLiteral("tunekite-probe"));
  f.ApplyDisplayOptions();
  QComboBox* box = f.Options().ComAdapter;
  std::string lo, card;
  for (int i = 0; i < box->count(); ++i) {
    const QString item = box->itemText(i);
    if (item.endsWith(QStringLiteral(" - lo"))) lo = S(item);
    for (const char* kind : {" - eth", " - en", " - wl"})
      if (card.empty() && item.contains(QLatin1String(kind))) card = S(item);
  }
  if (lo.empty()) GTEST_SKIP() << "no adapter named lo is listed";
  // A card that opens but never sees the test page (when there is one), one
  // that cannot be opened, then lo, which carries it.
  std::vector<std::string> items{"Missing card - gone0", lo};
  if (!card.empty()) items.insert(items.begin(), card);
  f.Options().SetAdapterItems(items);
  f.findChild<QCheckBox*>(QStringLiteral("SniffFilterIP"))->setChecked(false);
  ASSERT_TRUE(f.Options().CheckBoxAutoDetermineAdapter->isChecked());
  f.show();

  AdapterDetection& d = f.Detector().Detection();
  QElapsedTimer clock;
  clock.start();
  QTimer driver;
  driver.setInterval(50);
  QObject::connect(&driver, &QTimer::timeout, [&] {
    if (d.DetectionDone || clock.elapsed() > 30000) {
      driver.stop();
      f.WantStopSearching();
    }
  });
  driver.start();
  f.Searches().DoSniffSearch();  // the start-up timer's search
  driver.stop();

  EXPECT_TRUE(d.DetectionDone);
  EXPECT_TRUE(d.AdapterConfirmed);
  EXPECT_EQ(S(box->currentText()), lo);
  // Fetched on each adapter that opened: the card, then lo.
  EXPECT_EQ(server.Hits("/search?q=tunekite-probe"), card.empty() ? 1 : 2);
  EXPECT_TRUE(messages_.empty()) << messages_.front().first;
  // The first adapter did not prove itself, so the window was shown: success.
  EXPECT_EQ(Window().LabelResult->text(), QStringLiteral("SUCCESS!"));
  EXPECT_NE(S(Window().LabelInfo->text()).find("WinPcap " + lo), std::string::npos);
  EXPECT_FALSE(f.Menus().NetworkAdapterMenu->menuAction()->isVisible());
  EXPECT_TRUE(f.IsSimpleMode());
  // The search went on with lo, and the end report names it.
  EXPECT_TRUE(f.StatusText().endsWith(QStringLiteral(" - lo."))) << f.StatusText().toStdString();
}

}  // namespace
