/*
 * Opens URLs and runs the user's launch commands for the main window. A URL passes through
 * WithWebScheme, EscapeUrlChars and LaunchableUrl, then goes to the typed browser through starter_
 * or to the desktop through urlOpener_; every failure ends in a host_ message. The launch list is
 * a QTreeWidget whose checked rows are mirrored as actions after lastFixedSeparator in the results
 * popup, and this mirror is rebuilt on each list change. Opening, process starting, file choosing
 * and running the edit dialog go through replaceable std::function members that the constructor
 * sets to real implementations.
 */
#include "app/UrlLauncher.h"

#include <QAction>
#include <QFileDialog>
#include <QLineEdit>
#include <QMenu>
#include <QProcess>
#include <QPushButton>
#include <QSignalBlocker>
#include <QTreeWidget>

#include <mutex>

#include "app/EditLinkForm.h"
#include "app/FormHelpers.h"
#include "app/LaunchUrl.h"
#include "app/Translatable.h"
#include "foundation/ProcessStart.h"
#include "results/ResultList.h"

using namespace formkit;

namespace {

// The columns of linkList: menu caption with its tick, command, arguments.
enum LinkColumn { kMenuText = 0, kCommand = 1, kArguments = 2 };

std::vector<std::string> Strings(const QStringList& list) {
  std::vector<std::string> out;
  out.reserve(list.size());
  for (const QString& s : list) out.push_back(S(s));
  return out;
}

}  // namespace

UrlLauncher::UrlLauncher(UrlLauncherHost& host, QWidget* window, const Controls& controls)
    : QObject(window), host_(host), window_(window), c_(controls) {
  // The desktop opener is installed first, so urlOpener_ and desktop_ are set before any handler
  // can run.
  UseDesktopOpener();
  starter_ = [](const std::string& program, const std::vector<std::string>& args,
                std::string& error) { return StartDetachedProcess(program, args, error); };
  fileChooser_ = [this](const QString& title, const QString& start, const QString& filter) {
    return QFileDialog::getOpenFileName(window_, title, start, filter);
  };
  editLinkRunner_ = [](TEditLink& dialog) { return dialog.exec(); };
  editLink_ = new TEditLink(window);
  // The edit dialog's file browsing goes through fileChooser_, so a replaced chooser covers it as
  // well.
  editLink_->chooseFile = [this](const QString& title, const QString& folder) {
    return fileChooser_(title, folder, QStringLiteral("Any File (*)"));
  };
  BuildLinkMenu();

  QTreeWidget* list = c_.linkList;
  list->setContextMenuPolicy(Qt::CustomContextMenu);
  connect(list, &QWidget::customContextMenuRequested, this, [this](const QPoint& pos) {
    // For a tree widget the position arrives in viewport coordinates, so the viewport maps it to
    // the global point where the menu pops up.
    host_.Guard("LinkMenu", [&] { LinkMenu->popup(c_.linkList->viewport()->mapToGlobal(pos)); });
  });
  ConnectGuarded(host_, list, &QTreeWidget::itemDoubleClicked, this, "ModifyLink",
                 [this] { ModifyLink(); });
  // A tick is part of the stored list, and its item comes or goes at once.
  ConnectGuarded(host_, list, &QTreeWidget::itemChanged, this, "LinksChange", [this] {
    host_.MarkSettingsChanged();
    LinksChange();
  });
  ConnectGuarded(host_, c_.browseBrowserButton, &QPushButton::clicked, this,
                 "BrowseBrowserButtonClick", [this] { BrowseBrowserButtonClick(); });
  ConnectGuarded(host_, c_.visitForumItem, &QAction::triggered, this, "VisitForumItemClick",
                 [this] { VisitForumItemClick(); });
}

void UrlLauncher::BuildLinkMenu() {
  LinkMenu = new QMenu(window_);
  LinkMenu->setObjectName(QStringLiteral("LinkMenu"));
  AddLink1 = Item(LinkMenu, "AddLink1", QStringLiteral("&Add Link"));
  ModifyLink1 = Item(LinkMenu, "ModifyLink1", QStringLiteral("&Modify Link"));
  DeleteLink1 = Item(LinkMenu, "DeleteLink1", QStringLiteral("&Delete Link"));
  ConnectGuarded(host_, AddLink1, &QAction::triggered, this, "AddLink", [this] { AddLink(); });
  ConnectGuarded(host_, ModifyLink1, &QAction::triggered, this, "ModifyLink",
                 [this] { ModifyLink(); });
  ConnectGuarded(host_, DeleteLink1, &QAction::triggered, this, "DeleteLink",
                 [this] { DeleteLink(); });
}

// ---------------------------------------------------------------------------
// The browser and the desktop

void UrlLauncher::OpenUrlOrFile(const std::string& text) { OpenUrlInBrowser(text); }

// An invalid QUrl from LaunchableUrl means the text was refused; the message quotes the user's
// original text, not the escaped form.
bool UrlLauncher::RefusedUrl(const std::string& url, const QUrl& launchable) {
  if (launchable.isValid()) return false;
  host_.Message(LoadMessage(Msg::SUnknownUrlFormat) + " '" + url + "'", "");
  return true;
}

