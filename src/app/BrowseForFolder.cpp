/*
 * Builds a modal Qt folder dialog whose OK button follows the picker's rule rather than the
 * dialog's own. Execute takes the dialog from CreateDialog, which preselects the nearest folder Qt
 * can name, runs it, and turns the chosen shown path back into disk bytes through FileSystemPath.
 * On its first show, FolderDialog calls Created, which fills the status label and lets the handler
 * and then SetPosition move the window. Every highlighted or entered folder goes through
 * SelectionChanged, which sets selChanging_ for that call only (so SetStatusText works only then)
 * and passes the final OK verdict to SetOkAllowed.
 */
#include "app/BrowseForFolder.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QEvent>
#include <QFile>
#include <QFileDialog>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include <dirent.h>
#include <sys/stat.h>

namespace {

// CreateDialog gives the status label this object name, and Created and SetStatusText find the
// label again by it.
const QString kStatusName = QStringLiteral("FolderStatusText");

// stat follows symlinks, so a link to a folder counts as a folder; an empty path is never one.
bool IsFolder(const std::string& path) {
  struct stat st {};
  return !path.empty() && ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// lstat does not follow the link, so a dangling symlink still exists here.
bool Exists(const std::string& path) {
  struct stat st {};
  return ::lstat(path.c_str(), &st) == 0;
}

std::string Encode(const QString& s) { return QFile::encodeName(s).toStdString(); }

}  // namespace

// Qt's folder dialog whose OK stays off while the picker says so.
class FolderDialog : public QFileDialog {
 public:
  FolderDialog(TMyBrowseForFolder& picker, QWidget* owner) : QFileDialog(owner), picker_(picker) {}

  // The event filter is installed the first time an OK button is found. Without a button, only
  // okAllowed_ is recorded, and accept still obeys it.
  void SetOkAllowed(bool allowed) {
    okAllowed_ = allowed;
    if (QPushButton* ok = TMyBrowseForFolder::OkButton(*this)) {
      if (!watching_) {
        ok->installEventFilter(this);
        watching_ = true;
      }
      ok->setEnabled(allowed);
    }
  }

  // Any accept is refused while OK is not allowed, whatever triggered it.
  void accept() override {
    if (okAllowed_) QFileDialog::accept();
  }

 protected:
  // The dialog enables OK itself on many changes; the picker's rule wins.
  bool eventFilter(QObject* watched, QEvent* event) override {
    // Disabling again raises another EnabledChange, but the button is then disabled, so this does
    // not loop.
    if (event->type() == QEvent::EnabledChange && !okAllowed_) {
      auto* button = qobject_cast<QPushButton*>(watched);
      if (button && button->isEnabled()) button->setEnabled(false);
    }
    return QFileDialog::eventFilter(watched, event);
  }
  void showEvent(QShowEvent* event) override {
    QFileDialog::showEvent(event);
    // showEvent runs on every show; created_ keeps Created to the first one.
    if (!created_) {
      created_ = true;
      picker_.Created(*this);
    }
  }

