#pragma once
// Text operations of URL launching and the favourites, and the filling of a
// user's launch-command arguments with the values of a found URL.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// Takes the part of source before the first separator into head and leaves the
// part after it in source, both trimmed of blanks and control characters; with
// no separator, head gets the whole trimmed source and source becomes empty.
// False (nothing changed) only when source is empty.
bool SplitAtSeparator(std::string& source, std::string& head, const std::string& separator);

// Replaces every occurrence of find and answers the count. While the
// replacement is shorter than find, the text is searched again where the
// replacement stands, so "&amp;amp;" unescapes to "&"; any other replacement
// is never searched again, so one that holds find cannot loop. firstOnly
// deletes the occurrences after the first. An empty find replaces nothing.
int64_t ReplaceAllText(std::string& text, const std::string& find, const std::string& replacement,
                       bool firstOnly = false);

// Blanks become "%20". Nothing else needs escaping: no shell sees the URL.
void EscapeUrlChars(std::string& text);

// Every "&amp;" becomes "&" (nested ones too).
void UnescapeHtmlAmpersands(std::string& text);

// The last path segment: after the last "\" and then after the last "/"; for
// a URL ending in "/" the segment before it.
std::string UrlLastSegment(const std::string& url);

// What the macros of a launch command stand for.
struct LaunchMacroSource {
  std::string url;       // the listed (display) URL
  std::string filePath;  // folder of the excerpt file, with its trailing "/"
  std::string fileName;
  int64_t offset = 0;
  int64_t end = -1;  // -1: the hit has no length
};

// Fills the macros ($urlfilename, $url, $file, $dir, $offseth, $offset,
// $length, $end) into one text in a single pass from the left, the longest
// name first where several match; filled-in values are not scanned again.
// Without a source every macro stands for empty text.
std::string ExpandLaunchMacros(const std::string& text,
                               const std::optional<LaunchMacroSource>& source);

// One argument of a launch template as written: its text without the quotes,
// and whether any part of it was quoted.
struct LaunchArgument {
  std::string text;
  bool quoted = false;
};

// Splits a launch template at blanks outside double quotes; three quotes in a
// row stand for one literal quote. A quoted empty text ("") is an argument.
std::vector<LaunchArgument> SplitLaunchArguments(const std::string& text);

// Fills the macros into each argument of an already split command, so a value
// never adds or splits an argument. An unquoted argument that only the
// filling made empty is left out, as it would vanish from a command line; a
// quoted one stays, empty.
std::vector<std::string> FillLaunchArguments(const std::vector<LaunchArgument>& arguments,
                                             const std::optional<LaunchMacroSource>& source);
// The same for arguments taken as unquoted.
std::vector<std::string> FillLaunchArguments(const std::vector<std::string>& arguments,
                                             const std::optional<LaunchMacroSource>& source);
