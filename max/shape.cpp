/*
 * Finds n1 to n4 by counting the rows and values of the three matrix files, then tests them
 * against the limits of the build and the needs of the method. readInputFile supplies the text,
 * countShape turns it into rows and values per row, dimensionsOf joins the three shapes, and
 * checkDimensions judges the result. Nothing is kept between calls; data that do not fit end in a
 * Failure naming the file or the dimension.
 */
#include "max/shape.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <new>
#include <sstream>

#include "base/build_config.h"
#include "base/errors.h"
#include "base/methods.h"
#include "input/matrix_reader.h"
#include "input/whole_file.h"

namespace lqmax {

namespace {

// The carriage return is here for files with CRLF line ends: getline leaves it on the line, where
// it would otherwise stick to the last number or make an empty line look filled.
bool separates(char c) { return c == ' ' || c == '\t' || c == ',' || c == '\r'; }

std::string where(char letter, const std::string& fileName) {
  return std::string("file ") + letter + " \"" + lq::printable(fileName, 80) + "\"";
}

// Values in one token: 1 for a number, k for the repeat form k*number, 0 for a label.
long valuesIn(const std::string& token) {
  // Only whether the token parses matters here; the value and the overflow flag are dropped.
  double v = 0;
  bool overflow = false;
  const std::size_t star = token.find('*');
  if (star == std::string::npos) return lq::parseRealValue(token, v, overflow) ? 1 : 0;
  // For "3*1" the count comes from "3" and the number from "1", which gives 3. If either side does
  // not parse, the whole token is a label.
  long k = 0;
  if (lq::parseRepeatCount(token.substr(0, star), k) != lq::RepeatCount::Valid) return 0;
  return lq::parseRealValue(token.substr(star + 1), v, overflow) ? k : 0;
}

}  // namespace

FileShape countShape(char letter, const std::string& fileName, const std::string& contents) {
  // Only the first four bytes are handed over, which is where a byte order mark stands.
  const std::string problem =
      lq::encodingProblem(contents.data(), std::min<std::size_t>(4, contents.size()));
  if (!problem.empty())
    throw lq::Failure{where(letter, fileName) + " " + problem +
                      "; save it as plain text (ASCII, or UTF-8 without the mark)"};
  FileShape shape;
  int firstRowLine = 0;
  std::istringstream in(contents);
  std::string line;
  for (int lineNumber = 1; std::getline(in, line); ++lineNumber) {
    long values = 0;
    bool blank = true, label = false;
    // Stops at the first label, so a slash in or after a label is not met: "1 2 a/b" counts two
    // values, while "1 2/" fails.
    for (std::size_t pos = 0; pos < line.size() && !label;) {
      const char c = line[pos];
      if (separates(c)) {
        ++pos;
        continue;
      }
      blank = false;
      if (c == '/')
        throw lq::Failure{where(letter, fileName) + ", line " + std::to_string(lineNumber) +
                          ": a slash ends the row early, so its length cannot be counted; "
                          "give the dimensions with --dims"};
      // The token also ends at a slash, so one glued to a number is found on the next turn.
      const std::size_t start = pos;
      while (pos < line.size() && !separates(line[pos]) && line[pos] != '/') ++pos;
      const long k = valuesIn(line.substr(start, pos - start));
      if (k == 0) label = true;
      values += k;
      if (values > 1000000) values = 1000000;  // far beyond every limit; keeps the count an int
    }
    if (blank) continue;
    // The line begins with a label, as a header line does. Blank lines are skipped but still
    // numbered, so the message gives the true place in the file.
    if (values == 0)
      throw lq::Failure{where(letter, fileName) + ", line " + std::to_string(lineNumber) +
                        ": no value before \"" + lq::printable(line, 40) +
                        "\" (a row must begin with its numbers)"};
    // The first non-blank line sets the length that later rows must match.
    if (shape.rows == 0) {
      shape.values = static_cast<int>(values);
      firstRowLine = lineNumber;
    } else if (values != shape.values) {
      throw lq::Failure{where(letter, fileName) + ": line " + std::to_string(firstRowLine) +
                        " holds " + std::to_string(shape.values) + " values but line " +
                        std::to_string(lineNumber) + " holds " + std::to_string(values) +
                        "; each row must stand on one line (or give the dimensions with --dims)"};
    }
    ++shape.rows;
  }
  if (shape.rows == 0) throw lq::Failure{where(letter, fileName) + " holds no values"};
  return shape;
}

std::string readInputFile(char letter, const std::string& fileName) {
  lq::WholeFile file = lq::readWholeFile(fileName, kMaxInputBytes);
  switch (file.problem) {
    // file.text is a member, so without the move the return would copy up to 256 MiB.
    case lq::FileProblem::None: return std::move(file.text);
    case lq::FileProblem::CannotOpen:
      throw lq::Failure{where(letter, fileName) + " cannot be opened: " +
                        std::strerror(file.error)};
    case lq::FileProblem::Directory:
      throw lq::Failure{where(letter, fileName) + " is a directory, not a file"};
    case lq::FileProblem::CannotRead:
      throw lq::Failure{where(letter, fileName) + " cannot be read: " +
                        std::strerror(file.error)};
    case lq::FileProblem::TooLarge:
      throw lq::Failure{where(letter, fileName) + " holds more than " +
                        std::to_string(kMaxInputBytes >> 20) +
                        " MiB, the most an input file may hold"};
    case lq::FileProblem::OutOfMemory: throw std::bad_alloc();
  }
  // Each case above returns or throws, so this is reached only by a value that has no case.
  return {};
}

FileShape countShape(char letter, const std::string& fileName) {
  return countShape(letter, fileName, readInputFile(letter, fileName));
}

Dimensions dimensionsOf(const FileShape& a, const FileShape& b, const FileShape& c) {
  if (b.rows != a.rows)
    throw lq::Failure{"B has " + std::to_string(b.rows) + " rows but A has " +
                      std::to_string(a.rows) + " (one row per species in both)"};
  if (c.values != a.values)
    throw lq::Failure{"C has " + std::to_string(c.values) + " values per row but A has " +
                      std::to_string(a.values) + " (one value per station in both)"};
  // With A of 5 rows by 8 values, B 5 by 3 and C 2 by 8, the result is n1 = 5, n2 = 8, n3 = 2, n4
  // = 3: the third number comes from C and the fourth from B.
  return Dimensions{a.rows, a.values, c.rows, b.values};
}

void checkDimensions(const Dimensions& d, int method) {
  const struct {
    int value, most;
    const char* what;
  } limits[] = {{d.n1, lq::kMaxSpecies, "species (rows of A)"},
                {d.n2, lq::kMaxStations, "stations (values per row of A)"},
                {d.n3, lq::kMaxHabitat, "habitat variables (rows of C)"},
                {d.n4, lq::kMaxBehaviours, "behaviours (values per row of B)"}};
  // A value equal to its limit passes; the first one above it, in the order n1 to n4, is reported.
  for (const auto& l : limits)
    if (l.value > l.most)
      throw lq::Failure{"the data have " + std::to_string(l.value) + " " + l.what +
                        "; this build allows at most " + std::to_string(l.most)};
  const std::string m = "method " + std::to_string(method);
  if (lq::needsOneHabitat(method) && d.n3 > 1)
    throw lq::Failure{m + " needs one habitat variable (C with one row); C has " +
                      std::to_string(d.n3) + " rows"};
  if (lq::needsOneBehaviour(method) && d.n4 > 1)
    throw lq::Failure{m + " needs one behaviour (B with one column); B has " +
                      std::to_string(d.n4) + " values per row"};
}

}  // namespace lqmax
