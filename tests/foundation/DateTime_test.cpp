/*
 * Checks TDateTime as a day count from 30 December 1899, with the whole part as days and the
 * fraction as the time of day. It also checks round trips through calendar parts, date text and
 * time_t.
 */
#include "foundation/DateTime.h"

#include <gtest/gtest.h>

TEST(DateTime, KnownDaysSinceTheEpochOf1899) {
  EXPECT_DOUBLE_EQ(TDateTime::FromParts(1899, 12, 30).value, 0.0);
  // 1 January 1900 lies two days after the day-zero date of 30 December 1899, which gives 2.0.
  EXPECT_DOUBLE_EQ(TDateTime::FromParts(1900, 1, 1).value, 2.0);
  EXPECT_DOUBLE_EQ(TDateTime::FromParts(1970, 1, 1).value, 25569.0);
  // Noon adds half a day, so the day number 46370 becomes 46370.5.
  EXPECT_DOUBLE_EQ(TDateTime::FromParts(2026, 12, 14, 12).value, 46370.5);
}

TEST(DateTime, PartsRoundTrip) {
  const TDateTime t = TDateTime::FromParts(2024, 2, 29, 23, 59, 58, 999);
  int y, mo, d, h, mi, s, ms;
  ASSERT_TRUE(t.ToParts(y, mo, d, h, mi, s, ms));
  EXPECT_EQ(y, 2024);
  EXPECT_EQ(mo, 2);
  EXPECT_EQ(d, 29);
  EXPECT_EQ(h, 23);
  EXPECT_EQ(mi, 59);
  EXPECT_EQ(s, 58);
  EXPECT_EQ(ms, 999);
}

TEST(DateTime, DateTextRoundTripsAndBadTextIsRefused) {
  const TDateTime t = TDateTime::FromParts(2026, 3, 7, 15, 30);
  EXPECT_EQ(t.DateText(), "2026-03-07");
  TDateTime back;
  ASSERT_TRUE(TDateTime::ParseDate(t.DateText(), back));
  // Parsed text carries no time, so it equals the day at midnight, not the 15:30 value.
  EXPECT_EQ(back, t.DateOnly());
  for (const char* bad : {"", "2026-02-30", "7.3", "2026-03-07x", "a-b-c", "2026-03/07"})
    EXPECT_FALSE(TDateTime::ParseDate(bad, back)) << bad;
  // The day.month.year form is accepted, while "7.3" without a year is refused above.
  ASSERT_TRUE(TDateTime::ParseDate("7.3.2026", back));
  EXPECT_EQ(back, t.DateOnly());
}

TEST(DateTime, TimeTRoundTripInLocalTime) {
  const std::time_t now = 1765000000;
  // This is a round trip only, so the test works whatever local time zone the machine uses.
  EXPECT_EQ(TDateTime::FromTimeT(now).ToTimeT(), now);
}
