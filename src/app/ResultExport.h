#pragma once
// File > Export: the grid's URLs or whole table lines, of the selected rows or
// of all, written to a text file chosen in the "Save URL List" dialog, with the
// program's own "Overwrite or Append?" prompt for a file that exists.

#include <QObject>
#include <QString>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "app/StatusLine.h"
#include "app/WindowArea.h"

class MainMenus;
class QFileDialog;
class QMessageBox;
class QWidget;
class ResultStore;
class ResultsView;

// What the export asks of the window.
class ResultExportHost : public WindowAreaHost {
 public:
  // Null before start-up and after shutdown.
  virtual ResultStore* Results() = 0;
  virtual void Message(const std::string& text, const std::string& caption) = 0;
  virtual void SetStatusText(const std::string& text, StatusContext context) = 0;
};

class ResultExport : public QObject {
 public:
  // The file dialog, started in folder with name: the chosen file, empty when cancelled.
  using SaveDialogFunction = std::function<QString(const QString& folder, const QString& name)>;
  // The prompt for a file that exists: one of the answers below.
  using OverwritePromptFunction = std::function<int(const QString& prompt)>;
  enum PromptAnswer { kOverwrite = 0, kAppend = 1, kCancel = 2 };

  // saveUrlFilename: the settings' file last exported to.
  ResultExport(ResultExportHost& host, ResultsView& view, std::string& saveUrlFilename,
               QWidget* window);

  // The four items of the "Export" menu.
  void ConnectMenus(const MainMenus& menus);
  void ExportResults(bool allRows, bool tableLines);

  // Tests answer the dialog and the prompt themselves.
  void SetSaveDialog(SaveDialogFunction dialog) { saveDialog_ = std::move(dialog); }
  void SetOverwritePrompt(OverwritePromptFunction prompt) { overwritePrompt_ = std::move(prompt); }

  // The dialog and the prompt as they are shown; the caller owns them.
  static QFileDialog* MakeUrlSaveDialog(QWidget* parent);
  static QMessageBox* MakeOverwriteDialog(QWidget* parent, const QString& prompt);

 private:
  // The lines of the rows that count, in the grid's order; count gets their number.
  std::vector<std::string> ExportLines(bool allRows, bool tableLines, int64_t& count);

  ResultExportHost& host_;
  ResultsView& view_;
  std::string& saveUrlFilename_;
  QWidget* window_;
  SaveDialogFunction saveDialog_;
  OverwritePromptFunction overwritePrompt_;
};
