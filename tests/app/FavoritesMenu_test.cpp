// The favourites menu built from the program's and the user's files, and what
// its items and the web-site help items do when clicked.

#include "app/FavoritesMenu.h"

#include <QAction>
#include <QComboBox>
#include <QLineEdit>
#include <QMenu>

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "FifoGuard.h"
#include "FormFixture.h"
#include "app/MainMenus.h"
#include "app/ResultTableModel.h"
#include "app/ResultsView.h"
#include "app/SearchPanel.h"
#include "foundation/DateTime.h"
#include "foundation/Qzutils.h"

namespace {

using apptest::FormFixture;
using apptest::ReadFile;
using apptest::WriteFile;

// The fixture builds on FormFixture. As used here, program_ and settings_ are the two folders the
// menu files are read from, opened_ collects the addresses the form opens, and messages_ collects
// the messages it shows.
class FavoritesMenuTest : public FormFixture {
 protected:
  QMenu* Menu() { return form_->Menus().FavoriteWebsiteItem; }

  // Caption and hint of each item; "-" for a separator.
  std::vector<std::pair<std::string, std::string>> Items() {
    // Pairs let a whole menu be compared in one EXPECT_EQ; a separator has an empty hint.
    std::vector<std::pair<std::string, std::string>> items;
    for (QAction* a : Menu()->actions())
      items.emplace_back(a->isSeparator() ? "-" : a->text().toStdString(),
                         a->statusTip().toStdString());
    return items;
  }

  // Returns the first action with exactly this caption, or null. Tests use null to show that an
  // entry is absent.
  QAction* ItemCaptioned(const std::string& caption) {
    for (QAction* a : Menu()->actions())
      if (a->text().toStdString() == caption) return a;
    return nullptr;
  }

  SearchPanel& Panel() { return form_->SearchPane(); }

