#pragma once
// The "Favorite &Websites" menu, built from the product's pages and the two
// favourites files, and the help items that open a fixed web address. An
// item's address (its hint) may carry filter settings that are applied to the
// search controls before the address is opened.

#include <QObject>

#include <string>

#include "app/WindowArea.h"

class MainMenus;
class QAction;
class QMenu;
class SearchPanel;

// What the favourites ask of the window.
class FavoritesMenuHost : public WindowAreaHost {
 public:
  virtual std::string FavoritesProductName() const = 0;
  virtual std::string SupportPageAddress() = 0;
  virtual std::string SupportForumAddress() = 0;
  // Where "ExtraWebsites.txt" ships.
  virtual const std::string& ProgramFolderPath() const = 0;
  // Where the user's own "UserWebsites.txt" lives.
  virtual const std::string& SettingsFolderPath() const = 0;
  virtual void OpenUrlInBrowser(const std::string& url) = 0;
  // Hands one of the program's own files to the desktop.
  virtual void OpenFileWithDesktop(const std::string& path) = 0;
  virtual SearchPanel& FavoriteFilterPanel() = 0;
  // A result filter changed: the list is filtered again.
  virtual void ChangeOptionDisplay() = 0;
  virtual void ShowMessage(const std::string& text) = 0;
};

class FavoritesMenu : public QObject {
 public:
  static constexpr const char* kExtraWebsitesFile = "ExtraWebsites.txt";
  static constexpr const char* kUserWebsitesFile = "UserWebsites.txt";
  static constexpr const char* kRadioDirectory1Url = "https://directory.shoutcast.com/";
  static constexpr const char* kRadioDirectory2Url = "https://dir.xiph.org/";

  // Takes the favourites menu and the help items from menus.
  FavoritesMenu(FavoritesMenuHost& host, MainMenus& menus);

  // Empties the menu and builds it again from the files.
  void BuildFavoritesMenu();
  void AddProductFavorites();
  void LoadFavoritesFile(const std::string& path);
  // Applies the address's settings, then opens its url.
  void LaunchHintUrl(const std::string& address);
  void ApplyFavoriteSettings(const std::string& settings);
  void EditFavoritesFileClick();

  QAction* RefreshFavoritesItem = nullptr;

 private:
  void AddFavorite(const std::string& caption, const std::string& address);

  FavoritesMenuHost& host_;
  QMenu* menu_;
  QAction* editItem_;
};
