// The statistics compiled for AVX2.
#include "tables/statistics_kernels.h"

namespace lq::tables {

LQ_AVX2 void computeStatisticsAvx2(const TableStatistics& s, bool standardiseTraits,
                                   TableStatistics::Work& w, double* out) {
  s.computeInline<kWidestAvx2>(standardiseTraits, w, out);
}

}  // namespace lq::tables
