#pragma once
// The program's run: single instance, the main window's start-up, the event
// loop and the shutdown. main() only hands over its arguments.

#include <QStringList>

#include <functional>
#include <string>

class QApplication;
class TMainForm;

// The start-up steps of the entry. An exception that escapes them runs the
// shutdown and is shown; the program then ends with 0. Answers the exit code
// when the program must end, -1 when it goes on.
int RunStartup(TMainForm& form, const QStringList& arguments,
               const std::function<void(const std::string&)>& showError);

// Runs the program in an existing application object; returns the exit code.
// programFolder empty: the executable's folder.
int RunTunekite(QApplication& app, const std::string& programFolder);