void UrlLauncher::OpenUrlInBrowser(const std::string& url) {
  // A bare address gets a web scheme, and its characters are escaped before the launchability
  // test.
  std::string escaped = WithWebScheme(url);
  EscapeUrlChars(escaped);
  // Captured text never reaches a file or an unknown scheme handler.
  const QUrl launchable = LaunchableUrl(escaped);
  if (RefusedUrl(url, launchable)) return;
  const QString setting = c_.nondefaultBrowserEdit->text();
  const std::string browser = S(setting.trimmed());
  // An empty or blank browser setting means the desktop opens the URL.
  if (browser.empty()) {
    OpenWithDesktop(launchable, url);
    return;
  }
  // If FindProgram cannot locate the typed browser, the user gets a message quoting the untrimmed
  // setting, and the desktop opens the URL anyway.
  if (FindProgram(browser).empty()) {
    host_.Message(LoadMessage(Msg::SPleaseChangeYourN) + " (" + S(setting) + ").", "");
    OpenWithDesktop(launchable, url);
    return;
  }
  std::string error;
  // The browser gets the fully encoded URL as its only argument, with no shell in between.
  if (!starter_(browser, {S(launchable.toString(QUrl::FullyEncoded))}, error)) TellNotOpened(url);
}

void UrlLauncher::UseDesktopOpener() {
  // The opener is created once, parented to this, and reused if this is called again.
  if (desktop_ == nullptr) desktop_ = new DesktopOpener(this);
  // An opener that fails tells it by its exit only, after we returned.
  urlOpener_ = [this](const QUrl& url) {
    // The return value reports an immediate refusal; a failure that shows only later arrives
    // through the callback, which names the URL.
    return desktop_->Open(url, [this, url] { TellNotOpened(S(url.toString())); });
  };
}

void UrlLauncher::OpenWithDesktop(const QUrl& url, const std::string& shown) {
  // While the opener reports Full, nothing is opened and only a message is shown.
  if (desktop_->Full()) {
    host_.Message(LoadMessage(Msg::STooManyOpenedProg), "");
    return;
  }
  if (!urlOpener_(url)) TellNotOpened(shown);
}

void UrlLauncher::TellNotOpened(const std::string& what) {
  host_.Message(LoadMessage(Msg::SNoProgramOnThisC) + " '" + what + "'.", "");
}

void UrlLauncher::VisitForumItemClick() {
  const std::string forum = host_.SupportForumAddress();
  OpenWithDesktop(LaunchableUrl(forum), forum);
}

void UrlLauncher::BrowseBrowserButtonClick() {
  const QString chosen =
      fileChooser_(QStringLiteral("Locate your Internet Browser"), c_.nondefaultBrowserEdit->text(),
                   QStringLiteral("Any File (*)"));
  // A cancelled dialog returns an empty string, so the edit keeps its text.
  if (!chosen.isEmpty()) c_.nondefaultBrowserEdit->setText(chosen);
}

// ---------------------------------------------------------------------------
// The selected result

std::optional<LaunchMacroSource> UrlLauncher::SelectedEntryValues() const {
  // A negative row means nothing is selected, and the entry is not looked up.
  const int64_t row = host_.SelectedResultRow();
  const TResultEntry* e = row >= 0 ? host_.EntryOfRow(row) : nullptr;
  ResultStore* results = host_.Results();
  if (!e || !results) return std::nullopt;
  // The fields are copied out while ResultLock is held, so the returned values no longer depend on
  // the entry.
  std::lock_guard<std::mutex> lock(results->ResultLock());
  return LaunchMacroSource{e->DisplayUrl(), e->FilePath, e->FileName, e->Offset, e->End};
}

void UrlLauncher::UrlLaunch() {
  const std::optional<LaunchMacroSource> entry = SelectedEntryValues();
  if (!entry) {
    host_.ShowSelectEntryNotice();
    return;
  }
  host_.SetStatusText(LoadMessage(Msg::SLaunching) + " " + entry->url, StatusContext::Launched);
  OpenUrlOrFile(entry->url);
}

bool UrlLauncher::SplitProgram(const QString& command, std::string& program,
                               std::vector<std::string>& options) const {
  // A program path may hold blanks; else the box may carry options too.
  const QString typed = command.trimmed();
  // If the whole trimmed text names a program, such as a path with blanks, it is used as is with
  // no options. Otherwise splitCommand splits it the way a shell would, so "app --new" gives
  // program "app" and option "--new".
  QStringList head = {typed};
  if (FindProgram(S(typed)).empty()) head = QProcess::splitCommand(typed);
  // An empty or blank command gives no words and is reported as not opened.
  if (head.isEmpty()) return false;
  program = S(head.takeFirst());
  options = Strings(head);
  return true;
}

