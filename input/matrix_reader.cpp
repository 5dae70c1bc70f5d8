#include "input/matrix_reader.h"

#include <sys/stat.h>

#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "base/errors.h"

namespace lq {

namespace {

bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\r'; }
bool endsToken(char c) { return isBlank(c) || c == ',' || c == '/' || c == '\n'; }
bool isDigit(char c) { return c >= '0' && c <= '9'; }

// optional sign, digits with an optional point (or a point and digits), optional exponent.
bool hasNumberShape(const std::string& t) {
  std::size_t i = 0, n = t.size();
  if (i < n && (t[i] == '+' || t[i] == '-')) ++i;
  std::size_t digits = 0;
  while (i < n && isDigit(t[i])) ++i, ++digits;
  if (i < n && t[i] == '.') {
    ++i;
    while (i < n && isDigit(t[i])) ++i, ++digits;
  }
  if (digits == 0) return false;
  if (i < n && (t[i] == 'e' || t[i] == 'E' || t[i] == 'd' || t[i] == 'D')) {
    ++i;
    if (i < n && (t[i] == '+' || t[i] == '-')) ++i;
    std::size_t expDigits = 0;
    while (i < n && isDigit(t[i])) ++i, ++expDigits;
    if (expDigits == 0) return false;
  }
  return i == n;
}

}  // namespace

bool parseRealValue(const std::string& token, double& value, bool& overflow) {
  overflow = false;
  if (!hasNumberShape(token)) return false;
  std::string t;
  for (char c : token) {
    if (c == 'd' || c == 'D') c = 'e';
    t += c;
  }
  const char* first = t.data();
  if (*first == '+') ++first;
  const char* last = t.data() + t.size();
  const auto [ptr, ec] = std::from_chars(first, last, value, std::chars_format::general);
  if (ec == std::errc::result_out_of_range) {
    // Tells overflow from gradual underflow; the program never changes the C locale.
    errno = 0;
    const double v = std::strtod(t.c_str(), nullptr);
    if (std::isinf(v)) {
      overflow = true;
      return false;
    }
    value = v;
    return true;
  }
  return ec == std::errc() && ptr == last;
}

MatrixReader::MatrixReader(const std::string& fileName) : name_(fileName) {
  struct stat st {};
  if (stat(fileName.c_str(), &st) != 0)
    fail(std::string("cannot open it: ") + std::strerror(errno));
  if (S_ISDIR(st.st_mode)) fail("it is a directory, not a file");
  std::FILE* f = std::fopen(fileName.c_str(), "rb");
  if (f == nullptr) fail(std::string("cannot open it: ") + std::strerror(errno));
  char buf[65536];
  std::size_t got;
  while ((got = std::fread(buf, 1, sizeof buf, f)) > 0) data_.append(buf, got);
  const bool bad = std::ferror(f);
  std::fclose(f);
  if (bad) fail("cannot read it");
}

MatrixReader::MatrixReader(const std::string& fileName, std::string contents)
    : name_(fileName), data_(std::move(contents)) {}

void MatrixReader::fail(const std::string& what) const {
  std::string where = "file \"" + printable(name_, 80) + "\"";
  if (rowNumber_ > 0) where += ", line " + std::to_string(lineNumber_);
  throw Failure{where + ": " + what};
}

void MatrixReader::skipRestOfLine() {
  while (pos_ < data_.size() && data_[pos_] != '\n') ++pos_;
  if (pos_ < data_.size()) {
    ++pos_;
    ++lineNumber_;
  }
}

void MatrixReader::readRow(double* values, int count) {
  ++rowNumber_;
  int n = 0;
  bool afterComma = false;  // a comma since the last value
  while (n < count) {
    if (atEnd())
      fail("the file ends in row " + std::to_string(rowNumber_) + " after " + std::to_string(n) +
           " of its " + std::to_string(count) + " values");
    const char c = data_[pos_];
    if (c == '\n') {
      ++pos_;
      ++lineNumber_;
      continue;
    }
    if (isBlank(c)) {
      ++pos_;
      continue;
    }
    if (c == ',') {
      if (afterComma || n == 0)
        fail("an empty value in row " + std::to_string(rowNumber_) + " (nothing between commas)");
      afterComma = true;
      ++pos_;
      continue;
    }
    if (c == '/') {
      for (; n < count; ++n) values[n] = 0.0;
      break;
    }
    const std::size_t start = pos_;
    while (pos_ < data_.size() && !endsToken(data_[pos_])) ++pos_;
    const std::string token = data_.substr(start, pos_ - start);
    afterComma = false;

    // The repeat form: a count, an asterisk and a value.
    long repeat = 1;
    std::string text = token;
    const std::size_t star = token.find('*');
    if (star != std::string::npos) {
      const std::string countText = token.substr(0, star);
      text = token.substr(star + 1);
      bool digitsOnly = !countText.empty() && countText.size() <= 9;
      for (char d : countText) digitsOnly = digitsOnly && isDigit(d);
      if (!digitsOnly || (repeat = std::strtol(countText.c_str(), nullptr, 10)) < 1)
        fail("\"" + printable(token) + "\" in row " + std::to_string(rowNumber_) +
             " is not a number (a repeat count must be a whole number of 1 or more)");
      if (text.empty())
        fail("an empty value in row " + std::to_string(rowNumber_) + " (\"" + printable(token) +
             "\" repeats nothing)");
    }
    double value = 0;
    bool overflow = false;
    if (!parseRealValue(text, value, overflow))
      fail("\"" + printable(token) + "\" in row " + std::to_string(rowNumber_) +
           (overflow ? " is too large for a 64-bit real" : " is not a number"));
    for (long r = 0; r < repeat && n < count; ++r) values[n++] = value;
  }
  skipRestOfLine();
}

}  // namespace lq
