#pragma once
// The file search's options window: the date and size filters, the folder
// list with its popup, and the hidden boxes that only carry stored text.

#include <QDialog>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/BrowseForFolder.h"
#include "app/SettingKeys.h"
#include "search/FileSearch.h"

class QComboBox;
class QLineEdit;
class QMenu;
class QPushButton;
class QTreeWidget;
class QTreeWidgetItem;

// What the options window asks of its owner.
class FileSearchFormHost {
 public:
  virtual ~FileSearchFormHost() = default;
  virtual void ShowSelectEntryNotice() = 0;
  // The folder list changed: the settings are marked and the filters applied.
  virtual void ChangeOptionFile() = 0;
  // A folder was edited: "Since last search" takes every file again.
  virtual void ForgetLastSearchTime() = 0;
  virtual void Guard(const char* where, const std::function<void()>& body) = 0;
};

class TFileSearchForm : public QDialog {
 public:
  // The folder chooser: starts at path (may be empty), true with the chosen
  // folder in path. Tests replace the picker.
  using FolderChooser = std::function<bool(std::string& path)>;

  TFileSearchForm(FileSearchFormHost& host, QWidget* parent);

  // The folder list's rows, in order, as paths on disk.
  std::vector<SearchFolder> Folders() const;
  std::string TimeFilterText() const;
  std::string SizeFilterText() const;
  // The keys of its controls ("FileSearch.form" and the folder list).
  SettingKeyList SettingKeys();

  void DirAdd();
  void DirEdit();
  void DirDelete();
  void SetFolderChooser(FolderChooser chooser) { chooser_ = std::move(chooser); }

  // A row's folder, kept as bytes: a name need not be UTF-8.
  static std::string RowFolder(const QTreeWidgetItem& item);
  static void SetRowFolder(QTreeWidgetItem& item, const std::string& folder);

  // Controls, named as their objectName.
  QComboBox* TimeFilter = nullptr;
  QComboBox* ExcludeSize = nullptr;
  QTreeWidget* DirectoryList = nullptr;
  QMenu* DirectoryPopup = nullptr;
  QLineEdit* IncludeFiles = nullptr;
  QLineEdit* ExcludeFiles = nullptr;
  QPushButton* SearchFiles = nullptr;
  QPushButton* CancelButton = nullptr;
  TMyBrowseForFolder BrowseForFolder;

 private:
  FileSearchFormHost& host_;
  FolderChooser chooser_;
};
