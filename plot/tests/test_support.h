// Shared helpers of the lindqvar-plot tests.
#pragma once

#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>

#include "plot/results_parser.h"

namespace lqplot::testing {

inline std::string fixture_path(const std::string& name) { return std::string(LQPLOT_FIXTURES) + "/" + name; }

inline std::string read_text(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot open " + path);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

inline Results parse_text(const std::string& text) {
  std::istringstream in(text);
  return parse_results(in);
}

inline Results parse_fixture(const std::string& name) { return parse_text(read_text(fixture_path(name))); }

}  // namespace lqplot::testing
