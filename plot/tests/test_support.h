// Shared helpers of the lindqvar-plot tests.
#pragma once

#include <algorithm>
#include <cstdio>
#include <numeric>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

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

// How often `what` stands in `s` (overlaps counted).
inline std::size_t count_of(const std::string& s, const std::string& what) {
  std::size_t n = 0;
  for (std::size_t at = s.find(what); at != std::string::npos; at = s.find(what, at + 1)) ++n;
  return n;
}

// The adjustments as lindqvar-max's README defines them, over the cells in any order.
inline std::vector<double> adjusted(const std::vector<double>& p, const std::string& how) {
  const std::size_t m = p.size();
  std::vector<std::size_t> order(m);
  std::iota(order.begin(), order.end(), 0);
  std::stable_sort(order.begin(), order.end(), [&p](std::size_t a, std::size_t b) { return p[a] < p[b]; });
  std::vector<double> out(p);
  if (how == "bonferroni") {
    for (double& v : out) v = std::min(1.0, v * static_cast<double>(m));
  } else if (how == "holm") {
    double running = 0;
    for (std::size_t k = 0; k < m; ++k) {
      running = std::max(running, static_cast<double>(m - k) * p[order[k]]);
      out[order[k]] = std::min(1.0, running);
    }
  } else if (how == "bh") {
    double running = 1;
    for (std::size_t k = m; k-- > 0;) {
      running = std::min(running, static_cast<double>(m) * p[order[k]] / static_cast<double>(k + 1));
      out[order[k]] = running;
    }
  }
  return out;
}

// One table line as lindqvar writes it: the label in 6 columns, 7 fields of 10 a line, the
// rest on continuation lines of 7 blanks, an empty line after a multiple of 7 values.
inline std::string table_line(const std::string& label, const std::vector<std::string>& fields) {
  std::string out = " " + label + std::string(6 - label.size(), ' ');
  for (std::size_t j = 0; j < fields.size(); ++j) {
    if (j > 0 && j % 7 == 0) out += "\n       ";
    out += std::string(10 - fields[j].size(), ' ') + fields[j];
  }
  out += "\n";
  if (!fields.empty() && fields.size() % 7 == 0) out += "\n";
  return out;
}

// A complete method 2 results file of 99 permutations with `rows` x `cols` cells: cell (i, j)
// has r = (-1)^(i+j) x 0.1 x ((i + j) % 10), and Prob cycles through 0.0005, 0.005, 0.03, 0.2.
inline std::string method2_results(std::size_t rows, std::size_t cols) {
  std::string text =
      " Matrix A = a.txt\n Matrix B = b.txt\n Matrix C = c.txt\n\n"
      " Computing method 2.  Permutation method 1.  N. permutations =   99.\n"
      " One-tailed test in tail of statistic D(i,j).\n"
      " Probabilities include the Hope correction (true value in EQ).\n"
      " Total number of observations =   500.\n";
  const char* probs[] = {"0.00050", "0.00500", "0.03000", "0.20000"};
  for (std::size_t i = 0; i < rows; ++i) {
    std::vector<std::string> r, lo, mean, hi, lt, eq, prob;
    for (std::size_t j = 0; j < cols; ++j) {
      char buf[16];
      const double v = ((i + j) % 2 ? -0.1 : 0.1) * static_cast<double>((i + j) % 10);
      std::snprintf(buf, sizeof buf, "%.5f", v);
      r.push_back(buf);
      lo.push_back("-0.90000");
      mean.push_back("0.00000");
      hi.push_back("0.90000");
      lt.push_back("50");
      eq.push_back("1");
      prob.push_back(probs[(i * cols + j) % 4]);
    }
    text += "\n" + table_line("r(i,j)", r) + table_line("Min", lo) + table_line("Moy", mean) + table_line("Max", hi) +
            table_line("N. LT", lt) + table_line("N. EQ", eq) + table_line("Prob", prob);
  }
  return text + "\n Real time spent:      0.50 seconds\n";
}

}  // namespace lqplot::testing
