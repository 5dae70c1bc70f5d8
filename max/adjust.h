// The adjustments live with the engine (stats/adjust.h), where the table analysis uses them too.
#pragma once

#include "stats/adjust.h"

namespace lqmax {

using lq::Adjustment;
using lq::adjust;
using lq::adjustmentName;
using lq::adjustmentNamed;

}  // namespace lqmax
