#include <QApplication>

#include "MainForm.h"

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  QApplication::setApplicationName(QStringLiteral("Tunekite"));
  TMainForm form;
  form.show();
  return QApplication::exec();
}
