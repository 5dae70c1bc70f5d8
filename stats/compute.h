// The analysis driver: observed statistics, the permutation loop and its tallies, the report.
#pragma once

#include <functional>

#include "dialogue/run_context.h"
#include "stats/tallies.h"
#include "stats/test.h"

namespace lq {

// The whole analysis of a run, writing to the results file and the console.
void compute(RunContext& run);

// The lines that describe the test of the method, down to the Hope correction.
void writePreamble(int method, int lang, ResultsFile& results);

// The pieces of compute, for companions that run analyses without the dialogue.
// Sets perm to the identity of the model's length.
void startPermutationVector(const Observed& obs, Scratch& s);
// The sum of A.
double sumOfPresences(const Observed& obs);
// D and G, Chi2 (method 1, with the observed table's diagnostics) or F; sets the table shape.
// A wrong shape for methods 3 to 6 throws the method's StopMessage.
void observedStatistics(Observed& obs, Scratch& s, Overall& overall, TableDiagnostics& diag);
// Tallies nperm permutations in order; `progress` is called with iperm before each one.
void tallyPermutations(const Observed& obs, Scratch& s, Overall& overall, Tallies& t,
                       int threads, const std::function<void(int)>& progress);

}  // namespace lq
