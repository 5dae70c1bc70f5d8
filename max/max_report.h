// The two outputs of lindqvar-max: a results file in lindqvar's layout and a CSV.
//
// Results file, line by line (every line begins with one blank, as in lindqvar's):
//   Matrix A = <name in 32 columns>, the same for B and C (method 5: the class line of B
//     before C's; method 6: the class line of C after the empty line that follows C's)
//   (empty line)
//   Computing method M.  Permutation models 2 and 4.  N. permutations =NNNNN.
//   the preamble lindqvar writes for the method (one-tailed tests, Hope correction)
//   Pmax = max(P(m2), P(m4)); Padj = Pmax adjusted over the NNNN cells: <adjustment>.
//   Total number of observations =NNNNNN.
//   method 1: lindqvar's diagnostic lines of the observed table, when it writes them
//   then, for each row of the table, an empty line and five labelled rows:
//     D(i,j) (r(i,j) for method 2), P(m2), P(m4), Pmax, Padj
//   an empty line, then the summary lines (method 1: G and Chi2, then an empty line;
//   methods 3 to 6: F; method 2: none):
//     G    = <10.5> DF = <4> P(m2) =<10.5> P(m4) =<10.5> Pmax =<10.5>
// A labelled row is lindqvar's: the label in 6 columns, 10-column fields (5 decimals), 7 a
// line, continuation lines indented by 7 blanks, an empty line after a multiple of 7 fields.
//
// CSV: a header line, then one line per cell, rows then columns, numbered from 1:
//   row,column,statistic,p_model2,p_model4,p_max,p_adjusted
// The statistic has the table's 5 decimals; the probabilities have 5, or as many as the
// number of permutations has digits when that is more, so that 1/(N+1) never shows as 0.
// A statistic that is not finite is written Inf, -Inf or NaN, which R and spreadsheets read.
#pragma once

#include <string>

#include "max/analysis.h"

namespace lqmax {

// Both end with a Failure when the file cannot be created or written.
void writeResults(const MaxTable& t, const std::string& fileName);
void writeCsv(const MaxTable& t, const std::string& fileName);

// Decimals of the CSV probabilities for `nperm` permutations.
int csvProbabilityDecimals(int nperm);

}  // namespace lqmax