void UrlLauncher::UrlLaunchLink(int row) {
  const QTreeWidgetItem* item = c_.linkList->topLevelItem(row);
  if (!item) return;
  const std::optional<LaunchMacroSource> entry = SelectedEntryValues();
  const QString command = item->text(kCommand);
  const QString arguments = item->text(kArguments);
  // The listed URL reaches the user's program only when a browser may have it.
  if (entry && arguments.contains(QStringLiteral("$url")) &&
      RefusedUrl(entry->url, LaunchableUrl(entry->url)))
    return;
  // The status line shows the macros expanded as text, while the real arguments are built
  // separately below.
  host_.SetStatusText(
      LoadMessage(Msg::SShellCommand) + S(command) + " " + ExpandLaunchMacros(S(arguments), entry),
      StatusContext::Launched);
  std::string program;
  std::vector<std::string> args;
  if (!SplitProgram(command, program, args)) {
    TellNotOpened(S(command));
    return;
  }
  // Split first, then filled: a value stays one argument whatever it holds.
  for (std::string& a : FillLaunchArguments(SplitLaunchArguments(S(arguments)), entry))
    args.push_back(std::move(a));
  std::string error;
  if (!starter_(program, args, error)) TellNotOpened(S(command));
}

// ---------------------------------------------------------------------------
// The launch list and its items in the results popup

std::vector<QAction*> UrlLauncher::LaunchItems() const {
  const QList<QAction*> all = c_.resultsPopup->actions();
  // Items after the separator are the launch commands. If the separator is not in the popup, none
  // are reported, and RebuildLaunchMenu then removes nothing.
  const qsizetype fixed = all.indexOf(c_.lastFixedSeparator);
  if (fixed < 0) return {};
  return std::vector<QAction*>(all.begin() + fixed + 1, all.end());
}

void UrlLauncher::RebuildLaunchMenu() {
  for (QAction* a : LaunchItems()) {
    c_.resultsPopup->removeAction(a);
    a->deleteLater();
  }
  QTreeWidget* list = c_.linkList;
  for (int row = 0; row < list->topLevelItemCount(); ++row) {
    const QTreeWidgetItem* item = list->topLevelItem(row);
    // Only ticked rows get a popup item.
    if (item->checkState(kMenuText) != Qt::Checked) continue;
    auto* a = new QAction(item->text(kMenuText), c_.resultsPopup);
    translatable::KeepUntranslated(a);  // the user's own caption
    c_.resultsPopup->addAction(a);
    // The row index is captured at build time; each change to the list rebuilds the menu, which
    // keeps the indices in step with the rows.
    connect(a, &QAction::triggered, this,
            [this, row] { host_.Guard("UrlLaunchLink", [this, row] { UrlLaunchLink(row); }); });
  }
}

void UrlLauncher::LinksChange() { RebuildLaunchMenu(); }

void UrlLauncher::AddLink() {
  editLink_->LinkText->clear();
  editLink_->LinkPath->clear();
  if (editLinkRunner_(*editLink_) != QDialog::Accepted) return;
  auto* item = new QTreeWidgetItem;
  // A new link is checkable and ticked, so it shows in the popup at once.
  item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
  item->setCheckState(kMenuText, Qt::Checked);
  item->setText(kMenuText, editLink_->LinkText->text());
  item->setText(kCommand, editLink_->LinkPath->text());
  item->setText(kArguments, editLink_->LinkArgs->text());
  QTreeWidget* list = c_.linkList;
  // The new row goes right after the focused row, or at the end when no row has focus.
  if (QTreeWidgetItem* focused = list->currentItem())
    list->insertTopLevelItem(list->indexOfTopLevelItem(focused) + 1, item);
  else
    list->addTopLevelItem(item);
  host_.MarkSettingsChanged();
  LinksChange();
}

void UrlLauncher::ModifyLink() {
  QTreeWidgetItem* item = c_.linkList->currentItem();
  if (!item) {
    // With no current row, Modify behaves as Add.
    AddLink();
    return;
  }
  editLink_->LinkText->setText(item->text(kMenuText));
  editLink_->LinkPath->setText(item->text(kCommand));
  editLink_->LinkArgs->setText(item->text(kArguments));
  if (editLinkRunner_(*editLink_) != QDialog::Accepted) return;
  {
    // With signals blocked, the three setText calls do not each fire itemChanged and rebuild the
    // menu; the change is marked and rebuilt once below.
    const QSignalBlocker quiet(c_.linkList);
    item->setText(kMenuText, editLink_->LinkText->text());
    item->setText(kCommand, editLink_->LinkPath->text());
    item->setText(kArguments, editLink_->LinkArgs->text());
  }
  host_.MarkSettingsChanged();
  LinksChange();
}

void UrlLauncher::DeleteLink() {
  QTreeWidgetItem* item = c_.linkList->currentItem();
  if (!item) {
    host_.Message(LoadMessage(Msg::SYouNeedToSelectA1), "");
    return;
  }
  // Deleting a QTreeWidgetItem removes it from its tree.
  delete item;
  host_.MarkSettingsChanged();
  LinksChange();
}
