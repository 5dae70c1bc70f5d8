#include "base/targets.h"

#include <algorithm>
#include <atomic>

namespace lq {

namespace {

KernelForm widestAvailable() {
  __builtin_cpu_init();  // may run before the library's own constructors
  // Both wide forms use FMA and POPCNT (base/targets.h).
  if (!__builtin_cpu_supports("avx2") || !__builtin_cpu_supports("fma") ||
      !__builtin_cpu_supports("popcnt"))
    return KernelForm::baseline;
  if (__builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512dq") &&
      __builtin_cpu_supports("avx512bw") && __builtin_cpu_supports("avx512vl"))
    return KernelForm::avx512;
  return KernelForm::avx2;
  return KernelForm::baseline;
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

bool kernelFormAvailable(KernelForm form) { return form <= widest(); }

void useKernelForm(KernelForm form) { chosen().store(std::min(form, widest())); }

void useBaselineKernels(bool baseline) {
  useKernelForm(baseline ? KernelForm::baseline : KernelForm::avx512);
}

}  // namespace lq
