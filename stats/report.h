// The result report: means, one-tailed probabilities, the table and the summary lines.
#pragma once

#include "base/results_file.h"
#include "stats/tails.h"
#include "stats/tallies.h"

namespace lq {

// Row i of the table: Dmoy becomes the mean and t.prob the one-tailed probabilities.
// REQUIRES: obs.nperm > 0.
void meansAndProbabilities(const Observed& obs, const Overall& overall, Tallies& t, int i);

void report(const Observed& obs, const Overall& overall, Tallies& t, ResultsFile& results);

// One row of the table: the label in 6 columns and 7 fields a line, continuation lines
// indented by 7 blanks; a row of a multiple of 7 fields is followed by an empty line.
void writeTableRow(ResultsFile& results, const char* label, const std::string* fields, int count);

}  // namespace lq
