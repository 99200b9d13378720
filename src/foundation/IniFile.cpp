/*
 * Holds a settings file in memory line by line, so saving writes back comments, blank lines and
 * unrecognised lines as they were read. SetText splits the text into a preamble and sections. Each
 * Section keeps its raw lines, an index from lower-cased key to line, and insertAt, where new keys
 * go; sectionIndex_ maps lower-cased section names to positions. Reads go through FindSection and
 * FindRaw, writes rewrite or insert one raw line, and Text and Save emit everything in order.
 * Names are trimmed of blanks and compared without regard to ASCII case, and for duplicates the
 * first section or key is the one read and written.
 */
#include "foundation/IniFile.h"

#include <cerrno>
#include <charconv>
#include <system_error>

namespace {

// A settings file is small; anything far beyond this is not ours to hold in memory.
constexpr size_t kMaxFileBytes = 64 * 1024 * 1024;

// Blanks and tabs only, the set settings files have always been trimmed of.
std::string_view TrimBlanks(std::string_view s) {
  size_t b = 0;
  size_t e = s.size();
  while (b < e && (s[b] == ' ' || s[b] == '\t')) ++b;
  while (e > b && (s[e - 1] == ' ' || s[e - 1] == '\t')) --e;
  return s.substr(b, e - b);
}

std::string Lower(std::string_view s) {
  std::string out(s);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

std::string ErrnoText(int err) { return std::error_code(err, std::generic_category()).message(); }

void SetError(std::string* error, std::string text) {
  if (error) *error = std::move(text);
}

template <typename T>
bool ParseNumber(std::string_view text, T& out) {
  // from_chars takes no '+', so one is dropped here. The whole text must be a number and an
  // out-of-range one fails: "+12" gives 12, while "12abc" and "0x10" fail.
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  if (text.empty()) return false;
  T v{};
  const auto r = std::from_chars(text.data(), text.data() + text.size(), v);
  if (r.ec != std::errc{} || r.ptr != text.data() + text.size()) return false;
  out = v;
  return true;
}

}  // namespace

IniFile::IniFile(std::string fileName) : fileName_(std::move(fileName)) {}

// A name starting with '[' would read back as a header and '=' would split the line. So both are
// refused, as are ']', line breaks and NUL anywhere.
bool IniFile::ValidName(std::string_view name) {
  const std::string_view t = TrimBlanks(name);
  if (t.empty() || t.front() == '[') return false;
  return name.find_first_of(std::string_view("]=\r\n\0", 5)) == std::string_view::npos;
}

bool IniFile::ValidValue(std::string_view value) {
  // A value may contain '=', since only the first '=' splits a line.
  return value.find_first_of(std::string_view("\r\n\0", 3)) == std::string_view::npos;
}

bool IniFile::Load(std::string* error) {
  // Cleared first, so a failed load keeps no keys from before.
  SetText({});
  RemoveStaleSaves(fileName_);
  std::string data;
  int err = 0;
  switch (ReadRegularFile(fileName_, kMaxFileBytes, data, &err)) {
    case FileRead::kRead: SetText(data); return true;
    case FileRead::kMissing: return true;  // no file yet: every key reads its default
    case FileRead::kNotRegular:
      SetError(error, "'" + fileName_ + "' is not a regular file");
      return false;
    case FileRead::kTooLarge:
      SetError(error, "'" + fileName_ + "' is too large for a settings file");
      return false;
    case FileRead::kFailed: break;
  }
  SetError(error, "cannot read '" + fileName_ + "': " + ErrnoText(err));
  return false;
}

void IniFile::SetText(std::string_view text) {
  preamble_.clear();
  sections_.clear();
  sectionIndex_.clear();
  if (text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);

  size_t pos = 0;
  while (pos < text.size()) {
    size_t end = text.find_first_of("\r\n", pos);
    if (end == std::string_view::npos) end = text.size();
    const std::string_view line = text.substr(pos, end - pos);
    pos = end;
    // A last line without an ending is still read, and text ending in a line break adds no empty
    // line.
    if (pos < text.size()) {
      // CRLF, a lone CR and LF all end a line.
      if (text[pos] == '\r' && pos + 1 < text.size() && text[pos + 1] == '\n') ++pos;
      ++pos;
    }

    const std::string_view t = TrimBlanks(line);
    if (!t.empty() && t.front() == '[') {
      // The name runs to the last ']' and the whole raw line is kept, so "[a] ; note" names
      // section a and is written back unchanged. A '[' line without ']' is an ordinary line.
      const size_t close = t.rfind(']');
      if (close != std::string_view::npos) {
        Section s;
        s.header = std::string(line);
        s.name = std::string(TrimBlanks(t.substr(1, close - 1)));
        sections_.push_back(std::move(s));
        continue;
      }
    }
    // Lines before the first header are kept verbatim and never read as keys.
    if (sections_.empty()) {
      preamble_.emplace_back(line);
      continue;
    }
    Section& s = sections_.back();
    Line l;
    l.raw = std::string(line);
    const size_t eq = line.find('=');
    // A line needs a non-blank key before '=' to count as an entry; "=x" stays a plain line.
    if (eq != std::string_view::npos && !TrimBlanks(line.substr(0, eq)).empty()) {
      l.entry = true;
      l.keyEnd = eq;
      s.keys.try_emplace(Lower(TrimBlanks(line.substr(0, eq))), s.lines.size());
      // New keys go after the last entry, before trailing blank lines and comments. For the lines
      // "a=1", "b=2", "", "; x", insertAt is 2.
      s.insertAt = s.lines.size() + 1;
    }
    s.lines.push_back(std::move(l));
  }
  RebuildSectionIndex();
}

// Every line is written with "\n", so a file read with CRLF endings is saved with LF.
std::string IniFile::Text() const {
  std::string out;
  auto put = [&out](const std::string& line) {
    out += line;
    out += '\n';
  };
  for (const std::string& l : preamble_) put(l);
  for (const Section& s : sections_) {
    put(s.header);
    for (const Line& l : s.lines) put(l.raw);
  }
  return out;
}

bool IniFile::Save(std::string* error) const {
  if (fileName_.empty()) {
    SetError(error, "no file name");
    return false;
  }
  return ReplaceFileText(fileName_, Text(), true, error);
}

void IniFile::RebuildSectionIndex() {
  sectionIndex_.clear();
  for (size_t i = 0; i < sections_.size(); ++i)
    sectionIndex_.try_emplace(Lower(sections_[i].name), i);
}

const IniFile::Section* IniFile::FindSection(std::string_view section) const {
  const auto it = sectionIndex_.find(Lower(TrimBlanks(section)));
  return it == sectionIndex_.end() ? nullptr : &sections_[it->second];
}

IniFile::Section* IniFile::FindSection(std::string_view section) {
  const auto it = sectionIndex_.find(Lower(TrimBlanks(section)));
  return it == sectionIndex_.end() ? nullptr : &sections_[it->second];
}

const std::string* IniFile::FindRaw(std::string_view section, std::string_view key,
                                    size_t& valueStart) const {
  const Section* s = FindSection(section);
  if (!s) return nullptr;
  const auto it = s->keys.find(Lower(TrimBlanks(key)));
  if (it == s->keys.end()) return nullptr;
  const Line& l = s->lines[it->second];
  // The value starts just past the first '='.
  valueStart = l.keyEnd + 1;
  return &l.raw;
}

std::string IniFile::ReadString(std::string_view section, std::string_view key,
                                std::string_view def) const {
  size_t start = 0;
  const std::string* raw = FindRaw(section, key, start);
  if (!raw) return std::string(def);
  std::string_view v = TrimBlanks(std::string_view(*raw).substr(start));
  // One pair of enclosing quotes is removed after trimming: ' "a b" ' reads as a b, and a lone '"'
  // stays.
  if (v.size() >= 2 && v.front() == '"' && v.back() == '"') v = v.substr(1, v.size() - 2);
  return std::string(v);
}

void IniFile::AddLine(Section& s, const std::string& key, std::string_view value) {
  Line l;
  l.entry = true;
  // keyEnd is where '=' sits in raw, as FindRaw expects.
  l.keyEnd = key.size();
  l.raw = key + "=";
  l.raw += value;
  // Only non-key lines follow insertAt, so no indexed line moves.
  s.lines.insert(s.lines.begin() + static_cast<std::ptrdiff_t>(s.insertAt), std::move(l));
  s.keys.try_emplace(Lower(key), s.insertAt);
  ++s.insertAt;
}

bool IniFile::WriteString(std::string_view section, std::string_view key, std::string_view value) {
  // Any invalid part refuses the write and changes nothing.
  if (!ValidName(section) || !ValidName(key) || !ValidValue(value)) return false;
  Section* s = FindSection(section);
  if (!s) {
    // A blank line between sections, as people write them.
    if (!sections_.empty()) {
      Section& prev = sections_.back();
      if (prev.lines.empty() || !prev.lines.back().raw.empty()) prev.lines.push_back(Line{});
    } else if (!preamble_.empty() && !preamble_.back().empty()) {
      preamble_.emplace_back();
    }
    Section n;
    n.name = std::string(TrimBlanks(section));
    n.header = "[" + n.name + "]";
    sections_.push_back(std::move(n));
    // FindSection failed, so the name is new and the index gets the correct position.
    sectionIndex_.try_emplace(Lower(sections_.back().name), sections_.size() - 1);
    s = &sections_.back();
  }
  const auto it = s->keys.find(Lower(TrimBlanks(key)));
  if (it != s->keys.end()) {
    Line& l = s->lines[it->second];
    // Rewrites the line as the trimmed stored key, '=', then the value, keeping the file's key
    // case. "Size = 10" written with 12 becomes "Size=12".
    std::string raw(TrimBlanks(std::string_view(l.raw).substr(0, l.keyEnd)));
    l.keyEnd = raw.size();
    raw += '=';
    raw += value;
    l.raw = std::move(raw);
    return true;
  }
  AddLine(*s, std::string(TrimBlanks(key)), value);
  return true;
}

int IniFile::ReadInteger(std::string_view section, std::string_view key, int def) const {
  int v = def;
  // An absent key reads as "", which fails to parse, so def is returned. Non-numbers and values
  // outside int also give def.
  return ParseNumber(ReadString(section, key, {}), v) ? v : def;
}

bool IniFile::WriteInteger(std::string_view section, std::string_view key, int64_t value) {
  // 24 bytes hold any int64_t in decimal, so to_chars cannot run out of room.
  char buf[24];
  const auto r = std::to_chars(buf, buf + sizeof buf, value);
  return WriteString(section, key, std::string_view(buf, static_cast<size_t>(r.ptr - buf)));
}

bool IniFile::ReadBool(std::string_view section, std::string_view key, bool def) const {
  int64_t v = 0;
  // Any integer other than 0 reads as true; words such as "true" give def.
  return ParseNumber(ReadString(section, key, {}), v) ? v != 0 : def;
}

bool IniFile::WriteBool(std::string_view section, std::string_view key, bool value) {
  return WriteString(section, key, value ? "1" : "0");
}

TDateTime IniFile::ReadDate(std::string_view section, std::string_view key, TDateTime def) const {
  TDateTime v;
  return TDateTime::ParseDate(ReadString(section, key, {}), v) ? v : def;
}

bool IniFile::WriteDate(std::string_view section, std::string_view key, TDateTime value) {
  const std::string text = value.DateText();
  // An empty date text is refused rather than written.
  if (text.empty()) return false;
  return WriteString(section, key, text);
}

bool IniFile::SectionExists(std::string_view section) const {
  return FindSection(section) != nullptr;
}

bool IniFile::ValueExists(std::string_view section, std::string_view key) const {
  size_t start = 0;
  return FindRaw(section, key, start) != nullptr;
}

void IniFile::EraseSection(std::string_view section) {
  const std::string name = Lower(TrimBlanks(section));
  // Removes every section of that name, unlike reads, which see only the first. Positions shift,
  // so the index is rebuilt.
  std::erase_if(sections_, [&](const Section& s) { return Lower(s.name) == name; });
  RebuildSectionIndex();
}
