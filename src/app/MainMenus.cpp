/*
 * Builds the main menu bar and, where the desktop has one, the tray icon, and wires some of their
 * items to the window through MainMenusHost. It also saves and restores the "Always on Top" tick.
 * BuildMenus must run before BuildTray, AdapterConfirmed or a load from SettingKeys, because these
 * use the actions it creates; until then every item pointer is null. Every handler connected here
 * runs its body through host_.Guard under a slot name, so an exception is shown instead of leaving
 * the slot.
 */
#include "app/MainMenus.h"

#include <QAction>
#include <QIcon>
#include <QMenu>
#include <QMenuBar>
#include <QSystemTrayIcon>
#include <QWidget>

#include "app/FormHelpers.h"
#include "foundation/IniFile.h"

using namespace formkit;

// Parented to the window, so Qt deletes it with the window; the host is held by reference and must
// outlive it.
MainMenus::MainMenus(MainMenusHost& host, QWidget* window)
    : QObject(window), host_(host), window_(window) {}

void MainMenus::BuildMenus(QMenuBar* bar) {
  bar->setObjectName(QStringLiteral("MainMenu"));
  QMenu* file = bar->addMenu(QStringLiteral("&File"));
  file->setObjectName(QStringLiteral("FileMenu"));
  AlwaysonTopMenuItem = Item(file, "AlwaysonTopMenuItem", QStringLiteral("Always on &Top"));
  AlwaysonTopMenuItem->setCheckable(true);
  // Advanced Mode is checkable, but its tick is neither read nor saved in this file; the host's
  // AdvancedModeItemClick handles it.
  AdvancedModeItem = Item(file, "AdvancedModeItem", QStringLiteral("&Advanced Mode"));
  AdvancedModeItem->setCheckable(true);
  QMenu* exportMenu = file->addMenu(QStringLiteral("Export"));
  exportMenu->setObjectName(QStringLiteral("ExportMenu"));
  SaveSelectedUrls = Item(exportMenu, "SaveSelectedUrls",
                          QStringLiteral("Save Selected URLs to File (just urls).."));
  SaveAllUrls =
      Item(exportMenu, "SaveAllUrls", QStringLiteral("Save All URLs to a File (just urls).."));
  SaveSelectedtablelinestofile1 = Item(exportMenu, "SaveSelectedtablelinestofile1",
                                       QStringLiteral("Save Selected table lines to file.."));
  SaveAllURLStoFilejusttheurls1 = Item(exportMenu, "SaveAllURLStoFilejusttheurls1",
                                       QStringLiteral("Save Entire table to file.."));
  FileSearchTool1 = Item(file, "FileSearchTool1", QStringLiteral("Perform a URL Search on &Files"));
  file->addSeparator();
  ExitwithoutSavingChanges1 =
      Item(file, "ExitwithoutSavingChanges1", QStringLiteral("Exit without Saving Changes"));
  FileExitItem = Item(file, "FileExitItem", QStringLiteral("E&xit"));

  FavoriteWebsiteItem = bar->addMenu(QStringLiteral("Favorite &Websites"));
  FavoriteWebsiteItem->setObjectName(QStringLiteral("FavoriteWebsiteItem"));
  EditFavoritesItem = Item(FavoriteWebsiteItem, "EditFavoritesItem", Q(Msg::SEditFavorites));
  ZarvoSelectorMenu = bar->addMenu(QStringLiteral("&Quavio Devices"));
  ZarvoSelectorMenu->setObjectName(QStringLiteral("ZarvoSelectorMenu"));
  RescanforZarvoDevices = Item(ZarvoSelectorMenu, "RescanforZarvoDevices",
                               QStringLiteral("&Re-scan for Quavio Devices"));
  // The device menu starts hidden, and nothing in this file shows it again.
  ZarvoSelectorMenu->menuAction()->setVisible(false);
  NetworkAdapterMenu = bar->addMenu(QStringLiteral("Network Adapter"));
  NetworkAdapterMenu->setObjectName(QStringLiteral("NetworkAdapterMenu"));
  AutodetectBestNetworkAdapterforSniffingURLs =
      Item(NetworkAdapterMenu, "AutodetectBestNetworkAdapterforSniffingURLs",
           QStringLiteral("Detect Best Network Adapter for Sniffing URLs Now"));
  AutoDetermineAdapterItem = Item(NetworkAdapterMenu, "AutoDetermineAdapterItem",
                                  QStringLiteral("Auto Determine Network Adapter Now"));
  LanguagesMenuItem = bar->addMenu(QStringLiteral("&Languages"));
  LanguagesMenuItem->setObjectName(QStringLiteral("LanguagesMenuItem"));
  QMenu* help = bar->addMenu(QStringLiteral("&Help"));
  help->setObjectName(QStringLiteral("HelpMenu"));
  HelpContentsItem = Item(help, "HelpContentsItem", QStringLiteral("Help Table of &Contents"));
  VisitWebsiteZarvoForum =
      Item(help, "VisitWebsiteZarvoForum", QStringLiteral("Vist Tunekite Forum"));
  VisitRadioDirectory1 =
      Item(help, "VisitRadioDirectory1", QStringLiteral("Visit SHOUTcast Radio Directory"));
  VisitRadioDirectory2 =
      Item(help, "VisitRadioDirectory2", QStringLiteral("Visit Icecast Radio Directory"));
  VisitForumItem = Item(help, "VisitForumItem", QStringLiteral("Visit Discussion/Help Forum"));
  CheckforUpdatesOnlineItem =
      Item(help, "CheckforUpdatesOnlineItem", QStringLiteral("Check for &Updates Online"));

  // triggered hands over the new tick. The settings are marked changed only once start-up has
  // finished, so a change made while the window is still being set up is not counted as the user's
  // edit.
  connect(AlwaysonTopMenuItem, &QAction::triggered, this, [this](bool on) {
    host_.Guard("AlwaysonTopMenuItemClick", [&] {
      host_.SetMainTopmost(on);
      if (host_.IsStartupFinished()) host_.MarkSettingsChanged();
    });
  });
  // The other handlers only forward to the host. This method gives no handler to the export,
  // favourites, device, adapter or web-site items.
  ConnectGuarded(host_, AdvancedModeItem, &QAction::triggered, this, "AdvancedModeItemClick",
                 [this] { host_.AdvancedModeItemClick(); });
  ConnectGuarded(host_, ExitwithoutSavingChanges1, &QAction::triggered, this,
                 "ExitwithoutSavingChanges1Click", [this] { host_.ExitWithoutSaving(); });
  ConnectGuarded(host_, FileExitItem, &QAction::triggered, this, "FileExit",
                 [this] { host_.FileExit(); });
  ConnectGuarded(host_, HelpContentsItem, &QAction::triggered, this, "HelpContents",
                 [this] { host_.HelpContents(); });
  // The answer of LaunchUpdateCheck is not used here.
  ConnectGuarded(host_, CheckforUpdatesOnlineItem, &QAction::triggered, this,
                 "CheckforUpdatesOnlineItemClick", [this] { host_.LaunchUpdateCheck("-show"); });
}

