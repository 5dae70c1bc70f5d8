// The analysis engine: observed statistics, the permutation loop and its tallies. It knows no
// console; the dialogue's driver (dialogue/compute.h) and the companions call these pieces.
#pragma once

#include <functional>

#include "base/results_file.h"
#include "stats/tallies.h"
#include "stats/contingency.h"

namespace lq {

// The lines that describe the test of the method, down to the Hope correction.
void writePreamble(int method, Language lang, ResultsFile& results);

// Sets perm to the identity of the model's length.
void startPermutationVector(const Observed& obs, Scratch& s);
// The sum of A.
double sumOfPresences(const Observed& obs);
// D and G, Chi2 (method 1, with the observed table's diagnostics) or F; sets the table shape
// and, for methods 3 to 6, the cells left untested.
// A wrong shape for methods 3 to 6 throws the method's StopMessage.
void observedStatistics(Observed& obs, Scratch& s, Overall& overall, TableDiagnostics& diag);
// Tallies nperm permutations in order; `progress` is called with iperm before each one.
void tallyPermutations(const Observed& obs, Scratch& s, Overall& overall, Tallies& t,
                       int threads, const std::function<void(int)>& progress);

}  // namespace lq
