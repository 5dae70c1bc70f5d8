#include "input/matrix_reader.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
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
// A slash ends a token without being part of it, so "3/" gives the value 3 first and then the
// slash that closes the row.
bool endsToken(char c) { return isBlank(c) || c == ',' || c == '/' || c == '\n'; }
bool isDigit(char c) { return c >= '0' && c <= '9'; }

// What a value token is made of.
struct NumberShape {
  bool number = false;       // optional sign, digits with an optional point (or a point and
                             // digits), optional exponent
  bool wholeDigits = false;  // a sign and at most 15 digits only: exactly a double
  std::size_t exponent = 0;  // where the exponent's letter is (0: none)
};

NumberShape shapeOf(std::string_view t) {
  NumberShape shape;
  std::size_t i = 0, n = t.size();
  if (i < n && (t[i] == '+' || t[i] == '-')) ++i;
  std::size_t digits = 0;
  while (i < n && isDigit(t[i])) ++i, ++digits;
  if (i == n) {
    shape.number = digits > 0;
    shape.wholeDigits = digits > 0 && digits <= 15;
    return shape;
  }
  if (t[i] == '.') {
    ++i;
    while (i < n && isDigit(t[i])) ++i, ++digits;
  }
  if (digits == 0) return shape;
  if (i < n && (t[i] == 'e' || t[i] == 'E' || t[i] == 'd' || t[i] == 'D')) {
    shape.exponent = i++;
    if (i < n && (t[i] == '+' || t[i] == '-')) ++i;
    std::size_t expDigits = 0;
    while (i < n && isDigit(t[i])) ++i, ++expDigits;
    if (expDigits == 0) return shape;
  }
  shape.number = i == n;
  return shape;
}

}  // namespace

bool parseRealValue(std::string_view token, double& value, bool& overflow) {
  overflow = false;
  const NumberShape shape = shapeOf(token);
  if (!shape.number) return false;
  if (shape.wholeDigits) {
    // Below 10^15, so below 2^53: each partial value is a whole number that a double holds
    // exactly, as is the result, which is what from_chars would give (a negative zero for -0).
    const bool negative = token[0] == '-';
    double whole = 0;
    for (std::size_t i = negative || token[0] == '+' ? 1 : 0; i < token.size(); ++i)
      whole = whole * 10 + (token[i] - '0');
    value = negative ? -whole : whole;
    return true;
  }
  // from_chars takes E or e before an exponent: a D becomes an E, in a copy.
  std::string spelled;
  std::string_view t = token;
  if (shape.exponent != 0 && (t[shape.exponent] == 'd' || t[shape.exponent] == 'D')) {
    spelled.assign(t);
    spelled[shape.exponent] = 'e';
    t = spelled;
  }
  const char* first = t.data();
  if (*first == '+') ++first;
  const char* last = t.data() + t.size();
  const auto [ptr, ec] = std::from_chars(first, last, value, std::chars_format::general);
  if (ec == std::errc::result_out_of_range) {
    // Tells overflow from gradual underflow; the program never changes the C locale.
    errno = 0;
    const double v = std::strtod(std::string(t).c_str(), nullptr);
    if (std::isinf(v)) {
      overflow = true;
      return false;
    }
    value = v;
    return true;
  }
  return ec == std::errc() && ptr == last;
}

std::string encodingProblem(const char* first, std::size_t size) {
  // Compared as unsigned bytes, since a plain char holding 0xEF may be negative and would then
  // never match.
  const auto* b = reinterpret_cast<const unsigned char*>(first);
  if (size >= 3 && b[0] == 0xEF && b[1] == 0xBB && b[2] == 0xBF)
    return "starts with a UTF-8 byte-order mark";
  if (size >= 2 && ((b[0] == 0xFF && b[1] == 0xFE) || (b[0] == 0xFE && b[1] == 0xFF)))
    return "looks like UTF-16 text";
  // Without a mark: every other byte 0, as digits and blanks are in UTF-16.
  if (size >= 4 && ((b[0] != 0 && b[1] == 0 && b[2] != 0 && b[3] == 0) ||
                    (b[0] == 0 && b[1] != 0 && b[2] == 0 && b[3] != 0)))
    return "looks like UTF-16 text";
  return "";
}

MatrixReader::MatrixReader(const std::string& fileName) : name_(fileName) {
  fd_ = ::open(fileName.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd_ < 0) fail(std::string("cannot open it: ") + std::strerror(errno));
  struct stat st {};
  if (fstat(fd_, &st) == 0 && S_ISDIR(st.st_mode)) {
    // The destructor does not run for an object whose constructor throws.
    ::close(fd_);
    fd_ = -1;
    fail("it is a directory, not a file");
  }
}

MatrixReader::MatrixReader(const std::string& fileName, std::string contents)
    : name_(fileName), data_(std::move(contents)) {}

MatrixReader::~MatrixReader() {
  if (fd_ >= 0) ::close(fd_);
}

void MatrixReader::fail(const std::string& what) const {
  std::string where = "file \"" + printable(name_, 80) + "\"";
  if (rowNumber_ > 0) where += ", line " + std::to_string(lineNumber_);
  throw Failure{where + ": " + what};
}

