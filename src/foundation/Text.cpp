/*
 * Formats integers in decimal and trims views in place.
 */
#include "foundation/Text.h"

#include <charconv>

std::string Decimal(int64_t v) {
  // 24 bytes hold the 20 characters of INT64_MIN.
  char buf[24];
  return std::string(buf, std::to_chars(buf, buf + sizeof buf, v).ptr);
}

std::string_view Trim(std::string_view s) {
  const auto trimmed = [](char c) { return static_cast<unsigned char>(c) <= 0x20; };
  while (!s.empty() && trimmed(s.front())) s.remove_prefix(1);
  while (!s.empty() && trimmed(s.back())) s.remove_suffix(1);
  // The view points into the caller's data and lives only as long as it does.
  return s;
}
