// The stages of one run of the program and the time each took, shown on standard error when
// LINDQVAR_PROFILE is set (beside the engine's own profile). The stages outside the
// permutations (start, dialogue and reading, emptying the results file, the report, making
// the file safe) are the part of a run that no number of threads shortens: on 15 threads they
// weigh as much as a tenth of a short run.
#pragma once

#include <string>

namespace lq {

// Whether LINDQVAR_PROFILE is set (read once).
bool profiling();

// The stages begin now (the first ends at the next endStage).
void startStages();

// `stage` (a text that lives as long as the program) ends now: it took the time since the
// end of the one before. Nothing is kept unless profiling() holds; at most 16 stages.
void endStage(const char* stage);

// "stages, ms: start 0.052, dialogue and reading 0.312, ..." for the stages ended so far, each
// with three decimals; empty when nothing was kept.
std::string stagesLine();

}  // namespace lq
