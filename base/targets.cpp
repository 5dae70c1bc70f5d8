#include "base/targets.h"

#include <algorithm>
#include <atomic>

// The C library of the system finds the processor's features before the program's first
// constructor runs and keeps them, usable ones only (those the system saves the registers
// of). The compiler's own table would ask the processor again, at every start, with CPUID
// instructions, which a virtual machine hands to its host (3.5 us each here; measured: a run
// 80 us longer).
#if defined(__GLIBC__) && __has_include(<sys/platform/x86.h>)
// The header of glibc 2.36 spells bool as C's _Bool, which g++ takes in C++ and clang does not.
#define _Bool bool
#include <sys/platform/x86.h>
#undef _Bool
#define LQ_HAS(glibcName, compilerName) CPU_FEATURE_ACTIVE(glibcName)
#else
#define LQ_HAS(glibcName, compilerName) (__builtin_cpu_init(), __builtin_cpu_supports(compilerName))
#endif

namespace lq {

namespace {

KernelForm widestAvailable() {
  // Both wide forms use FMA and POPCNT (base/targets.h).
  if (!LQ_HAS(AVX2, "avx2") || !LQ_HAS(FMA, "fma") || !LQ_HAS(POPCNT, "popcnt"))
    return KernelForm::baseline;
  if (LQ_HAS(AVX512F, "avx512f") && LQ_HAS(AVX512DQ, "avx512dq") &&
      LQ_HAS(AVX512BW, "avx512bw") && LQ_HAS(AVX512VL, "avx512vl"))
    return KernelForm::avx512;
  return KernelForm::avx2;
}

KernelForm widest() {
  static const KernelForm form = widestAvailable();
  return form;
}

std::atomic<KernelForm>& chosen() {
  static std::atomic<KernelForm> form{widest()};
  return form;
}

}  // namespace

KernelForm kernelForm() { return chosen().load(std::memory_order_relaxed); }

// Relies on the enumerators being declared from narrowest to widest.
bool kernelFormAvailable(KernelForm form) { return form <= widest(); }

void useKernelForm(KernelForm form) { chosen().store(std::min(form, widest())); }

bool processorHas(Extension extension) {
  switch (extension) {
    case Extension::vpopcntdq: return LQ_HAS(AVX512_VPOPCNTDQ, "avx512vpopcntdq");
    case Extension::bitalg: return LQ_HAS(AVX512_BITALG, "avx512bitalg");
    case Extension::vbmi: return LQ_HAS(AVX512_VBMI, "avx512vbmi");
  }
  return false;
}

void useBaselineKernels(bool baseline) {
  useKernelForm(baseline ? KernelForm::baseline : KernelForm::avx512);
}

}  // namespace lq
