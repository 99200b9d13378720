/*
 * Exports the grid's rows, selected or all, as bare URLs or as whole table lines, to a text file
 * the user picks. ExportResults loops: it shows the save dialog at the last exported path or a
 * default folder, and asks overwrite, append or cancel when the file exists. It then writes the
 * file and, on success, stores the path in the settings' string and reports the count in the
 * status line. Cancelling the prompt or a failed write shows the dialog again; only cancelling the
 * dialog ends without saving. The dialog and prompt are replaceable functions whose defaults build
 * the real dialogs through the two static factories.
 */
#include "app/ResultExport.h"

#include <QAction>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>
#include <QPushButton>
#include <QStandardPaths>

#include <memory>
#include <mutex>
#include <vector>

#include "app/FormHelpers.h"
#include "app/MainMenus.h"
#include "app/ResultTableModel.h"
#include "app/ResultsView.h"
#include "foundation/OwnFiles.h"
#include "foundation/Prjconst.h"
#include "results/ResultExport.h"
#include "results/ResultList.h"

using namespace formkit;

namespace {

// The prompt's buttons carry their answer.
constexpr const char* kAnswer = "answer";

// Where the dialog starts when no earlier export names a folder here.
std::string DefaultExportFolder() {
  const QString docs = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
  // Falls back to the home folder when the documents location is unknown or is not an existing
  // directory.
  return S(!docs.isEmpty() && QFileInfo(docs).isDir() ? docs : QDir::homePath());
}

}  // namespace

ResultExport::ResultExport(ResultExportHost& host, ResultsView& view, std::string& saveUrlFilename,
                           QWidget* window)
    : QObject(window),
      host_(host),
      view_(view),
      saveUrlFilename_(saveUrlFilename),
      window_(window) {
  // The dialog is deleted when the lambda returns; an empty string stands for cancel, as
  // ExportResults expects.
  saveDialog_ = [this](const QString& folder, const QString& name) {
    std::unique_ptr<QFileDialog> dialog(MakeUrlSaveDialog(window_));
    dialog->setDirectory(folder);
    dialog->selectFile(name);
    if (dialog->exec() != QDialog::Accepted || dialog->selectedFiles().isEmpty()) return QString();
    return dialog->selectedFiles().constFirst();
  };
  overwritePrompt_ = [this](const QString& prompt) {
    std::unique_ptr<QMessageBox> box(MakeOverwriteDialog(window_, prompt));
    box->exec();
    const QAbstractButton* clicked = box->clickedButton();
    // With no clicked button the answer is taken as Cancel.
    return clicked ? clicked->property(kAnswer).toInt() : int(kCancel);
  };
}

QFileDialog* ResultExport::MakeUrlSaveDialog(QWidget* parent) {
  auto* dialog = new QFileDialog(parent, QStringLiteral("Save URL List"));
  dialog->setObjectName(QStringLiteral("UrlSaveDialog"));
  // The program asks itself whether to overwrite or append.
  dialog->setOptions(QFileDialog::DontUseNativeDialog | QFileDialog::DontConfirmOverwrite);
  dialog->setAcceptMode(QFileDialog::AcceptSave);
  dialog->setFileMode(QFileDialog::AnyFile);
  dialog->setNameFilter(QStringLiteral("URL List (*.txt)"));
  dialog->setDefaultSuffix(QStringLiteral("txt"));
  return dialog;
}

QMessageBox* ResultExport::MakeOverwriteDialog(QWidget* parent, const QString& prompt) {
  auto* box = new QMessageBox(QMessageBox::Warning, QStringLiteral("Overwrite or Append?"), prompt,
                              QMessageBox::NoButton, parent);
  box->setObjectName(QStringLiteral("OverwriteDialog"));
  box->setTextFormat(Qt::PlainText);
  const struct {
    const char* caption;
    QMessageBox::ButtonRole role;
  } buttons[] = {{"&Overwrite", QMessageBox::AcceptRole},
                 {"&Append", QMessageBox::AcceptRole},
                 {"&Cancel", QMessageBox::RejectRole}};
  // The enum values 0, 1 and 2 index the buttons table, so its order must match kOverwrite,
  // kAppend and kCancel; each button stores its answer for the prompt lambda to read back.
  for (int answer = kOverwrite; answer <= kCancel; ++answer) {
    QPushButton* b =
        box->addButton(QString::fromLatin1(buttons[answer].caption), buttons[answer].role);
    b->setProperty(kAnswer, answer);
    // Escape then clicks Cancel, so the prompt answers Cancel rather than nothing.
    if (answer == kCancel) box->setEscapeButton(b);
  }
  return box;
}

