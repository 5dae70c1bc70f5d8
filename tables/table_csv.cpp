/*
 * Writes the result as CSV text, one line per row in the order given, with names and levels passed
 * through csvField and numbers through csvNumber.
 */
#include "tables/table_csv.h"

#include <cmath>
#include <cstdio>
#include <ostream>

namespace lq::tables {

std::string csvField(const std::string& text) {
  if (text.find_first_of(",\"\r\n") == std::string::npos) return text;
  std::string q = "\"";
  for (char c : text) {
    if (c == '"') q += '"';
    q += c;
  }
  return q + '"';
}

std::string csvNumber(double value) {
  if (std::isnan(value)) return "";
  // As R and spreadsheets read them.
  if (std::isinf(value)) return value > 0 ? "Inf" : "-Inf";
  // 17 significant digits with sign, point and exponent take at most 24 characters, so 40 are
  // enough; they also read back as the same double.
  char text[40];
  std::snprintf(text, sizeof text, "%.17g", value);
  return text;
}

void writeCsv(std::ostream& out, const AnalysisResult& result) {
  const bool both = result.settings.model == ModelChoice::Max;
  out << "habitat,habitat_level,trait,trait_level,statistic,observed,"
      << (both ? "p_model2,p_model4,p_max,p_adjusted\n" : "p,p_adjusted\n");
  for (const ResultRow& r : result.rows) {
    // An undefined observed value is spelled NaN, whereas csvNumber leaves undefined probabilities
    // empty.
    out << csvField(r.habitat) << ',' << csvField(r.habitatLevel) << ',' << csvField(r.trait)
        << ',' << csvField(r.traitLevel) << ',' << r.statistic << ','
        << (std::isnan(r.observed) ? std::string("NaN") : csvNumber(r.observed)) << ',';
    if (both) out << csvNumber(r.pModel2) << ',' << csvNumber(r.pModel4) << ',';
    out << csvNumber(r.pMax) << ',' << csvNumber(r.pAdjusted) << '\n';
  }
}

}  // namespace lq::tables
