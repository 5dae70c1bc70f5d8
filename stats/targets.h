// Kernels compiled for AVX2 and for the baseline: the same IEEE operations, four lanes at a
// time or two (no FMA is formed: -ffp-contract=off). avx2Kernels() tells which one to call.
#pragma once

#define LQ_FOR_EACH_TARGET(name, params, ...)                         \
  __attribute__((target("avx2"))) void name##Avx2 params __VA_ARGS__  \
  void name##Baseline params __VA_ARGS__
