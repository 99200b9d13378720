#include "app/FavoritesMenu.h"

#include <QAction>
#include <QComboBox>
#include <QLineEdit>
#include <QMenu>

#include <filesystem>

#include "app/FormHelpers.h"
#include "app/LaunchUrl.h"
#include "app/MainMenus.h"
#include "app/SearchPanel.h"
#include "app/Translatable.h"
#include "foundation/Favorites.h"

using namespace formkit;

FavoritesMenu::FavoritesMenu(FavoritesMenuHost& host, MainMenus& menus)
    : host_(host), menu_(menus.FavoriteWebsiteItem), editItem_(menus.EditFavoritesItem) {
  editItem_->setStatusTip(Q(Msg::SEditTheUserFavori));
  RefreshFavoritesItem =
      Item(menu_, "RefreshFavoritesItem", QStringLiteral("Refresh/reload favorites menu"));
  RefreshFavoritesItem->setStatusTip(
      QStringLiteral("reload the favorites file and refresh favorites menu"));
  ConnectGuarded(host_, editItem_, &QAction::triggered, this, "EditFavoritesFileClick",
                 [this] { EditFavoritesFileClick(); });
  ConnectGuarded(host_, RefreshFavoritesItem, &QAction::triggered, this, "OnReloadFavoritesMenu",
                 [this] { BuildFavoritesMenu(); });

  // The help items that open a web address held in the window.
  menus.VisitRadioDirectory1->setStatusTip(QString::fromLatin1(kRadioDirectory1Url));
  menus.VisitRadioDirectory2->setStatusTip(QString::fromLatin1(kRadioDirectory2Url));
  ConnectGuarded(host_, menus.VisitWebsiteZarvoForum, &QAction::triggered, this, "LaunchHintUrl",
                 [this] { LaunchHintUrl(host_.SupportForumAddress()); });
  for (QAction* radio : {menus.VisitRadioDirectory1, menus.VisitRadioDirectory2})
    ConnectGuarded(host_, radio, &QAction::triggered, this, "LaunchHintUrl",
                   [this, radio] { LaunchHintUrl(S(radio->statusTip())); });
}

void FavoritesMenu::BuildFavoritesMenu() {
  // The two fixed items stay: the window shows and hides "Edit Favorites.."
  // with the mode.
  for (QAction* a : menu_->actions()) {
    menu_->removeAction(a);
    if (a != editItem_ && a != RefreshFavoritesItem) delete a;
  }
  AddProductFavorites();
  std::string program = host_.ProgramFolderPath();
  std::string settings = host_.SettingsFolderPath();
  LoadFavoritesFile(program + kExtraWebsitesFile);
  // A portable installation keeps its user file beside the program.
  if (settings.empty()) settings = program;
  LoadFavoritesFile(settings + kUserWebsitesFile);
  menu_->addSeparator();
  menu_->addAction(editItem_);
  menu_->addSeparator();
  menu_->addAction(RefreshFavoritesItem);
}

void FavoritesMenu::AddProductFavorites() {
  const std::string product = host_.FavoritesProductName();
  AddFavorite(product + " " + LoadMessage(Msg::SHomepage), host_.SupportPageAddress());
  AddFavorite(product + " " + LoadMessage(Msg::SForum), host_.SupportForumAddress());
}

void FavoritesMenu::LoadFavoritesFile(const std::string& path) {
  for (const FavoriteLine& line : ReadFavoritesFile(path)) {
    if (line.separator)
      menu_->addSeparator();
    else
      AddFavorite(line.caption, line.address);
  }
}

void FavoritesMenu::AddFavorite(const std::string& caption, const std::string& address) {
  QAction* a = menu_->addAction(Q(caption));
  translatable::KeepUntranslated(a);  // the file's own caption
  a->setStatusTip(Q(address));
  ConnectGuarded(host_, a, &QAction::triggered, this, "LaunchHintUrl",
                 [this, a] { LaunchHintUrl(S(a->statusTip())); });
}

void FavoritesMenu::LaunchHintUrl(const std::string& address) {
  const FavoriteAddress parts = SplitFavoriteAddress(address);
  // The same rule as for captured URLs: a web or streaming address, never a
  // local file. A refused favourite changes nothing.
  if (!parts.url.empty() && !IsLaunchableUrl(WithWebScheme(parts.url))) {
    host_.ShowMessage(LoadMessage(Msg::SUnknownUrlFormat) + " '" + parts.url + "'");
    return;
  }
  if (!parts.settings.empty()) ApplyFavoriteSettings(parts.settings);
  if (!parts.url.empty()) host_.OpenUrlInBrowser(parts.url);
}

void FavoritesMenu::ApplyFavoriteSettings(const std::string& settings) {
  SearchPanel& panel = host_.FavoriteFilterPanel();
  const FavoriteSettings s = ParseFavoriteSettings(settings, panel.FilterComboBox->count());
  bool filterChanged = false;
  if (s.filter && *s.filter != panel.FilterComboBox->currentIndex()) {
    panel.SelectFilterEntry(*s.filter);
    filterChanged = true;
  }
  // Setting a box's text filters the list again at once.
  if (s.keyword) panel.KeywordFilterEdit->setText(Q(*s.keyword));
  if (s.also) panel.QuickSearchString->setText(Q(*s.also));
  if (s.must) panel.EditMustContainString->setText(Q(*s.must));
  // The store takes the filter entry only when told: the list and the
  // entries still to come follow the box the user now sees.
  if (filterChanged) host_.ChangeOptionDisplay();
}

void FavoritesMenu::EditFavoritesFileClick() {
  std::string folder = host_.SettingsFolderPath();
  if (folder.empty()) folder = host_.ProgramFolderPath();
  const std::string path = folder + kUserWebsitesFile;
  std::error_code ec;
  if (std::filesystem::is_regular_file(path, ec)) host_.OpenFileWithDesktop(path);
}
