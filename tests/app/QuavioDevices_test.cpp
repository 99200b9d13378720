// Finding the Quavios: the scan's texts on the panel, the listed and the
// manual device, the device menu and the control link to the shown device.

#include <QAction>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QValidator>

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "QuavioFixture.h"
#include "player/QuavioDevicesFile.h"

namespace {

using apptest::QuavioDeviceWindowTest;
using apptest::QuavioWindowTest;
using apptest::WaitFor;

TEST_F(QuavioDeviceWindowTest, AListedDeviceAppearsInMenuAndPanelAndGetsTheControlLink) {
  // The first entry points at the simulator's port and the second at port 1 on loopback, where
  // nothing answers, so the scan can only settle on the first; its name holds an ampersand for the
  // menu and label checks below.
  apptest::WriteFile(settings_ + "QuavioDevices.txt", "127.0.0.1:" + SimPort() +
                                                          "|Kitchen & Bath|Zarvo QV-2|SER2\n"
                                                          "127.0.0.1:1|Gone|Zarvo QV-1|SER1\n");
  // Every test here requires Start to return -1 before it looks at the panel.
  ASSERT_EQ(Start(), -1);
  // Checked before the scan has ended, so the picture still shows the searching image.
  EXPECT_EQ(form_->Quavio().DeviceImageIndex(), QuavioPanel::kImageSearching);
  // ScanLineUntilDone records each distinct text of the scan line in order until both scan timers
  // stop and the device label has text; these three texts are the full path for one answering
  // device.
  EXPECT_EQ(ScanLineUntilDone(), (std::vector<std::string>{"Looking for Quavios..",
                                                           "Found Quavios.\r\nRetrieving Info..",
                                                           "Found your Quavio:"}));
  EXPECT_EQ(form_->Quavio().LabelCurrentZarvo->text(),
            QStringLiteral("Kitchen & Bath\r\nZarvo QV-2\r\n127.0.0.1"));
  // Plain text keeps the ampersand in "Kitchen & Bath" from being read as markup.
  EXPECT_EQ(form_->Quavio().LabelCurrentZarvo->textFormat(), Qt::PlainText);
  EXPECT_EQ(form_->Quavio().LabelZarvoDeviceInfo->text(), QStringLiteral("Found your Quavio:"));
  EXPECT_EQ(form_->Quavio().DeviceImageIndex(), QuavioPanel::kImageModel2);
  EXPECT_EQ(form_->Searches().CurrentDeviceAddress(), "127.0.0.1");
  EXPECT_EQ(form_->Settings().LastDeviceSerialNumber, "SER2");
  // In a menu entry a single ampersand marks a shortcut, so the device name's one is doubled; the
  // entries are the device, a separator with empty text, and the rescan item.
  EXPECT_EQ(MenuTexts(), (QStringList{QStringLiteral("Kitchen && Bath - Zarvo QV-2 (127.0.0.1)"),
                                      QString(), QStringLiteral("&Re-scan for Quavios")}));
  QAction* item = form_->ZarvoSelectorMenu->actions().front();
  EXPECT_TRUE(item->isChecked());
  EXPECT_EQ(item->statusTip(), QStringLiteral("Select this Quavio for future operations"));
  // The worker opened the control link to the shown device.
  EXPECT_TRUE(WaitFor([&] { return !sim_->Lines().empty(); }));
  // Once a device is shown, no further scan is pending.
  EXPECT_FALSE(form_->Quavio().ScanTimer().isActive());
  EXPECT_TRUE(messages_.empty());
}

TEST_F(QuavioDeviceWindowTest, TheManualDeviceShowsAtOnceAndIsNotAddedTwice) {
  apptest::WriteFile(settings_ + "QuavioDevices.txt",
                     "127.0.0.1:" + SimPort() + "|Found|Zarvo QV-1|SER1\n");
  // The form is made before Start so the manual device boxes can be filled beforehand.
  MakeForm();
  form_->Quavio().CheckBoxEnableCustomZarvo->setChecked(true);
  form_->Quavio().acIPEditCustomZarvo->setText(QStringLiteral("127.0.0.2"));
  form_->Quavio().acEditCustomZarvoName->setText(QStringLiteral("Mine"));
  ASSERT_EQ(Start(), -1);
  // Settings loading may have reset the boxes; set them again and rescan.
  form_->Quavio().CheckBoxEnableCustomZarvo->setChecked(true);
  form_->Quavio().acIPEditCustomZarvo->setText(QStringLiteral("127.0.0.2"));
  form_->Quavio().acEditCustomZarvoName->setText(QStringLiteral("Mine"));
  // With the manual box ticked, a rescan shows the manual device at once, before discovery has
  // answered.
  form_->Quavio().RescanforZarvoDevicesClick();
  EXPECT_EQ(form_->Quavio().LabelZarvoDeviceInfo->text(), QStringLiteral("Using Quavio:"));
  EXPECT_EQ(form_->Quavio().LabelCurrentZarvo->text(),
            QStringLiteral("Mine\r\nCustom Device\r\n127.0.0.2"));
  EXPECT_EQ(form_->Quavio().DeviceImageIndex(), QuavioPanel::kImageOtherModel);
  // Discovery of the listed simulator can take a while, hence the 15 second limit; the list then
  // holds the manual and the found device.
  ASSERT_TRUE(
      WaitFor([&] { return form_->Quavio().DeviceManager().Devices().size() == 2; }, 15000));
  EXPECT_EQ(form_->Quavio().LabelZarvoDeviceInfo->text(),
            QStringLiteral("2 Quavios Found. Current Device:"));
  // The manual device stays selected by its serial.
  EXPECT_EQ(form_->Searches().CurrentDeviceAddress(), "127.0.0.2");
  // Choosing the found device from the menu shows it; the menu is rebuilt with its tick.
  QAction* found = form_->ZarvoSelectorMenu->actions().front();
  ASSERT_EQ(found->text(), QStringLiteral("Found - Zarvo QV-1 (127.0.0.1)"));
  // Triggering the entry selects the found device and stores its serial as the last device.
  found->trigger();
  EXPECT_EQ(form_->Searches().CurrentDeviceAddress(), "127.0.0.1");
  EXPECT_EQ(form_->Settings().LastDeviceSerialNumber, "SER1");
  // The menu is rebuilt after the choice, so it is polled: four entries are two devices, a
  // separator and the rescan item, with only the first ticked.
  ASSERT_TRUE(WaitFor([&] {
    const auto items = form_->ZarvoSelectorMenu->actions();
    return items.size() == 4 && items[0]->isChecked() && !items[1]->isChecked();
  }));

  // A manual device at an address discovery found is not added; picking the
  // found one from the menu shows it.
  form_->Quavio().acIPEditCustomZarvo->setText(QStringLiteral("127.0.0.1"));
  // Now the manual address equals the address discovery finds, 127.0.0.1.
  form_->Quavio().RescanforZarvoDevicesClick();
  ASSERT_TRUE(WaitFor(
      [&] {
        return form_->Quavio().LabelZarvoDeviceInfo->text() == QStringLiteral("Found your Quavio:");
      },
      15000));
  // Only the discovered "Found" device remains, so the manual entry at the same address was not
  // listed a second time.
  ASSERT_EQ(form_->Quavio().DeviceManager().Devices().size(), 1u);
  EXPECT_EQ(form_->Quavio().DeviceManager().Devices()[0].GetName(), "Found");
}

// Trimmed and listed whatever it is: the control link refuses what it cannot use.
TEST_F(QuavioDeviceWindowTest, AManualAddressIsTrimmedAndListedEvenWhenUnusable) {
  ASSERT_EQ(Start(), -1);
  form_->Quavio().CheckBoxEnableCustomZarvo->setChecked(true);
  form_->Quavio().acEditCustomZarvoName->setText(QStringLiteral("Mine"));
  // Typed text and the address expected in the list: whitespace is trimmed at both ends, while a
  // host name, a port suffix and the short form "127.1" are kept unchanged.
  const std::pair<const char*, const char*> table[] = {
      {"127.0.0.2 ", "127.0.0.2"},
      {" \t127.0.0.3\t", "127.0.0.3"},
      {"quavio.example", "quavio.example"},
      {"127.0.0.1:4444", "127.0.0.1:4444"},
      {"127.1", "127.1"},
  };
  for (const auto& [typed, listed] : table) {
    form_->Quavio().acIPEditCustomZarvo->setText(QString::fromLatin1(typed));
    form_->Quavio().RescanforZarvoDevicesClick();
    // Each rescan leaves exactly one device, so a new manual address replaces the previous one
    // instead of adding to it.
    ASSERT_EQ(form_->Quavio().DeviceManager().Devices().size(), 1u) << typed;
    EXPECT_EQ(form_->Quavio().DeviceManager().Devices()[0].GetAddress(), listed);
    EXPECT_EQ(form_->Quavio().LabelZarvoDeviceInfo->text(), QStringLiteral("Using Quavio:"))
        << typed;
    EXPECT_EQ(form_->Quavio().LabelCurrentZarvo->text(),
              QStringLiteral("Mine\r\nCustom Device\r\n") + QString::fromLatin1(listed));
    EXPECT_EQ(form_->Searches().CurrentDeviceAddress(), listed);
  }
  // Nothing typed: no device.
  form_->Quavio().acIPEditCustomZarvo->clear();
  // An empty box gives no device, and the scan line goes back to looking.
  form_->Quavio().RescanforZarvoDevicesClick();
  EXPECT_TRUE(form_->Quavio().DeviceManager().Devices().empty());
  EXPECT_EQ(form_->Quavio().LabelZarvoDeviceInfo->text(), QStringLiteral("Looking for Quavios.."));
}

// A first start: the empty list is written, the scan ends with the advice
// instead of looking for ever, and the options page says where the list is.
// It never claims to have found a Quavio, and says it found none once.
TEST_F(QuavioWindowTest, WithNoDeviceListedTheScanEndsWithItsAdvice) {
  // No devices file is written first, so this is a first start.
  ASSERT_EQ(Start(), -1);
  const std::string list = settings_ + "QuavioDevices.txt";
  // Start writes the template into the missing list file.
  EXPECT_EQ(apptest::ReadFile(list), QuavioDevicesTemplate());
  QuavioPanel& q = form_->Quavio();
  EXPECT_EQ(ScanLineUntilDone(),
            (std::vector<std::string>{"Looking for Quavios..", "No Quavios Found."}));
  EXPECT_EQ(q.LabelCurrentZarvo->text(),
            QStringLiteral("Try restarting devices\r\nand then re-scanning.  "
                           "See the\r\nhelp file for advanced solutions."));
  EXPECT_EQ(q.DeviceImageIndex(), QuavioPanel::kImageNoDevice);
  // "notfound" is the current address whenever no device is shown.
  EXPECT_EQ(form_->Searches().CurrentDeviceAddress(), "notfound");
  EXPECT_FALSE(q.ScanTimer().isActive());
  const QString note = q.MemoZarvoOptions->toPlainText();
  EXPECT_TRUE(note.contains(QString::fromStdString(list))) << note.toStdString();
  EXPECT_TRUE(note.contains(QStringLiteral("address[:port][|name[|model[|serial]]]")));
  EXPECT_FALSE(note.contains(QStringLiteral("UPnP")));
  EXPECT_TRUE(messages_.empty());
}

// Listed Quavios that do not answer: the same end, at once, with no wait for
// names; a rescan after one comes back finds it.
TEST_F(QuavioDeviceWindowTest, ListedQuaviosThatDoNotAnswerAreNotFound) {
  // Only port 1 is listed, where nothing answers.
  apptest::WriteFile(settings_ + "QuavioDevices.txt", "127.0.0.1:1|Gone|Zarvo QV-1|SER1\n");
  ASSERT_EQ(Start(), -1);
  QuavioPanel& q = form_->Quavio();
  EXPECT_EQ(ScanLineUntilDone(),
            (std::vector<std::string>{"Looking for Quavios..", "No Quavios Found."}));
  // "No Quavios Found." appears only on the scan line; the device label holds the advice instead.
  EXPECT_EQ(q.LabelCurrentZarvo->text().count(QStringLiteral("No Quavios Found.")), 0);
  EXPECT_EQ(form_->Searches().CurrentDeviceAddress(), "notfound");

  // The list is rewritten to point at the simulator; the rescan reads the file again.
  apptest::WriteFile(settings_ + "QuavioDevices.txt",
                     "127.0.0.1:" + SimPort() + "|Back|Zarvo QV-1|SER1\n");
  q.RescanforZarvoDevicesClick();
  EXPECT_EQ(ScanLineUntilDone(), (std::vector<std::string>{"Looking for Quavios..",
                                                           "Found Quavios.\r\nRetrieving Info..",
                                                           "Found your Quavio:"}));
  EXPECT_EQ(q.LabelCurrentZarvo->text(), QStringLiteral("Back\r\nZarvo QV-1\r\n127.0.0.1"));
  EXPECT_TRUE(messages_.empty());
}

TEST_F(QuavioWindowTest, TheAddressBoxTakesDottedIPv4Only) {
  ASSERT_EQ(Start(), -1);
  // The address box must carry a validator.
  const QValidator* v = form_->Quavio().acIPEditCustomZarvo->validator();
  ASSERT_NE(v, nullptr);
  // Dotted quads whose parts are each at most 255 are Acceptable, text that can still become one
  // is Intermediate, and spaces, letters, a port, a fifth part or a part of 256 are Invalid.
  const std::pair<const char*, QValidator::State> table[] = {
      {"192.168.100.200", QValidator::Acceptable}, {"127.0.0.1", QValidator::Acceptable},
      {"127.0.0.", QValidator::Intermediate},      {"10", QValidator::Intermediate},
      {"256.0.0.1", QValidator::Invalid},          {"1.2.3.4 ", QValidator::Invalid},
      {" 1.2.3.4", QValidator::Invalid},           {"quavio", QValidator::Invalid},
      {"1.2.3.4:4444", QValidator::Invalid},       {"1.2.3.4.5", QValidator::Invalid},
  };
  for (const auto& [text, state] : table) {
    QString input = QString::fromLatin1(text);
    // The cursor is placed at the end, as if the text had just been typed.
    int pos = static_cast<int>(input.size());
    EXPECT_EQ(v->validate(input, pos), state) << text;
  }
}

TEST_F(QuavioDeviceWindowTest, ARescanWhileNamesAreAboutToBeReadDoesNothing) {
  apptest::WriteFile(settings_ + "QuavioDevices.txt",
                     "127.0.0.1:" + SimPort() + "|Found|Zarvo QV-1|SER1\n");
  ASSERT_EQ(Start(), -1);
  // The names timer running means devices were found and their names are about to be read.
  ASSERT_TRUE(WaitFor([&] { return form_->Quavio().GrabNamesTimer().isActive(); }, 15000));
  // A rescan at this point is ignored: the scan timer stays stopped and the found device is still
  // shown, with the model 1 image.
  form_->Quavio().RescanforZarvoDevicesClick();
  EXPECT_FALSE(form_->Quavio().ScanTimer().isActive());
  EXPECT_TRUE(WaitFor([&] { return form_->Searches().CurrentDeviceAddress() == "127.0.0.1"; }));
  EXPECT_EQ(form_->Quavio().DeviceImageIndex(), QuavioPanel::kImageModel1);
}

}  // namespace
