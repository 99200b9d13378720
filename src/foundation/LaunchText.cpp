/*
 * Implements the launch text helpers. MacroValues builds one table of macro names and filled
 * values from an optional source, longest name first. Expand scans the text once from the left and
 * replaces the first name that matches at each "$". SplitLaunchArguments turns a template into
 * arguments with quote flags, and FillLaunchArguments expands each argument on its own, so a value
 * never joins or splits arguments.
 */
#include "foundation/LaunchText.h"

#include <array>
#include <charconv>
#include <string_view>
#include <utility>

#include "foundation/Text.h"

namespace {

// At least 12 upper-case hexadecimal digits.
std::string Hex12(int64_t n) {
  // 24 bytes hold the 16 hex digits of any 64-bit value; a negative number is cast to unsigned
  // first, so -1 gives sixteen F's.
  char buf[24];
  const auto r = std::to_chars(buf, buf + sizeof buf, static_cast<uint64_t>(n), 16);
  std::string digits(buf, r.ptr);
  for (char& c : digits)
    if (c >= 'a' && c <= 'f') c = static_cast<char>(c - 'a' + 'A');
  if (digits.size() < 12) digits.insert(0, 12 - digits.size(), '0');
  return digits;
}

// Longest names first: where one is the start of another, the longer wins.
using MacroTable = std::array<std::pair<std::string_view, std::string>, 8>;

MacroTable MacroValues(const std::optional<LaunchMacroSource>& source) {
  // "$offseth" must stay before "$offset" and "$urlfilename" before "$url": Expand takes the first
  // match, so a shorter name would leave "h" or "filename" behind as text.
  MacroTable t = {{{"$urlfilename", {}},
                   {"$offseth", {}},
                   {"$offset", {}},
                   {"$length", {}},
                   {"$file", {}},
                   {"$url", {}},
                   {"$dir", {}},
                   {"$end", {}}}};
  if (!source) return t;
  const LaunchMacroSource& s = *source;
  // Example: offset 10 and end 25 give $length "15" and $end "25"; with end -1 they give "0" and
  // "10".
  const bool noLength = s.end == -1;
  t[0].second = UrlLastSegment(s.url);
  t[1].second = Hex12(s.offset);
  t[2].second = Decimal(s.offset);
  t[3].second = noLength ? "0" : Decimal(s.end - s.offset);
  t[4].second = s.filePath + s.fileName;
  t[5].second = s.url;
  t[6].second = s.filePath;
  t[7].second = Decimal(noLength ? s.offset : s.end);
  return t;
}

std::string Expand(const std::string& text, const MacroTable& macros) {
  std::string out;
  out.reserve(text.size());
  size_t i = 0;
  while (i < text.size()) {
    const size_t dollar = text.find('$', i);
    if (dollar == std::string::npos) break;
    out.append(text, i, dollar - i);
    i = dollar;
    bool matched = false;
    for (const auto& [name, value] : macros) {
      // compare clamps the count to the characters left, so a name longer than the rest of the
      // text does not match.
      if (text.compare(i, name.size(), name) == 0) {
        out += value;
        i += name.size();
        matched = true;
        break;
      }
    }
    // A "$" that starts no macro is copied alone and the scan resumes after it, so "$$url" gives
    // "$" followed by the URL.
    if (!matched) out += text[i++];
  }
  if (i < text.size()) out.append(text, i, std::string::npos);
  return out;
}

}  // namespace

bool SplitAtSeparator(std::string& source, std::string& head, const std::string& separator) {
  if (source.empty()) return false;
  const size_t p = separator.empty() ? std::string::npos : source.find(separator);
  if (p == std::string::npos) {
    head = std::string(Trim(source));
    source.clear();
    return true;
  }
  head = std::string(Trim(std::string_view(source).substr(0, p)));
  source = std::string(Trim(std::string_view(source).substr(p + separator.size())));
  return true;
}

int64_t ReplaceAllText(std::string& text, const std::string& find, const std::string& replacement,
                       bool firstOnly) {
  if (find.empty()) return 0;
  static const std::string kNothing;
  int64_t count = 0;
  size_t from = 0;
  // Example: "&amp;amp;" matches at 0 and becomes "&amp;"; since p is below 4, from is 0, and a
  // second match turns it into "&", with a count of 2.
  for (size_t p = text.find(find); p != std::string::npos; p = text.find(find, from)) {
    // With firstOnly, each occurrence after the first is replaced by empty text, which is shorter
    // than find and so makes the search back up as below.
    const std::string& with = firstOnly && count > 0 ? kNothing : replacement;
    text.replace(p, find.size(), with);
    ++count;
    // A shrinking replacement may complete an occurrence that began up to
    // find.size() - 1 characters earlier; the text before that holds none.
    if (with.size() < find.size())
      from = p >= find.size() - 1 ? p - (find.size() - 1) : 0;
    else
      from = p + with.size();
  }
  return count;
}

void EscapeUrlChars(std::string& text) { ReplaceAllText(text, " ", "%20"); }

void UnescapeHtmlAmpersands(std::string& text) { ReplaceAllText(text, "&amp;", "&"); }

std::string UrlLastSegment(const std::string& url) {
  std::string rest = url, part, last;
  while (SplitAtSeparator(rest, part, "\\")) last = part;
  rest = last;
  last.clear();
  while (SplitAtSeparator(rest, part, "/")) last = part;
  return last;
}

std::string ExpandLaunchMacros(const std::string& text,
                               const std::optional<LaunchMacroSource>& source) {
  return Expand(text, MacroValues(source));
}

std::vector<LaunchArgument> SplitLaunchArguments(const std::string& text) {
  std::vector<LaunchArgument> out;
  LaunchArgument current;
  bool inQuote = false;
  int quotes = 0;  // consecutive quote characters just read
  for (const char c : text) {
    if (c == '"') {
      current.quoted = true;
      if (++quotes == 3) {
        quotes = 0;
        current.text += c;
      }
      continue;
    }
    // A run of quotes is judged at the next other character: one toggles quoting, two (an empty
    // "") only mark the argument quoted, and three have already added a literal quote.
    if (quotes == 1) inQuote = !inQuote;
    quotes = 0;
    if (!inQuote && (c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f')) {
      if (!current.text.empty() || current.quoted) out.push_back(std::move(current));
      current = {};
    } else {
      current.text += c;
    }
  }
  if (!current.text.empty() || current.quoted) out.push_back(std::move(current));
  return out;
}

std::vector<std::string> FillLaunchArguments(const std::vector<LaunchArgument>& arguments,
                                             const std::optional<LaunchMacroSource>& source) {
  const MacroTable macros = MacroValues(source);
  std::vector<std::string> filled;
  filled.reserve(arguments.size());
  for (const LaunchArgument& argument : arguments) {
    std::string value = Expand(argument.text, macros);
    // Example: without a source, an unquoted "$dir" fills to empty and is dropped, while a quoted
    // one stays as "".
    if (value.empty() && !argument.text.empty() && !argument.quoted) continue;
    filled.push_back(std::move(value));
  }
  return filled;
}

std::vector<std::string> FillLaunchArguments(const std::vector<std::string>& arguments,
                                             const std::optional<LaunchMacroSource>& source) {
  std::vector<LaunchArgument> unquoted;
  unquoted.reserve(arguments.size());
  for (const std::string& a : arguments) unquoted.push_back({a, false});
  return FillLaunchArguments(unquoted, source);
}
