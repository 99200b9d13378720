#pragma once
// The data model's date-time value: days since 30 Dec 1899, local time, with
// the fraction of a day as the time. One type, so conversions live in one place.

#include <chrono>
#include <cstdint>
#include <ctime>
#include <string>

struct TDateTime {
  double value = 0.0;

  constexpr TDateTime() = default;
  constexpr explicit TDateTime(double days) : value(days) {}

  static TDateTime Now();
  static TDateTime FromTimeT(std::time_t t);        // local time
  static TDateTime FromUnixMicros(int64_t micros);  // local time
  static TDateTime FromParts(int year, int month, int day, int hour = 0, int minute = 0,
                             int second = 0, int millisecond = 0);
  std::time_t ToTimeT() const;  // local time

  // Calendar parts in local time; false when the value is outside what the calendar holds.
  bool ToParts(int& year, int& month, int& day, int& hour, int& minute, int& second,
               int& millisecond) const;

  TDateTime DateOnly() const;
  // "YYYY-MM-DD", the form we write where a short date is asked for.
  std::string DateText() const;
  // Reads what DateText writes (and D.M.YYYY / M/D/YYYY forms); false on anything else.
  static bool ParseDate(const std::string& text, TDateTime& out);

  friend constexpr bool operator==(TDateTime a, TDateTime b) { return a.value == b.value; }
  friend constexpr auto operator<=>(TDateTime a, TDateTime b) { return a.value <=> b.value; }
};
