// Elapsed time between the two time-of-day readings of a run.
#include "dialogue/clock.h"

#include <gtest/gtest.h>

#include "base/fields.h"

namespace {

struct Case {
  const char* name;
  lq::TimeOfDay start, end;
  float seconds;
  const char* field;  // as the "Real time spent:" line shows it
};

// The sum is taken in 32-bit reals, so a borrow through the hours leaves a few units in the
// last place (0.2 comes out as 0.19995...); the field of 2 decimals does not show them.
const Case kCases[] = {
    {"hundredths", {10, 0, 0, 0}, {10, 0, 3, 27}, 3.27f, "      3.27"},
    {"same reading", {12, 30, 15, 40}, {12, 30, 15, 40}, 0.0f, "      0.00"},
    {"borrow from the second", {10, 0, 0, 90}, {10, 0, 1, 10}, 0.2f, "      0.20"},
    {"borrow through minute and hour", {9, 59, 59, 90}, {10, 0, 0, 10}, 0.2f, "      0.20"},
    {"over an hour", {8, 30, 0, 0}, {9, 45, 30, 50}, 4530.5f, "   4530.50"},
    // A run that passes midnight gets the day added back instead of going negative.
    {"past midnight", {23, 59, 58, 0}, {0, 0, 3, 0}, 5.0f, "      5.00"},
    {"past midnight by hundredths", {23, 59, 59, 99}, {0, 0, 0, 1}, 0.02f, "      0.02"},
    {"past midnight by hours", {22, 0, 0, 0}, {1, 30, 0, 0}, 12600.0f, "  12600.00"},
};

TEST(ElapsedSeconds, FromTheTwoReadings) {
  for (const Case& c : kCases) {
    const float t = lq::elapsedSeconds(c.start, c.end);
    EXPECT_NEAR(t, c.seconds, 0.005) << c.name;
    EXPECT_EQ(lq::realField(t, 10, 2), c.field) << c.name;
  }
}

TEST(ElapsedSeconds, WholeSecondsAreExact) {
  EXPECT_EQ(lq::elapsedSeconds({23, 59, 58, 0}, {0, 0, 3, 0}), 5.0f);
  EXPECT_EQ(lq::elapsedSeconds({8, 30, 0, 0}, {9, 45, 30, 50}), 4530.5f);
  EXPECT_EQ(lq::elapsedSeconds({7, 0, 0, 0}, {7, 0, 0, 0}), 0.0f);
}

TEST(LocalTimeOfDay, FieldsInTheirRanges) {
  const lq::TimeOfDay t = lq::localTimeOfDay();
  EXPECT_GE(t.hour, 0);
  EXPECT_LE(t.hour, 23);
  EXPECT_GE(t.minute, 0);
  EXPECT_LE(t.minute, 59);
  EXPECT_GE(t.second, 0);
  EXPECT_LE(t.second, 60);  // a leap second
  EXPECT_GE(t.hundredths, 0);
  EXPECT_LE(t.hundredths, 99);
}

}  // namespace
