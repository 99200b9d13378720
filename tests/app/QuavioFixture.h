#pragma once
// The window with the Quavio side under test, and with a simulated Quavio on
// loopback for the tests that need a device.

#include <QAction>
#include <QColor>
#include <QLabel>
#include <QMenu>
#include <QStringList>
#include <QTimer>

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "QuavioSim.h"
#include "app/FormFixture.h"
#include "app/QuavioPanel.h"
#include "app/ResultTableModel.h"

namespace apptest {

class QuavioWindowTest : public FormFixture {
 protected:
  bool AddHit(const std::string& url, const std::string& protocol) {
    return form_->Searches().AddResultEntry(url, WorkingDir() + "/PacketFile1.dat", 10,
                                            10 + static_cast<int64_t>(url.size()), protocol, true,
                                            TDateTime::Now(), "127.0.0.1", false);
  }
  void ShowAll() {
    form_->SearchPane().FilterComboBox->setCurrentIndex(0);
    emit form_->SearchPane().FilterComboBox->activated(0);
  }
  QString Support(int row) const {
    return form_->ResultsPane().Model()->CellText(row, ResultTableModel::ColZarvo);
  }
  // Waits for the scan to end with a device or its advice shown; answers each
  // text the scan line showed on the way.
  std::vector<std::string> ScanLineUntilDone() {
    std::vector<std::string> seen;
    QuavioPanel& q = form_->Quavio();
    EXPECT_TRUE(WaitFor(
        [&] {
          const std::string text = q.LabelZarvoDeviceInfo->text().toStdString();
          if (seen.empty() || seen.back() != text) seen.push_back(text);
          return !q.ScanTimer().isActive() && !q.GrabNamesTimer().isActive() &&
                 !q.LabelCurrentZarvo->text().isEmpty();
        },
        15000));
    return seen;
  }
  bool Green(int row) const {
    const QModelIndex cell = form_->ResultsPane().Model()->index(row, ResultTableModel::ColZarvo);
    return cell.data(Qt::BackgroundRole).value<QColor>() == QColor(0xd0, 0xff, 0xd0);
  }
};

class QuavioDeviceWindowTest : public QuavioWindowTest {
 protected:
  void SetUp() override {
    QuavioWindowTest::SetUp();
    quaviosim::Options o;
    o.address = "127.0.0.1";
    o.port = 0;
    sim_ = std::make_unique<quaviosim::Simulator>(o);
    ASSERT_TRUE(sim_->Start());
    std::filesystem::create_directories(settings_);
    // The control link goes to the simulator's port once the manager exists.
    onStep_ = [this](const std::string& step) {
      if (step == "StartupInitialise" && form_->Quavio().ZcpManager())
        form_->Quavio().ZcpManager()->SetControlPort(sim_->Port());
    };
  }
  void TearDown() override {
    QuavioWindowTest::TearDown();
    sim_.reset();
  }
  std::string SimPort() const { return std::to_string(sim_->Port()); }
  QStringList MenuTexts() const {
    QStringList out;
    for (QAction* a : form_->ZarvoSelectorMenu->actions()) out << a->text();
    return out;
  }
  std::unique_ptr<quaviosim::Simulator> sim_;
};

}  // namespace apptest