bool MatrixReader::fill(std::size_t wanted) {
  if (data_.size() - pos_ >= wanted) return true;
  if (fd_ < 0) return false;
  // Drops the bytes already consumed, so the buffer stays small however long the file is.
  // Positions in data_ taken before this call no longer hold.
  data_.erase(0, pos_);
  pos_ = 0;
  char block[65536];
  while (data_.size() < wanted) {
    const ssize_t got = ::read(fd_, block, sizeof block);
    if (got < 0) {
      if (errno == EINTR) continue;
      fail(std::string("cannot read it: ") + std::strerror(errno));
    }
    // At the end of the input the bytes that did arrive stay in data_, which lets checkEncoding
    // ignore the result for files shorter than four bytes.
    if (got == 0) return false;
    data_.append(block, static_cast<std::size_t>(got));
  }
  return true;
}

int MatrixReader::peek() {
  if (pos_ >= data_.size() && !fill(1)) return -1;
  // The cast keeps a 0xFF byte at 255, apart from the -1 that means end of input.
  return static_cast<unsigned char>(data_[pos_]);
}

void MatrixReader::checkEncoding() {
  fill(4);
  const std::string problem =
      encodingProblem(data_.data() + pos_, std::min<std::size_t>(4, data_.size() - pos_));
  if (!problem.empty())
    fail("it " + problem + "; save it as plain text (ASCII, or UTF-8 without the mark)");
}

void MatrixReader::skipRestOfLine() {
  for (int c; (c = peek()) != -1;) {
    ++pos_;
    if (c == '\n') {
      ++lineNumber_;
      return;
    }
  }
}

void MatrixReader::readRow(double* values, int count) {
  if (!started_) {
    started_ = true;
    checkEncoding();
  }
  if (skipPending_) skipRestOfLine();
  skipPending_ = false;
  ++rowNumber_;
  int n = 0;
  bool afterComma = false;  // a comma since the last value
  while (n < count) {
    const int c = peek();
    if (c == -1)
      fail("the file ends in row " + std::to_string(rowNumber_) + " after " + std::to_string(n) +
           " of its " + std::to_string(count) + " values");
    if (c == '\n') {
      ++pos_;
      ++lineNumber_;
      continue;
    }
    if (isBlank(static_cast<char>(c))) {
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
    // The token, up to the next blank, comma, slash or line end, taken whole into the block.
    std::size_t end = pos_;
    bool starred = false;  // an asterisk in the token
    for (;;) {
      for (; end < data_.size() && !endsToken(data_[end]) && end - pos_ <= kMaxValueBytes; ++end)
        starred = starred || data_[end] == '*';
      if (end < data_.size() || end - pos_ > kMaxValueBytes) break;
      const std::size_t have = end - pos_;
      const bool more = fill(have + 1);
      end = pos_ + have;  // the block has moved
      if (!more) break;   // the file ends with the token
    }
    if (end - pos_ > kMaxValueBytes)
      fail("\"" + printable(data_.substr(pos_, kMaxValueBytes)) + "\" in row " +
           std::to_string(rowNumber_) + " is longer than " + std::to_string(kMaxValueBytes) +
           " bytes, the most one value may hold");
    // Valid until the block is read again, at the next token.
    const std::string_view token(data_.data() + pos_, end - pos_);
    pos_ = end;
    afterComma = false;

    // The repeat form: a count, an asterisk and a value.
    long repeat = 1;
    std::string_view text = token;
    if (starred) {
      const std::size_t star = token.find('*');
      const std::string countText(token.substr(0, star));
      text = token.substr(star + 1);
      const RepeatCount parsed = parseRepeatCount(countText, repeat);
      if (parsed == RepeatCount::TooLarge)
        fail("the repeat count of \"" + printable(std::string(token)) + "\" in row " +
             std::to_string(rowNumber_) + " is above 999999999, the largest allowed");
      if (parsed == RepeatCount::NotACount)
        fail("\"" + printable(std::string(token)) + "\" in row " + std::to_string(rowNumber_) +
             " is not a number (a repeat count must be a whole number of 1 or more)");
      if (text.empty())
        fail("an empty value in row " + std::to_string(rowNumber_) + " (\"" +
             printable(std::string(token)) + "\" repeats nothing)");
    }
    double value = 0;
    bool overflow = false;
    if (!parseRealValue(text, value, overflow))
      fail("\"" + printable(std::string(token)) + "\" in row " + std::to_string(rowNumber_) +
           (overflow ? " is too large for a 64-bit real" : " is not a number"));
    for (long r = 0; r < repeat && n < count; ++r) values[n++] = value;
  }
  skipPending_ = true;
}

RepeatCount parseRepeatCount(const std::string& text, long& count) {
  bool digitsOnly = !text.empty();
  for (char d : text) digitsOnly = digitsOnly && isDigit(d);
  if (!digitsOnly) return RepeatCount::NotACount;
  const std::size_t lead = text.find_first_not_of('0');
  if (lead == std::string::npos) return RepeatCount::NotACount;  // zero
  // Leading zeros do not count towards the nine digits, so "0000000012" is 12. Nine digits fit a
  // long even where it has 32 bits, so strtol cannot overflow.
  if (text.size() - lead > 9) return RepeatCount::TooLarge;
  count = std::strtol(text.c_str(), nullptr, 10);
  return RepeatCount::Valid;
}

}  // namespace lq
