#pragma once
// Starting a user's program (a browser, a media player) from the program that
// captures traffic: with an argument list, never through a shell, and without
// any of the capture rights the program itself may hold.

#include <string>
#include <vector>

// A regular file this user may execute.
bool IsExecutableFile(const std::string& path);

// The program as a path to an executable file: a name with a "/" as it is, a
// bare name looked up in PATH. Empty when there is none.
std::string FindProgram(const std::string& program);

// Starts program (looked up as FindProgram does) with the arguments, each one
// argument exactly as given, detached from this process. The started program
// gets no raw-network or network-admin capability (neither inherited, nor
// ambient, nor regained through the bounding set where this process may drop
// it) and no open file of this process but the three standard ones. It runs
// in workingFolder when one is given. False with error set when it could not
// be started.
bool StartDetachedProcess(const std::string& program, const std::vector<std::string>& arguments,
                          std::string& error, const std::string& workingFolder = "");

// The same, for a program whose outcome matters (the desktop's opener): answers
// a descriptor (close-on-exec) from which the program's wait status (an int,
// as waitpid gives it) can be read once it has ended; EOF without it means it
// was not learnt. -1 with error set when it could not be started.
int StartWatchedProcess(const std::string& program, const std::vector<std::string>& arguments,
                        std::string& error);
