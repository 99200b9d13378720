/*
 * Creates the Qt application from the command line and returns the program's exit code.
 */
#include <QApplication>

#include "app/AppMain.h"

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  return RunTunekite(app, "");
}
