#pragma once
// The window in which the built-in update check shows what it found: a
// headline, the what's-new text and buttons for the program's and the
// updater tool's web pages. Not modal; only "Done." and Enter close it.

#include <QDialog>
#include <QString>

#include <functional>

class QLineEdit;
class QPlainTextEdit;
class QPushButton;

class WhatsNewDialog : public QDialog {
  Q_OBJECT
 public:
  explicit WhatsNewDialog(QWidget* parent = nullptr);

  // Fills the dialog and shows it; an open dialog is refilled and raised.
  void ShowWhatsNewDialog(const QString& programPage, const QString& updaterPage,
                          const QString& title, const QString& headline, const QString& text);
  // Closes the dialog for good, as when the main window closes.
  void CloseDialog();

  // The longest piece of a line that the what's-new box lays out at once.
  static constexpr qsizetype kMaxPiece = 2000;
  // The text as the box shows it: lines longer than kMaxPiece in pieces.
  static QString InPieces(const QString& text);

  // Opens a page in the browser; tests put a recorder in.
  std::function<void(const QString&)> openPage;

  QPlainTextEdit* EditHeadline = nullptr;    // 1017
  QLineEdit* EditWhatsNewLabel = nullptr;    // 1018
  QPlainTextEdit* EditWhatsNew = nullptr;    // 1016
  QPushButton* ButtonProgramPage = nullptr;  // 1014
  QPushButton* ButtonUpdaterPage = nullptr;  // 1013
  QPushButton* ButtonDone = nullptr;         // 1015

 protected:
  void keyPressEvent(QKeyEvent* event) override;
  void closeEvent(QCloseEvent* event) override;

 private:
  void OpenPage(const QString& page);

  QString programPage_;
  QString updaterPage_;
  bool closing_ = false;
};
