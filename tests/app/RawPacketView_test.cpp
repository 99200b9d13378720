// The raw packet view in the window: a selected row's excerpt file as hex,
// scrolled to the hit; live packets only while the pane shows; clearing.

#include <QCheckBox>
#include <QComboBox>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTableView>
#include <QTest>

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "FormFixture.h"
#include "app/HexDump.h"
#include "app/ResultTableModel.h"

namespace {

using apptest::FormFixture;
using apptest::WriteFile;

class RawPacketViewTest : public FormFixture {
 protected:
  // Advanced mode with the raw view ticked, shown.
  void StartShown() {
    std::filesystem::create_directories(settings_);
    WriteFile(SettingsFile(), "[Main.form]\nSimpleMode=0\nViewPacketsCheckBox=1\n");
    ASSERT_EQ(Start(), -1);
    form_->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(form_.get()));
    form_->SearchPane().FilterComboBox->setCurrentIndex(0);
    emit form_->SearchPane().FilterComboBox->activated(0);
    ASSERT_TRUE(form_->RawView().RawViewShowing());
  }
  QPlainTextEdit& View() { return *form_->RawView().UrlExcerpt2; }
};

TEST_F(RawPacketViewTest, SelectingARowShowsItsExcerptScrolledToTheHit) {
  StartShown();
  const std::string url = "http://host/a.mp3";
  const int64_t hit = 2000;
  std::string bytes(4096, '\x01');
  bytes.replace(static_cast<size_t>(hit), url.size(), url);
  const std::string file = WorkingDir() + "/PacketFile7.dat";
  WriteFile(file, bytes);
  ASSERT_TRUE(form_->Searches().AddResultEntry(url, file, hit, hit + static_cast<int64_t>(url.size()),
                                    "http .mp3 stream", true, TDateTime::Now(), "127.0.0.1",
                                    false));
  ASSERT_TRUE(form_->SearchPane().CheckBoxAutoShowNewPackets->isChecked());

  form_->ResultsPane().Model()->FlushPendingRows();
  form_->ResultsPane().Grid()->selectRow(0);

  const std::vector<uint8_t> data(bytes.begin(), bytes.end());
  EXPECT_EQ(View().toPlainText().toStdString(), HexDump(data, true));
  EXPECT_TRUE(View().isEnabled());
  EXPECT_EQ(View().verticalScrollBar()->value(), hit / 16);
  EXPECT_EQ(form_->RawView().ExcerptScrollBar2->value(), hit / 16);
  // Looking at an entry stops new packets from replacing it.
  EXPECT_FALSE(form_->SearchPane().CheckBoxAutoShowNewPackets->isChecked());

  form_->ClearAllResults();
  EXPECT_TRUE(View().toPlainText().isEmpty());
  EXPECT_FALSE(View().isEnabled());
}

TEST_F(RawPacketViewTest, LivePacketsShowOnlyWhileThePaneIsShown) {
  StartShown();
  const std::vector<uint8_t> frame = {0x45, 0x00, 0x00, 0x3c, 'G', 'E', 'T', ' ', '/',
                                      0x0d, 0x0a, 0xff, 0x10, 0x20, 0x30, 0x40, 0x50};
  form_->Searches().ShowRawPacket(frame);
  EXPECT_EQ(View().toPlainText().toStdString(), HexDump(frame, false));
  EXPECT_TRUE(View().isEnabled());

  form_->SearchPane().ViewPacketsCheckBox->setChecked(false);
  ASSERT_FALSE(form_->RawView().RawViewShowing());
  form_->Searches().ShowRawPacket({0x01, 0x02});
  EXPECT_EQ(View().toPlainText().toStdString(), HexDump(frame, false));
}

}  // namespace