  // Pending rows are flushed first so that rows added just before are counted; without the flush,
  // rowCount could lag behind.
  int ShownRows() {
    form_->ResultsPane().Model()->FlushPendingRows();
    return form_->ResultsPane().Model()->rowCount();
  }
};

TEST_F(FavoritesMenuTest, TheMenuListsTheProductTheProgramsFileThenTheUsersFile) {
  const std::string longCaption(998, 'L');
  WriteFile(program_ + "ExtraWebsites.txt",
            "// shipped with the program\r\n"
            "Directory|https://dir.test/|filter=4\r\n"
            "-\r\n"
            "News\r\n" +
                longCaption + "Tail|http://long.test/\r\n");
  std::filesystem::create_directories(settings_);
  // This user file tests the parsing rules. The blank line and "//x" are skipped, the spaces
  // around "Mine" and its address are trimmed, and "|nothing" has an empty caption, so it gives no
  // item.
  WriteFile(settings_ + "UserWebsites.txt", "\n//x\nMine | http://mine.test/a.pls \n|nothing\n");
  ASSERT_EQ(Start(), -1);

  const std::string edit = "Edit the User Favorites bookmark file";
  const std::string reload = "reload the favorites file and refresh favorites menu";
  // The rules this list shows: the hint is everything after the first bar (as in "Directory"), "-"
  // becomes a separator, and a line without a bar uses the line itself as both caption and hint.
  // The order is the two fixed items, the program's file, the user's file, then the fixed tail.
  const std::vector<std::pair<std::string, std::string>> expected = {
      {"Tunekite Homepage", "https://www.zedevido.com/tunekite/support/"},
      {"Tunekite Forum", "https://www.zedevido.com/forum/tunekite/"},
      {"Directory", "https://dir.test/|filter=4"},
      {"-", ""},
      {"News", "News"},
      {longCaption, longCaption},  // a line is read 998 characters at a time
      {"Tail", "http://long.test/"},
      {"Mine", "http://mine.test/a.pls"},
      {"-", ""},
      {"Edit Favorites..", edit},
      {"-", ""},
      {"Refresh/reload favorites menu", reload},
  };
  EXPECT_EQ(Items(), expected);
  // The Edit item is the same action object that MainMenus holds, not a copy.
  EXPECT_EQ(Menu()->actions()[9], form_->Menus().EditFavoritesItem);

  // Edited while the program runs: the reload shows the new lines.
  WriteFile(settings_ + "UserWebsites.txt", "Other|http://other.test/\n");
  form_->Favorites().RefreshFavoritesItem->trigger();
  const auto items = Items();
  // One user line replaced one user line, so the reload keeps twelve items and puts the new one at
  // index 7.
  ASSERT_EQ(items.size(), 12u);
  EXPECT_EQ(items[7], std::make_pair(std::string("Other"), std::string("http://other.test/")));
  EXPECT_EQ(ItemCaptioned("Mine"), nullptr);
  EXPECT_EQ(Menu()->actions()[9], form_->Menus().EditFavoritesItem);
}

// Only the Radio line carries filter=0, keyword=, also= and must= settings. Its "\\|" is an
// escaped bar in the file, so the keyword becomes the literal "mp3|ogg".
TEST_F(FavoritesMenuTest, AnItemSetsTheFiltersItCarriesThenOpensItsAddress) {
  std::filesystem::create_directories(settings_);
  WriteFile(settings_ + "UserWebsites.txt",
            "Radio|http://host/radio.asx|filter=0|keyword=mp3\\|ogg|also=live|must=radio\n"
            "Plain|https://plain.test/\n");
  ASSERT_EQ(Start(), -1);
  ASSERT_EQ(Panel().FilterComboBox->currentIndex(), 4);  // "Quavio Compatible URLs"

  ItemCaptioned("Plain")->trigger();
  ASSERT_EQ(opened_.size(), 1u);
  EXPECT_EQ(opened_[0], QUrl(QStringLiteral("https://plain.test/")));
  // Plain carries no settings, so opening it leaves the start filter at index 4.
  EXPECT_EQ(Panel().FilterComboBox->currentIndex(), 4);

  opened_.clear();
  ItemCaptioned("Radio")->trigger();
  EXPECT_EQ(Panel().FilterComboBox->currentIndex(), 0);
  EXPECT_EQ(Panel().KeywordFilterEdit->text(), QStringLiteral("mp3|ogg"));
  EXPECT_EQ(Panel().QuickSearchString->text(), QStringLiteral("live"));
  EXPECT_EQ(Panel().EditMustContainString->text(), QStringLiteral("radio"));
  ASSERT_EQ(opened_.size(), 1u);
  EXPECT_EQ(opened_[0], QUrl(QStringLiteral("http://host/radio.asx")));
  EXPECT_TRUE(messages_.empty());
}

// An address without a scheme that starts "www." is a web address, as typed
// into the page-scan row: it opens over http, with the settings it carries.
TEST_F(FavoritesMenuTest, AWwwAddressOpensOverHttp) {
  std::filesystem::create_directories(settings_);
  WriteFile(settings_ + "UserWebsites.txt",
            "Playlist|www.example.org/x.pls\n"
            "Shouted|WWW.example.org/y.m3u|filter=0\n");
  ASSERT_EQ(Start(), -1);
  const std::pair<const char*, const char*> table[] = {
      {"Playlist", "http://www.example.org/x.pls"},
      {"Shouted", "http://WWW.example.org/y.m3u"},
  };
  for (const auto& [caption, url] : table) {
    opened_.clear();
    ItemCaptioned(caption)->trigger();
    ASSERT_EQ(opened_.size(), 1u) << caption;
    EXPECT_EQ(opened_[0], QUrl(QString::fromLatin1(url))) << caption;
  }
  // The filter=0 on the second entry is applied as the entry opens.
  EXPECT_EQ(Panel().FilterComboBox->currentIndex(), 0);
  EXPECT_TRUE(messages_.empty());
}

TEST_F(FavoritesMenuTest, AFilterEntryAloneFiltersTheListAgain) {
  std::filesystem::create_directories(settings_);
  WriteFile(settings_ + "UserWebsites.txt", "Show all|http://all.test/|filter=0\n");
  ASSERT_EQ(Start(), -1);
  // No stream, so not Quavio compatible: kept in the list, not shown.
  EXPECT_FALSE(form_->Searches().AddResultEntry(
      "http://host/page.html", WorkingDir() + "/PacketFile1.dat", 10, 31, "http page", true,
      TDateTime::Now(), "127.0.0.1", false));
  // Under the start filter this row is stored but hidden, so no row is shown.
  ASSERT_EQ(ShownRows(), 0);

  ItemCaptioned("Show all")->trigger();
  EXPECT_EQ(Panel().FilterComboBox->currentIndex(), 0);
  // The entry's filter=0 re-filters the stored rows, so the hidden row now shows.
  EXPECT_EQ(ShownRows(), 1);
}

// A file: address, a javascript: address and bare text each produce one "Unknown url format"
// message and open nothing.
TEST_F(FavoritesMenuTest, AnAddressThatIsNoWebAddressIsRefusedAndChangesNothing) {
  std::filesystem::create_directories(settings_);
  WriteFile(settings_ + "UserWebsites.txt",
            "Local|file:///etc/passwd|keyword=x\n"
            "Script|javascript:alert(1)\n"
            "News\n");
  ASSERT_EQ(Start(), -1);
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"Local", "file:///etc/passwd"}, {"Script", "javascript:alert(1)"}, {"News", "News"}};
  for (const auto& [caption, url] : cases) {
    messages_.clear();
    ItemCaptioned(caption)->trigger();
    EXPECT_TRUE(opened_.empty()) << caption;
    ASSERT_EQ(messages_.size(), 1u) << caption;
    EXPECT_EQ(messages_[0].first, "Unknown url format '" + url + "'");
  }
  // The keyword=x on the refused Local entry is not applied, so the address is checked before any
  // filter changes.
  EXPECT_TRUE(Panel().KeywordFilterEdit->text().isEmpty());
}

