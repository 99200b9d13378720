// The What's-New dialog: captions, buttons, keys and long texts.

#include "app/WhatsNewDialog.h"

#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QTextBlock>
#include <QTextDocument>

#include <gtest/gtest.h>

#include <memory>

namespace {

// Each test gets a fresh dialog whose openPage is replaced, so a click appends the requested
// address to opened_ instead of opening it. Tests then compare opened_ in click order.
class WhatsNewDialogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dialog_ = std::make_unique<WhatsNewDialog>();
    dialog_->openPage = [this](const QString& page) { opened_.append(page); };
  }
  // Only the two addresses and the text vary. Calling this again on the same dialog re-shows it
  // with new contents, which several tests use to check state after a second call.
  void Show(const QString& program, const QString& updater,
            const QString& text = "Line 1\nLine 2") {
    dialog_->ShowWhatsNewDialog(program, updater, "Update Check for: Tunekite", "Headline", text);
  }
  std::unique_ptr<WhatsNewDialog> dialog_;
  QStringList opened_;
};

TEST_F(WhatsNewDialogTest, ShowsItsTextsAndCaptions) {
  Show("http://127.0.0.1:1/app", "http://127.0.0.1:1/updater");
  EXPECT_TRUE(dialog_->isVisible());
  EXPECT_FALSE(dialog_->isModal());
  EXPECT_FALSE(dialog_->windowFlags().testFlag(Qt::WindowCloseButtonHint));
  EXPECT_EQ(dialog_->windowTitle(), "Update Check for: Tunekite");
  EXPECT_EQ(dialog_->EditHeadline->toPlainText(), "Headline");
  EXPECT_EQ(dialog_->EditWhatsNewLabel->text(), "WHAT'S NEW:");
  EXPECT_EQ(dialog_->EditWhatsNew->toPlainText(), "Line 1\nLine 2");
  EXPECT_TRUE(dialog_->EditHeadline->isReadOnly());
  EXPECT_TRUE(dialog_->EditWhatsNew->isReadOnly());
  EXPECT_EQ(dialog_->ButtonProgramPage->text(), " Visit program web page to download update. ");
  EXPECT_EQ(dialog_->ButtonUpdaterPage->text(),
            " Visit ZeReviviz web page for advanced update checking. ");
  EXPECT_EQ(dialog_->ButtonDone->text(), " Done. ");
  for (QPushButton* b :
       {dialog_->ButtonProgramPage, dialog_->ButtonUpdaterPage, dialog_->ButtonDone}) {
    EXPECT_TRUE(b->isVisible());
    EXPECT_FALSE(b->isDefault());
  }
  // Rich-looking text stays plain.
  Show("", "", "<b>bold</b>");
  EXPECT_EQ(dialog_->EditWhatsNew->toPlainText(), "<b>bold</b>");
}

TEST_F(WhatsNewDialogTest, HiddenButtonsKeepTheirPlace) {
  Show("http://127.0.0.1:1/app", "http://127.0.0.1:1/updater");
  // Geometry is recorded before the buttons are hidden, so the comparisons below prove that hiding
  // does not reflow the layout.
  const QRect done = dialog_->ButtonDone->geometry();
  const QRect program = dialog_->ButtonProgramPage->geometry();
  const QRect text = dialog_->EditWhatsNew->geometry();
  const QSize size = dialog_->size();
  // Empty addresses hide their buttons, but the hidden buttons keep their geometry.
  Show("", "", "");
  EXPECT_FALSE(dialog_->ButtonProgramPage->isVisible());
  EXPECT_FALSE(dialog_->ButtonUpdaterPage->isVisible());
  EXPECT_TRUE(dialog_->ButtonDone->isVisible());
  EXPECT_EQ(dialog_->ButtonDone->geometry(), done);
  EXPECT_EQ(dialog_->ButtonProgramPage->geometry(), program);
  EXPECT_EQ(dialog_->EditWhatsNew->geometry(), text);
  EXPECT_EQ(dialog_->size(), size);
  // Each address controls only its own button.
  Show("http://127.0.0.1:1/app", "");
  EXPECT_TRUE(dialog_->ButtonProgramPage->isVisible());
  EXPECT_FALSE(dialog_->ButtonUpdaterPage->isVisible());
}

TEST_F(WhatsNewDialogTest, PageButtonsOpenTheirPageAndKeepItOpen) {
  Show("http://127.0.0.1:1/app", "https://127.0.0.1:1/updater");
  QTest::mouseClick(dialog_->ButtonProgramPage, Qt::LeftButton);
  // A second click records a second entry: repeats are not merged, and the dialog stays open.
  QTest::mouseClick(dialog_->ButtonProgramPage, Qt::LeftButton);
  QTest::mouseClick(dialog_->ButtonUpdaterPage, Qt::LeftButton);
  // Both the http and the https schemes are passed on.
  EXPECT_EQ(opened_, (QStringList{"http://127.0.0.1:1/app", "http://127.0.0.1:1/app",
                                  "https://127.0.0.1:1/updater"}));
  EXPECT_TRUE(dialog_->isVisible());
  // A page that is no web address is not opened.
  Show("file:///etc/passwd", "javascript:alert(1)");
  QTest::mouseClick(dialog_->ButtonProgramPage, Qt::LeftButton);
  QTest::mouseClick(dialog_->ButtonUpdaterPage, Qt::LeftButton);
  // The count stays at 3 from the earlier clicks, so neither click at 87 or 88 added anything.
  EXPECT_EQ(opened_.size(), 3);
  EXPECT_TRUE(dialog_->isVisible());
}

