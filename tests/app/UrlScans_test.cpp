// The page-scan row, the file search window and dropped files, in a whole
// window; pages come from a server started here on 127.0.0.1.

#include "app/UrlScans.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDropEvent>
#include <QLineEdit>
#include <QMimeData>
#include <QPushButton>
#include <QSplitter>
#include <QStatusTipEvent>
#include <QTest>
#include <QTreeWidget>
#include <QUrl>

#include <gtest/gtest.h>
#include <sys/time.h>

#include <ctime>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "FormFixture.h"
#include "LoopbackHttpServer.h"
#include "app/ResultTableModel.h"

namespace {

using apptest::FormFixture;
using apptest::WaitFor;
using apptest::WriteFile;

// The status text that marks a finished page download and scan; the tests wait for it because the
// download and the scan finish later than the click that starts them.
const std::string kDone = "Web page download and scan is finished.";

// Builds on FormFixture, which supplies form_, messages_, root_, WorkingDir and Start, and adds
// one loopback HTTP server per test that serves canned responses on 127.0.0.1.
class UrlScansTest : public FormFixture {
 protected:
  // Every test starts here. Start() must return -1, advanced mode is switched on, and messages_ is
  // emptied at the end so each test sees only the notices it causes.
  void StartAdvanced() {
    ASSERT_EQ(Start(), -1);
    form_->Menus().AdvancedModeItem->trigger();
    // Every found URL is listed.
    form_->SearchPane().FilterComboBox->setCurrentIndex(0);
    // In Qt, setCurrentIndex alone does not emit activated, so the signal is emitted by hand for
    // the form to apply the "every URL" choice.
    emit form_->SearchPane().FilterComboBox->activated(0);
    messages_.clear();
  }
  // Flushes the model's pending rows first, so rows that are still buffered are counted. A set
  // collapses duplicate URLs and ignores row order.
  std::set<std::string> Listed() {
    ResultTableModel* model = form_->ResultsPane().Model();
    model->FlushPendingRows();
    std::set<std::string> urls;
    for (int64_t r = 0; r < model->RowCount(); ++r)
      urls.insert(model->CellText(r, ResultTableModel::ColUrl).toStdString());
    return urls;
  }
  std::string Status() { return form_->StatusText().toStdString(); }
  // A reference to the form's shared search state. Tests flip BeginSearch, EndSearch and Sniffing
  // on it directly to stand in for a search that is already running.
  SearchState& State() { return form_->Searches().Search(); }
  // Writes a .pls file with one File1 entry named after name. "big" gets 4000 '#' bytes of
  // padding, so only that file is larger than a "1 k" size limit. Both access and change times are
  // set to now minus age, so 3 * 86400 makes a file three days old.
  void Playlist(const std::string& path, const std::string& name, std::time_t age) {
    // Creates the parent folders, so nested paths such as sub/b.pls can be written.
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    WriteFile(path, "[playlist]\nFile1=http://radio.example:8000/" + name + "\n" +
                        std::string(name == "big" ? 4000 : 0, '#'));
    const std::time_t t = std::time(nullptr) - age;
    const timeval times[2] = {{t, 0}, {t, 0}};
    ::utimes(path.c_str(), times);
  }
  std::string Url(const std::string& name) { return "http://radio.example:8000/" + name; }

