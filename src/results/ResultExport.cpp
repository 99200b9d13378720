#include "results/ResultExport.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <system_error>

#include "foundation/IniFile.h"

namespace {

void SetError(std::string* error, const std::string& what, const std::string& path, int err) {
  if (error) *error = what + " '" + path + "': " + std::error_code(err, std::generic_category()).message();
}

bool IsFolder(const std::string& path) {
  std::error_code ec;
  return !path.empty() && std::filesystem::is_directory(path, ec);
}

bool AppendText(const std::string& path, std::string_view text, std::string* error) {
  // Not blocking on a pipe that nobody reads; a terminal never becomes ours.
  const int fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NOCTTY | O_NONBLOCK, 0666);
  if (fd < 0) {
    SetError(error, "cannot open", path, errno);
    return false;
  }
  struct stat st {};
  if (::fstat(fd, &st) != 0 || ::fcntl(fd, F_SETFL, O_APPEND) != 0) {
    SetError(error, "cannot open", path, errno);
    ::close(fd);
    return false;
  }
  const bool regular = S_ISREG(st.st_mode);
  int err = 0;
  bool ok = WriteWholeText(fd, text, err);
  if (ok && regular && ::fsync(fd) != 0) {
    ok = false;
    err = errno;
  }
  // A list cut off half way is taken back: the file stays as it was.
  if (!ok && regular) (void)::ftruncate(fd, st.st_size);
  if (::close(fd) != 0 && ok) {
    ok = false;
    err = errno;
  }
  if (!ok) SetError(error, "cannot write", path, err);
  return ok;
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
  // The hidden column shows its default text.
  const std::string_view fields[] = {cells.Index,   cells.Timestamp, cells.Url, cells.Protocol,
                                     cells.Support, "0",             cells.SourceIP};
  std::string line;
  for (const std::string_view field : fields) {
    if (!line.empty()) line += ", ";
    line += QuoteTableField(field);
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

bool WriteExportFile(const std::string& path, std::string_view text, bool append, std::string* error) {
  if (append) return AppendText(path, text, error);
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
