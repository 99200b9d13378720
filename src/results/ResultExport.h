#pragma once
// The text of a URL list export and its writing: plain URLs or whole table
// lines, one a line with CR LF, into a new file or appended to an old one.
// Writing either finishes whole or reports why not, so the caller never tells
// the user a list was saved that was not.

#include <string>
#include <string_view>
#include <vector>

#include "results/ResultList.h"

// text with every double quote doubled, every CR LF, CR and LF as a backslash
// and "n", in double quotes.
std::string QuoteTableField(std::string_view text);

// A table line: what every column of kResultColumns exports for the row, in
// column order, each quoted, joined by ", ".
std::string ExportTableLine(const ResultCells& cells);

// The text written: every line followed by CR LF, and when appending one CR LF
// before the first.
std::string ExportText(const std::vector<std::string>& lines, bool append);

// Overwriting writes a new file beside the old one and renames it over it;
// appending adds to the end and, when a write fails, cuts the file back to
// its old length. Neither writes a file the user may not write. Only regular files are written;
// links are followed as ReplaceFileText follows them. False with error set on any failure.
bool WriteExportFile(const std::string& path, std::string_view text, bool append,
                     std::string* error = nullptr);

// The folder and the file name that a stored export file name starts the file
// dialog with. Either separator counts, so a name stored on another system
// still gives its file name; a folder that is not on this disk gives fallback.
struct ExportPathParts {
  std::string folder;
  std::string name;
};
ExportPathParts SplitExportPath(const std::string& stored, const std::string& fallback);
