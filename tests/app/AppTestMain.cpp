// GoogleTest main for the window tests: one QApplication on the offscreen
// platform, so the tests run without a display.
#include <QApplication>

#include <gtest/gtest.h>

#include "app/QtEventPump.h"

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  QApplication::setQuitOnLastWindowClosed(false);
  ScopedEventPump pump;  // as the program installs it: searches keep the window alive
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
