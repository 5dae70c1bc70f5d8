// Answers typed on the console: whole numbers and file names, each from a fresh line.
//
// A number ends at a blank, tab, comma or line end; leading blanks and blank lines are
// skipped; the rest of the line after the last number asked for is discarded. A token that is
// not an optional sign and digits, a number outside the 32-bit range, or the end of input
// while a question waits is a Failure naming the question. So is a line of more than
// kMaxAnswerBytes (console input that never ends a line, such as /dev/zero), console input
// that starts with a byte-order mark or looks like UTF-16, and a directory on standard input.
#pragma once

#include <cstdio>
#include <string>

namespace lq {

inline constexpr std::size_t kMaxAnswerBytes = std::size_t(1) << 20;
// The longest file name: a longer line keeps its first kMaxNameBytes bytes.
inline constexpr std::size_t kMaxNameBytes = 79;

class Answers {
 public:
  explicit Answers(std::FILE* in) : in_(in) {}

  // Reads `count` whole numbers, over as many lines as needed.
  void wholeNumbers(int count, int* values, const char* question);
  int wholeNumber(const char* question) {
    int v = 0;
    wholeNumbers(1, &v, question);
    return v;
  }
  // The whole next line, at most kMaxNameBytes bytes, without trailing blanks. `cut` (when
  // given) tells whether the line was longer and lost its end.
  std::string fileName(const char* question, bool* cut = nullptr);
  // The descriptor the answers come from.
  int descriptor() const { return fileno(in_); }

 private:
  bool nextLine(std::string& line, const char* question);
  std::FILE* in_;
  bool firstLine_ = true;
};

// Parses a whole number token; false when it is not one or does not fit 32 bits.
// `outOfRange` (when given) tells a number beyond 32 bits from a token that is no number.
bool parseWholeNumber(const std::string& token, int& value, bool* outOfRange = nullptr);

}  // namespace lq
