#pragma once
// The menu bar and the tray icon with its menu.

#include <QObject>

#include <functional>
#include <string>

#include "app/SettingKeys.h"
#include "app/WindowArea.h"

class QAction;
class QIcon;
class QMenu;
class QMenuBar;
class QString;
class QSystemTrayIcon;
class QWidget;

// What the menus ask of the window.
class MainMenusHost : public WindowAreaHost {
 public:
  virtual void SetMainTopmost(bool on) = 0;
  virtual void AdvancedModeItemClick() = 0;
  virtual void ExitWithoutSaving() = 0;
  virtual void FileExit() = 0;
  virtual void HelpContents() = 0;
  virtual std::string SupportForumAddress() = 0;
  virtual void OpenUrlInBrowser(const std::string& url) = 0;
  virtual bool LaunchUpdateCheck(const std::string& options) = 0;
  virtual void BringToFront() = 0;
};

class MainMenus : public QObject {
 public:
  // window: the owner of the tray menu.
  MainMenus(MainMenusHost& host, QWidget* window);

  void BuildMenus(QMenuBar* bar);
  // No tray where the desktop has none.
  void BuildTray(const QIcon& icon, const QString& productName);
  QSystemTrayIcon* Tray() const { return tray_; }
  // The adapter works: its menu is no longer offered.
  void AdapterConfirmed();
  // The settings key of "Always on &Top".
  SettingKeyList SettingKeys();

  // Items, named as their objectName.
  QAction* AlwaysonTopMenuItem = nullptr;
  QAction* AdvancedModeItem = nullptr;
  QAction* SaveSelectedUrls = nullptr;
  QAction* SaveAllUrls = nullptr;
  QAction* SaveSelectedtablelinestofile1 = nullptr;
  QAction* SaveAllURLStoFilejusttheurls1 = nullptr;
  QAction* FileSearchTool1 = nullptr;
  QAction* ExitwithoutSavingChanges1 = nullptr;
  QAction* FileExitItem = nullptr;
  QMenu* FavoriteWebsiteItem = nullptr;
  QAction* EditFavoritesItem = nullptr;
  QMenu* ZarvoSelectorMenu = nullptr;
  QAction* RescanforZarvoDevices = nullptr;
  QMenu* NetworkAdapterMenu = nullptr;
  QAction* AutodetectBestNetworkAdapterforSniffingURLs = nullptr;
  QAction* AutoDetermineAdapterItem = nullptr;
  QMenu* LanguagesMenuItem = nullptr;
  QAction* HelpContentsItem = nullptr;
  QAction* VisitWebsiteZarvoForum = nullptr;
  // Two internet-radio directories; the favourites give them their addresses.
  QAction* VisitRadioDirectory1 = nullptr;
  QAction* VisitRadioDirectory2 = nullptr;
  QAction* VisitForumItem = nullptr;
  QAction* CheckforUpdatesOnlineItem = nullptr;

 private:
  MainMenusHost& host_;
  QWidget* window_;
  QSystemTrayIcon* tray_ = nullptr;
  QMenu* trayMenu_ = nullptr;
};
