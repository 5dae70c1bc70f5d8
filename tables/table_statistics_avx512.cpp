// The statistics compiled for AVX-512.
#include "tables/statistics_kernels.h"

namespace lq::tables {

LQ_AVX512 void computeStatisticsAvx512(const TableStatistics& s, bool standardiseTraits,
                                       TableStatistics::Work& w, double* out) {
  s.computeInline<kWidestAvx512>(standardiseTraits, w, out);
}

}  // namespace lq::tables
