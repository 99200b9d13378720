/*
 * Tests uitext::Retranslate and uitext::SourceTexts on a small widget tree whose texts are the
 * English keys of a fake German catalogue. Window holds one control of each text-bearing kind,
 * plus texts that must stay as they are: an edit's contents, tree rows, and the controls marked
 * with translatable::KeepUntranslated. Each Catalogue is built from two lambdas: the first maps a
 * shown text back to its English key, and the second maps that key to the text to show. The tests
 * walk German, then English, then German again, to check that sources are recovered and that texts
 * the program set between walks are picked up.
 */
#include "app/UiTranslator.h"

#include <QAction>
#include <QComboBox>
#include <QGroupBox>
#include <QHash>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTabWidget>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <QWidget>

#include <gtest/gtest.h>

#include "app/Translatable.h"

namespace {

// A window with one text of each kind, and outside text beside it.
struct Window {
  // Members are initialised in declaration order, so root exists before every child below is given
  // &root as parent; root then deletes those children when Window goes.
  QWidget root;
  QPushButton* button = new QPushButton(QStringLiteral("Start"), &root);
  QLabel* label = new QLabel(QStringLiteral("Stop"), &root);
  QGroupBox* group = new QGroupBox(QStringLiteral("Options"), &root);
  QComboBox* fixed = new QComboBox(&root);
  QComboBox* marked = new QComboBox(&root);
  QLineEdit* edit = new QLineEdit(QStringLiteral("Start"), &root);
  QTreeWidget* list = new QTreeWidget(&root);
  QTabWidget* tabs = new QTabWidget(&root);
  QMenu* menu = new QMenu(QStringLiteral("Options"), &root);
  QAction* item = menu->addAction(QStringLiteral("Start"));
  QAction* outside = menu->addAction(QStringLiteral("Stop"));

