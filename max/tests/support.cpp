/*
 * Runs the two programs in a scratch directory and cuts their printed tables into fields that
 * tests can compare. Both runners go through runIn: runMax passes its options as arguments, while
 * runLindqvar feeds its answers to standard input. Results text goes first to tableRows, which
 * joins each row into one string, and then to fields.
 */
#include "max/tests/support.h"

#include <sstream>

namespace maxtest {

void copyFixtures(const TempDir& dir, const std::vector<std::string>& names) {
  dir.copyFrom(LQMAX_FIXTURES, names);
}

Run runIn(const TempDir& dir, const std::string& program, const std::vector<std::string>& args,
          const std::string& input, const std::vector<std::string>& env) {
  return lqtest::runProgram(dir, program, args, input, env);
}

Run runMax(const TempDir& dir, const std::vector<std::string>& args,
           const std::vector<std::string>& env) {
  return runIn(dir, LQMAX_PROGRAM, args, "", env);
}

Run runLindqvar(const TempDir& dir, const std::vector<std::string>& answers,
                const std::vector<std::string>& env) {
  std::string input;
  for (const std::string& a : answers) input += a + "\n";
  return runIn(dir, LQMAX_LINDQVAR, {}, input, env);
}

std::vector<std::string> tableRows(const std::string& results, const std::string& label) {
  std::string head = " " + label;
  // Padding to the full label width makes the match exact: "P" doesn't find the "P(m2)" rows.
  head.resize(7, ' ');
  const std::vector<std::string> all = lines(results);
  std::vector<std::string> rows;
  for (std::size_t k = 0; k < all.size(); ++k) {
    if (all[k].compare(0, 7, head) != 0) continue;
    std::string text = all[k].substr(7);
    // Continuation lines: 7 blanks, then fields.
    while (k + 1 < all.size() && all[k + 1].size() > 7 &&
           all[k + 1].compare(0, 7, std::string(7, ' ')) == 0)
      text += all[++k].substr(7);
    rows.push_back(text);
  }
  return rows;
}

std::vector<std::string> fields(const std::string& rowText) {
  std::vector<std::string> out;
  // A last piece shorter than ten characters is dropped.
  for (std::size_t at = 0; at + 10 <= rowText.size(); at += 10) {
    std::string f = rowText.substr(at, 10);
    // An all-blank field becomes an empty string, since npos erases everything.
    f.erase(0, f.find_first_not_of(' '));
    out.push_back(f);
  }
  return out;
}

}  // namespace maxtest
