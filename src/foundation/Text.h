#pragma once
// Number and trimming helpers that several libraries need alike.

#include <cstdint>
#include <string>
#include <string_view>

// v in decimal digits, "-" first when negative.
std::string Decimal(int64_t v);

// s without the blanks and control characters (bytes up to 0x20) at either
// end. The settings file and the folder aliases trim their own, narrower sets.
std::string_view Trim(std::string_view s);
