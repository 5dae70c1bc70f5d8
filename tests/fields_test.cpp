// Number fields: rounding, the 0 before the point, the trailing point, signs and asterisks.
#include "base/fields.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <limits>
#include <random>
#include <string>
#include <vector>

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

// The field as the C library's printf makes it, padded and checked for width.
std::string printfField(double value, int width, int decimals) {
  char buf[512];
  std::snprintf(buf, sizeof buf, "%.*f", decimals, value);
  std::string text = buf;
  if (decimals == 0) text += '.';
  if (static_cast<int>(text.size()) > width) return std::string(width, '*');
  return std::string(width - text.size(), ' ') + text;
}

// Every value the fields can meet, beside printf: ties of the binary value at every number of
// decimals and their neighbours on both sides, random bit patterns over all exponents,
// subnormals, values that round up to one more digit, zeros of both signs and values that
// round to a negative zero; in the widths the program writes and in a width that holds the
// largest doubles whole.
TEST(RealField, RoundsAsPrintfOverManyValues) {
  std::vector<double> values = {0.0, -0.0, 5e-324, -5e-324, 2.2250738585072014e-308,
                                std::numeric_limits<double>::max(),
                                -std::numeric_limits<double>::max(), 0.5, 1.5, 2.5, -2.5,
                                9.5, 99.995, 999999.5, 4503599627370495.5, 9007199254740993.0,
                                1e22, 1e23, -4.9999999999999996e-06, 4.9999999999999996e-06};
  // n / 2^(d+1): at d decimals, every odd n is an exact tie between two d-decimal numbers.
  for (int d = 0; d <= 6; ++d)
    for (int n = -3000; n <= 3000; ++n) {
      const double tie = std::ldexp(static_cast<double>(n), -(d + 1));
      values.push_back(tie);
      values.push_back(std::nextafter(tie, 1e300));
      values.push_back(std::nextafter(tie, -1e300));
    }
  std::mt19937_64 random(20270104);
  for (int k = 0; k < 25000; ++k) {
    double v = std::bit_cast<double>(random());
    if (std::isfinite(v)) values.push_back(v);
  }
  std::uniform_real_distribution<double> unit(-1.0, 1.0);
  for (int k = 0; k < 40000; ++k) values.push_back(unit(random) * std::pow(10.0, k % 17 - 8));
  for (int k = 0; k < 2000; ++k)  // round up to one more digit: 9.99996, 99.9995, ...
    values.push_back((1.0 - std::pow(10.0, -(k % 9) - 1) / 2) * std::pow(10.0, k % 7));

  struct Form {
    int width, decimals;
  };
  const Form forms[] = {{10, 5}, {9, 5}, {10, 2}, {8, 2}, {7, 0}, {6, 2}, {12, 1},
                        {20, 4}, {20, 6}, {30, 17}, {330, 0}, {340, 5}};
  int differences = 0;
  for (const double v : values)
    for (const Form& f : forms) {
      const std::string field = lq::realField(v, f.width, f.decimals);
      if (field == printfField(v, f.width, f.decimals)) continue;
      if (++differences <= 10)
        ADD_FAILURE() << std::hexfloat << v << " in " << f.width << "." << f.decimals << ": "
                      << field << " against " << printfField(v, f.width, f.decimals);
    }
  EXPECT_EQ(differences, 0);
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
  EXPECT_EQ(lq::intField(std::numeric_limits<long long>::min(), 20), "-9223372036854775808");
  EXPECT_EQ(lq::intField(std::numeric_limits<long long>::max(), 20), " 9223372036854775807");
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
  // A negative code below 1 in magnitude truncates to a negative zero, written as printf does.
  EXPECT_EQ(lq::wholeField(-0.5, 3), " -0");
  EXPECT_EQ(lq::wholeField(-2.5, 3), " -2");
  EXPECT_EQ(lq::wholeField(4503599627370497.0, 20), "    4503599627370497");
}

}  // namespace
