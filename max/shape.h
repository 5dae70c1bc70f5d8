// Counting the dimensions of an analysis from its three files.
//
// lindqvar is told n1..n4 and reads rows that may run over several lines; here the program
// counts them instead, which needs one row per line. A line's values are its leading numbers
// (blanks, tabs and commas separate them; `3*1` counts as three values); the first token that
// is not a number starts a label, and the rest of the line is ignored, as lindqvar ignores
// what follows a row's last value. Blank lines are skipped. A slash, which ends a row early,
// leaves the length of the row unknown and is refused here: --dims reads such files.
//
// What the counting accepts, lindqvar's reader then reads with the counted dimensions, so the
// values are exactly those lindqvar would hold.
#pragma once

#include <string>

#include "max/options.h"

namespace lqmax {

struct FileShape {
  int rows = 0;    // non-blank lines
  int values = 0;  // values on each of them
};

// The whole of matrix file `letter` (A, B or C), read once: counted, then read as lindqvar reads
// it, from memory, so that a pipe, /dev/stdin or a FIFO serves as well as a file. A Failure
// naming the file and the reason when it cannot be opened or read, is a directory, or holds
// more than kMaxInputBytes.
std::string readInputFile(char letter, const std::string& fileName);
inline constexpr std::size_t kMaxInputBytes = std::size_t(256) << 20;

// The shape of matrix file `letter` (A, B or C); a Failure when its rows differ in length, a
// line holds no value, a slash ends a row, or the file cannot be read.
FileShape countShape(char letter, const std::string& fileName);
// The same on text already in memory (for tests).
FileShape countShape(char letter, const std::string& fileName, const std::string& contents);

// n1..n4 from the three shapes; a Failure when B has not one row per species of A or C not
// one value per station of A.
Dimensions dimensionsOf(const FileShape& a, const FileShape& b, const FileShape& c);

// A Failure when a dimension exceeds this build's limits, or when the method needs one
// habitat variable or one behaviour (methods 3 to 6) and the data have more.
void checkDimensions(const Dimensions& d, int method);

}  // namespace lqmax