// When the settings folder has no user file, start-up copies the program's file there, and Edit
// opens that copy as a local file URL.
TEST_F(FavoritesMenuTest, TheUsersFileIsCopiedOnceAndEditedWhereItWasCopied) {
  WriteFile(program_ + "UserWebsites.txt", "Shipped|http://shipped.test/\n");
  ASSERT_EQ(Start(), -1);
  EXPECT_EQ(ReadFile(settings_ + "UserWebsites.txt"), "Shipped|http://shipped.test/\n");
  EXPECT_NE(ItemCaptioned("Shipped"), nullptr);

  form_->Menus().EditFavoritesItem->trigger();
  ASSERT_EQ(opened_.size(), 1u);
  EXPECT_EQ(opened_[0],
            QUrl::fromLocalFile(QString::fromStdString(settings_ + "UserWebsites.txt")));

  // Nothing to open when the user removed the file.
  std::filesystem::remove(settings_ + "UserWebsites.txt");
  opened_.clear();
  form_->Menus().EditFavoritesItem->trigger();
  // With the copy gone, Edit opens nothing and shows no message.
  EXPECT_TRUE(opened_.empty());
  EXPECT_TRUE(messages_.empty());
}

// An existing user file wins: it is not replaced, and the shipped entry never appears.
TEST_F(FavoritesMenuTest, TheUsersOwnFileIsNeverOverwritten) {
  WriteFile(program_ + "UserWebsites.txt", "Shipped|http://shipped.test/\n");
  std::filesystem::create_directories(settings_);
  WriteFile(settings_ + "UserWebsites.txt", "Mine|http://mine.test/\n");
  ASSERT_EQ(Start(), -1);
  EXPECT_EQ(ReadFile(settings_ + "UserWebsites.txt"), "Mine|http://mine.test/\n");
  EXPECT_NE(ItemCaptioned("Mine"), nullptr);
  EXPECT_EQ(ItemCaptioned("Shipped"), nullptr);
}

