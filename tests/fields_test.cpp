// Number fields: rounding, the 0 before the point, the trailing point, signs and asterisks.
#include "base/fields.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

struct RealCase {
  double value;
  int width, decimals;
  const char* expected;
};

// printf rounds the exact binary value: 2.675 is stored just below 2.675 and 0.125 is an exact
// tie, which goes to the even digit.
const RealCase kRealCases[] = {
    {0.5, 10, 5, "   0.50000"},
    {0.04, 8, 2, "    0.04"},
    {37.0, 7, 0, "    37."},
    {0.4, 4, 0, "  0."},
    {0.125, 6, 2, "  0.12"},
    {0.375, 6, 2, "  0.38"},
    {2.5, 4, 0, "  2."},
    {3.5, 4, 0, "  4."},
    {2.675, 6, 2, "  2.67"},
    {1.005, 6, 2, "  1.00"},
    {0.999, 6, 2, "  1.00"},
    {-12.25, 10, 5, " -12.25000"},
    {-12.5, 8, 2, "  -12.50"},
    {-0.5, 8, 2, "   -0.50"},
    {-0.0, 8, 2, "   -0.00"},
    {-0.004, 8, 2, "   -0.00"},
    {0.0, 8, 2, "    0.00"},
    {3.27f, 10, 2, "      3.27"},
    // Exactly as wide as the field, then one column too wide.
    {99999.99, 8, 2, "99999.99"},
    {-9999.99, 8, 2, "-9999.99"},
    {9999.99999, 10, 5, "9999.99999"},
    {12000.0, 10, 5, "**********"},
    {123456.0, 8, 2, "********"},
    {-10000.0, 8, 2, "********"},
    // Too wide only once rounded.
    {99999.996, 8, 2, "********"},
    {-9999.996, 8, 2, "********"},
    {1e300, 10, 2, "**********"},
};

TEST(RealField, RoundsAlignsAndFillsWithAsterisks) {
  for (const RealCase& c : kRealCases)
    EXPECT_EQ(lq::realField(c.value, c.width, c.decimals), c.expected)
        << c.value << " in " << c.width << "." << c.decimals;
}

TEST(RealField, NotFiniteFillsTheField) {
  const double inf = std::numeric_limits<double>::infinity();
  for (double v : {std::nan(""), -std::nan(""), inf, -inf}) {
    EXPECT_EQ(lq::realField(v, 10, 5), "**********") << v;
    EXPECT_EQ(lq::realField(v, 7, 0), "*******") << v;
  }
}

struct IntCase {
  long long value;
  int width;
  const char* expected;
};

const IntCase kIntCases[] = {
    {999, 5, "  999"},  {2, 2, " 2"},       {0, 2, " 0"},         {99999, 5, "99999"},
    {100000, 5, "*****"}, {-7, 3, " -7"},   {-1234, 5, "-1234"},  {-12345, 5, "*****"},
    {57, 6, "    57"},  {30, 2, "30"},      {123, 2, "**"},
};

TEST(IntField, RightAlignsOrFillsWithAsterisks) {
  for (const IntCase& c : kIntCases)
    EXPECT_EQ(lq::intField(c.value, c.width), c.expected) << c.value << " in I" << c.width;
}

struct WholeCase {
  double value;
  const char* expected;
};

// A class count: the integer part of a code, never overflowing whatever its size.
const WholeCase kWholeCases[] = {
    {3.9, "  3"}, {31.0, " 31"}, {999.9, "999"}, {1000.0, "***"},
    {1e12, "***"}, {1e300, "***"}, {std::numeric_limits<double>::infinity(), "***"},
};

TEST(WholeField, TruncatesTheCodeAndFillsWhenTooWide) {
  for (const WholeCase& c : kWholeCases)
    EXPECT_EQ(lq::wholeField(c.value, 3), c.expected) << c.value;
}

}  // namespace
