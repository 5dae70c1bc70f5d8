// Answers typed on the console: whole numbers and file names, each from a fresh line.
//
// A number ends at a blank, tab, comma or line end; leading blanks and blank lines are
// skipped; the rest of the line after the last number asked for is discarded. A token that is
// not an optional sign and digits, a number outside the 32-bit range, or the end of input
// while a question waits is a Failure naming the question.
#pragma once

#include <cstdio>
#include <string>

namespace lq {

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
  // The whole next line, at most 79 bytes, without trailing blanks.
  std::string fileName(const char* question);

 private:
  bool nextLine(std::string& line);
  std::FILE* in_;
};

// Parses a whole number token; false when it is not one or does not fit 32 bits.
bool parseWholeNumber(const std::string& token, int& value);

}  // namespace lq
