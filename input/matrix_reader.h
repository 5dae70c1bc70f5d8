// Reading a matrix file: rows of free-form decimal numbers.
//
// Each row begins on a new line; its values are separated by blanks, tabs, commas or line
// ends and may run over several lines; once a row has all its values the rest of its last
// line is skipped (species names may follow). `3*1` stands for three ones; a slash ends the
// row and leaves its remaining values 0. Exponents are written with E or D in either case.
// Blank lines are skipped. Anything else is a Failure naming the file, the line and the value:
// a value that is not a number (NaN and infinity spellings included), one that overflows a
// 64-bit real, an empty value between two commas, or the end of the file before the last row.
//
// The file is read as the rows need it, a block at a time: nothing after the last value of the
// last row is read, so a file that goes on growing, or a device such as /dev/zero, costs no
// more than the rows. One value holds at most kMaxValueBytes bytes.
#pragma once

#include <string>
#include <string_view>

#include "base/file_identity.h"

namespace lq {

inline constexpr std::size_t kMaxValueBytes = std::size_t(1) << 20;

class MatrixReader {
 public:
  // Opens the file; a Failure when it is missing, a directory or unreadable.
  explicit MatrixReader(const std::string& fileName);
  // Reads from text already in memory (a file read once for several purposes, and tests).
  MatrixReader(const std::string& fileName, std::string contents);
  ~MatrixReader();
  MatrixReader(const MatrixReader&) = delete;
  MatrixReader& operator=(const MatrixReader&) = delete;

  // Reads the next row of `count` values into values[0..count-1].
  void readRow(double* values, int count);
  // Reads `rows` rows of `cols` values, row r into first[r * rowStride ...]: a whole matrix.
  void readMatrix(double* first, int rows, int cols, int rowStride) {
    for (int r = 0; r < rows; ++r) readRow(first + static_cast<long>(r) * rowStride, cols);
  }
  // The file opened (false for text in memory).
  bool identity(FileIdentity& id) const { return fd_ >= 0 && identityOf(fd_, id); }

 private:
  [[noreturn]] void fail(const std::string& what) const;
  // The byte at the reading position, or -1 at the end of the file.
  int peek();
  bool fill(std::size_t wanted);
  void checkEncoding();
  void skipRestOfLine();

  std::string name_;
  int fd_ = -1;
  std::string data_;  // the block being read
  std::size_t pos_ = 0;
  bool started_ = false;
  bool skipPending_ = false;  // the rest of the last row's line, skipped when a row follows
  int lineNumber_ = 1;
  int rowNumber_ = 0;
};

// What makes text in an encoding the reader cannot take recognisable by its first bytes:
// "starts with a UTF-8 byte-order mark", "looks like UTF-16 text", or "" for neither.
std::string encodingProblem(const char* first, std::size_t size);

// Parses one value token (no repeat form); false when it is not a number.
// `overflow` is set when it is a number too large for a 64-bit real.
bool parseRealValue(std::string_view token, double& value, bool& overflow);

// The count before the asterisk of the repeat form count*value: digits only (leading zeros
// allowed), from 1 to 999999999.
enum class RepeatCount { Valid, TooLarge, NotACount };
RepeatCount parseRepeatCount(const std::string& text, long& count);

}  // namespace lq
