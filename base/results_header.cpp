/*
 * Builds the opening lines as strings; the class count comes from scanning the codes of one column
 * or one row.
 */
#include "base/results_header.h"

#include <algorithm>
#include <cmath>

#include "base/fields.h"
#include "base/results_file.h"
#include "base/texts.h"

namespace lq {

std::string headerLine(Language lang, char letter, const std::string& name) {
  std::string field = name.substr(0, 32);
  field.resize(32, ' ');
  return lineOf(std::string(tr(Text::MatrixWord, lang)) + " " + letter + " = " + field);
}

double largestClassCode(const double* codes, int count, int stride) {
  double largest = 0;
  // Codes 1, 3.7 and 2 give 3; a NaN fails the comparison inside max and is passed over.
  for (int i = 0; i < count; ++i) largest = std::max(largest, std::trunc(codes[i * stride]));
  return largest;
}

double largestClassCode(const Observed& obs, char letter) {
  // B's codes run down a column, so the step is one row's width; C's single row is contiguous.
  return letter == 'B' ? largestClassCode(obs.B.data(), obs.n1, obs.B.cols())
                       : largestClassCode(obs.C.data(), obs.n2, 1);
}

std::string classLine(char letter, double classes) {
  return lineOf(std::string("Variable ") + letter + ":" + wholeField(classes, 3) + " classes");
}

}  // namespace lq