void ResultExport::ConnectMenus(const MainMenus& menus) {
  // Each handler runs under the host's guard; the flags choose all rows over selected ones and
  // table lines over URLs.
  ConnectGuarded(host_, menus.SaveSelectedUrls, &QAction::triggered, this, "SaveSelectedUrlsClick",
                 [this] { ExportResults(false, false); });
  ConnectGuarded(host_, menus.SaveAllUrls, &QAction::triggered, this, "SaveAllUrlsClick",
                 [this] { ExportResults(true, false); });
  ConnectGuarded(host_, menus.SaveSelectedtablelinestofile1, &QAction::triggered, this,
                 "SaveSelectedtablelinestofile1Click", [this] { ExportResults(false, true); });
  ConnectGuarded(host_, menus.SaveAllURLStoFilejusttheurls1, &QAction::triggered, this,
                 "SaveAllURLStoFilejusttheurls1Click", [this] { ExportResults(true, true); });
}

void ResultExport::ExportResults(bool allRows, bool tableLines) {
  const ExportPathParts start = SplitExportPath(saveUrlFilename_, DefaultExportFolder());
  QString folder = Q(start.folder);
  QString name = Q(start.name);
  for (;;) {
    const QString chosen = saveDialog_(folder, name);
    if (chosen.isEmpty()) return;
    const QFileInfo info(chosen);
    // Shown again, the dialog offers what was chosen.
    folder = info.absolutePath();
    name = info.fileName();
    const std::string file = S(chosen);
    bool append = false;
    // A dangling link is asked about too: writing would create its target.
    if (EntryExists(file)) {
      const std::string prompt = LoadMessage(Msg::SFile) + " " + file + " " +
                                 LoadMessage(Msg::SAlreadyExists) + "\r\n" +
                                 LoadMessage(Msg::SDoYouWantToOverw);
      const int answer = overwritePrompt_(Q(prompt));
      // Cancel or any other answer returns to the dialog, not out of the export.
      if (answer != kOverwrite && answer != kAppend) continue;
      append = answer == kAppend;
    }
    int64_t count = 0;
    // Lines are gathered on each try after the file is chosen, so a retry writes the grid as it is
    // then.
    const std::vector<std::string> lines = ExportLines(allRows, tableLines, count);
    // A file not written whole is no saved list: the user chooses again.
    if (!WriteExportFile(file, ExportText(lines, append), append)) {
      host_.Message(
          LoadMessage(Msg::SERRORCouldNotOpe) + " '" + file + "' " + LoadMessage(Msg::SForWriting),
          "");
      continue;
    }
    // Only a successful write becomes the remembered file, and the settings are marked for saving.
    saveUrlFilename_ = file;
    host_.MarkSettingsChanged();
    host_.SetStatusText(LoadMessage(Msg::SSaved) + " " + Num(count) + " " +
                            LoadMessage(Msg::SUrlSToFile) + " " + file + ".",
                        StatusContext::Saved);
    return;
  }
}

std::vector<std::string> ResultExport::ExportLines(bool allRows, bool tableLines, int64_t& count) {
  std::vector<int64_t> rows = view_.RowsInGridOrder(!allRows);
  // With nothing selected, a selected-rows export falls back to every row, still in grid order.
  if (rows.empty()) rows = view_.RowsInGridOrder(false);
  count = static_cast<int64_t>(rows.size());
  const ResultTableModel& model = *view_.Model();
  std::vector<std::string> lines;
  lines.reserve(rows.size());
  // Table lines come only from the model's cached cell texts, so this branch takes no store lock.
  if (tableLines) {
    ResultCells cells;
    for (const int64_t r : rows) {
      // The cells as the grid shows them.
      for (const ResultColumnInfo& column : kResultColumns)
        if (column.text) cells.*column.text = S(model.CellText(r, column.id));
      lines.push_back(ExportTableLine(cells));
    }
    return lines;
  }
  ResultStore* results = host_.Results();
  std::unique_lock<std::mutex> lock;
  // The lock is held across all rows while entry URLs are read; without a store the lock stays
  // empty and reading goes on unlocked.
  if (results) lock = std::unique_lock<std::mutex>(results->ResultLock());
  for (const int64_t r : rows) {
    const TResultEntry* e = model.EntryOfRow(r);
    // A row without an entry falls back to the text of its URL cell.
    lines.push_back(e ? e->Url.str() : S(model.CellText(r, ResultTableModel::ColUrl)));
  }
  return lines;
}
