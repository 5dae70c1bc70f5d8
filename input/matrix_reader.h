// Reading a matrix file: rows of free-form decimal numbers.
//
// Each row begins on a new line; its values are separated by blanks, tabs, commas or line
// ends and may run over several lines; once a row has all its values the rest of its last
// line is skipped (species names may follow). `3*1` stands for three ones; a slash ends the
// row and leaves its remaining values 0. Exponents are written with E or D in either case.
// Blank lines are skipped. Anything else is a Failure naming the file, the line and the value:
// a value that is not a number (NaN and infinity spellings included), one that overflows a
// 64-bit real, an empty value between two commas, or the end of the file before the last row.
#pragma once

#include <string>

namespace lq {

class MatrixReader {
 public:
  // Reads the whole file; a Failure when it is missing, a directory or unreadable.
  explicit MatrixReader(const std::string& fileName);
  // For tests: reads from text already in memory.
  MatrixReader(const std::string& fileName, std::string contents);

  // Reads the next row of `count` values into values[0..count-1].
  void readRow(double* values, int count);

 private:
  [[noreturn]] void fail(const std::string& what) const;
  bool atEnd() const { return pos_ >= data_.size(); }
  void skipRestOfLine();

  std::string name_;
  std::string data_;
  std::size_t pos_ = 0;
  int lineNumber_ = 1;
  int rowNumber_ = 0;
};

// Parses one value token (no repeat form); false when it is not a number.
// `overflow` is set when it is a number too large for a 64-bit real.
bool parseRealValue(const std::string& token, double& value, bool& overflow);

}  // namespace lq
