// The Quavio side of the main window: the URL tester's column, its menu entry
// and its check box.

#include <QAction>
#include <QCheckBox>
#include <QColor>
#include <QComboBox>
#include <QTableView>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/FormFixture.h"
#include "app/ResultTableModel.h"

namespace {

using apptest::FormFixture;
using apptest::WaitFor;

class QuavioWindowTest : public FormFixture {
 protected:
  bool AddHit(const std::string& url, const std::string& protocol) {
    return form_->AddResultEntry(url, WorkingDir() + "/PacketFile1.dat", 10,
                                 10 + static_cast<int64_t>(url.size()), protocol, true,
                                 TDateTime::Now(), "127.0.0.1", false);
  }
  void ShowAll() {
    form_->FilterComboBox->setCurrentIndex(0);
    emit form_->FilterComboBox->activated(0);
  }
  QString Support(int row) const {
    return form_->Model()->CellText(row, ResultTableModel::ColZarvo);
  }
  bool Green(int row) const {
    const QModelIndex cell = form_->Model()->index(row, ResultTableModel::ColZarvo);
    return cell.data(Qt::BackgroundRole).value<QColor>() == QColor(0xd0, 0xff, 0xd0);
  }
};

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
  form_->CheckBoxZarvoTesting->setChecked(false);
  ShowAll();
  testCode_ = 11;
  ASSERT_TRUE(AddHit("http://127.0.0.1/a.mp3", "http .mp3 stream"));
  ASSERT_TRUE(AddHit("http://127.0.0.1/page.html", "HTTP"));
  form_->Model()->FlushPendingRows();

  // Without a selection the request does nothing and says nothing.
  form_->TestZarvoCompatibility->trigger();
  WaitFor([] { return false; }, 400);
  EXPECT_TRUE(Tested().empty());
  EXPECT_EQ(Support(0), QString());
  EXPECT_TRUE(messages_.empty());

  // A non-candidate is tested when asked for.
  form_->Grid()->selectRow(1);
  form_->TestZarvoCompatibility->trigger();
  ASSERT_TRUE(WaitFor([&] { return Support(1) == QStringLiteral("Unsupported MP3 File"); }));
  EXPECT_FALSE(Green(1));
  EXPECT_EQ(Tested(), std::vector<std::string>{"http://127.0.0.1/page.html"});
  EXPECT_EQ(Support(0), QString());

  // Ticking the box again tests the rest.
  testCode_ = 0;
  form_->CheckBoxZarvoTesting->setChecked(true);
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
  EXPECT_EQ(form_->Results(), nullptr);
}

}  // namespace