void MainMenus::BuildTray(const QIcon& icon, const QString& productName) {
  // Without a system tray, tray_ and trayMenu_ stay null and Tray() answers null, so callers must
  // check it.
  if (!QSystemTrayIcon::isSystemTrayAvailable()) return;
  tray_ = new QSystemTrayIcon(icon, this);
  tray_->setObjectName(QStringLiteral("acTrayIcon"));
  tray_->setToolTip(productName);
  // A QMenu is a widget and needs a widget parent, so the window owns the tray menu rather than
  // this object.
  trayMenu_ = new QMenu(window_);
  QAction* show = trayMenu_->addAction(productName);
  QAction* help = trayMenu_->addAction(QStringLiteral("&Help"));
  QAction* exit = trayMenu_->addAction(QStringLiteral("&Exit"));
  ConnectGuarded(host_, show, &QAction::triggered, this, "TrayShow",
                 [this] { host_.BringToFront(); });
  // Help fires the menu-bar item instead of calling the host, so both paths run the same guarded
  // HelpContents handler; HelpContentsItem must already exist.
  connect(help, &QAction::triggered, HelpContentsItem, &QAction::trigger);
  ConnectGuarded(host_, exit, &QAction::triggered, this, "FileExit", [this] { host_.FileExit(); });
  tray_->setContextMenu(trayMenu_);
  // A single or double click brings the window forward. The context click opens the menu set
  // above, so other reasons are ignored here.
  connect(tray_, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason r) {
    if (r == QSystemTrayIcon::Trigger || r == QSystemTrayIcon::DoubleClick)
      host_.Guard("TrayActivated", [this] { host_.BringToFront(); });
  });
}

// Hides the whole Network Adapter menu from the bar; its items stay connected.
void MainMenus::AdapterConfirmed() { NetworkAdapterMenu->menuAction()->setVisible(false); }

SettingKeyList MainMenus::SettingKeys() {
  using settingkeys::kMiscSection;
  // Key 21 reads "MenuOnTop" in the misc section, with the current tick as the default, so a
  // missing entry keeps the state that BuildMenus left (unticked).
  return {{21,
           [this](IniFile& ini) {
             AlwaysonTopMenuItem->setChecked(
                 ini.ReadBool(kMiscSection, "MenuOnTop", AlwaysonTopMenuItem->isChecked()));
             // Ticking an item runs nothing, so the window is told here.
             host_.SetMainTopmost(AlwaysonTopMenuItem->isChecked());
           },
           [this](IniFile& ini) {
             // Only the item's tick is written, not whether the window is on top at this moment.
             ini.WriteBool(kMiscSection, "MenuOnTop", AlwaysonTopMenuItem->isChecked());
           }}};
}
