// The folder picker, driven without a modal loop.

#include "app/BrowseForFolder.h"

#include <QApplication>
#include <QFileDialog>
#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <QWidget>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "TempDir.h"

namespace {

// Finds the status label by its object name, or returns null when the dialog was built without
// one; the style test depends on that null.
QLabel* StatusLine(QFileDialog& d) {
  return d.findChild<QLabel*>(QStringLiteral("FolderStatusText"));
}

class BrowseForFolderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = dir_.path();
    std::filesystem::create_directories(root_ + "/music/rock");
    // This folder name holds bytes that are not valid UTF-8, so the cases below can reach it only
    // through TMyBrowseForFolder::ShownPath, and Path must keep those bytes unchanged.
    std::filesystem::create_directories(root_ + "/odd \xff\xfe name");
    std::ofstream(root_ + "/music/list.pls") << "x";
  }
  TempDir dir_;
  std::string root_;
  QWidget owner_;
};

// Each case makes a new picker and dialog, feeds one shown path to SelectionChanged, and then
// checks three things: whether OK is enabled, the path the handler received and the enableOk value
// the handler saw first.
TEST_F(BrowseForFolderTest, OkIsEnabledOnlyForExistingFolders) {
  struct Case {
    QString shown;
    bool forceOk;  // a handler that enables OK whatever was chosen
    bool okEnabled;
    std::string path;  // the path the handler sees
  };
  const QString root = QString::fromStdString(root_);
  // The empty shown path still calls the handler, with "", and leaves OK off; "/" counts as an
  // existing folder.
  const std::vector<Case> cases = {
      {root + "/music/rock", false, true, root_ + "/music/rock"},
      {root + "/music/list.pls", false, false, root_ + "/music/list.pls"},
      {root + "/missing", false, false, root_ + "/missing"},
      {QStringLiteral("/"), false, true, "/"},
      {QString(), false, false, ""},
      // A name that is no UTF-8, as Qt shows it, is found again on disk.
      {TMyBrowseForFolder::ShownPath(root_ + "/odd \xff\xfe name"), false, true,
       root_ + "/odd \xff\xfe name"},
      {root + "/missing", true, true, root_ + "/missing"},
  };
  for (const Case& c : cases) {
    TMyBrowseForFolder picker(&owner_);
    std::string seen = "(not called)";
    bool preset = false;
    picker.SetOnSelChanged([&](TMyBrowseForFolder&, const std::string& path, bool& enableOk) {
      seen = path;
      preset = enableOk;
      if (c.forceOk) enableOk = true;
    });
    std::unique_ptr<QFileDialog> dialog = picker.CreateDialog();
    QPushButton* ok = TMyBrowseForFolder::OkButton(*dialog);
    ASSERT_NE(ok, nullptr);
    picker.SelectionChanged(*dialog, c.shown);
    EXPECT_EQ(ok->isEnabled(), c.okEnabled) << c.shown.toStdString();
    EXPECT_EQ(seen, c.path);
    // The picker presets enableOk from whether the folder exists, before the handler may change
    // it. For example, "/missing" with forceOk gives preset false and OK true.
    EXPECT_EQ(preset, c.okEnabled && !c.forceOk) << c.shown.toStdString();
    // The dialog's own updates do not turn OK back on.
    ok->setEnabled(true);
    EXPECT_EQ(ok->isEnabled(), c.okEnabled) << c.shown.toStdString();
  }
}

TEST_F(BrowseForFolderTest, StatusTextShowsOnlyInsideASelectionChangeAndInClassicStyle) {
  TMyBrowseForFolder picker(&owner_);
  picker.StatusText = "Pick a folder";
  picker.SetOnSelChanged([](TMyBrowseForFolder& p, const std::string& path, bool&) {
    p.SetStatusText("Now: " + path);
  });
  std::unique_ptr<QFileDialog> dialog = picker.CreateDialog();
  ASSERT_NE(StatusLine(*dialog), nullptr);
  dialog->show();
  // Before any selection change, the label shows the StatusText property as it was set.
  EXPECT_EQ(StatusLine(*dialog)->text(), QStringLiteral("Pick a folder"));
  picker.SetStatusText("outside");
  // A SetStatusText call made outside a SelectionChanged call leaves the label as it was.
  EXPECT_EQ(StatusLine(*dialog)->text(), QStringLiteral("Pick a folder"));
  // Inside the handler, SetStatusText changes the label text only, so the StatusText property
  // keeps its old value.
  picker.SelectionChanged(*dialog, QStringLiteral("/"));
  EXPECT_EQ(StatusLine(*dialog)->text(), QStringLiteral("Now: /"));
  EXPECT_EQ(picker.StatusText, "Pick a folder") << "the property stays";
  dialog->hide();

  TMyBrowseForFolder newStyle(&owner_);
  newStyle.StatusText = "Pick a folder";
  newStyle.NewDialogStyle = true;
  // A dialog in the new style, or one with an empty StatusText, gets no status label at all.
  EXPECT_EQ(StatusLine(*newStyle.CreateDialog()), nullptr);
  TMyBrowseForFolder noStatus(&owner_);
  EXPECT_EQ(StatusLine(*noStatus.CreateDialog()), nullptr);
}

TEST_F(BrowseForFolderTest, ThePositionHandlerMovesTheDialogOnlyWhenItChangesThePlace) {
  // With dy 0 the handler leaves the place unchanged; with dy 40 it moves the top down by 40. In
  // both cases left, width and height must stay the same.
  for (const int dy : {0, 40}) {
    TMyBrowseForFolder picker(&owner_);
    QRect before;
    int calls = 0;
    picker.SetOnSetPosition([&](TMyBrowseForFolder&, int& left, int& top, int width, int height) {
      ++calls;
      before = QRect(left, top, width, height);
      top += dy;
    });
    std::unique_ptr<QFileDialog> dialog = picker.CreateDialog();
    dialog->show();
    dialog->show();  // shown once more: no second notification
    // The handler runs once per dialog, on its first show, and it sees the frame geometry.
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(dialog->frameGeometry().top(), before.top() + dy);
    EXPECT_EQ(dialog->frameGeometry().left(), before.left());
    EXPECT_EQ(dialog->frameGeometry().size(), before.size());
    dialog->hide();
  }
}

TEST_F(BrowseForFolderTest, CancelLeavesThePathAlone) {
  TMyBrowseForFolder picker(&owner_);
  picker.Path = root_ + "/odd \xff\xfe name";
  // The dialog belongs to its owner; it is cancelled once its loop runs.
  QTimer::singleShot(0, &owner_, [this] {
    if (auto* d = owner_.findChild<QFileDialog*>()) d->reject();
  });
  // Execute runs the modal loop. The zero-delay timer fires inside that loop and rejects the
  // dialog, so Execute returns false.
  EXPECT_FALSE(picker.Execute());
  EXPECT_EQ(picker.Path, root_ + "/odd \xff\xfe name");
}

}  // namespace