TEST_F(WhatsNewDialogTest, DoneAndEnterCloseEscapeAndCloseBoxDoNot) {
  Show("http://127.0.0.1:1/app", "");
  QTest::keyClick(dialog_.get(), Qt::Key_Escape);
  EXPECT_TRUE(dialog_->isVisible());
  dialog_->close();  // what the window manager's close request does
  EXPECT_TRUE(dialog_->isVisible());
  QTest::mouseClick(dialog_->ButtonDone, Qt::LeftButton);
  EXPECT_FALSE(dialog_->isVisible());

  // Enter with the focus in a text box closes.
  Show("http://127.0.0.1:1/app", "");
  dialog_->EditWhatsNew->setFocus();
  // Return in a read-only text box reaches the dialog and closes it.
  QTest::keyClick(dialog_->EditWhatsNew, Qt::Key_Return);
  EXPECT_FALSE(dialog_->isVisible());

  // Enter on a focused page button opens its page; the dialog stays.
  Show("http://127.0.0.1:1/app", "");
  dialog_->ButtonProgramPage->setFocus();
  // Keypad Enter on a focused page button triggers that button instead of closing the dialog.
  QTest::keyClick(dialog_->ButtonProgramPage, Qt::Key_Enter);
  EXPECT_TRUE(dialog_->isVisible());
  EXPECT_EQ(opened_, QStringList{"http://127.0.0.1:1/app"});
  // CloseDialog hides the dialog even though Escape and close requests do not.
  dialog_->CloseDialog();
  EXPECT_FALSE(dialog_->isVisible());
}

// A downloaded text of a megabyte on one line is laid out in pieces of at
// most kMaxPiece characters (laid out whole, it holds the window for half a
// minute); every character stays, and short lines are shown as they are.
TEST_F(WhatsNewDialogTest, LongLinesAreLaidOutInPieces) {
  QString words;
  while (words.size() < 999000) words += QStringLiteral("word%1 ").arg(words.size() % 97);
  QString emoji;
  // The 3001 characters take 6002 UTF-16 units, so a cut at a fixed count could split a pair.
  for (int i = 0; i < 3001; ++i) emoji += QString::fromUtf8("\xF0\x9F\x8E\xB5");  // two halves each
  // cut true means the text must end up in more than one block; false means InPieces must return
  // it unchanged.
  const struct {
    const char* what;
    QString text;
    bool cut;
  } cases[] = {
      {"one line, no blank", QString(999000, QLatin1Char('x')), true},
      {"one line of words", words, true},
      {"characters of two halves", emoji, true},
      {"a line of exactly the piece", QString(WhatsNewDialog::kMaxPiece, QLatin1Char('y')), false},
      {"short lines", QStringLiteral("@1.3\r\nthree\r\n\r\n@1.2\ntwo"), false},
  };
  for (const auto& c : cases) {
    Show("", "", c.text);
    const QTextDocument* doc = dialog_->EditWhatsNew->document();
    for (QTextBlock b = doc->begin(); b.isValid(); b = b.next()) {
      // A block's length counts its separator, hence the minus one.
      ASSERT_LE(b.length() - 1, WhatsNewDialog::kMaxPiece) << c.what;
      // No block may start with the second half of a pair.
      ASSERT_FALSE(!b.text().isEmpty() && b.text().front().isLowSurrogate()) << c.what;
    }
    const QString shown = dialog_->EditWhatsNew->toPlainText();
    if (c.cut) {
      EXPECT_GT(doc->blockCount(), 1) << c.what;
      // Removing the inserted line breaks must give back the input exactly, so splitting only adds
      // breaks.
      EXPECT_EQ(QString(shown).remove(QLatin1Char('\n')), c.text) << c.what;
    } else {
      EXPECT_EQ(WhatsNewDialog::InPieces(c.text), c.text) << c.what;
    }
  }
  // Words are not cut: each piece ends after a blank.
  Show("", "", words);
  const QTextDocument* doc = dialog_->EditWhatsNew->document();
  // The last block is skipped, since the final piece need not end in a blank.
  for (QTextBlock b = doc->begin(); b.isValid() && b.next().isValid(); b = b.next())
    ASSERT_TRUE(b.text().endsWith(QLatin1Char(' '))) << b.blockNumber();
}

}  // namespace
