// File > Export through the window: the file dialog and the overwrite prompt
// answered by the test, the file written, the status line and the remembered
// name; and copies and exports of a sorted grid in the grid's order.

#include "app/ResultExport.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>
#include <QPushButton>
#include <QSortFilterProxyModel>
#include <QStatusTipEvent>
#include <QTableView>
#include <QTimer>

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <deque>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "FormFixture.h"
#include "app/ResultTableModel.h"

namespace {

using apptest::FormFixture;
using apptest::ReadFile;
using apptest::WriteFile;

class ResultExportTest : public FormFixture {
 protected:
  void StartWithRows(const std::vector<std::string>& urls) {
    ASSERT_EQ(Start(), -1);
    form_->Quavio().CheckBoxZarvoTesting->setChecked(false);  // the support cells stay put
    form_->SearchPane().FilterComboBox->setCurrentIndex(0);
    emit form_->SearchPane().FilterComboBox->activated(0);
    for (size_t i = 0; i < urls.size(); ++i)
      ASSERT_TRUE(form_->Searches().AddResultEntry(
          urls[i], WorkingDir() + "/PacketFile1.dat", 10, 20, "http \"live\" stream", true,
          TDateTime::FromParts(2026, 3, 5, 7, 8, 9), "127.0.0.1", false));
    form_->ResultsPane().Model()->FlushPendingRows();
    // The dialog and the prompt answer from the test's lists and record what they were shown.
    form_->Exports().SetSaveDialog([this](const QString& folder, const QString& name) {
      dialogShown_.emplace_back(folder.toStdString(), name.toStdString());
      if (dialogAnswers_.empty()) return QString();
      const std::string answer = dialogAnswers_.front();
      dialogAnswers_.pop_front();
      return QString::fromStdString(answer);
    });
    form_->Exports().SetOverwritePrompt([this](const QString& prompt) {
      prompts_.push_back(prompt.toStdString());
      if (promptAnswers_.empty()) return int(ResultExport::kCancel);
      const int answer = promptAnswers_.front();
      promptAnswers_.pop_front();
      return answer;
    });
  }

  // The table line of the row showing url, as the grid shows it.
  std::string TableLine(int index, const std::string& url) {
    const QString support =
        form_->ResultsPane().Model()->CellText(index - 1, ResultTableModel::ColZarvo);
    return "\"00000" + std::to_string(index) + "\", \"Mar 5, 07:08:09\", \"" + url +
           "\", \"http \"\"live\"\" stream\", \"" + support.toStdString() +
           "\", \"0\", \"127.0.0.1\"";
  }

  std::string Status() { return form_->StatusText().toStdString(); }

