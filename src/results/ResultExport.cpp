#include "results/ResultExport.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <system_error>

#include "foundation/OwnFiles.h"

namespace {

bool IsFolder(const std::string& path) {
  std::error_code ec;
  return !path.empty() && std::filesystem::is_directory(path, ec);
}

}  // namespace

std::string QuoteTableField(std::string_view text) {
  std::string out = "\"";
  out.reserve(text.size() + 2);
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '"') {
      out += "\"\"";
    } else if (c == '\r' || c == '\n') {
      out += "\\n";
      if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
    } else {
      out += c;
    }
  }
  out += '"';
  return out;
}

std::string ExportTableLine(const ResultCells& cells) {
  std::string line;
  for (const ResultColumnInfo& column : kResultColumns) {
    if (!line.empty()) line += ", ";
    line += QuoteTableField(ExportedText(column, cells));
  }
  return line;
}

std::string ExportText(const std::vector<std::string>& lines, bool append) {
  std::string text = append ? "\r\n" : "";
  for (const std::string& line : lines) {
    text += line;
    text += "\r\n";
  }
  return text;
}

bool WriteExportFile(const std::string& path, std::string_view text, bool append,
                     std::string* error) {
  // Only regular files: a FIFO nobody reads would hold the window for ever.
  if (append) return AppendFileText(path, text, error);
  // The system refuses to append to a file the user may not write, but a
  // rename needs only the folder's rights: a file its owner made read-only is
  // refused here alike. A missing file (or a link's missing target) is made.
  if (::faccessat(AT_FDCWD, path.c_str(), W_OK, AT_EACCESS) != 0) {
    const int err = errno;
    if (err != ENOENT) {
      if (error) *error = "cannot open '" + path + "': " + std::generic_category().message(err);
      return false;
    }
  }
  return ReplaceFileText(path, text, false, error);
}

ExportPathParts SplitExportPath(const std::string& stored, const std::string& fallback) {
  auto cut = [&](size_t at) {
    if (at == std::string::npos) return ExportPathParts{"", stored};
    return ExportPathParts{at == 0 ? "/" : stored.substr(0, at), stored.substr(at + 1)};
  };
  ExportPathParts parts = cut(stored.rfind('/'));
  if (!IsFolder(parts.folder)) {
    // A name stored on Windows: its folder is not here, its file name still serves.
    parts = cut(stored.find_last_of("/\\"));
    if (!IsFolder(parts.folder)) parts.folder = fallback;
  }
  return parts;
}
