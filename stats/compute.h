// The analysis driver: observed statistics, the permutation loop and its tallies, the report.
#pragma once

#include "dialogue/run_context.h"

namespace lq {

void compute(RunContext& run);

}  // namespace lq