  LoopbackServer server_;
};

// A good download lists the page's links. The saved webpage.htm is checked for mode 0600. A 404
// then only changes the status line: no rows are added and no message box is shown.
TEST_F(UrlScansTest, DownloadListsThePageLinksAndFailuresOnlySaySo) {
  StartAdvanced();
  server_.Serve("/page.htm", Http("text/html",
                                  "<a href=\"http://radio.example:8000/one\">1</a>"
                                  "<a href=\"/two.m3u\">2</a>"));
  form_->SearchPane().WebAddressEdit->setText(QString::fromStdString(server_.Url("/page.htm")));
  form_->SearchPane().ButtonDownloadWebpage->click();
  ASSERT_TRUE(WaitFor([&] { return Status() == kDone; })) << Status();
  EXPECT_TRUE(Listed().count(Url("one"))) << "listed: " << Listed().size();
  // Masking with perms::all compares only the permission bits. Read and write for the owner alone
  // means 0600.
  EXPECT_EQ(std::filesystem::status(WorkingDir() + "/webpage.htm").permissions() &
                std::filesystem::perms::all,
            std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);

  // The count from before the failed download shows that the failure adds no rows.
  const size_t before = Listed().size();
  form_->SearchPane().WebAddressEdit->setText(QString::fromStdString(server_.Url("/missing")));
  form_->SearchPane().ButtonDownloadWebpage->click();
  ASSERT_TRUE(WaitFor([&] { return Status() == "Error downloading web page."; })) << Status();
  EXPECT_EQ(Listed().size(), before);
  EXPECT_TRUE(messages_.empty());
}

// The page's relative links are joined to where it came from, after redirects,
// as a browser joins them, and its host is the listed source.
TEST_F(UrlScansTest, ADownloadedPageJoinsItsLinksToItsOwnAddress) {
  StartAdvanced();
  // /old redirects to /radio/list.htm?x=1, so the links join to that address and the query is
  // dropped. two.m3u becomes /radio/two.m3u, ../up/three.mp3 becomes /up/three.mp3, and /top.pls
  // becomes /top.pls at the host root.
  server_.Serve("/old", Redirect(server_.Url("/radio/list.htm?x=1")));
  server_.Serve("/radio/list.htm?x=1", Http("text/html",
                                            "<a href=\"two.m3u\">2</a><a href='/top.pls'>t</a>"
                                            "<a href=\"../up/three.mp3\">3</a>"));
  form_->SearchPane().WebAddressEdit->setText(QString::fromStdString(server_.Url("/old")));
  form_->SearchPane().ButtonDownloadWebpage->click();
  ASSERT_TRUE(WaitFor([&] { return Status() == kDone; })) << Status();
  EXPECT_EQ(Listed(), (std::set<std::string>{server_.Url("/radio/two.m3u"), server_.Url("/top.pls"),
                                             server_.Url("/up/three.mp3")}));
  // Each row's source column holds the host the page came from.
  ResultTableModel* model = form_->ResultsPane().Model();
  for (int64_t r = 0; r < model->RowCount(); ++r)
    EXPECT_EQ(model->CellText(r, ResultTableModel::ColSourceIp).toStdString(), "127.0.0.1");

  // A file on disk still joins to its own name.
  const std::string file = root_ + "/local.htm";
  WriteFile(file, "<a href=\"four.m3u\">4</a>");
  // The results are cleared so that only the dropped file's rows are compared.
  form_->ClearAllResults();
  form_->Scans().DropFiles({file});
  ASSERT_TRUE(WaitFor([&] { return !State().Searching && !Listed().empty(); }))
      << Status() << " " << Listed().size();
  EXPECT_EQ(Listed(), std::set<std::string>{"http://local.htm/four.m3u"});
}

// Only web pages are fetched: an ftp address typed in the row reaches no
// server, though one listens there.
TEST_F(UrlScansTest, TheRowFetchesNothingButWebPages) {
  StartAdvanced();
  // A second listener stands in for an ftp server. Accepted counts the connections it takes.
  LoopbackServer ftp;
  const std::string url = "ftp://127.0.0.1:" + std::to_string(ftp.port()) + "/list.m3u";
  form_->SearchPane().WebAddressEdit->setText(QString::fromStdString(url));
  form_->SearchPane().ButtonDownloadWebpage->click();
  // The wait ends on either outcome, so a wrong connection fails the test at once instead of
  // timing out.
  ASSERT_TRUE(WaitFor([&] { return Status() == "Error downloading web page." || ftp.Accepted(); }))
      << Status();
  EXPECT_EQ(ftp.Accepted(), 0);
  EXPECT_EQ(Status(), "Error downloading web page.");
}

// A download that completes while a search runs is queued as a waiting job. It lists nothing until
// EndSearch, and only then is it scanned.
TEST_F(UrlScansTest, APageThatArrivesDuringASearchIsScannedOnceTheSearchEnds) {
  StartAdvanced();
  server_.Serve("/page.htm", Http("text/html", "http://radio.example:8000/late\n"));
  form_->SearchPane().WebAddressEdit->setText(QString::fromStdString(server_.Url("/page.htm")));
  form_->SearchPane().ButtonDownloadWebpage->click();
  // A search that was running when the page arrived.
  ASSERT_TRUE(State().BeginSearch());
  // Exactly one job waits: the downloaded page.
  ASSERT_TRUE(WaitFor([&] { return form_->Searches().WaitingJobs() == 1; }));
  EXPECT_TRUE(Listed().empty());
  State().EndSearch();
  ASSERT_TRUE(WaitFor([&] { return Status() == kDone; })) << Status();
  EXPECT_EQ(Listed(), std::set<std::string>{Url("late")});
}

// Pressing Enter in the address box with the manual browser option ticked stores the address for a
// capture. During a sniff nothing else happens; during another search that search is asked to stop
// and a job is queued. With the option unticked, Enter downloads the page.
TEST_F(UrlScansTest, EnterOpensTheBrowserWhileSniffingOrDownloadsAsTheHiddenOptionSays) {
  StartAdvanced();
  server_.Serve("/page.htm", Http("text/html", "http://radio.example:8000/typed\n"));
  const std::string url = server_.Url("/page.htm");
  QLineEdit* box = form_->SearchPane().WebAddressEdit;
  box->setText(QString::fromStdString(url));
  ASSERT_TRUE(form_->Options().CheckBoxManualBrowser->isChecked()) << "ticked by default";

  // During a capture the address waits for the capture to open it.
  ASSERT_TRUE(State().BeginSearch());
  State().Sniffing = true;
  QTest::keyClick(box, Qt::Key_Return);
  // Taking the stored address empties it, so the last check sees only what the third Enter stores.
  EXPECT_EQ(form_->Searches().TakeUrlToOpenOnCapture(), url);
  EXPECT_FALSE(State().StopRequested);
  EXPECT_EQ(form_->Searches().WaitingJobs(), 0u);
  EXPECT_EQ(server_.Hits("/page.htm"), 0) << "nothing downloaded";

  // During another search that search is stopped and a capture follows it.
  State().Sniffing = false;
  QTest::keyClick(box, Qt::Key_Return);
  EXPECT_EQ(form_->Searches().TakeUrlToOpenOnCapture(), url);
  EXPECT_TRUE(State().StopRequested);
  EXPECT_EQ(form_->Searches().WaitingJobs(), 1u);
  // (the capture itself is the sniff's: this search is left running)

  form_->Options().CheckBoxManualBrowser->setChecked(false);
  box->setText(QString::fromStdString(url));
  QTest::keyClick(box, Qt::Key_Return);
  ASSERT_TRUE(WaitFor([&] { return server_.Hits("/page.htm") == 1; }));
  EXPECT_TRUE(form_->Searches().TakeUrlToOpenOnCapture().empty());
}

// The second folder is unticked, so elsewhere/c.pls is never read. The first run lists a, sub/b
// and big. "In last day" then drops a, which is three days old, and "1 k" drops big, which holds
// over 4000 bytes, leaving only b. A runner that returns false means no search runs.
TEST_F(UrlScansTest, TheFileSearchFindsTheStreamsInAFolderOfPlaylistsWithItsFilters) {
  StartAdvanced();
  const std::string lists = root_ + "/playlists";
  Playlist(lists + "/a.pls", "a", 3 * 86400);
  Playlist(lists + "/sub/b.pls", "b", 10);
  Playlist(lists + "/big.pls", "big", 10);
  Playlist(root_ + "/elsewhere/c.pls", "c", 10);
  TFileSearchForm& window = form_->Scans().FileSearchWindow();
  // This stands in for the folder dialog: the lambda writes the chosen path, and returning true
  // means the choice was accepted.
  window.SetFolderChooser([&](std::string& path) {
    path = lists;
    return true;
  });
  window.DirAdd();
  window.SetFolderChooser([&](std::string& path) {
    path = root_ + "/elsewhere";
    return true;
  });
  window.DirAdd();
  ASSERT_EQ(window.DirectoryList->topLevelItemCount(), 2);
  // Unticking a folder row counts as a settings change.
  window.DirectoryList->topLevelItem(1)->setCheckState(0, Qt::Unchecked);
  EXPECT_TRUE(form_->Settings().SettingsChanged);

  int shown = 0;
  // This stands in for showing the search window. It counts how often the window is shown, and
  // returning true means the user chose to search.
  form_->Scans().SetFormRunner([&](TFileSearchForm&) {
    ++shown;
    return true;
  });
  // The mouse rests on a control as the search starts.
  QStatusTipEvent over(QStringLiteral("List of directories to search."));
  // A status tip is already showing when the search starts; the processed count must replace it.
  QCoreApplication::sendEvent(form_.get(), &over);
  form_->Menus().FileSearchTool1->trigger();
  EXPECT_EQ(shown, 1);
  EXPECT_EQ(Listed(), (std::set<std::string>{Url("a"), Url("b"), Url("big")}));
  // rfind with position 0 checks only that the status begins with this prefix.
  EXPECT_EQ(Status().rfind("Processed: 3 files / ", 0), 0u) << Status();
  // The mouse leaving the control leaves the count in place.
  const std::string processed = Status();
  // An empty tip, which Qt sends as the mouse leaves a control, must not wipe the count.
  QStatusTipEvent left((QString()));
  QCoreApplication::sendEvent(form_.get(), &left);
  EXPECT_EQ(Status(), processed);

  form_->ClearAllResults();
  window.TimeFilter->setCurrentIndex(window.TimeFilter->findText("In last day"));
  window.ExcludeSize->setCurrentIndex(window.ExcludeSize->findText("1 k"));
  form_->Menus().FileSearchTool1->trigger();
  EXPECT_EQ(Listed(), std::set<std::string>{Url("b")});

  // "&Search Files" not chosen: nothing is searched.
  form_->ClearAllResults();
  form_->Scans().SetFormRunner([](TFileSearchForm&) { return false; });
  form_->Menus().FileSearchTool1->trigger();
  EXPECT_TRUE(Listed().empty());
}

// The chooser always gives /srv/one, so two adds make two rows with the same folder. Edit and
// delete act on the current row. With no current row they show a notice and do nothing.
TEST_F(UrlScansTest, FolderListEditsAndTheirNotices) {
  StartAdvanced();
  TFileSearchForm& window = form_->Scans().FileSearchWindow();
  window.SetFolderChooser([](std::string& path) {
    path = "/srv/one";
    return true;
  });
  window.DirAdd();
  window.DirAdd();
  window.DirectoryList->setCurrentItem(nullptr);
  ASSERT_EQ(window.DirectoryList->topLevelItemCount(), 2);

  // A cancelled choice adds nothing, also with rows and none focused.
  window.SetFolderChooser([](std::string&) { return false; });
  window.DirAdd();
  EXPECT_EQ(window.DirectoryList->topLevelItemCount(), 2);

  // Editing a folder makes "Since last search" take every file again.
  form_->Searches().Finder().LastSearchTime = TDateTime(1000);
  window.DirectoryList->setCurrentItem(window.DirectoryList->topLevelItem(1));
  window.SetFolderChooser([](std::string& path) {
    EXPECT_EQ(path, "/srv/one") << "the picker starts at the row's folder";
    // The chosen path holds a byte that is not valid UTF-8 on its own, which checks that the path
    // is stored byte for byte.
    path = "/srv/\xff two";
    return true;
  });
  window.DirEdit();
  EXPECT_EQ(window.Folders()[1].path, "/srv/\xff two");
  EXPECT_EQ(form_->Searches().Finder().LastSearchTime, TDateTime(0));

  window.DirDelete();
  EXPECT_EQ(window.DirectoryList->topLevelItemCount(), 1);
  window.DirectoryList->setCurrentItem(nullptr);
  window.DirDelete();
  window.DirEdit();
  // Two notices are expected: one from the delete and one from the edit, both with no row
  // selected.
  ASSERT_EQ(messages_.size(), 2u);
  EXPECT_EQ(messages_[0].first, "You need to select a URL entry first");

  // An empty list only tells the user.
  messages_.clear();
  window.DirectoryList->clear();
  form_->Scans().SetFormRunner([](TFileSearchForm&) { return true; });
  form_->Menus().FileSearchTool1->trigger();
  ASSERT_EQ(messages_.size(), 1u);
  EXPECT_EQ(messages_[0].first, "You need to specify which directories to search first");
  EXPECT_EQ(messages_[0].second, "Notice");
  EXPECT_FALSE(State().Searching);
}

// The time filter is set to 60 seconds, yet both files are three days old and are still listed, so
// dropped items ignore the search window's filters. The drop comes during a search, so the scan
// waits for EndSearch.
TEST_F(UrlScansTest, DroppedFileAndFolderAreScannedWithoutFiltersOnceTheRunningSearchEnds) {
  StartAdvanced();
  const std::string file = root_ + "/drop/one | two.pls";
  Playlist(file, "file", 3 * 86400);
  Playlist(root_ + "/drop/folder/deep/x.pls", "deep", 3 * 86400);
  TFileSearchForm& window = form_->Scans().FileSearchWindow();
  window.TimeFilter->setCurrentIndex(window.TimeFilter->findText("In last 60 seconds"));

  QMimeData data;
  data.setUrls({QUrl::fromLocalFile(QString::fromStdString(file)),
                QUrl::fromLocalFile(QString::fromStdString(root_ + "/drop/folder"))});
  ASSERT_TRUE(State().BeginSearch());
  // A real drag delivers a drop only if the enter event was accepted, so both events are checked
  // for acceptance.
  QDragEnterEvent enter(QPoint(5, 5), Qt::CopyAction | Qt::LinkAction, &data, Qt::LeftButton,
                        Qt::NoModifier);
  QCoreApplication::sendEvent(form_->MainPanel, &enter);
  EXPECT_TRUE(enter.isAccepted());
  QDropEvent drop(QPointF(5, 5), Qt::CopyAction | Qt::LinkAction, &data, Qt::LeftButton,
                  Qt::NoModifier);
  QCoreApplication::sendEvent(form_->MainPanel, &drop);
  EXPECT_TRUE(drop.isAccepted());
  // While the scan waits, the status line shows the dropped paths joined by '|'. A '|' inside a
  // file name is left as it is.
  EXPECT_EQ(Status(), file + "|" + root_ + "/drop/folder");
  EXPECT_TRUE(Listed().empty());
  State().EndSearch();
  // A status that begins with "Processed" marks the finished scan.
  ASSERT_TRUE(WaitFor([&] { return Status().rfind("Processed", 0) == 0; })) << Status();
  EXPECT_EQ(Listed(), (std::set<std::string>{Url("file"), Url("deep")}));
}

// The comment line, the http URL and the file URL with a foreign host are skipped. Percent escapes
// decode to raw bytes, so %7C becomes '|', %20 a space and %FF%FE two bytes. A localhost host
// yields the plain path /z.
TEST(DroppedPaths, KeepTheBytesOfLocalNamesAndSkipTheRest) {
  QMimeData data;
  data.setData(QStringLiteral("text/uri-list"),
               "# dropped\r\nfile:///tmp/a%7Cb%20c.pls\r\nfile:///tmp/%FF%FE\r\n"
               "http://host/x.pls\r\nfile://elsewhere/y\r\nfile://localhost/z\r\n");
  EXPECT_EQ(UrlScans::DroppedPaths(data),
            (std::vector<std::string>{"/tmp/a|b c.pls", "/tmp/\xff\xfe", "/z"}));
}

}  // namespace
