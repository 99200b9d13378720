/*
 * Sets up the languages menu at start-up and keeps the three drop-down selections and the results
 * column titles across a switch of the user-interface language. SetupLanguages lists the language
 * files into the menu through a LanguagePack, hiding the menu when only English is there and
 * English is current. Opening the menu and choosing an item both save the combo indexes first.
 * After each switch, OnLangSwitch restores them with their signals blocked and retitles the
 * columns from the message table.
 */
#include "app/Languages.h"

#include <QComboBox>
#include <QMenu>
#include <QSignalBlocker>

#include <vector>

#include "app/FormHelpers.h"
#include "app/LanguagePack.h"
#include "app/MainMenus.h"
#include "app/OptionsPage.h"
#include "app/ResultTableModel.h"
#include "app/ResultsView.h"
#include "app/SearchController.h"
#include "app/SearchPanel.h"
#include "app/Translatable.h"
#include "capture/VuxNetMonitor.h"
#include "foundation/ConfigDir.h"
#include "foundation/Qzutils.h"

using namespace formkit;

Languages::Languages(LanguagesHost& host, QWidget* window, MainMenus& menus, SearchPanel& search,
                     OptionsPage& options, ResultsView& results, SearchController& searches)
    : QObject(window),
      host_(host),
      menus_(menus),
      search_(search),
      options_(options),
      results_(results),
      searches_(searches),
      pack_(new LanguagePack(window)),
      programFile_(LanguagePack::ProgramFileName()) {
  // Adapter names are the system's.
  translatable::KeepUntranslated(options_.ComAdapter);
  // Opening the menu records the current selections, so whatever item is then chosen, the boxes
  // can be put back after the switch.
  ConnectGuarded(host_, menus_.LanguagesMenuItem, &QMenu::aboutToShow, this,
                 "LanguagesMenuItemClick", [this] { LanguagesMenuItemClick(); });
  // Runs before a menu item switches: it saves the selections again and, once start-up has chosen
  // the settings folder, points the choice file there, so the choice is kept in the folder now in
  // use.
  pack_->OnMenuChoice = [this](const QString&) {
    SaveComboIndexes();
    // The choice is kept where the settings live now.
    if (!host_.SettingsFolderPath().empty())
      pack_->SetChoiceFile(Q(host_.SettingsFolderPath() + kChoiceFileName));
  };
  // Wrapped in the host's Guard, so an exception while restoring is reported as a message instead
  // of leaving the pack's switch.
  pack_->OnLangSwitch = [this] { host_.Guard("OnLangSwitch", [this] { OnLangSwitch(); }); };
}

Languages::~Languages() {
  // The pack goes with the window, after this room.
  pack_->OnLangSwitch = nullptr;
  pack_->OnMenuChoice = nullptr;
}

void Languages::SetProgramFileName(const QString& name) { programFile_ = name; }

bool Languages::SetupLanguages(const std::string& programFolder, const std::string& productName) {
  SaveComboIndexes();
  // The settings store does not exist yet: the folder is chosen as it will choose it.
  std::string settingsFolder;
  bool portable = false;
  // Asks for the config directory with the same product name and vendor path that the window's own
  // start-up uses, so the choice file is read from where the settings will live.
  QZ_GetConfigDirectory(programFolder, settingsFolder, false, productName,
                        "Zedevido/" + productName, portable);
  QZ_AddTrailingBackslash(settingsFolder);
  pack_->Initialize(Q(programFolder), programFile_, Q(settingsFolder + kChoiceFileName));
  QMenu* menu = menus_.LanguagesMenuItem;
  menu->clear();
  // The number of items added decides whether the menu is shown at all.
  const int items = pack_->AddMenuItems(menu);
  RestoreComboIndexes();
  // Example: with no language files beside the program there is one item, the built-in English;
  // with English current, the menu is hidden and false is returned.
  if (items <= 1 && pack_->CurrentLocale() == QLatin1String(LanguagePack::kNativeLocale)) {
    menu->menuAction()->setVisible(false);
    return false;
  }
  menu->menuAction()->setVisible(true);
  // A remembered locale whose file was not listed falls back to the built-in English.
  pack_->SwitchTo(CurrentLanguageListed() ? pack_->CurrentLocale()
                                          : QString::fromLatin1(LanguagePack::kNativeLocale));
  return true;
}

void Languages::OnLangSwitch() {
  RestoreComboIndexes();
  RetitleColumns();
}

void Languages::SaveComboIndexes() {
  SavedFilterIndex = search_.FilterComboBox->currentIndex();
  SavedAdapterIndex = options_.ComAdapter->currentIndex();
  SavedEngineIndex = options_.SniffingEngine_ComboBox->currentIndex();
}

void Languages::RestoreComboIndexes() {
  // Nothing is restored until start-up has finished.
  if (!host_.IsStartupFinished()) return;
  // Only the boxes change: no handler may reopen the capture of a running search.
  const QSignalBlocker filter(search_.FilterComboBox);
  const QSignalBlocker adapter(options_.ComAdapter);
  const QSignalBlocker engine(options_.SniffingEngine_ComboBox);
  // Re-adds and selects the Quavio filter entry if it is missing; the saved filter index is then
  // applied over that selection.
  host_.ApplyQuavioEdition();
  search_.SelectFilterEntry(SavedFilterIndex);
  QComboBox* engines = options_.SniffingEngine_ComboBox;
  // An index saved as -1, or beyond the box's current count, is not applied.
  if (SavedEngineIndex >= 0 && SavedEngineIndex < engines->count())
    engines->setCurrentIndex(SavedEngineIndex);
  if (TVuxNetMonitor* monitor = searches_.Monitor()) {
    std::vector<std::string> items;
    // The adapter list is refilled only when a monitor exists; without one, the adapter box keeps
    // its items and index.
    monitor->FillAdapterComboBox(items, false);
    options_.SetAdapterItems(items);
    if (SavedAdapterIndex >= 0 && SavedAdapterIndex < options_.ComAdapter->count())
      options_.ComAdapter->setCurrentIndex(SavedAdapterIndex);
  }
}

bool Languages::CurrentLanguageListed() const {
  for (const LanguageEntry& l : pack_->Languages())
    if (l.locale == pack_->CurrentLocale()) return true;
  return false;
}

void Languages::RetitleColumns() {
  ResultTableModel* model = results_.Model();
  // Columns without a caption message keep their current title.
  for (const ResultColumnInfo& column : kResultColumns)
    if (column.captionMessage) model->SetHeaderCaption(column.id, Q(*column.captionMessage));
}