  std::deque<std::string> dialogAnswers_;
  std::deque<int> promptAnswers_;
  std::vector<std::pair<std::string, std::string>> dialogShown_;
  std::vector<std::string> prompts_;
};

TEST_F(ResultExportTest, AllUrlsAreWrittenThenAppendedAfterOneLineBreakThenOverwritten) {
  StartWithRows({"http://a/1.mp3", "mms://b/2", "http://c/3.mp3?x=\"1\""});
  const std::string file = root_ + "/urls.txt";
  const std::string urls = "http://a/1.mp3\r\nmms://b/2\r\nhttp://c/3.mp3?x=\"1\"\r\n";

  dialogAnswers_ = {file};
  form_->Menus().SaveAllUrls->trigger();
  EXPECT_EQ(ReadFile(file), urls);
  EXPECT_TRUE(prompts_.empty());  // a new file is just created
  EXPECT_EQ(Status(), "Saved 3 url(s) to file " + file + ".");
  EXPECT_EQ(form_->Settings().SaveUrlFilename, file);
  EXPECT_TRUE(form_->Settings().SettingsChanged);
  // What was saved stays while the mouse passes over controls.
  for (const QString& hint : {QStringLiteral("Found URLs are show here."), QString()}) {
    QStatusTipEvent tip(hint);
    QApplication::sendEvent(form_.get(), &tip);
    EXPECT_EQ(Status(), "Saved 3 url(s) to file " + file + ".") << hint.toStdString();
  }

  // The dialog starts where the last export went.
  dialogAnswers_ = {file};
  promptAnswers_ = {ResultExport::kAppend};
  form_->Menus().SaveAllUrls->trigger();
  ASSERT_EQ(dialogShown_.size(), 2u);
  EXPECT_EQ(dialogShown_[1], std::make_pair(root_, std::string("urls.txt")));
  ASSERT_EQ(prompts_.size(), 1u);
  EXPECT_EQ(prompts_[0], "File " + file +
                             " already exists.\r\nDo you want to overwrite the file or append "
                             "selected URLs to the end of it?");
  EXPECT_EQ(ReadFile(file), urls + "\r\n" + urls);

  dialogAnswers_ = {file};
  promptAnswers_ = {ResultExport::kOverwrite};
  form_->Menus().SaveAllUrls->trigger();
  EXPECT_EQ(ReadFile(file), urls);
  EXPECT_TRUE(messages_.empty());
}

// A dangling link is a name that exists: writing would create its target,
// so the user is asked first.
TEST_F(ResultExportTest, ADanglingLinkGetsTheOverwritePrompt) {
  StartWithRows({"http://a/1.mp3"});
  const std::string link = root_ + "/urls.txt";
  const std::string target = root_ + "/elsewhere.txt";
  std::filesystem::create_symlink(target, link);
  dialogAnswers_ = {link};  // then the dialog is cancelled
  promptAnswers_ = {ResultExport::kCancel};
  form_->Menus().SaveAllUrls->trigger();
  EXPECT_EQ(prompts_.size(), 1u);
  EXPECT_FALSE(std::filesystem::exists(target));

  dialogAnswers_ = {link};
  promptAnswers_ = {ResultExport::kOverwrite};
  form_->Menus().SaveAllUrls->trigger();
  EXPECT_EQ(prompts_.size(), 2u);
  EXPECT_EQ(ReadFile(target), "http://a/1.mp3\r\n");
  EXPECT_TRUE(std::filesystem::is_symlink(link));
}

TEST_F(ResultExportTest, CancelInThePromptShowsTheDialogAgainAndWritesNothing) {
  StartWithRows({"http://a/1.mp3"});
  const std::string file = root_ + "/kept.txt";
  WriteFile(file, "old\r\n");
  form_->Settings().SaveUrlFilename = "";
  dialogAnswers_ = {file};  // then the dialog is cancelled
  promptAnswers_ = {ResultExport::kCancel};
  form_->Menus().SaveAllURLStoFilejusttheurls1->trigger();
  ASSERT_EQ(dialogShown_.size(), 2u);
  EXPECT_EQ(dialogShown_[1], std::make_pair(root_, std::string("kept.txt")));
  EXPECT_EQ(prompts_.size(), 1u);
  EXPECT_EQ(ReadFile(file), "old\r\n");
  EXPECT_EQ(form_->Settings().SaveUrlFilename, "");
  EXPECT_EQ(Status().find("Saved"), std::string::npos);
}

// A full device takes nothing whole: each try shows the open error and the
// dialog again, nothing says "Saved", and the stored name stays. The stored
// name came from Windows: the dialog still gets its file name and a folder here.
TEST_F(ResultExportTest, AFullDeviceNeverSaysSavedAndKeepsTheStoredName) {
  if (!std::filesystem::exists("/dev/full")) GTEST_SKIP() << "no /dev/full here";
  StartWithRows({"http://a/1.mp3", "http://b/2.mp3"});
  const std::string stored = "C:\\Users\\x\\urls.txt";
  form_->Settings().SaveUrlFilename = stored;
  dialogAnswers_ = {"/dev/full", "/dev/full"};
  promptAnswers_ = {ResultExport::kOverwrite, ResultExport::kAppend};
  form_->Menus().SaveSelectedtablelinestofile1->trigger();

  ASSERT_EQ(dialogShown_.size(), 3u);
  EXPECT_EQ(dialogShown_[0].second, "urls.txt");
  EXPECT_TRUE(QFileInfo(QString::fromStdString(dialogShown_[0].first)).isDir())
      << dialogShown_[0].first;
  const std::pair<std::string, std::string> error = {
      "ERROR: Could not open file '/dev/full' for writing.", ""};
  EXPECT_EQ(messages_, (std::vector<std::pair<std::string, std::string>>{error, error}));
  EXPECT_EQ(Status().find("Saved"), std::string::npos);
  EXPECT_EQ(form_->Settings().SaveUrlFilename, stored);
  EXPECT_TRUE(std::filesystem::is_character_file("/dev/full"));
}

// Another user's link to the user's private folder, planted in a sticky,
// world-writable folder: "Save All URLs" through it neither replaces a file
// there nor makes one, and says it could not open the file.
TEST_F(ResultExportTest, AFolderLinkOfAnotherUserInASharedFolderLeadsNowhere) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to give a link to another user";
  namespace fs = std::filesystem;
  StartWithRows({"http://a/1.mp3"});
  const std::string shared = root_ + "/shared";
  const std::string mine = root_ + "/private";
  fs::create_directory(shared);
  fs::create_directory(mine);
  ASSERT_EQ(::chmod(shared.c_str(), 01777), 0);
  ASSERT_EQ(::chmod(mine.c_str(), 0700), 0);
  WriteFile(mine + "/private.txt", "secret\r\n");
  fs::create_symlink(mine, shared + "/dirlink");
  ASSERT_EQ(::lchown((shared + "/dirlink").c_str(), 65534, 65534), 0);
  const std::string existing = shared + "/dirlink/private.txt";
  const std::string fresh = shared + "/dirlink/new.txt";
  dialogAnswers_ = {existing, fresh};
  promptAnswers_ = {ResultExport::kOverwrite};
  form_->Menus().SaveAllUrls->trigger();

