// Console answers: whole numbers from fresh lines, and file names.
#include "input/answers.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "base/errors.h"

namespace {

using namespace std::string_literals;

// Console input holding `text`, closed when the object goes.
class Input {
 public:
  // std::tmpfile opens in binary update mode, so CR LF pairs and zero bytes in the text reach the
  // reader unchanged.
  explicit Input(const std::string& text) : file_(std::tmpfile()) {
    // The length comes from the string and not from a terminating zero, which keeps the zero bytes
    // of the UTF-16 and endless-line cases.
    std::fwrite(text.data(), 1, text.size(), file_);
    // A stream opened for update must be repositioned between writing and reading; this also puts
    // the first read at the start of the text.
    std::rewind(file_);
  }
  // Closing also deletes the temporary file. The tests declare the Input before the Answers that
  // reads it, so the file outlives its reader.
  ~Input() { std::fclose(file_); }
  // Lends the stream; ownership stays with this object.
  std::FILE* get() const { return file_; }

 private:
  std::FILE* file_;
};

struct TokenCase {
  const char* token;
  bool ok;
  // Compared only when ok is true; the 0 in the refused rows is a filler.
  int value;
};

// The limits are tested from both sides: 2147483647 passes and 2147483648 is refused. The lowest
// value is written as -2147483647 - 1 because the literal 2147483648 does not fit an int before
// the minus sign applies.
const TokenCase kTokens[] = {
    {"2", true, 2},
    {"+2", true, 2},
    {"-2", true, -2},
    {"007", true, 7},
    {"-0", true, 0},
    {"2147483647", true, 2147483647},
    {"-2147483648", true, -2147483647 - 1},
    {"2147483648", false, 0},
    {"-2147483649", false, 0},
    {"99999999999999999999", false, 0},
    {"2.5", false, 0},
    {"2.", false, 0},
    {"1e3", false, 0},
    {"abc", false, 0},
    {"2x", false, 0},
    {"0x10", false, 0},
    {"", false, 0},
    {"+", false, 0},
    {"-", false, 0},
    {"++2", false, 0},
    {"--2", false, 0},
    {"+-2", false, 0},
    {"-+2", false, 0},
};

TEST(ParseWholeNumber, OptionalSignAndDigitsWithin32Bits) {
  for (const TokenCase& c : kTokens) {
    // No row expects 12345, so a parse that reports success without storing a value fails the
    // comparison below.
    int value = 12345;
    EXPECT_EQ(lq::parseWholeNumber(c.token, value), c.ok) << '"' << c.token << '"';
    if (c.ok) {
      EXPECT_EQ(value, c.value) << '"' << c.token << '"';
    }
  }
}

// Each case reads the questions in `counts` one after the other.
struct ReadCase {
  const char* name;
  const char* input;
  // Each entry is one wholeNumbers call on the same reader, asking for that many values.
  std::vector<int> counts;
  // The values of all calls joined in order: counts {4, 1} give five numbers, the last from the
  // second question.
  std::vector<int> expected;
};

// One question may take its values from several lines, but what is left on its last line is lost
// to the next. With "10 4 3 2 99" and then "7", the first call takes four values, 99 is dropped
// and the second call gets 7.
const ReadCase kReads[] = {
    {"one number", "3\n", {1}, {3}},
    {"signs", "-3\n+4\n", {1, 1}, {-3, 4}},
    {"leading blanks and tabs", "  \t 5\n", {1}, {5}},
    {"blank lines are skipped", "\n   \n\t\n6\n", {1}, {6}},
    {"rest of the line is discarded", "1 50\n999\n", {1, 1}, {1, 999}},
    {"words after the number", "7 is my choice\n2\n", {1, 1}, {7, 2}},
    {"a comma ends the number", "2,5\n8\n", {1, 1}, {2, 8}},
    {"a tab ends the number", "4\tx\n", {1}, {4}},
    {"four on one line", "10 4 3 2\n", {4}, {10, 4, 3, 2}},
    {"four over two lines", "10 4\n3 2\n", {4}, {10, 4, 3, 2}},
    {"four over four lines with blank lines", "10\n\n4\n3\n  2\n", {4}, {10, 4, 3, 2}},
    {"commas and blanks", "10, 4 ,3,\t2\n", {4}, {10, 4, 3, 2}},
    {"a comma at the end of a line", "10,4,\n3,2\n", {4}, {10, 4, 3, 2}},
    {"extra numbers after the fourth are discarded", "10 4 3 2 99\n7\n", {4, 1}, {10, 4, 3, 2, 7}},
    {"CR LF line ends", "2\r\n3\r\n", {1, 1}, {2, 3}},
    {"last line without line end", "5", {1}, {5}},
};

TEST(Answers, WholeNumbersFromFreshLines) {
  for (const ReadCase& c : kReads) {
    Input in(c.input);
    // One reader serves all the questions of a case, so whatever it carries over from one question
    // to the next is tested too.
    lq::Answers answers(in.get());
    std::vector<int> got;
    for (int count : c.counts) {
      // No case expects -999, so a slot left unfilled shows up in the comparison.
      std::vector<int> values(count, -999);
      answers.wholeNumbers(count, values.data(), "Question?");
      got.insert(got.end(), values.begin(), values.end());
    }
    EXPECT_EQ(got, c.expected) << c.name;
  }
}

struct ErrorCase {
  // A std::string, because some inputs contain zero bytes that would end a C string early.
  std::string input;
  int count;
  // A part of the message, not the whole of it.
  std::string mentions;
};

// Some literals are split on purpose: "\xbf" followed directly by 2 would be read as one longer
// hex escape, and "\0" followed by 4 as the octal escape \04. The s suffix applies to the joined
// literal and keeps its zero bytes.
const ErrorCase kErrors[] = {
    {"2.5\n", 1, "not a whole number"},
    {"1e3\n", 1, "not a whole number"},
    {"abc\n", 1, "not a whole number"},
    // Digits, but beyond 32 bits: said so, with the range.
    {"2147483648\n", 1, "is out of range (whole numbers run from -2147483648 to 2147483647)"},
    {"-2147483649\n", 1, "is out of range"},
    {"99999999999\n", 1, "\"99999999999\" to the question \"Type n1, n2, n3, n4.\" is out of range"},
    {"+99999999999\n", 1, "is out of range"},
    // Text saved with a byte-order mark or as UTF-16 is named as such.
    {"\xef\xbb\xbf" "2\n", 1, "console input starts with a UTF-8 byte-order mark"},
    {"\xff\xfe" "2\0\n\0"s, 1, "console input looks like UTF-16 text"},
    {"2\0 \0" "4\0\n\0"s, 1, "console input looks like UTF-16 text"},
    // A line that never ends (answers from /dev/zero) stops at a bound, not at the memory's end.
    {std::string(lq::kMaxAnswerBytes + 1, '\0'), 1, "runs over more than 1048576 bytes without a line end"},
    {"10 4 x 2\n", 4, "\"x\""},
    {"1,,2\n", 2, "empty"},
    {"1, ,2\n", 2, "empty"},
    {"1,\t,2\n", 2, "empty"},
    {"", 1, "end of console input"},
    {"\n\n  \n", 1, "end of console input"},
    {"10 4\n", 4, "end of console input"},
};

TEST(Answers, ErrorsNameTheQuestion) {
  for (const ErrorCase& c : kErrors) {
    Input in(c.input);
    lq::Answers answers(in.get());
    std::vector<int> values(c.count);
    try {
      answers.wholeNumbers(c.count, values.data(), "Type n1, n2, n3, n4.");
      // Reached only if nothing was thrown. It records the failure without leaving the loop, so
      // the remaining cases still run.
      ADD_FAILURE() << "no error for \"" << lq::printable(c.input) << '"';
    } catch (const lq::Failure& f) {
      EXPECT_NE(f.what.find(c.mentions), std::string::npos) << f.what;
      EXPECT_NE(f.what.find("Type n1, n2, n3, n4."), std::string::npos) << f.what;
    }
  }
}

struct NameCase {
  const char* name;
  std::string input;
  std::string expected;
  // Blanks dropped from the end do not count as a loss: 79 letters and four blanks make 83 bytes,
  // yet the flag stays false.
  bool cut = false;  // the name lost its end
};

// Must stay above kNames, which copies it during initialization; within one source file such
// objects are initialized in order of definition.
const std::string k75(75, 'a');

// In "cut then trailing blanks" the line has 75 + 10 + 3 = 88 bytes. The first 79 are the 75
// letters and four blanks; dropping those blanks leaves 75, and the flag is true because xyz was
// lost.
const NameCase kNames[] = {
    {"plain", "res.txt\n", "res.txt"},
    {"trailing blanks dropped", "res.txt   \n", "res.txt"},
    {"leading blanks kept", "  res.txt\n", "  res.txt"},
    {"blanks inside kept", "my results.txt\n", "my results.txt"},
    {"CR LF", "res.txt\r\n", "res.txt"},
    {"CR LF after trailing blanks", "res.txt  \r\n", "res.txt"},
    {"no line end", "res.txt", "res.txt"},
    {"empty line", "\nres.txt\n", ""},
    {"only blanks", "    \n", ""},
    {"exactly 79", std::string(79, 'n') + "\n", std::string(79, 'n')},
    {"exactly 79 and trailing blanks", std::string(79, 'n') + "    \n", std::string(79, 'n')},
    {"cut at 79", std::string(100, 'n') + "\n", std::string(79, 'n'), true},
    // Cut first, then the blanks at the end of what is kept go.
    {"cut then trailing blanks", k75 + "          xyz\n", k75, true},
    // 78 bytes and a two-byte character: the cut counts bytes.
    {"cut counts bytes", std::string(78, 'n') + "\xc3\xa9.txt\n", std::string(78, 'n') + "\xc3", true},
};

TEST(Answers, FileNameIsTheWholeLine) {
  for (const NameCase& c : kNames) {
    Input in(c.input);
    lq::Answers answers(in.get());
    // Starts as the opposite of the expected flag, so fileName has to store both true and false
    // for the cases to pass.
    bool cut = !c.cut;
    EXPECT_EQ(answers.fileName("Name?", &cut), c.expected) << c.name;
    EXPECT_EQ(cut, c.cut) << c.name;
  }
}

// Mixes both kinds of question on one reader: "extra words" must not become part of the four
// dimensions, nor the end of the dimensions line an empty file name.
TEST(Answers, FileNameAfterANumberReadsTheNextLine) {
  Input in("2 extra words\n3 4 5 6\nres.txt\na.txt\n");
  lq::Answers answers(in.get());
  EXPECT_EQ(answers.wholeNumber("Method?"), 2);
  int n[4];
  answers.wholeNumbers(4, n, "Dimensions?");
  // The second argument is optional for callers that do not need to know about a cut.
  EXPECT_EQ(answers.fileName("Results?"), "res.txt");
  EXPECT_EQ(answers.fileName("A?"), "a.txt");
}

// An empty line gives an empty name, as in kNames, but input with no line left must throw, so a
// caller that repeats its question on an empty name can still stop.
TEST(Answers, EndOfInputAtAFileName) {
  Input in("");
  lq::Answers answers(in.get());
  try {
    answers.fileName("Name of input data file A (n1xn2) ?");
    ADD_FAILURE() << "no error at the end of input";
  } catch (const lq::Failure& f) {
    EXPECT_NE(f.what.find("end of console input"), std::string::npos) << f.what;
    EXPECT_NE(f.what.find("Name of input data file A"), std::string::npos) << f.what;
  }
}

}  // namespace
