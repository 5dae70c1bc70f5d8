/*
 * Splits a text at newlines; a final newline adds no empty last line.
 */
#include "tests/text.h"

#include <sstream>

namespace lqtest {

std::vector<std::string> lines(const std::string& text) {
  std::vector<std::string> out;
  std::istringstream s(text);
  for (std::string line; std::getline(s, line);) out.push_back(line);
  return out;
}

}  // namespace lqtest
