#pragma once
// An INI file with the rules of the Windows profile functions: "[section]"
// lines, "key=value" lines, names matched without regard to ASCII case, the
// first of duplicate sections or keys wins, and every line we do not
// understand is kept and written back as it was.
//
// The whole file is held in memory; Save() replaces it in one step with
// ReplaceFileText, so a settings file is never left half written and a link
// to it stays a link; Load() removes the temporary files that a save killed
// part way left behind.

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "foundation/DateTime.h"
#include "foundation/OwnFiles.h"

class IniFile {
 public:
  IniFile() = default;
  explicit IniFile(std::string fileName);

  const std::string& FileName() const { return fileName_; }

  // Reads FileName(). A missing file reads as empty; a file that exists but
  // cannot be read (a folder, no permission, not a regular file) is an error.
  bool Load(std::string* error = nullptr);
  // Replaces the contents with the given text, as if read from a file.
  void SetText(std::string_view text);
  // The contents as Save() writes them.
  std::string Text() const;
  // Writes FileName() as a new file (mode 0600) renamed over the old one, or
  // over the file at the end of FileName()'s chain of links.
  bool Save(std::string* error = nullptr) const;

  // Reads answer the default when the key is missing or its value unreadable.
  // Writes answer false, and change nothing, for a name or value that the file
  // could not hold as given (a line break or NUL, "]" or "=" in a name).
  std::string ReadString(std::string_view section, std::string_view key,
                         std::string_view def) const;
  bool WriteString(std::string_view section, std::string_view key, std::string_view value);

  int ReadInteger(std::string_view section, std::string_view key, int def) const;
  bool WriteInteger(std::string_view section, std::string_view key, int64_t value);

  // "1"/"0" written; any number other than 0 reads as true.
  bool ReadBool(std::string_view section, std::string_view key, bool def) const;
  bool WriteBool(std::string_view section, std::string_view key, bool value);

  // The date part only, as TDateTime::DateText() writes it.
  TDateTime ReadDate(std::string_view section, std::string_view key, TDateTime def) const;
  bool WriteDate(std::string_view section, std::string_view key, TDateTime value);

  bool SectionExists(std::string_view section) const;
  bool ValueExists(std::string_view section, std::string_view key) const;
  // Removes every section of that name with all its lines.
  void EraseSection(std::string_view section);

  static bool ValidName(std::string_view name);
  static bool ValidValue(std::string_view value);

 private:
  struct Line {
    std::string raw;  // as written in the file, without its line break
    bool entry = false;
    size_t keyEnd = 0;  // raw[0, keyEnd) holds the key, raw[keyEnd] is '='
  };
  struct Section {
    std::string header;  // the "[...]" line as written
    std::string name;    // trimmed text between the brackets
    std::vector<Line> lines;
    size_t insertAt = 0;                           // just after the last key line
    std::unordered_map<std::string, size_t> keys;  // lower-case key -> first line
  };

  const Section* FindSection(std::string_view section) const;
  Section* FindSection(std::string_view section);
  const std::string* FindRaw(std::string_view section, std::string_view key,
                             size_t& valueStart) const;
  void AddLine(Section& s, const std::string& key, std::string_view value);
  void RebuildSectionIndex();

  std::string fileName_;
  std::vector<std::string> preamble_;  // lines before the first section
  std::vector<Section> sections_;
  std::unordered_map<std::string, size_t> sectionIndex_;  // lower-case name -> first section
};
