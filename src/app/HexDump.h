#pragma once
// The raw view's hex dump, free of the GUI so its format is tested on its own.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

// Sixteen bytes a line: the offset as eight lower-case hex digits, two spaces,
// each byte as two upper-case digits and a space. withText pads a short last
// line and adds a space and the bytes as text ('.' for all but printable ASCII).
std::string HexDump(std::span<const uint8_t> bytes, bool withText);

// The line of HexDump's output that shows offset (a line shows sixteen
// offsets even where the bytes end before them); 0 when no line does.
int64_t HexDumpLineOf(int64_t offset, size_t size);
