// Looking into what a program printed or wrote.
#pragma once

#include <string>
#include <vector>

namespace lqtest {

// Whether `part` occurs in `text`.
inline bool contains(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

// The lines of a text, without their line ends.
std::vector<std::string> lines(const std::string& text);

}  // namespace lqtest
