// The languages menu: the files beside the program decide what it offers,
// a switch changes the program's own texts and messages and nothing else, and
// the three boxes keep their selections.

#include <QAction>
#include <QComboBox>
#include <QFile>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QSignalSpy>
#include <QTabWidget>
#include <QTreeWidget>

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <utility>

#include "FormFixture.h"
#include "app/FileSearchForm.h"
#include "app/LanguagePack.h"
#include "app/ResultTableModel.h"
#include "capture/VuxNetMonitor.h"

namespace {

using apptest::ReadFile;
using apptest::WriteFile;

class LanguagesTest : public apptest::FormFixture {
 protected:
  std::string LanguageFile(const char* locale) const {
    return program_ + LanguagePack::LanguageFileName(LanguagePack::ProgramFileName(),
                                                     QString::fromLatin1(locale))
                          .toStdString();
  }
  void InstallGerman() { WriteFile(LanguageFile("de"), ReadFile(TK_TINY_QM)); }

  QMenu* Menu() { return form_->Menus().LanguagesMenuItem; }
  // The menu's captions joined by "|".
  std::string Items() {
    QStringList captions;
    for (QAction* a : Menu()->actions()) captions << a->text();
    return captions.join(QLatin1Char('|')).toStdString();
  }
  QAction* Item(const QString& caption) {
    for (QAction* a : Menu()->actions())
      if (a->text() == caption) return a;
    return nullptr;
  }
  QString Header(int column) {
    return form_->ResultsPane()
        .Model()
        ->headerData(column, Qt::Horizontal, Qt::DisplayRole)
        .toString();
  }
  void Choose(const QString& caption) {
    QAction* item = Item(caption);
    ASSERT_NE(item, nullptr) << caption.toStdString();
    emit Menu()->aboutToShow();
    item->trigger();
  }
};

TEST_F(LanguagesTest, WithoutALanguageFileTheMenuIsHiddenAndNoSwitchRuns) {
  ASSERT_EQ(Start(), -1);
  EXPECT_FALSE(Menu()->menuAction()->isVisible());
  EXPECT_EQ(Header(ResultTableModel::ColZarvo), QStringLiteral("Quavio Support"));
  EXPECT_EQ(LoadMessage(Msg::SPause), "Pause");
}

TEST_F(LanguagesTest, OneLanguageFileOffersTwoLanguagesAndSwitchesAtStart) {
  InstallGerman();
  ASSERT_EQ(Start(), -1);
  EXPECT_TRUE(Menu()->menuAction()->isVisible());
  EXPECT_EQ(Items(), "English|German");
  EXPECT_TRUE(Item(QStringLiteral("English"))->isChecked());
  // The start's switch titled the columns from the message table.
  EXPECT_EQ(Header(ResultTableModel::ColZarvo), QStringLiteral("Zarvo Support"));
  EXPECT_EQ(Header(ResultTableModel::ColSourceIp), QStringLiteral("Source IP"));
  EXPECT_EQ(form_->SearchPane().SniffNetwork->text(), QStringLiteral("Sniff &Network"));
}

TEST_F(LanguagesTest, DamagedOrMisnamedLanguageFilesArePassedOver) {
  InstallGerman();
  WriteFile(LanguageFile("fr"), "not a translation at all");
  WriteFile(LanguageFile("it"), "");
  WriteFile(LanguageFile("x-y"), ReadFile(TK_TINY_QM));
  ASSERT_EQ(Start(), -1);
  EXPECT_EQ(Items(), "English|German");
  EXPECT_TRUE(messages_.empty());
}

TEST_F(LanguagesTest, OnlyADamagedFileLeavesTheMenuHidden) {
  WriteFile(LanguageFile("fr"), "\x3c\xb8\x64\x18garbage");
  ASSERT_EQ(Start(), -1);
  EXPECT_FALSE(Menu()->menuAction()->isVisible());
}

TEST_F(LanguagesTest, ASwitchChangesOwnTextsAndMessagesButNoOutsideText) {
  InstallGerman();
  ASSERT_EQ(Start(), -1);
  TMainForm& f = *form_;
  f.Menus().AdvancedModeItem->trigger();
  // Outside text that happens to read like captions.
  auto* row = new QTreeWidgetItem(f.Options().LinkList, {QStringLiteral("Show All")});
  f.SearchPane().WebAddressEdit->setText(QStringLiteral("General Options"));

  Choose(QStringLiteral("German"));
  EXPECT_EQ(f.SearchPane().SniffNetwork->text(), QStringLiteral("&Netzwerk abhören"));
  EXPECT_EQ(f.MainPageControl->tabText(f.MainPageControl->indexOf(f.TabSheetOptions)),
            QStringLiteral("Allgemeine Optionen"));
  EXPECT_EQ(f.SearchPane().FilterComboBox->itemText(0), QStringLiteral("Alle zeigen"));
  EXPECT_EQ(f.Options().LinkList->headerItem()->text(0), QStringLiteral("Menütext"));
  EXPECT_EQ(Header(ResultTableModel::ColTimestamp), QStringLiteral("Zeitstempel"));
  EXPECT_EQ(Header(ResultTableModel::ColIndex), QStringLiteral("Nummer"));
  EXPECT_EQ(Header(ResultTableModel::ColZarvo), QStringLiteral("Zarvo Support"));
  EXPECT_EQ(f.Menus().FileExitItem->text(), QStringLiteral("&Beenden"));
  EXPECT_EQ(LoadMessage(Msg::SPause), "Anhalten");
  EXPECT_EQ(LoadMessage(Msg::SPleaseEnsureYouHa), "Keine Panik!");
  EXPECT_EQ(f.SearchPane().PacketViewer_Pause->text(), QStringLiteral("Anhalten"));
  // A translation that looks like markup is shown as written.
  QLabel* filterLabel = nullptr;
  for (QLabel* l : f.SearchPane().ProtocolPanel->findChildren<QLabel*>())
    if (l->text().startsWith(QStringLiteral("Protokoll"))) filterLabel = l;
  ASSERT_NE(filterLabel, nullptr);
  EXPECT_EQ(filterLabel->textFormat(), Qt::PlainText);

  EXPECT_EQ(row->text(0), QStringLiteral("Show All"));
  EXPECT_EQ(f.SearchPane().WebAddressEdit->text(), QStringLiteral("General Options"));
  EXPECT_TRUE(Item(QStringLiteral("German"))->isChecked());
  EXPECT_EQ(Items(), "English|German");

  // The program writes a message while German shows; back to English, all is English.
  f.SearchPane().SetPauseCaption(LoadMessage(Msg::SResume));
  Choose(QStringLiteral("English"));
  EXPECT_EQ(f.SearchPane().SniffNetwork->text(), QStringLiteral("Sniff &Network"));
  EXPECT_EQ(f.SearchPane().FilterComboBox->itemText(0), QStringLiteral("Show All"));
  EXPECT_EQ(Header(ResultTableModel::ColTimestamp), QStringLiteral("Timestamp"));
  EXPECT_EQ(Header(ResultTableModel::ColIndex), QStringLiteral("Index"));
  EXPECT_EQ(f.SearchPane().PacketViewer_Pause->text(), QStringLiteral("Resume"));
  EXPECT_EQ(LoadMessage(Msg::SPause), "Pause");
  EXPECT_EQ(row->text(0), QStringLiteral("Show All"));
  EXPECT_TRUE(messages_.empty());
}

// The switch chooses the Quavio filter while the box is deaf: the choice made
// before it must come back, or box, list and stored choice disagree.
TEST_F(LanguagesTest, TheProtocolFilterKeepsTheUsersChoiceAcrossASwitch) {
  InstallGerman();
  ASSERT_EQ(Start(), -1);
  TMainForm& f = *form_;
  f.Menus().AdvancedModeItem->trigger();
  QComboBox* filter = f.SearchPane().FilterComboBox;
  filter->setCurrentIndex(0);
  emit filter->activated(0);  // "Show All", as the user picks it
  ASSERT_TRUE(AddHit("http://127.0.0.1/page.html", "HTTP"));
  ASSERT_TRUE(AddHit("http://127.0.0.1/a.mp3", "http .mp3 stream"));
  ResultTableModel& rows = *f.ResultsPane().Model();
  rows.FlushPendingRows();
  ASSERT_EQ(rows.RowCount(), 2);
  for (const char* language : {"German", "English"}) {
    SCOPED_TRACE(language);
    Choose(QString::fromLatin1(language));
    EXPECT_EQ(filter->currentIndex(), 0);
    rows.FlushPendingRows();
    EXPECT_EQ(rows.RowCount(), 2);
    f.FileSave();
    EXPECT_NE(ReadFile(SettingsFile()).find("FilterComboBox=" + filter->itemText(0).toStdString()),
              std::string::npos);
  }
}

TEST_F(LanguagesTest, TheChoiceIsRememberedInTheSettingsFolderForTheNextStart) {
  InstallGerman();
  ASSERT_EQ(Start(), -1);
  Choose(QStringLiteral("German"));
  EXPECT_NE(ReadFile(settings_ + "Language.ini").find("LANGUAGE=de"), std::string::npos);
  form_->ShutdownMain();
  form_.reset();
  EXPECT_EQ(LoadMessage(Msg::SPause), "Pause");  // the window took its language with it

  ASSERT_EQ(Start(), -1);
  EXPECT_TRUE(Item(QStringLiteral("German"))->isChecked());
  EXPECT_EQ(form_->SearchPane().SniffNetwork->text(), QStringLiteral("&Netzwerk abhören"));
  // Items the start adds after the switch follow when the window shows.
  EXPECT_EQ(form_->SearchPane().FilterComboBox->itemText(0), QStringLiteral("Alle zeigen"));
  form_->show();
  EXPECT_EQ(form_->SearchPane().FilterComboBox->itemText(4),
            QStringLiteral("Quavio-kompatible URLs"));
  form_->hide();

  // The remembered language's file is gone: English, and the menu stays.
  form_->ShutdownMain();
  form_.reset();
  QFile::remove(QString::fromStdString(LanguageFile("de")));
  ASSERT_EQ(Start(), -1);
  EXPECT_TRUE(Menu()->menuAction()->isVisible());
  EXPECT_EQ(Items(), "English");
  EXPECT_EQ(form_->SearchPane().SniffNetwork->text(), QStringLiteral("Sniff &Network"));
}

// The choice file is treated as the settings are: a link to a file is
// written through and stays a link, and what is no regular file (a FIFO, a
// device) is never replaced, directly or behind a link.
TEST_F(LanguagesTest, TheChoiceIsWrittenThroughALinkButNeverOverWhatIsNoFile) {
  namespace fs = std::filesystem;
  InstallGerman();
  fs::create_directories(settings_);
  fs::create_directories(root_ + "/dotfiles");
  const std::string kept = root_ + "/dotfiles/Language.ini";
  const std::string fifo = root_ + "/dotfiles/pipe";
  WriteFile(kept, "LANGUAGE=en\n");
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  const std::string choice = settings_ + "Language.ini";
  for (const std::string& target : {kept, fifo}) {
    fs::remove(choice);
    fs::create_symlink(target, choice);
    ASSERT_EQ(Start(), -1);
    Choose(QStringLiteral("German"));
    EXPECT_TRUE(fs::is_symlink(choice)) << target;
    form_->ShutdownMain();
    form_.reset();
  }
  EXPECT_EQ(ReadFile(kept), "LANGUAGE=de\n");
  EXPECT_TRUE(fs::is_fifo(fifo));
  fs::remove(choice);
  ASSERT_EQ(::mkfifo(choice.c_str(), 0600), 0);
  ASSERT_EQ(Start(), -1);
  Choose(QStringLiteral("German"));
  EXPECT_TRUE(fs::is_fifo(choice));
}

// The file search's filters act on the chosen entry and are stored the same in
// every language; a choice stored in the language shown then is read back.
TEST_F(LanguagesTest, FileSearchFiltersActAndAreKeptWhateverLanguageShows) {
  InstallGerman();
  ASSERT_EQ(Start(), -1);
  Choose(QStringLiteral("German"));
  TFileSearchForm& window = form_->Scans().FileSearchWindow();
  VuxFileFinder& finder = form_->Searches().Finder();
  ASSERT_EQ(window.ExcludeSize->itemText(1), QStringLiteral("1 KB"));
  ASSERT_EQ(window.TimeFilter->itemText(2), QStringLiteral("In den letzten 60 Sekunden"));
  window.ExcludeSize->setCurrentIndex(1);
  window.TimeFilter->setCurrentIndex(2);
  finder.ApplySearchFilters();
  EXPECT_EQ(finder.MaxFileSize, 1024);
  EXPECT_GT(finder.MinFileDate.value, 0);
  // The web address's hint is the window's own text too.
  EXPECT_EQ(form_->SearchPane().WebAddressEdit->statusTip(),
            QStringLiteral("Adresse zum Herunterladen oder Öffnen im Browser."));

  ASSERT_TRUE(form_->Settings().savefile("Settings.ini"));
  const std::string saved = ReadFile(SettingsFile());
  EXPECT_NE(saved.find("ExcludeSize=1 k\n"), std::string::npos) << saved;
  EXPECT_NE(saved.find("TimeFilter=In last 60 seconds\n"), std::string::npos) << saved;

  // Read back in a language, from cleared boxes: the entries chosen.
  const auto reread = [&](const char* language) {
    Choose(QString::fromLatin1(language));
    window.ExcludeSize->setCurrentIndex(0);
    window.TimeFilter->setCurrentIndex(0);
    EXPECT_TRUE(form_->Settings().loadfile("Settings.ini"));
    return std::make_pair(window.ExcludeSize->currentIndex(), window.TimeFilter->currentIndex());
  };
  EXPECT_EQ(reread("English"), std::make_pair(1, 2));

  // As an older file holds them: the German texts, read while German shows.
  std::string old = saved;
  old.replace(old.find("ExcludeSize=1 k"), 15, "ExcludeSize=10 KB");
  old.replace(old.find("TimeFilter=In last 60 seconds"), 29,
              "TimeFilter=In den letzten 60 Sekunden");
  WriteFile(SettingsFile(), old);
  EXPECT_EQ(reread("German"), std::make_pair(2, 2));
}

TEST_F(LanguagesTest, TheAdapterBoxIsRefilledAndKeepsItsSelection) {
  InstallGerman();
  ASSERT_EQ(Start(), -1);
  TMainForm& f = *form_;
  TVuxNetMonitor* monitor = f.Searches().Monitor();
  ASSERT_NE(monitor, nullptr);
  while (monitor->AdapterCount() < 3)
    monitor->AddAdapter("tk" + std::to_string(monitor->AdapterCount()), "Test adapter");
  QComboBox* box = f.Options().ComAdapter;
  const int adapters = monitor->AdapterCount();

  struct Case {
    const char* what;
    bool searching;
    int extra;     // items the box has beyond the monitor's
    int selected;  // chosen before the switch
    int expected;  // after it
  };
  const Case cases[] = {
      {"third adapter", false, 0, 2, 2},
      {"third adapter during a search", true, 0, 2, 2},
      {"beyond the refilled list", false, 2, adapters + 1, 0},
  };
  const char* languages[] = {"German", "English"};
  int n = 0;
  for (const Case& c : cases) {
    box->clear();
    for (int i = 0; i < adapters; ++i)
      box->addItem(QString::fromStdString(monitor->get_adapterdescription_long(i)));
    for (int i = 0; i < c.extra; ++i) box->addItem(QStringLiteral("gone %1").arg(i));
    box->setCurrentIndex(c.selected);
    if (c.searching) {
      ASSERT_TRUE(f.Searches().Search().BeginSearch());
    }
    const bool opened = monitor->Opened();
    QSignalSpy adapterChanges(box, &QComboBox::currentIndexChanged);
    QSignalSpy engineChanges(f.Options().SniffingEngine_ComboBox, &QComboBox::currentIndexChanged);
    Choose(QString::fromLatin1(languages[n++ % 2]));
    EXPECT_EQ(box->count(), adapters) << c.what;
    EXPECT_EQ(box->currentIndex(), c.expected) << c.what;
    // Nothing that listens to the boxes hears the refill: the capture stays as it is.
    EXPECT_EQ(adapterChanges.count(), 0) << c.what;
    EXPECT_EQ(engineChanges.count(), 0) << c.what;
    EXPECT_EQ(f.Searches().Monitor(), monitor) << c.what;
    EXPECT_EQ(monitor->Opened(), opened) << c.what;
    EXPECT_EQ(f.SearchPane().FilterComboBox->currentIndex(), 4) << c.what;
    if (c.searching) f.Searches().Search().EndSearch();
  }
}

}  // namespace
