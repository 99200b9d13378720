/*
 * Turns bytes into sixteen-byte lines of offset, hex digits and optional text, and maps a byte
 * offset back to the line of that output that shows it.
 */
#include "app/HexDump.h"

#include <cstdio>

namespace {
constexpr size_t kLineBytes = 16;
}  // namespace

std::string HexDump(std::span<const uint8_t> bytes, bool withText) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  std::string out;
  std::string text;
  for (size_t off = 0; off < bytes.size(); off += kLineBytes) {
    char offset[24];
    // %zx pads the offset with zeros to eight lower-case digits.
    std::snprintf(offset, sizeof offset, "%08zx  ", off);
    out += offset;
    text.clear();
    for (size_t i = off; i < off + kLineBytes; ++i) {
      if (i < bytes.size()) {
        const uint8_t b = bytes[i];
        out += kDigits[b >> 4];
        out += kDigits[b & 0x0f];
        out += ' ';
        text += (b >= 0x20 && b < 0x7f) ? static_cast<char>(b) : '.';
      } else if (withText) {
        out += "   ";
      }
    }
    if (withText) {
      out += ' ';
      out += text;
    }
    out += '\n';
  }
  return out;
}

int64_t HexDumpLineOf(int64_t offset, size_t size) {
  const auto lines = static_cast<int64_t>((size + kLineBytes - 1) / kLineBytes);
  if (offset < 0 || offset / static_cast<int64_t>(kLineBytes) >= lines) return 0;
  return offset / static_cast<int64_t>(kLineBytes);
}
