/*
 * Converts TDateTime (days as a double, with the time of day as the fraction) to and from calendar
 * parts, time_t, microseconds and short date text. Calendar math works on day counts from the Unix
 * epoch, which kUnixEpochDays moves to the type's own origin. FromTimeT, FromUnixMicros and Now go
 * through localtime_r, and ToTimeT goes through mktime, so values are local time. ToParts is the
 * only way back to parts, and DateText and ToTimeT fail whenever it does.
 */
#include "foundation/DateTime.h"

#include <charconv>
#include <cmath>
#include <cstdio>

namespace {

// Days from 1899-12-30 to 1970-01-01.
constexpr double kUnixEpochDays = 25569.0;

// Days since 1970-01-01 of a civil date (proleptic Gregorian).
constexpr int64_t DaysFromCivil(int64_t y, unsigned m, unsigned d) {
  // Years are counted from March so the leap day falls at the end of one, and the era division
  // rounds down for negative years. For the Unix epoch, y is 1969, era 4, yoe 369, doy 306 and doe
  // 135080; 4*146097+135080 is 719468, so the result is 0.
  y -= m <= 2;
  const int64_t era = (y >= 0 ? y : y - 399) / 400;
  const unsigned yoe = static_cast<unsigned>(y - era * 400);
  const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + static_cast<int64_t>(doe) - 719468;
}

// Works in reverse from DaysFromCivil: it splits the shifted count into 400-year eras, then year
// of era, then a March-based day and month, and finally moves January and February into the
// following year.
constexpr void CivilFromDays(int64_t z, int64_t& y, unsigned& m, unsigned& d) {
  z += 719468;
  const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const unsigned doe = static_cast<unsigned>(z - era * 146097);
  const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  y = static_cast<int64_t>(yoe) + era * 400;
  const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const unsigned mp = (5 * doy + 2) / 153;
  d = doy - (153 * mp + 2) / 5 + 1;
  m = mp < 10 ? mp + 3 : mp - 9;
  y += m <= 2;
}

// Only ParseDate checks parts; FromParts converts whatever it is given.
bool ValidDate(int y, int m, int d) {
  if (y < 1 || y > 9999 || m < 1 || m > 12 || d < 1) return false;
  static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  int max = kDays[m - 1];
  if (m == 2 && ((y % 4 == 0 && y % 100 != 0) || y % 400 == 0)) max = 29;
  return d <= max;
}

}  // namespace

TDateTime TDateTime::FromParts(int year, int month, int day, int hour, int minute, int second,
                               int millisecond) {
  const double days = static_cast<double>(DaysFromCivil(year, static_cast<unsigned>(month),
                                                        static_cast<unsigned>(day))) +
                      kUnixEpochDays;
  const double frac =
      (hour * 3600000.0 + minute * 60000.0 + second * 1000.0 + millisecond) / 86400000.0;
  return TDateTime(days + frac);
}

TDateTime TDateTime::FromTimeT(std::time_t t) {
  std::tm tm{};
  if (!localtime_r(&t, &tm)) return TDateTime(kUnixEpochDays + static_cast<double>(t) / 86400.0);
  return FromParts(tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec);
}

TDateTime TDateTime::FromUnixMicros(int64_t micros) {
  const std::time_t secs = static_cast<std::time_t>(micros / 1000000);
  // Division and % both truncate toward zero, so -1500000 gives secs -1 and rest -500000, which
  // together make -1.5 s.
  const int64_t rest = micros % 1000000;
  TDateTime base = FromTimeT(secs);
  base.value += static_cast<double>(rest) / 86400000000.0;
  return base;
}

TDateTime TDateTime::Now() {
  const auto now = std::chrono::system_clock::now();
  const auto us = std::chrono::duration_cast<std::chrono::microseconds>(now.time_since_epoch());
  return FromUnixMicros(us.count());
}

bool TDateTime::ToParts(int& year, int& month, int& day, int& hour, int& minute, int& second,
                        int& millisecond) const {
  // NaN, infinities and values beyond these bounds give false, so DateText then yields empty text
  // and ToTimeT yields 0.
  if (!std::isfinite(value) || value < -693593.0 || value > 2958466.0) return false;
  double whole = std::floor(value);
  // Rounding can reach a full day: a fraction whose milliseconds round to 86400000 becomes
  // 00:00:00.000 of the next day.
  int64_t ms = std::llround((value - whole) * 86400000.0);
  if (ms >= 86400000) {
    whole += 1;
    ms -= 86400000;
  }
  int64_t y;
  unsigned m, d;
  CivilFromDays(static_cast<int64_t>(whole - kUnixEpochDays), y, m, d);
  year = static_cast<int>(y);
  month = static_cast<int>(m);
  day = static_cast<int>(d);
  hour = static_cast<int>(ms / 3600000);
  minute = static_cast<int>(ms / 60000 % 60);
  second = static_cast<int>(ms / 1000 % 60);
  millisecond = static_cast<int>(ms % 1000);
  return true;
}

std::time_t TDateTime::ToTimeT() const {
  int y, mo, d, h, mi, s, ms;
  if (!ToParts(y, mo, d, h, mi, s, ms)) return 0;
  std::tm tm{};
  tm.tm_year = y - 1900;
  tm.tm_mon = mo - 1;
  tm.tm_mday = d;
  tm.tm_hour = h;
  tm.tm_min = mi;
  tm.tm_sec = s;
  // A value of -1 lets mktime decide whether daylight saving applies; the milliseconds are lost.
  tm.tm_isdst = -1;
  return mktime(&tm);
}

TDateTime TDateTime::DateOnly() const { return TDateTime(std::floor(value)); }

std::string TDateTime::DateText() const {
  int y, mo, d, h, mi, s, ms;
  if (!ToParts(y, mo, d, h, mi, s, ms)) return {};
  char buf[16];
  std::snprintf(buf, sizeof buf, "%04d-%02d-%02d", y, mo, d);
  return buf;
}

bool TDateTime::ParseDate(const std::string& text, TDateTime& out) {
  int a = 0, b = 0, c = 0;
  char s1 = 0, s2 = 0;
  const char* p = text.data();
  const char* end = p + text.size();
  auto num = [&](int& v) {
    auto r = std::from_chars(p, end, v);
    if (r.ec != std::errc{} || r.ptr == p) return false;
    p = r.ptr;
    return true;
  };
  auto sep = [&](char& ch) {
    if (p == end) return false;
    ch = *p++;
    return ch == '-' || ch == '.' || ch == '/';
  };
  // The two separators must match and the text must end after the third number. The separator
  // picks the order: a-b-c is year-month-day, a.b.c is day.month.year and a/b/c is month/day/year.
  if (!num(a) || !sep(s1) || !num(b) || !sep(s2) || !num(c) || p != end || s1 != s2) return false;
  int y, m, d;
  if (s1 == '-') {
    y = a, m = b, d = c;
  } else if (s1 == '.') {
    d = a, m = b, y = c;
  } else {
    m = a, d = b, y = c;
  }
  if (!ValidDate(y, m, d)) return false;
  out = FromParts(y, m, d);
  return true;
}
