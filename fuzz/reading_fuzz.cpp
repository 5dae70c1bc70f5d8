// Fuzz target for the reading layer: matrix files and console answers on arbitrary bytes.
//
// The first byte chooses what is read:
//   0: a matrix file. Bytes 1 and 2 give its shape (1 to 8 rows, 1 to 8 values a row); the
//      rest is the file's text, read row after row.
//   1: console answers. Byte 1 is a little program of questions (two bits each: one whole
//      number, four whole numbers, a file name); the rest is what was typed.
//   2: one value token, parsed as a file value and as a console answer, checked against a
//      plain reference of what each accepts.
// Besides the sanitizers, every outcome is checked: values read are finite, file names keep
// their limits, and every failure is one line that names the file or the question.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "input/answers.h"
#include "base/errors.h"
#include "input/matrix_reader.h"

namespace {

[[noreturn]] void broken(const char* what, const std::string& detail) {
  std::fprintf(stderr, "reading_fuzz: %s: %s\n", what, detail.c_str());
  std::abort();
}

void checkReport(const lq::Failure& f, const char* mustStart) {
  if (f.what.empty()) broken("empty error report", "");
  if (f.what.find('\n') != std::string::npos || f.what.find('\r') != std::string::npos)
    broken("error report of more than one line", f.what);
  if (f.what.rfind(mustStart, 0) != 0 && f.what.find(mustStart) == std::string::npos)
    broken("error report names neither file nor question", f.what);
}

void readMatrix(const std::string& text, int rows, int cols) {
  lq::MatrixReader reader("m.txt", text);
  double values[8];
  try {
    for (int r = 0; r < rows; ++r) {
      for (double& v : values) v = 12345.0;
      reader.readRow(values, cols);
      for (int c = 0; c < cols; ++c)
        if (!std::isfinite(values[c])) broken("a value read is not finite", text);
      for (int c = cols; c < 8; ++c)
        if (values[c] != 12345.0) broken("a row wrote past its values", text);
    }
  } catch (const lq::Failure& f) {
    checkReport(f, "file \"m.txt\"");
  }
}

void answerQuestions(const std::string& typed, unsigned program) {
  // fmemopen refuses an empty buffer on some C libraries; /dev/null reads as empty input.
  std::FILE* in = typed.empty() ? std::fopen("/dev/null", "r")
                                : fmemopen(const_cast<char*>(typed.data()), typed.size(), "r");
  if (in == nullptr) return;
  lq::Answers answers(in);
  try {
    for (int q = 0; q < 16; ++q, program = (program >> 2) | ((program & 3) << 6)) {
      switch (program & 3) {
        case 0:
        case 3:
          answers.wholeNumber("one?");
          break;
        case 1: {
          int four[4];
          answers.wholeNumbers(4, four, "four?");
          break;
        }
        case 2: {
          const std::string name = answers.fileName("name?");
          if (name.size() > 79) broken("a file name longer than 79 bytes", name);
          if (name.find('\n') != std::string::npos) broken("a line end in a file name", name);
          if (!name.empty() && (name.back() == ' ' || name.back() == '\t'))
            broken("a trailing blank in a file name", name);
          break;
        }
      }
    }
  } catch (const lq::Failure& f) {
    checkReport(f, "question \"");
  }
  std::fclose(in);
}

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// An optional sign and digits, within the 32-bit range.
bool referenceWholeNumber(const std::string& t, long long& value) {
  std::size_t i = 0;
  bool negative = false;
  if (i < t.size() && (t[i] == '+' || t[i] == '-')) negative = t[i++] == '-';
  if (i == t.size()) return false;
  value = 0;
  for (; i < t.size(); ++i) {
    if (!isDigit(t[i])) return false;
    value = value * 10 + (t[i] - '0');
    if (value > 2147483648LL) return false;
  }
  if (negative) value = -value;
  return value >= -2147483648LL && value <= 2147483647LL;
}

// Sign, digits with an optional point, optional exponent with E or D; finite.
bool referenceRealShape(const std::string& t) {
  std::size_t i = 0, digits = 0;
  if (i < t.size() && (t[i] == '+' || t[i] == '-')) ++i;
  while (i < t.size() && isDigit(t[i])) ++i, ++digits;
  if (i < t.size() && t[i] == '.')
    for (++i; i < t.size() && isDigit(t[i]); ++i) ++digits;
  if (digits == 0) return false;
  if (i < t.size() && t[i] != '\0' && std::strchr("eEdD", t[i]) != nullptr) {
    ++i;
    if (i < t.size() && (t[i] == '+' || t[i] == '-')) ++i;
    std::size_t exponent = 0;
    while (i < t.size() && isDigit(t[i])) ++i, ++exponent;
    if (exponent == 0) return false;
  }
  return i == t.size();
}

void compareToken(const std::string& token) {
  long long expected = 0;
  const bool wholeExpected = referenceWholeNumber(token, expected);
  int whole = 0;
  const bool wholeGot = lq::parseWholeNumber(token, whole);
  if (wholeGot != wholeExpected || (wholeGot && whole != expected))
    broken("whole number parsed wrongly", "\"" + lq::printable(token, 200) + "\"");

  double value = 0;
  bool overflow = false;
  const bool realGot = lq::parseRealValue(token, value, overflow);
  bool realExpected = referenceRealShape(token);
  bool overflowExpected = false;
  double expectedValue = 0;
  if (realExpected) {
    std::string t = token;
    for (char& c : t)
      if (c == 'd' || c == 'D') c = 'e';
    expectedValue = std::strtod(t.c_str(), nullptr);
    overflowExpected = std::isinf(expectedValue);
    realExpected = !overflowExpected;
  }
  if (realGot != realExpected || overflow != overflowExpected ||
      (realGot && std::memcmp(&value, &expectedValue, sizeof value) != 0))
    broken("file value parsed wrongly", "\"" + lq::printable(token, 200) + "\"");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1) return 0;
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  switch (data[0] % 3) {
    case 0:
      if (size < 3) return 0;
      readMatrix(bytes.substr(3), data[1] % 8 + 1, data[2] % 8 + 1);
      break;
    case 1:
      if (size < 2) return 0;
      answerQuestions(bytes.substr(2), data[1]);
      break;
    case 2:
      if (size > 400) return -1;  // a token, not a file
      compareToken(bytes.substr(1));
      break;
  }
  return 0;
}
