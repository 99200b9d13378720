#pragma once
// The folder picker: a modal folder dialog that preselects a folder, can show
// a status line, lets its owner move it before it shows, and enables OK only
// while the selection is an existing folder (a handler may decide otherwise).
// Built on Qt's own folder dialog, not the desktop's, so OK can be ruled.

#include <QString>

#include <functional>
#include <memory>
#include <string>

class QFileDialog;
class QPushButton;
class QWidget;

class TMyBrowseForFolder {
 public:
  using TOnSelChanged =
      std::function<void(TMyBrowseForFolder& sender, const std::string& path, bool& enableOk)>;
  using TOnSetPosition =
      std::function<void(TMyBrowseForFolder& sender, int& left, int& top, int width, int height)>;

  // owner: the window the dialog belongs to (null: the active window).
  explicit TMyBrowseForFolder(QWidget* owner = nullptr);
  virtual ~TMyBrowseForFolder();
  TMyBrowseForFolder(const TMyBrowseForFolder&) = delete;
  TMyBrowseForFolder& operator=(const TMyBrowseForFolder&) = delete;

  // Before Execute the folder to preselect (empty: none); after a confirmed
  // Execute the chosen folder. Bytes as on disk, UTF-8 or not.
  std::string Path;
  // Status line under the title while the dialog is open (classic style only).
  std::string StatusText;
  // Instruction text above the folder tree (empty: none).
  std::string Title;
  bool NewDialogStyle = false;
  // Lets the user type a folder name.
  bool EditBox = false;
  bool OnTop = false;

  void SetOnSelChanged(TOnSelChanged handler) { onSelChanged_ = std::move(handler); }
  void SetOnSetPosition(TOnSetPosition handler) { onSetPosition_ = std::move(handler); }

  // Shows the dialog modally: true when the user confirmed a folder (then Path
  // holds it), false on cancel (Path unchanged).
  bool Execute();
  // Shows text in the open dialog's status line, only while a selection change
  // is being handled and StatusText is not empty.
  void SetStatusText(const std::string& text);

  // The dialog as Execute shows it, prepared but not yet shown. Showing it
  // raises the created notification; selection changes raise theirs.
  std::unique_ptr<QFileDialog> CreateDialog();
  // The selection-change notification for a path as the dialog shows it.
  void SelectionChanged(QFileDialog& dialog, const QString& shownPath);
  static QPushButton* OkButton(QFileDialog& dialog);

  // The path on disk behind a path as Qt shows it: a name that is no UTF-8 is
  // shown with replacement characters and is looked up again in its folder.
  static std::string FileSystemPath(const QString& shown);
  // The path as Qt shows it.
  static QString ShownPath(const std::string& path);

 protected:
  // Run after the matching handler; a derived class may take part.
  virtual void SelChanged(const std::string& path, bool& enableOk);
  virtual void SetPosition(int& left, int& top, int width, int height);

 private:
  friend class FolderDialog;
  void Created(QFileDialog& dialog);

  QWidget* owner_;
  TOnSelChanged onSelChanged_;
  TOnSetPosition onSetPosition_;
  // The open dialog, only while a selection change is being handled.
  QFileDialog* selChanging_ = nullptr;
};
