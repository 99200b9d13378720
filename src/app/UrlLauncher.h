#pragma once
// Launching: a URL in the browser (the desktop's or the user's own), a listed
// URL on this computer, the user's launch commands on the selected result with
// their list, edit dialog and results-menu items, and the forum item.

#include <QObject>
#include <QString>
#include <QUrl>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "app/StatusLine.h"
#include "app/WindowArea.h"
#include "foundation/LaunchText.h"

class QAction;
class QLineEdit;
class QMenu;
class QPushButton;
class QTreeWidget;
class QWidget;
class ResultStore;
class DesktopOpener;
class TEditLink;
class TResultEntry;

// What launching asks of the window.
class UrlLauncherHost : public WindowAreaHost {
 public:
  virtual void Message(const std::string& text, const std::string& caption) = 0;
  virtual void SetStatusText(const std::string& text, StatusContext context) = 0;
  // Null before start-up and after shutdown.
  virtual ResultStore* Results() = 0;
  virtual int64_t SelectedResultRow() const = 0;
  virtual const TResultEntry* EntryOfRow(int64_t row) const = 0;
  virtual void ShowSelectEntryNotice() = 0;
  virtual std::string SupportForumAddress() = 0;
};

class UrlLauncher : public QObject {
 public:
  // Hands a URL to the desktop; false when nothing took it.
  using UrlOpener = std::function<bool(const QUrl& url)>;
  // Starts a program with its arguments, no shell; false with error set.
  using ProcessStarter = std::function<bool(
      const std::string& program, const std::vector<std::string>& arguments, std::string& error)>;
  // A file dialog: title, the file (or folder) it starts at, its filter; the
  // chosen file, empty when cancelled.
  using FileChooser =
      std::function<QString(const QString& title, const QString& start, const QString& filter)>;
  // Shows the edit dialog modally and answers its result.
  using EditLinkRunner = std::function<int(TEditLink& dialog)>;

  // The widgets it works on; the window builds them.
  struct Controls {
    QTreeWidget* linkList = nullptr;
    QLineEdit* nondefaultBrowserEdit = nullptr;
    QPushButton* browseBrowserButton = nullptr;
    QMenu* resultsPopup = nullptr;
    // The popup's last fixed item: launch commands follow it.
    QAction* lastFixedSeparator = nullptr;
    QAction* visitForumItem = nullptr;
  };

  UrlLauncher(UrlLauncherHost& host, QWidget* window, const Controls& controls);

  void SetUrlOpener(UrlOpener opener) { urlOpener_ = std::move(opener); }
  // The desktop's opener, watched for its outcome (the default).
  void UseDesktopOpener();
  void SetProcessStarter(ProcessStarter starter) { starter_ = std::move(starter); }
  void SetFileChooser(FileChooser chooser) { fileChooser_ = std::move(chooser); }
  void SetEditLinkRunner(EditLinkRunner runner) { editLinkRunner_ = std::move(runner); }

  void OpenUrlInBrowser(const std::string& url);
  // Web addresses only: other text is refused, never opened as a file.
  void OpenUrlOrFile(const std::string& text);
  // Tells the user when nothing opened the URL; shown names it.
  void OpenWithDesktop(const QUrl& url, const std::string& shown);
  void TellNotOpened(const std::string& what);

  void UrlLaunch();
  // Runs the command of the launch list's row on the selected result.
  void UrlLaunchLink(int row);
  void RebuildLaunchMenu();
  void AddLink();
  void ModifyLink();
  void DeleteLink();
  void LinksChange();
  void BrowseBrowserButtonClick();
  void VisitForumItemClick();

  QMenu* LinkMenu = nullptr;
  QAction* AddLink1 = nullptr;
  QAction* ModifyLink1 = nullptr;
  QAction* DeleteLink1 = nullptr;
  TEditLink* EditLink() const { return editLink_; }
  DesktopOpener* Desktop() const { return desktop_; }
  // The launch commands' items now in the results popup.
  std::vector<QAction*> LaunchItems() const;

 private:
  void BuildLinkMenu();
  // Tells the user, and answers true, when url may not leave the program.
  bool RefusedUrl(const std::string& url, const QUrl& launchable);
  // The selected row's values, none when no row is selected.
  std::optional<LaunchMacroSource> SelectedEntryValues() const;
  // The program of a typed command and the options typed after it.
  bool SplitProgram(const QString& command, std::string& program,
                    std::vector<std::string>& options) const;

  UrlLauncherHost& host_;
  QWidget* window_;
  Controls c_;
  TEditLink* editLink_ = nullptr;
  UrlOpener urlOpener_;
  DesktopOpener* desktop_ = nullptr;
  ProcessStarter starter_;
  FileChooser fileChooser_;
  EditLinkRunner editLinkRunner_;
};
