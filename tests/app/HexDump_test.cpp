// The raw view's hex dump: the exact text of a line, with and without the
// text column, and the line that shows a given offset.

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "app/HexDump.h"

namespace {

// Each character of the string becomes one byte, with no terminating zero.
std::vector<uint8_t> Bytes(const std::string& s) {
  return std::vector<uint8_t>(s.begin(), s.end());
}

// Byte i holds i modulo 256, so each byte's hex digits repeat the low byte of its own offset and a
// line can be found by its offset.
std::vector<uint8_t> Counting(size_t n) {
  std::vector<uint8_t> v(n);
  for (size_t i = 0; i < n; ++i) v[i] = static_cast<uint8_t>(i);
  return v;
}

// One input with its expected dump both with the text column and without it; without it, each byte
// is two hex digits and a space, with no padding.
struct DumpCase {
  const char* what;
  std::vector<uint8_t> bytes;
  std::string withText;
  std::string bytesOnly;
};

// A line is an eight-digit offset, two spaces, sixteen slots of three characters, one more space
// and the text. A short line pads its unused slots, so one byte leaves 1 + 15 × 3 + 1 = 47 spaces
// between "41" and "A". Bytes below 0x20 and from 0x7f up show as dots.
TEST(HexDumpTest, FormatsSixteenBytesALine) {
  const std::vector<DumpCase> table = {
      {"nothing", {}, "", ""},
      {"one byte: the text column stays in place",
       Bytes("A"),
       "00000000  41" + std::string(47, ' ') + "A\n",
       "00000000  41 \n"},
      {"non-printable bytes show as dots",
       {'A', 0x00, 0x1f, 0x7f, 0x20, 0x80, 0xff, '~'},
       "00000000  41 00 1F 7F 20 80 FF 7E                          A... ..~\n",
       "00000000  41 00 1F 7F 20 80 FF 7E \n"},
      {"a whole line, no padding",
       Bytes("0123456789abcdef"),
       "00000000  30 31 32 33 34 35 36 37 38 39 61 62 63 64 65 66  0123456789abcdef\n",
       "00000000  30 31 32 33 34 35 36 37 38 39 61 62 63 64 65 66 \n"},
      {"a second line of one byte; percent signs are text",
       Bytes("%1%2%3%4%5%6%7%8%"),
       "00000000  25 31 25 32 25 33 25 34 25 35 25 36 25 37 25 38  %1%2%3%4%5%6%7%8\n"
       "00000010  25" + std::string(47, ' ') + "%\n",
       "00000000  25 31 25 32 25 33 25 34 25 35 25 36 25 37 25 38 \n"
       "00000010  25 \n"},
  };
  // Each case is checked both ways, and its description labels any failure.
  for (const DumpCase& c : table) {
    EXPECT_EQ(HexDump(c.bytes, true), c.withText) << c.what;
    EXPECT_EQ(HexDump(c.bytes, false), c.bytesOnly) << c.what;
  }
}

// 0xb1 bytes fill eleven lines and leave byte 0xb0 alone on a twelfth, whose offset shows
// lower-case hex beside the bytes' upper case.
TEST(HexDumpTest, OffsetsAreEightLowerCaseHexDigits) {
  const std::vector<uint8_t> bytes = Counting(0xb1);
  const std::string dump = HexDump(bytes, false);
  EXPECT_NE(dump.find("\n000000a0  A0 A1 A2 A3 A4 A5 A6 A7 A8 A9 AA AB AC AD AE AF \n"
                      "000000b0  B0 \n"),
            std::string::npos)
      << dump;
}

TEST(HexDumpTest, LineOfAnOffset) {
  struct Case {
    int64_t offset;
    size_t size;
    int64_t line;
  };
  const std::vector<Case> table = {
      {0, 40, 0},  {15, 40, 0}, {16, 40, 1},   {39, 40, 2},
      // The last line covers sixteen offsets even where the bytes end sooner.
      {47, 40, 2}, {48, 40, 0}, {-1, 40, 0},   {-16, 40, 0},
      {0, 0, 0},   {5, 0, 0},   {1048575, 1 << 20, 65535},
  };
  for (const Case& c : table)
    EXPECT_EQ(HexDumpLineOf(c.offset, c.size), c.line) << c.offset << " in " << c.size;
}

}  // namespace
