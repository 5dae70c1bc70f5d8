// The two outputs of lindqvar-max: a results file in lindqvar's layout and a CSV.
//
// Results file, line by line (every line begins with one blank, as in lindqvar's):
//   Matrix A = <name in 32 columns>, the same for B and C (method 5: the class line of B
//     before C's; method 6: the class line of C after the empty line that follows C's)
//   (empty line)
//   Computing method M.  Permutation models 2 and 4.  N. permutations =NNNNN.
//   the preamble lindqvar writes for the method (one-tailed tests, Hope correction); with
//     the two-sided tail of methods 1 and 2 its first line becomes
//     Two-sided test of D(i,j): P = min(1, 2 x min(P_lower, P_upper)) in each model.
//   Pmax = max(P(m2), P(m4)); Padj = Pmax adjusted over the NNNN cells: <adjustment>.
//   Tail of the cell tests: two-sided. | observed direction (one-tailed). | lower (one-tailed).
//   Smallest possible Padj =<10.5>.
//   *** Warning: no Padj can reach 0.05 with N permutations; M or more would allow it.
//     (only when the smallest possible Padj is above 0.05)
//   Total number of observations =NNNNNN.
//   method 1: lindqvar's diagnostic lines of the observed table, when it writes them
//   then, for each row of the table, an empty line and five labelled rows:
//     D(i,j) (r(i,j) for method 2), P(m2), P(m4), Pmax, Padj
//   and for method 1 a sixth, "Sign", after D(i,j): integers 1 (the count lies above the
//   permutation mean of both models), -1 (below both) or 0 (otherwise)
//   an empty line, then the summary lines (method 1: G and Chi2, then an empty line;
//   methods 3 to 6: F; method 2: none):
//     G    = <10.5> DF = <4> P(m2) =<10.5> P(m4) =<10.5> Pmax =<10.5>
// A labelled row is lindqvar's: the label in 6 columns, 10-column fields (5 decimals), 7 a
// line, continuation lines indented by 7 blanks, an empty line after a multiple of 7 fields.
//
// CSV: a header line, then one line per cell, rows then columns, numbered from 1:
//   row,column,statistic,p_model2,p_model4,p_max,p_adjusted,direction,tail
// direction: 1, -1 or 0 as the Sign row (method 1) or the sign of r (method 2), empty for
// methods 3 to 6; tail: two, observed or lower.
// The statistic has the table's 5 decimals; the probabilities have 5, or as many as the
// number of permutations has digits when that is more, so that 1/(N+1) never shows as 0.
// A statistic that is not finite is written Inf, -Inf or NaN, which R and spreadsheets read.
#pragma once

#include <string>

#include "base/results_file.h"
#include "max/analysis.h"

namespace lqmax {

// Both end with a Failure when the file cannot be created or written.
void writeResults(const MaxTable& t, const std::string& fileName);
void writeCsv(const MaxTable& t, const std::string& fileName);
// The same into a file already open (see lq::ResultsFile), which is not closed here.
void writeResults(const MaxTable& t, lq::ResultsFile& out);
void writeCsv(const MaxTable& t, lq::ResultsFile& out);

// Empty when some Padj of the table can be 0.05 or less; otherwise what says it cannot, and
// how many permutations it would take.
std::string unreachableLevel(const MaxTable& t);

// Decimals of the CSV probabilities for `nperm` permutations.
int csvProbabilityDecimals(int nperm);

}  // namespace lqmax