  EXPECT_EQ(prompts_.size(), 1u);  // the new file is not asked about
  const std::vector<std::pair<std::string, std::string>> said = {
      {"ERROR: Could not open file '" + existing + "' for writing.", ""},
      {"ERROR: Could not open file '" + fresh + "' for writing.", ""}};
  EXPECT_EQ(messages_, said);
  EXPECT_EQ(ReadFile(mine + "/private.txt"), "secret\r\n");
  EXPECT_FALSE(fs::exists(mine + "/new.txt"));
  EXPECT_EQ(Status().find("Saved"), std::string::npos);
}

// Copies and exports take the rows as the grid shows them, not as they came.
TEST_F(ResultExportTest, SortedGridKeepsItsOrderInCopiesAndExports) {
  StartWithRows({"http://a/1.mp3", "http://c/3.mp3", "http://b/2.mp3"});
  form_->Menus().AdvancedModeItem->trigger();
  QTableView* grid = form_->ResultsPane().Grid();
  grid->sortByColumn(ResultTableModel::ColUrl, Qt::DescendingOrder);  // c, b, a
  const std::string file = root_ + "/lines.txt";

  // Nothing selected: "Selected" writes every row.
  dialogAnswers_ = {file};
  form_->Menus().SaveSelectedtablelinestofile1->trigger();
  EXPECT_EQ(ReadFile(file), TableLine(2, "http://c/3.mp3") + "\r\n" +
                                TableLine(3, "http://b/2.mp3") + "\r\n" +
                                TableLine(1, "http://a/1.mp3") + "\r\n");
  EXPECT_EQ(Status(), "Saved 3 url(s) to file " + file + ".");

  QItemSelectionModel* selection = grid->selectionModel();
  for (const int row : {2, 0})
    selection->select(grid->model()->index(row, 0),
                      QItemSelectionModel::Select | QItemSelectionModel::Rows);
  dialogAnswers_ = {file};
  promptAnswers_ = {ResultExport::kOverwrite};
  form_->Menus().SaveSelectedUrls->trigger();
  EXPECT_EQ(ReadFile(file), "http://c/3.mp3\r\nhttp://a/1.mp3\r\n");
  EXPECT_EQ(Status(), "Saved 2 url(s) to file " + file + ".");

  form_->ResultsPane().CopyURLstoclipboardArgs->trigger();
  EXPECT_EQ(QApplication::clipboard()->text().toStdString(), "http://c/3.mp3\r\nhttp://a/1.mp3");
  EXPECT_TRUE(messages_.empty());
}

TEST_F(ResultExportTest, TheDialogLeavesOverwritingToTheProgramsOwnPrompt) {
  MakeForm();
  std::unique_ptr<QFileDialog> dialog(ResultExport::MakeUrlSaveDialog(form_.get()));
  EXPECT_EQ(dialog->windowTitle(), QStringLiteral("Save URL List"));
  EXPECT_TRUE(dialog->testOption(QFileDialog::DontConfirmOverwrite));
  EXPECT_TRUE(dialog->testOption(QFileDialog::DontUseNativeDialog));
  EXPECT_EQ(dialog->acceptMode(), QFileDialog::AcceptSave);
  EXPECT_EQ(dialog->nameFilters(), QStringList{QStringLiteral("URL List (*.txt)")});
  EXPECT_EQ(dialog->defaultSuffix(), QStringLiteral("txt"));

  // The shown prompt answers by the button clicked; closing it cancels.
  const struct {
    QString button;  // empty: closed with Escape
    int answer;
  } cases[] = {{QStringLiteral("&Overwrite"), ResultExport::kOverwrite},
               {QStringLiteral("&Append"), ResultExport::kAppend},
               {QStringLiteral("&Cancel"), ResultExport::kCancel},
               {QString(), ResultExport::kCancel}};
  ASSERT_EQ(Start(), -1);
  const std::string file = root_ + "/exists.txt";
  for (const auto& c : cases) {
    WriteFile(file, "old\r\n");
    int shown = 0;
    form_->Exports().SetSaveDialog([&](const QString&, const QString&) {
      return shown++ == 0 ? QString::fromStdString(file) : QString();
    });
    QTimer::singleShot(0, [&] {
      auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
      ASSERT_NE(box, nullptr);
      EXPECT_EQ(box->windowTitle(), QStringLiteral("Overwrite or Append?"));
      EXPECT_EQ(box->icon(), QMessageBox::Warning);
      QStringList captions;
      for (QAbstractButton* b : box->buttons()) captions << b->text();
      EXPECT_THAT(captions, ::testing::UnorderedElementsAre("&Overwrite", "&Append", "&Cancel"));
      if (c.button.isEmpty()) {
        box->reject();
        return;
      }
      for (QAbstractButton* b : box->buttons())
        if (b->text() == c.button) b->click();
    });
    form_->Menus().SaveAllUrls->trigger();
    const std::string written = ReadFile(file);
    switch (c.answer) {
      case ResultExport::kOverwrite: EXPECT_EQ(written, ""); break;
      case ResultExport::kAppend: EXPECT_EQ(written, "old\r\n\r\n"); break;
      default:
        EXPECT_EQ(written, "old\r\n") << c.button.toStdString();
        EXPECT_EQ(shown, 2);  // the dialog came back
    }
  }
}

}  // namespace
