#pragma once
// The dialog that edits one launch command: its menu text, the program and
// the argument template, with a list of the macros the template may use.

#include <QDialog>
#include <QString>

#include <functional>

class QLineEdit;
class QPlainTextEdit;
class QPushButton;

class TEditLink : public QDialog {
  Q_OBJECT
 public:
  explicit TEditLink(QWidget* parent = nullptr);

  // A file dialog: title and start folder; the chosen file, empty when cancelled.
  std::function<QString(const QString& title, const QString& folder)> chooseFile;
  // Puts the chosen program into LinkPath.
  void BrowseButtonClick();

  QLineEdit* LinkText = nullptr;
  QLineEdit* LinkPath = nullptr;
  QPushButton* BrowseButton = nullptr;
  QLineEdit* LinkArgs = nullptr;
  QPlainTextEdit* MacroHelp = nullptr;
  QPushButton* ButtonOk = nullptr;
  QPushButton* ButtonCancel = nullptr;
};