  Window() {
    button->setToolTip(QStringLiteral("Stop"));
    edit->setPlaceholderText(QStringLiteral("Type here"));
    edit->setStatusTip(QStringLiteral("Options"));
    fixed->addItems({QStringLiteral("Start"), QStringLiteral("Stop")});
    marked->addItem(QStringLiteral("Start"));
    // The whole combo box is marked, so its one item "Start" must keep its English text even
    // though the catalogue knows it.
    translatable::KeepUntranslated(marked);
    translatable::KeepUntranslated(outside);
    list->setHeaderLabels({QStringLiteral("Options")});
    new QTreeWidgetItem(list, {QStringLiteral("Start")});
    tabs->addTab(new QWidget, QStringLiteral("Options"));
  }
};

// "Stop" maps to a markup string so the tests can check that a translation is never rendered as
// rich text: the label must switch to plain text and the tooltip must be escaped.
const QHash<QString, QString> kGerman = {
    {QStringLiteral("Start"), QStringLiteral("Beginnen")},
    {QStringLiteral("Stop"), QStringLiteral("<i>Halt</i>")},
    {QStringLiteral("Options"), QStringLiteral("Optionen")},
    {QStringLiteral("Type here"), QStringLiteral("Hier tippen")}};

// QHash::key(value, default) searches for the English key whose German value equals s and returns
// s when there is none. For example, "Beginnen" gives "Start", while "12 found" gives itself.
uitext::Catalogue German() {
  return {[](const QString& s) { return kGerman.key(s, s); },
          [](const QString& s) { return kGerman.value(s, s); }};
}

// The same reverse lookup with an identity forward map, so any German text returns to its English
// source and English text stays as it is.
uitext::Catalogue English() {
  return {[](const QString& s) { return kGerman.key(s, s); }, [](const QString& s) { return s; }};
}

TEST(UiTranslator, TranslatesOwnTextsAndLeavesOutsideText) {
  Window w;
  uitext::Retranslate(&w.root, German());
  EXPECT_EQ(w.button->text(), QStringLiteral("Beginnen"));
  EXPECT_EQ(w.label->text(), QStringLiteral("<i>Halt</i>"));
  // Plain text format makes the label show "<i>Halt</i>" literally instead of italic "Halt".
  EXPECT_EQ(w.label->textFormat(), Qt::PlainText);
  EXPECT_EQ(w.group->title(), QStringLiteral("Optionen"));
  EXPECT_EQ(w.fixed->itemText(0), QStringLiteral("Beginnen"));
  EXPECT_EQ(w.list->headerItem()->text(0), QStringLiteral("Optionen"));
  EXPECT_EQ(w.tabs->tabText(0), QStringLiteral("Optionen"));
  EXPECT_EQ(w.menu->title(), QStringLiteral("Optionen"));
  EXPECT_EQ(w.item->text(), QStringLiteral("Beginnen"));
  // A tip that looks like markup is shown as the text it is.
  EXPECT_TRUE(w.button->toolTip().contains(QStringLiteral("&lt;i&gt;Halt")))
      << w.button->toolTip().toStdString();

  // An edit's hints are ours, what it holds is not.
  EXPECT_EQ(w.edit->placeholderText(), QStringLiteral("Hier tippen"));
  // A status tip is a hint like the placeholder, so "Options" becomes "Optionen".
  EXPECT_EQ(w.edit->statusTip(), QStringLiteral("Optionen"));

  // Outside text: edits, list rows, marked boxes and items.
  EXPECT_EQ(w.edit->text(), QStringLiteral("Start"));
  // Only the tree's header is translated (checked above); its rows are data.
  EXPECT_EQ(w.list->topLevelItem(0)->text(0), QStringLiteral("Start"));
  EXPECT_EQ(w.marked->itemText(0), QStringLiteral("Start"));
  // The action is marked with KeepUntranslated, so "Stop" stays even though the catalogue has a
  // translation for it.
  EXPECT_EQ(w.outside->text(), QStringLiteral("Stop"));
}

TEST(UiTranslator, SwitchesBackFromTheSourceAndTakesTextsTheProgramWroteSince) {
  Window w;
  uitext::Retranslate(&w.root, German());
  uitext::Retranslate(&w.root, German());  // a second walk translates nothing twice
  EXPECT_EQ(w.button->text(), QStringLiteral("Beginnen"));

  // Written by the program in German after the switch, in English before it.
  w.label->setText(QStringLiteral("Optionen"));
  // "12 found" is in no catalogue, so the reverse lookup yields the text itself and the English
  // walk keeps it.
  w.group->setTitle(QStringLiteral("12 found"));
  uitext::Retranslate(&w.root, English());
  EXPECT_EQ(w.button->text(), QStringLiteral("Start"));
  EXPECT_EQ(w.fixed->itemText(1), QStringLiteral("Stop"));
  // The label's German text "Optionen", set after the switch, is traced back to "Options".
  EXPECT_EQ(w.label->text(), QStringLiteral("Options"));
  EXPECT_EQ(w.group->title(), QStringLiteral("12 found"));
  EXPECT_EQ(w.tabs->tabText(0), QStringLiteral("Options"));

  // The new item is English while English is shown; the next German walk finds its source
  // "Options" and shows "Optionen".
  w.fixed->addItem(QStringLiteral("Options"));  // added while English was shown
  uitext::Retranslate(&w.root, German());
  EXPECT_EQ(w.fixed->itemText(2), QStringLiteral("Optionen"));
  EXPECT_EQ(w.label->text(), QStringLiteral("Optionen"));
}

// After a German walk, SourceTexts must report the recovered English sources, placeholder hints
// included, and none of the German texts on screen.
TEST(UiTranslator, SourceTextsAreTheEnglishOnesAfterASwitch) {
  Window w;
  uitext::Retranslate(&w.root, German());
  const QStringList sources = uitext::SourceTexts(&w.root);
  EXPECT_TRUE(sources.contains(QStringLiteral("Options")));
  EXPECT_TRUE(sources.contains(QStringLiteral("Start")));
  EXPECT_TRUE(sources.contains(QStringLiteral("Type here")));
  EXPECT_FALSE(sources.contains(QStringLiteral("Optionen")));
  EXPECT_FALSE(sources.contains(QStringLiteral("Beginnen")));
}

}  // namespace
