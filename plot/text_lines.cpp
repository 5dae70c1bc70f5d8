/*
 * Reads a whole stream into memory, keeping blank lines as empty texts so that numbers match the
 * input.
 */
#include "plot/text_lines.h"

namespace lqplot {

std::vector<Line> read_lines(std::istream& in) {
  std::vector<Line> lines;
  std::string s;
  int n = 0;
  while (std::getline(in, s)) {
    ++n;
    while (!s.empty() && (s.back() == '\r' || s.back() == ' ')) s.pop_back();
    lines.push_back({s, n});
  }
  return lines;
}

}  // namespace lqplot
