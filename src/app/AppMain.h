#pragma once
// The program's run: single instance, the main window's start-up, the event
// loop and the shutdown. main() only hands over its arguments.

#include <string>

class QApplication;

// Runs the program in an existing application object; returns the exit code.
// programFolder empty: the executable's folder.
int RunTunekite(QApplication& app, const std::string& programFolder);
