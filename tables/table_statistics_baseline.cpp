// The statistics compiled for the baseline (SSE2).
#include "tables/statistics_kernels.h"

namespace lq::tables {

void computeStatisticsBaseline(const TableStatistics& s, bool standardiseTraits,
                               TableStatistics::Work& w, double* out) {
  s.computeInline<kWidestBaseline>(standardiseTraits, w, out);
}

}  // namespace lq::tables
