#pragma once
// The "&Languages" menu and what the window does around a switch of the
// user-interface language: the three drop-down boxes keep their selections
// and the results table's columns are titled from the message table.

#include <QObject>

#include <cstdint>
#include <memory>
#include <string>

#include "app/WindowArea.h"

class LanguagePack;
class MainMenus;
class OptionsPage;
class QWidget;
class ResultsView;
class SearchController;
class SearchPanel;

// What the languages menu asks of the window.
class LanguagesHost : public WindowAreaHost {
 public:
  virtual void ApplyQuavioEdition() = 0;
  // Empty until start-up has chosen it.
  virtual const std::string& SettingsFolderPath() const = 0;
};

class Languages : public QObject {
 public:
  // The file in the settings folder that keeps the user's choice.
  static constexpr const char* kChoiceFileName = "Language.ini";

  Languages(LanguagesHost& host, QWidget* window, MainMenus& menus, SearchPanel& search,
            OptionsPage& options, ResultsView& results, SearchController& searches);
  ~Languages() override;

  // The first start-up step: lists the languages of programFolder into the
  // menu and switches to the one to start with. False when the menu is hidden.
  bool SetupLanguages(const std::string& programFolder, const std::string& productName);
  // Overrides the program file whose name the language files carry.
  void SetProgramFileName(const QString& name);

  void LanguagesMenuItemClick() { SaveComboIndexes(); }
  void OnLangSwitch();
  void SaveComboIndexes();
  void RestoreComboIndexes();
  bool CurrentLanguageListed() const;
  // Titles the columns that kResultColumns gives a caption message.
  void RetitleColumns();
  LanguagePack& Pack() { return *pack_; }

  int32_t SavedFilterIndex = -1;
  int32_t SavedAdapterIndex = -1;
  int32_t SavedEngineIndex = -1;

 private:
  LanguagesHost& host_;
  MainMenus& menus_;
  SearchPanel& search_;
  OptionsPage& options_;
  ResultsView& results_;
  SearchController& searches_;
  LanguagePack* pack_;  // owned by the window
  QString programFile_;
};
