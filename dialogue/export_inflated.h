// The inflated matrix export: one row per presence, the C column then the B row.
#pragma once

#include "dialogue/run_context.h"

namespace lq {

void exportInflated(RunContext& run);

}  // namespace lq
