#include "MainForm.h"

TMainForm::TMainForm(QWidget* parent) : QMainWindow(parent) {
  setWindowTitle(QStringLiteral("Tunekite"));
  resize(900, 600);
}
