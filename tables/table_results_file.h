// The results file of the table analysis: a header saying what was read, matched and run, then
// the cells, the pairs of variables and the whole table as aligned columns of tokens, which
// lindqvar-plot reads back (max/README.md describes the layout).
#pragma once

#include <iosfwd>
#include <string>

#include "tables/analysis_result.h"
#include "tables/table_data.h"

namespace lq::tables {

void writeResultsFile(std::ostream& out, const AnalysisResult& result, const TableData& data);

// A name as one token of the file: as it is, or quoted ("", quotes doubled) when it is empty
// of characters other than blanks, holds a blank, a tab or a quote, or is "-" (which stands
// for an empty level).
std::string resultsToken(const std::string& name);

// Decimals of the probabilities: 5, or as many as the number of values N = permutations + 1
// has digits when that is more, so that 1 / N never shows as 0.
int probabilityDecimals(long long permutations);

}  // namespace lq::tables
