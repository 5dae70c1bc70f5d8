// The analysis of a run: the engine's pieces (stats/compute.h) with the progress line on the
// console.
#pragma once

#include "dialogue/run_context.h"

namespace lq {

// The whole analysis of a run, writing to the results file and the console.
void compute(RunContext& run);

}  // namespace lq
