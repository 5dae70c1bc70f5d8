// The results as CSV: one row per statistic, every number in full precision (%.17g).
//
//   habitat,habitat_level,trait,trait_level,statistic,observed,p_model2,p_model4,p_max,p_adjusted
//   (one model: habitat,habitat_level,trait,trait_level,statistic,observed,p,p_adjusted)
//
// Levels are empty for quantitative variables and on the pair rows (F, G, Chi2); S has habitat
// and trait empty; p_adjusted is empty except on cells. Fields holding a comma, a quote or a
// line end are quoted, quotes doubled.
#pragma once

#include <iosfwd>
#include <string>

#include "tables/analysis_result.h"

namespace lq::tables {

void writeCsv(std::ostream& out, const AnalysisResult& result);

// One field as CSV needs it.
std::string csvField(const std::string& text);
// %.17g, empty for NaN.
std::string csvNumber(double value);

}  // namespace lq::tables