 private:
  TMyBrowseForFolder& picker_;
  bool okAllowed_ = true;
  bool watching_ = false;
  bool created_ = false;
};

TMyBrowseForFolder::TMyBrowseForFolder(QWidget* owner) : owner_(owner) {}

TMyBrowseForFolder::~TMyBrowseForFolder() = default;

void TMyBrowseForFolder::SelChanged(const std::string&, bool&) {}

void TMyBrowseForFolder::SetPosition(int&, int&, int, int) {}

QString TMyBrowseForFolder::ShownPath(const std::string& path) {
  return QFile::decodeName(QByteArray::fromStdString(path));
}

std::string TMyBrowseForFolder::FileSystemPath(const QString& shown) {
  std::string direct = Encode(shown);
  if (!shown.contains(QChar::ReplacementCharacter) || Exists(direct)) return direct;
  // Walk the names; one shown with replacement characters is the entry of its
  // folder that shows the same, when exactly one does.
  const QStringList names = shown.split(QLatin1Char('/'));
  std::string path;
  // For "/x/y" the names are "", "x", "y": the empty first name leaves path empty, then path
  // becomes "/x" and "/x/y".
  for (int i = 0; i < names.size(); ++i) {
    const QString& name = names[i];
    if (i > 0) path += '/';
    if (name.isEmpty()) continue;
    const std::string plain = path + Encode(name);
    if (!name.contains(QChar::ReplacementCharacter) || Exists(plain)) {
      path = plain;
      continue;
    }
    // An empty path means the first name is relative, so it is looked up in the current folder.
    DIR* dir = ::opendir(path.empty() ? "." : path.c_str());
    if (dir == nullptr) return direct;
    std::string match;
    int matches = 0;
    while (const dirent* e = ::readdir(dir)) {
      if (QFile::decodeName(e->d_name) == name) {
        match = e->d_name;
        ++matches;
      }
    }
    ::closedir(dir);
    // Several entries can decode to the same shown name, and then the match is ambiguous; with
    // none or several, the plain encoding is answered.
    if (matches != 1) return direct;
    path += match;
  }
  return path;
}

QPushButton* TMyBrowseForFolder::OkButton(QFileDialog& dialog) {
  auto* box = dialog.findChild<QDialogButtonBox*>();
  if (box == nullptr) return nullptr;
  for (QAbstractButton* b : box->buttons())
    if (box->buttonRole(b) == QDialogButtonBox::AcceptRole) return qobject_cast<QPushButton*>(b);
  return nullptr;
}

std::unique_ptr<QFileDialog> TMyBrowseForFolder::CreateDialog() {
  QWidget* owner = owner_ ? owner_ : QApplication::activeWindow();
  auto dialog = std::make_unique<FolderDialog>(*this, owner);
  // Only the non-native dialog has the child widgets (button box, name edit, grid layout) that are
  // looked up here and in OkButton.
  dialog->setOption(QFileDialog::DontUseNativeDialog, true);
  dialog->setOption(QFileDialog::ShowDirsOnly, true);
  dialog->setFileMode(QFileDialog::Directory);
  dialog->setAcceptMode(QFileDialog::AcceptOpen);
  dialog->setSizeGripEnabled(NewDialogStyle);
  if (!Title.empty()) dialog->setLabelText(QFileDialog::LookIn, QString::fromStdString(Title));
  if (!EditBox) {
    for (const char* name : {"fileNameEdit", "fileNameLabel"})
      if (QWidget* w = dialog->findChild<QWidget*>(QString::fromLatin1(name))) w->hide();
  }
  if (!StatusText.empty() && !NewDialogStyle) {
    auto* status = new QLabel(dialog.get());
    status->setObjectName(kStatusName);
    status->setTextFormat(Qt::PlainText);
    // The label goes in a new row spanning every column; if the layout is not a grid, the label is
    // never placed.
    if (auto* grid = qobject_cast<QGridLayout*>(dialog->layout()))
      grid->addWidget(status, grid->rowCount(), 0, 1, grid->columnCount());
  }
  // The root is the top of the file system; a preselected folder that Qt
  // cannot name is reached through its nearest folder that it can.
  dialog->setDirectory(QStringLiteral("/"));
  if (!Path.empty()) {
    std::string near = Path;
    // Trailing names are cut until a decode and re-encode give back the same bytes. For example,
    // "/d/\xff/s" becomes "/d/\xff" and then "/d", stopping at "/" at the latest.
    while (near.size() > 1 && Encode(ShownPath(near)) != near) {
      const size_t slash = near.find_last_of('/');
      near = slash == 0 || slash == std::string::npos ? "/" : near.substr(0, slash);
    }
    dialog->selectFile(ShownPath(near));
  }
  QObject::connect(dialog.get(), &QFileDialog::currentChanged, dialog.get(),
                   [this, d = dialog.get()](const QString& p) { SelectionChanged(*d, p); });
  QObject::connect(dialog.get(), &QFileDialog::directoryEntered, dialog.get(),
                   [this, d = dialog.get()](const QString& p) { SelectionChanged(*d, p); });
  return dialog;
}

void TMyBrowseForFolder::Created(QFileDialog& dialog) {
  if (!StatusText.empty())
    if (auto* status = dialog.findChild<QLabel*>(kStatusName))
      status->setText(QString::fromStdString(StatusText));
  // The handler runs first and then the virtual, and either may change left or top; the dialog
  // moves only if one did.
  const QRect r = dialog.frameGeometry();
  int left = r.left();
  int top = r.top();
  if (onSetPosition_) onSetPosition_(*this, left, top, r.width(), r.height());
  SetPosition(left, top, r.width(), r.height());
  if (left != r.left() || top != r.top()) dialog.move(left, top);
  if (OnTop) dialog.raise();
}

void TMyBrowseForFolder::SelectionChanged(QFileDialog& dialog, const QString& shownPath) {
  // Forget clears selChanging_ on every exit, including an exception thrown from a handler.
  struct Forget {
    QFileDialog*& open;
    ~Forget() { open = nullptr; }
  } forget{selChanging_};
  selChanging_ = &dialog;
  const std::string path = shownPath.isEmpty() ? std::string() : FileSystemPath(shownPath);
  // An existing folder is the default; the handler and then SelChanged may overwrite it, and the
  // last value rules OK.
  bool enableOk = IsFolder(path);
  if (onSelChanged_) onSelChanged_(*this, path, enableOk);
  SelChanged(path, enableOk);
  if (auto* folder = dynamic_cast<FolderDialog*>(&dialog)) folder->SetOkAllowed(enableOk);
}

void TMyBrowseForFolder::SetStatusText(const std::string& text) {
  if (selChanging_ == nullptr || StatusText.empty()) return;
  if (auto* status = selChanging_->findChild<QLabel*>(kStatusName))
    status->setText(QString::fromStdString(text));
}

bool TMyBrowseForFolder::Execute() {
  std::unique_ptr<QFileDialog> dialog = CreateDialog();
  // The dialog is destroyed on return; on cancel or an empty selection, Path keeps its value.
  if (dialog->exec() != QDialog::Accepted) return false;
  const QStringList chosen = dialog->selectedFiles();
  if (chosen.isEmpty()) return false;
  Path = FileSystemPath(chosen.front());
  return true;
}
