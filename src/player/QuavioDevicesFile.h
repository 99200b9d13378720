#pragma once
// The list of Quavios our discovery library reads: "QuavioDevices.txt" in the
// settings folder, one device per line.

#include <string>

inline constexpr const char* kQuavioDevicesFileName = "QuavioDevices.txt";

// The line format as the user writes it.
inline constexpr const char* kQuavioDevicesLineFormat = "address[:port][|name[|model[|serial]]]";

// The file's path in the settings folder (with or without its trailing "/").
std::string QuavioDevicesFilePath(const std::string& settingsFolder);

// What a new list holds: notes only, so nothing is listed.
std::string QuavioDevicesTemplate();

// Writes the template when nothing at all is at the path yet; whatever is
// there (a file, a link, a FIFO) is left alone. True when it was written.
bool CreateQuavioDevicesFile(const std::string& settingsFolder);
