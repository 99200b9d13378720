#pragma once
// The update info file beside the program ("*.fwupdate") and the tag-per-line
// text format it shares with the remote version file.

#include <functional>
#include <string>
#include <string_view>

// Calls visit for each line of text as a fixed 1024-byte line reader sees it:
// pieces of at most 1023 bytes, each up to and including a line feed; a last
// line without a line end counts too. visit returns false to stop.
void ForEachTextLine(std::string_view text, const std::function<bool(std::string_view)>& visit);

// The text between the first "<key>" and the first "</key>" of the line, when
// both are there and the closing tag comes after the opening one.
bool TagValueInLine(std::string_view line, const std::string& key, std::string& value);

// The path of the first regular file named "*.fwupdate" in the folder (names
// sorted, so the choice is stable), or "".
std::string FindUpdateInfoFile(const std::string& folder);

// Reads the three values; the last line holding a pair wins. True when some
// line gave a web page (even an empty one).
bool ParseUpdateInfoFile(const std::string& path, std::string& webPage, std::string& version,
                         std::string& versionFileRemote);

// FindUpdateInfoFile and ParseUpdateInfoFile; false with the outputs untouched
// when there is no info file.
bool ReadUpdateInfoFile(const std::string& folder, std::string& webPage, std::string& version,
                        std::string& versionFileRemote);
