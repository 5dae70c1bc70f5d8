// The lines of a results file, as both readers take them.
#pragma once

#include <istream>
#include <string>
#include <vector>

namespace lqplot {

struct Line {
  std::string text;  // without its line end (LF or CR LF) and trailing blanks
  int number;        // from 1
};

std::vector<Line> read_lines(std::istream& in);

}  // namespace lqplot
