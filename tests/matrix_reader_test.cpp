// Reading a matrix file: every input form, and every way a file can be wrong.
#include "input/matrix_reader.h"

#include <gtest/gtest.h>

#include <bit>
#include <cfloat>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "base/errors.h"
#include "tests/test_support.h"

namespace {

using namespace std::string_literals;

// Reads `rows` rows of `cols` values from `contents`, all values in one vector.
std::vector<double> readAll(const std::string& contents, int rows, int cols) {
  // Builds the reader from text in memory. The name given here opens no file; it is only what a
  // Failure's message calls the input, and ErrorsNameTheFile searches for it, in quotes.
  lq::MatrixReader reader("a.txt", contents);
  // The fill of -999 occurs in no expected list, so a cell the reader skips shows up as a mismatch
  // instead of passing for a 0.
  std::vector<double> values(rows * cols, -999.0);
  // Passing `cols` twice packs the rows back to back, the order in which the expected lists give
  // them.
  reader.readMatrix(values.data(), rows, cols, cols);
  return values;
}

// `expected` holds rows * cols values, row after row. The vectors are compared with ==, which also
// compares their sizes, so a list of the wrong length fails its case.
struct FormCase {
  const char* name;
  std::string contents;
  int rows, cols;
  std::vector<double> expected;
};

// A row takes values, over as many lines as it needs, until it has `cols` of them; whatever is
// left on that line is dropped. With 3 columns, "5*2 9" gives 2, 2, 2, the two spare repeats and
// the 9 are lost, and the next row starts at the 7 of the line below.
const FormCase kForms[] = {
    {"blanks", "1 0 1\n0 1 1\n", 2, 3, {1, 0, 1, 0, 1, 1}},
    {"several blanks and tabs", "  1\t0   \t 1\n\t0 1\t\t1\n", 2, 3, {1, 0, 1, 0, 1, 1}},
    {"commas", "1,0,1\n0,1,1\n", 2, 3, {1, 0, 1, 0, 1, 1}},
    {"commas with blanks", "1 , 0 ,1\n0,\t1 , 1\n", 2, 3, {1, 0, 1, 0, 1, 1}},
    {"a row over several lines", "1 0\n1\n0\n1 1\n", 2, 3, {1, 0, 1, 0, 1, 1}},
    {"a comma at the end of a line", "1,0,\n1\n0,1,1\n", 2, 3, {1, 0, 1, 0, 1, 1}},
    {"species names after the rows", "1 0 1 Abies alba\n0 1 1 Picea 7 8\n", 2, 3,
     {1, 0, 1, 0, 1, 1}},
    {"extra values after a row are skipped", "1 2 3 4\n5 6 7 8\n", 2, 3, {1, 2, 3, 5, 6, 7}},
    {"a comma after the last value", "1,2,3,\n4,5,6,\n", 2, 3, {1, 2, 3, 4, 5, 6}},
    {"repeat form", "3*1\n2*0 5\n", 2, 3, {1, 1, 1, 0, 0, 5}},
    {"repeat of a signed real", "2*-1.5E1 4\n", 1, 3, {-15, -15, 4}},
    {"repeat longer than the row", "5*2 9\n7 8 9\n", 2, 3, {2, 2, 2, 7, 8, 9}},
    {"slash leaves the rest 0", "1 2 /\n4 5 6\n", 2, 3, {1, 2, 0, 4, 5, 6}},
    {"slash right after a value", "1 2/ 9 9\n4 5 6\n", 2, 3, {1, 2, 0, 4, 5, 6}},
    {"slash alone", "/\n4 5 6\n", 2, 3, {0, 0, 0, 4, 5, 6}},
    {"slash on a later line of the row", "1\n/\n4 5 6\n", 2, 3, {1, 0, 0, 4, 5, 6}},
    {"exponents", "1E2 1e-1 2D1 2d-2 1.5E+2 -3e0\n", 1, 6, {100, 0.1, 20, 0.02, 150, -3}},
    {"plus signs", "+3 +0.5 +1e+1\n", 1, 3, {3, 0.5, 10}},
    {"point forms", ".5 5. -.5 +.25 5.e1\n", 1, 5, {0.5, 5, -0.5, 0.25, 50}},
    {"blank lines", "\n\n1 2 3\n\n  \t \n4 5 6\n", 2, 3, {1, 2, 3, 4, 5, 6}},
    {"CR LF", "1 2 3\r\n4 5\r\n6\r\n", 2, 3, {1, 2, 3, 4, 5, 6}},
    {"CR LF after commas", "1,2,3\r\n4,5,6\r\n", 2, 3, {1, 2, 3, 4, 5, 6}},
    {"no line end at the end", "1 2 3\n4 5 6", 2, 3, {1, 2, 3, 4, 5, 6}},
    {"lines after the last row are never read", "1 2 3\nnot data at all\n", 1, 3, {1, 2, 3}},
    {"underflow is no error", "1e-400 -1e-400 1e-310\n", 1, 3, {0, -0.0, 1e-310}},
    {"the largest real", "1.7976931348623157e308\n", 1, 1, {DBL_MAX}},
    {"a repeat count with leading zeros", "0000000003*1\n", 1, 3, {1, 1, 1}},
    {"a value as long as the bound", "1." + std::string(lq::kMaxValueBytes - 2, '0') + "\n", 1, 1,
     {1}},
};

// Each case has its own try, so a Failure is reported under that case's name and the remaining
// cases still run.
TEST(MatrixReader, ReadsEveryInputForm) {
  for (const FormCase& c : kForms) {
    try {
      // This == on doubles takes 0 and -0.0 as equal. The sign of a zero is compared in the next
      // test, which works on the bits.
      EXPECT_EQ(readAll(c.contents, c.rows, c.cols), c.expected) << c.name;
    } catch (const lq::Failure& f) {
      ADD_FAILURE() << c.name << ": " << f.what;
    }
  }
}

// Whole numbers of up to 15 digits are read digit by digit, longer ones and every other form
// by the general conversion: the same bits as the C library's strtod either way, signs, zeros
// of both signs and leading zeros included.
TEST(MatrixReader, WholeNumbersReadAsTheCLibraryReadsThem) {
  // The list sits on both sides of the 15-digit limit. 9007199254740993 is 2^53 + 1, which no
  // double holds, so it also exercises rounding: the nearest even choice is 9007199254740992.
  std::vector<std::string> tokens = {"0",  "-0", "+0", "00", "-000", "1", "-1", "+7",
                                     "999999999999999", "-999999999999999", "1000000000000000",
                                     "9007199254740993", "000000000000000000001",
                                     "123456789012345678901234567890"};
  // The start is fixed, so every run makes the same tokens. It must not be 0: the shifts and
  // exclusive-ors below would then give 0 for ever.
  std::uint64_t state = 88172645463325252u;
  for (int k = 0; k < 20000; ++k) {
    state ^= state << 13, state ^= state >> 7, state ^= state << 17;
    std::string t = k % 3 == 0 ? "-" : k % 3 == 1 ? "+" : "";
    // Lengths run from 1 to 19 digits, so both the digit-by-digit path and the general conversion
    // get random input.
    const int digits = 1 + static_cast<int>(state % 19);
    std::uint64_t d = state;
    // The last decimal digit of d is appended before d is divided by 7. From d = 100 the digits
    // are 0, then 4 (from 14), then 2, giving "042"; leading zeros therefore turn up by
    // themselves.
    for (int i = 0; i < digits; ++i, d /= 7) t += static_cast<char>('0' + d % 10);
    tokens.push_back(t);
  }
  for (const std::string& t : tokens) {
    // Both results start out wrong on purpose: a call that returned true without setting `value`
    // or clearing `overflow` would fail the checks below.
    double value = -999.0;
    bool overflow = true;
    ASSERT_TRUE(lq::parseRealValue(t, value, overflow)) << t;
    EXPECT_FALSE(overflow) << t;
    const double expected = std::strtod(t.c_str(), nullptr);
    // Compared as integers, because 0.0 == -0.0 would hide a lost minus sign in tokens such as
    // "-0" and "-000".
    EXPECT_EQ(std::bit_cast<std::uint64_t>(value), std::bit_cast<std::uint64_t>(expected)) << t;
  }
}

// The count of the repeat form, as the reader and lindqvar-max's counting take it.
TEST(RepeatCount, DigitsFromOneTo999999999) {
  // `count` matters only where `is` is Valid; the 0 in the other rows is a filler that is never
  // compared.
  struct Case {
    const char* text;
    lq::RepeatCount is;
    long count;
  };
  // The limit is on the number, not on the length of the text: "00000000003" has eleven characters
  // and counts 3, while "0001000000000" is one above 999999999 and is TooLarge. Zero in any length
  // is NotACount, as are signs, points and exponents.
  const Case cases[] = {
      {"3", lq::RepeatCount::Valid, 3},
      {"999999999", lq::RepeatCount::Valid, 999999999},
      {"00000000003", lq::RepeatCount::Valid, 3},  // leading zeros do not count
      {"1000000000", lq::RepeatCount::TooLarge, 0},
      {"0001000000000", lq::RepeatCount::TooLarge, 0},
      {"0", lq::RepeatCount::NotACount, 0},
      {"000", lq::RepeatCount::NotACount, 0},
      {"", lq::RepeatCount::NotACount, 0},
      {"+3", lq::RepeatCount::NotACount, 0},
      {"3.0", lq::RepeatCount::NotACount, 0},
      {"1e3", lq::RepeatCount::NotACount, 0},
  };
  for (const Case& c : cases) {
    long count = 0;
    EXPECT_EQ(lq::parseRepeatCount(c.text, count), c.is) << c.text;
    if (c.is == lq::RepeatCount::Valid) {
      EXPECT_EQ(count, c.count) << c.text;
    }
  }
}

// The row starts as 7s to show that the slash writes zeros into the cells it leaves out, so a
// caller may reuse a row buffer without clearing it.
TEST(MatrixReader, SlashLeavesZerosEvenOverOldValues) {
  lq::MatrixReader reader("a.txt", "1 /\n");
  double row[3] = {7, 7, 7};
  reader.readRow(row, 3);
  EXPECT_EQ(row[0], 1);
  EXPECT_EQ(row[1], 0);
  EXPECT_EQ(row[2], 0);
}

// `mentions` is a piece of the expected message, not the whole of it, so the wording around it may
// change without breaking the case.
struct ErrorCase {
  const char* name;
  std::string contents;
  int rows, cols;
  const char* mentions;
};

// Some literals are split because an escape would swallow the next character: "\xbf" followed by 1
// would read as one longer hexadecimal escape, and "\0" followed by 1 as the octal escape \01. The
// UTF-16 cases also need the s suffix, since a std::string made from a plain literal would end at
// its first zero byte.
const ErrorCase kErrors[] = {
    {"a word", "1 x 3\n", 1, 3, "\"x\""},
    {"two points", "1.2.3\n", 1, 1, "not a number"},
    {"exponent without digits", "1e\n", 1, 1, "not a number"},
    {"exponent without mantissa", "e5\n", 1, 1, "not a number"},
    {"a point alone", ".\n", 1, 1, "not a number"},
    {"two signs", "--1\n", 1, 1, "not a number"},
    {"a sign inside", "1-2\n", 1, 1, "not a number"},
    {"hexadecimal", "0x10\n", 1, 1, "not a number"},
    {"NaN", "NaN\n", 1, 1, "not a number"},
    {"nan", "nan\n", 1, 1, "not a number"},
    {"Inf", "Inf\n", 1, 1, "not a number"},
    {"-inf", "-inf\n", 1, 1, "not a number"},
    {"Infinity", "Infinity\n", 1, 1, "not a number"},
    {"overflow", "1 1e400\n", 1, 2, "too large"},
    {"negative overflow", "-1D400\n", 1, 1, "too large"},
    {"empty value between commas", "1,,3\n", 1, 3, "empty value"},
    {"blanks between commas", "1, ,3\n", 1, 3, "empty value"},
    {"tab between commas", "1,\t,3\n", 1, 3, "empty value"},
    {"a repeat of nothing", "3*\n", 1, 3, "repeats nothing"},
    {"repeat count 0", "0*1 2 3\n", 1, 3, "not a number"},
    {"repeat without count", "*1 2 3\n", 1, 3, "not a number"},
    {"negative repeat count", "-2*1 2\n", 1, 3, "not a number"},
    {"repeat of a word", "2*x 1\n", 1, 3, "not a number"},
    {"repeat of NaN", "3*nan\n", 1, 3, "not a number"},
    {"end of file before the last row", "1 0 1\n", 2, 3, "ends in row 2"},
    {"end of file inside a row", "1 0\n", 1, 3, "ends in row 1"},
    {"empty file", "", 1, 3, "ends in row 1"},
    {"only blank lines", "\n \n\n", 1, 3, "ends in row 1"},
    // All of A on one line: the first row takes its values and the rest of the line goes.
    {"all values on one line", "1 0 1 0 1 1\n", 2, 3, "ends in row 2"},
    // Text saved in another encoding is named as such, not as a value that is no number.
    {"a UTF-8 byte-order mark", "\xef\xbb\xbf" "1 0 1\n", 1, 3,
     "it starts with a UTF-8 byte-order mark; save it as plain text"},
    {"UTF-16 with its mark", "\xff\xfe" "1\0 \0" "0\0 \0" "1\0\n\0"s, 1, 3,
     "it looks like UTF-16 text"},
    {"UTF-16, big end first, without a mark", "\0" "1\0 \0" "0\0 \0" "1\0\n"s, 1, 3,
     "it looks like UTF-16 text"},
    {"UTF-16, little end first, without a mark", "1\0 \0" "0\0 \0" "1\0\n\0"s, 1, 3,
     "it looks like UTF-16 text"},
    {"a repeat count beyond its limit", "1000000000*1\n", 1, 3,
     "the repeat count of \"1000000000*1\" in row 1 is above 999999999, the largest allowed"},
    {"a value longer than the bound", std::string(lq::kMaxValueBytes + 1, '1') + "\n", 1, 1,
     "is longer than 1048576 bytes, the most one value may hold"},
};

TEST(MatrixReader, ErrorsNameTheFile) {
  for (const ErrorCase& c : kErrors) {
    try {
      readAll(c.contents, c.rows, c.cols);
      // Reached only when the read did not throw. The failure is not fatal, so the loop goes on to
      // the next case.
      ADD_FAILURE() << c.name << ": no error";
    } catch (const lq::Failure& f) {
      EXPECT_NE(f.what.find("\"a.txt\""), std::string::npos) << c.name << ": " << f.what;
      EXPECT_NE(f.what.find(c.mentions), std::string::npos) << c.name << ": " << f.what;
    }
  }
}

// The first call takes 1 0 1. The second drops the remaining 0 1 1 as the rest of the old row's
// line, finds no further line and throws.
TEST(MatrixReader, AllValuesOnOneLineReadTheFirstRowOnly) {
  lq::MatrixReader reader("a.txt", "1 0 1 0 1 1\n");
  double row[3] = {};
  reader.readRow(row, 3);
  EXPECT_EQ(row[0], 1);
  EXPECT_EQ(row[1], 0);
  EXPECT_EQ(row[2], 1);
  EXPECT_THROW(reader.readRow(row, 3), lq::Failure);
}

TEST(MatrixReader, ReadsAFileFromDisk) {
  lqtest::TempDir dir;
  dir.write("c.txt", "1.5 2\r\n3 4\r\n");
  lq::MatrixReader reader(dir.file("c.txt"));
  double row[2];
  reader.readRow(row, 2);
  EXPECT_EQ(row[0], 1.5);
  EXPECT_EQ(row[1], 2);
  reader.readRow(row, 2);
  EXPECT_EQ(row[0], 3);
  EXPECT_EQ(row[1], 4);
}

// A file is read 64 KiB at a time: a value split between two reads, at every place in it,
// reads as a whole, and so does the value that ends the file and one as long as the bound.
TEST(MatrixReader, AValueAcrossTwoReadsFromDiskIsOneValue) {
  lqtest::TempDir dir;
  const std::string values = "3*-1.25D+2 7.5e-1 42";
  const std::size_t block = 65536;
  // The opening line is 8 bytes, so with its blanks the text before the values is 65536 - split
  // bytes long. At split 3 the first block ends with "3*-" and the second begins with "1.25D+2";
  // at 0 the values all lie in the second block, and at the full length they end exactly with the
  // first.
  for (std::size_t split = 0; split <= values.size(); ++split) {
    SCOPED_TRACE(split);
    // The first line is skipped as the rest of the row before; the second starts before the
    // split so that it falls `split` bytes into the values.
    const std::string contents = "0 Abies\n" + std::string(block - 8 - split, ' ') + values;
    dir.write("a.txt", contents);
    lq::MatrixReader reader(dir.file("a.txt"));
    double row[5] = {};
    // Takes just the 0 of the first line. This call has to come first, so that the next one passes
    // over "Abies" and starts on the line of values.
    reader.readRow(row, 1);
    // The repeat fills the first three cells with -125, leaving 0.75 and 42 for the last two. No
    // line end follows the 42, so the end of the file must close it.
    reader.readRow(row, 5);
    EXPECT_EQ(row[0], -125.0);
    EXPECT_EQ(row[2], -125.0);
    EXPECT_EQ(row[3], 0.75);
    EXPECT_EQ(row[4], 42.0);
  }
  // The "1." written before the zeros adds 2 bytes, so kMaxValueBytes - 2 zeros make a value
  // exactly at the bound, and one more zero takes it a byte over.
  const struct {
    std::size_t digits;
    bool fits;
  } bounds[] = {{lq::kMaxValueBytes - 2, true}, {lq::kMaxValueBytes - 1, false}};
  for (const auto& b : bounds) {
    dir.write("b.txt", "1." + std::string(b.digits, '0') + "\n");
    lq::MatrixReader reader(dir.file("b.txt"));
    double row[1] = {};
    if (b.fits) {
      reader.readRow(row, 1);
      EXPECT_EQ(row[0], 1.0);
    } else {
      EXPECT_THROW(reader.readRow(row, 1), lq::Failure);
    }
  }
}

TEST(MatrixReader, MissingFileOrDirectoryIsAnErrorNamingIt) {
  lqtest::TempDir dir;
  // The directory's own path stands for something that exists but cannot be read as a matrix.
  for (const std::string& name : {dir.file("none.txt"), dir.path()}) {
    try {
      // Construction and first read share the try, so the test holds whether the error comes on
      // opening or only on reading.
      lq::MatrixReader reader(name);
      double row[1];
      reader.readRow(row, 1);
      ADD_FAILURE() << name << ": no error";
    } catch (const lq::Failure& f) {
      EXPECT_NE(f.what.find(name), std::string::npos) << f.what;
    }
  }
}

}  // namespace
