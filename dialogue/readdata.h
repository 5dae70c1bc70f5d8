// The data input: banner, method, dimensions, the results file and the three matrices.
#pragma once

#include "dialogue/run_context.h"

namespace lq {

void readdata(RunContext& run);

}  // namespace lq
