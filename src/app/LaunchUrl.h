#pragma once
// Which captured URLs may leave the program for a browser, and the form they
// leave in.

#include <QUrl>

#include <string>

// A captured URL may go to a browser only with a web or streaming scheme and
// without control characters. Blanks, "%" and other characters a URL should not
// hold as they are leave percent-encoded; an invalid QUrl means refused.
QUrl LaunchableUrl(const std::string& url);
bool IsLaunchableUrl(const std::string& url);
