// Kernels compiled for AVX2 and for the baseline: the same IEEE operations, four lanes at a
// time or two (no FMA is formed: -ffp-contract=off). avx2Kernels() tells which one to call.
#pragma once

#define LQ_FOR_EACH_TARGET(name, params, ...)                         \
  __attribute__((target("avx2"))) void name##Avx2 params __VA_ARGS__  \
  void name##Baseline params __VA_ARGS__

namespace lq {

// The AVX2 forms run where the processor has it. Tests force the baseline (SSE2) forms to show
// that both give the same bits.
bool avx2Kernels();
void useBaselineKernels(bool baseline);

}  // namespace lq