TEST_F(FavoritesMenuTest, TheWebSiteHelpItemsOpenTheirAddresses) {
  ASSERT_EQ(Start(), -1);
  MainMenus& m = form_->Menus();
  // Each help item must open exactly one address; two of them come from constants in
  // FavoritesMenu.
  const std::vector<std::pair<QAction*, std::string>> cases = {
      {m.VisitWebsiteZarvoForum, "https://www.zedevido.com/forum/tunekite/"},
      {m.VisitRadioDirectory1, FavoritesMenu::kRadioDirectory1Url},
      {m.VisitRadioDirectory2, FavoritesMenu::kRadioDirectory2Url},
  };
  for (const auto& [item, url] : cases) {
    opened_.clear();
    item->trigger();
    ASSERT_EQ(opened_.size(), 1u) << url;
    EXPECT_EQ(opened_[0], QUrl(QString::fromStdString(url)));
  }
  EXPECT_TRUE(messages_.empty());
}

TEST_F(FavoritesMenuTest, TheShippedFilesGiveItemsThatAllOpen) {
  // The test program lies beside the files the build ships.
  const std::string shipped = QZ_GetExeDirectory();
  for (const char* name : {"ExtraWebsites.txt", "UserWebsites.txt"})
    std::filesystem::copy_file(shipped + name, program_ + name);
  ASSERT_EQ(Start(), -1);
  EXPECT_EQ(ReadFile(settings_ + "UserWebsites.txt"), ReadFile(shipped + "UserWebsites.txt"));

  // Every item except separators, Edit and Refresh must open one address without a message. A
  // count above two shows that the shipped files added items of their own.
  int favorites = 0;
  for (QAction* a : Menu()->actions()) {
    if (a->isSeparator() || a == form_->Menus().EditFavoritesItem ||
        a == form_->Favorites().RefreshFavoritesItem)
      continue;
    ++favorites;
    opened_.clear();
    a->trigger();
    EXPECT_EQ(opened_.size(), 1u) << a->text().toStdString();
  }
  EXPECT_GT(favorites, 2);  // more than the product's two
  EXPECT_TRUE(messages_.empty());
}

// Start-up reads both files on the window's thread: a FIFO in their place
// must not hold it, and a huge file gives no more than its first part.
TEST_F(FavoritesMenuTest, FilesThatAreNoPlainFilesOrHugeNeitherHangNorFloodTheMenu) {
  std::filesystem::create_directories(settings_);
  const std::string fifo = program_ + "ExtraWebsites.txt";
  // Opening a FIFO for reading blocks until a writer appears, so a start-up that read it like a
  // plain file would hang.
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  // 100 MB: a first line, then nothing but NULs, then a line far beyond any bound.
  const std::string huge = settings_ + "UserWebsites.txt";
  WriteFile(huge, "Mine|http://mine.test/\n");
  // resize_file pads the file with NULs up to 100 MB after the first line.
  std::filesystem::resize_file(huge, 100 * 1024 * 1024);
  {
    std::ofstream tail(huge, std::ios::binary | std::ios::app);
    // The line is appended after the padding, so it lies far past any bound on how much is read.
    tail << "\nFar|http://far.test/\n";
  }
  {
    // The guard steps in only after its grace period. Intervened() being false shows that neither
    // start-up nor the reload ever waited on the FIFO.
    const FifoGuard guard({fifo});
    ASSERT_EQ(Start(), -1);
    form_->Favorites().RefreshFavoritesItem->trigger();
    EXPECT_FALSE(guard.Intervened()) << "the start waited on the FIFO";
  }
  EXPECT_NE(ItemCaptioned("Mine"), nullptr);
  EXPECT_EQ(ItemCaptioned("Far"), nullptr);
  EXPECT_EQ(Items().size(), 7u);  // the product's two, Mine and the fixed four
  // The FIFO is still a FIFO afterwards, so start-up neither replaced nor removed it.
  EXPECT_TRUE(std::filesystem::is_fifo(fifo));
}

}  // namespace
