// Kernels compiled for AVX-512, for AVX2 and for the baseline (SSE2): the same IEEE
// operations, eight lanes at a time, four or two. No FMA is formed from a product and a sum
// (-ffp-contract=off); the wide forms may call one explicitly, where a proof shows the same
// bits (base/quotients.h), so they need FMA as well; and POPCNT, which every processor with
// AVX2 has (without it a count of bits is a call to a library routine). LQ_PICK(name) gives
// the form the processor runs.
#pragma once

#define LQ_AVX512 __attribute__((target("avx512f,avx512dq,avx512bw,avx512vl,avx2,fma,popcnt")))
#define LQ_AVX2 __attribute__((target("avx2,fma,popcnt")))

#define LQ_FOR_EACH_TARGET(name, params, ...) \
  LQ_AVX512 void name##Avx512 params __VA_ARGS__ \
  LQ_AVX2 void name##Avx2 params __VA_ARGS__     \
  void name##Baseline params __VA_ARGS__

#define LQ_PICK(name) (::lq::pickForm(name##Avx512, name##Avx2, name##Baseline))

namespace lq {

enum class KernelForm { baseline, avx2, avx512 };

// The widest form the processor has, unless a narrower one is forced.
KernelForm kernelForm();
// Whether the processor runs this form.
bool kernelFormAvailable(KernelForm form);
// Tests force a form (one the processor has) to show that every form gives the same bits;
// the widest available form is restored by forcing KernelForm::avx512.
void useKernelForm(KernelForm form);
// AVX-512 extensions that some kernels use beyond those of the AVX-512 form.
enum class Extension { vpopcntdq, bitalg, vbmi };
bool processorHas(Extension extension);
// The AVX2 and AVX-512 forms off (true) or back on (false).
void useBaselineKernels(bool baseline);
// The AVX2 form or a wider one is in use.
inline bool avx2Kernels() { return kernelForm() != KernelForm::baseline; }

template <class F>
F pickForm(F avx512, F avx2, F baseline) {
  switch (kernelForm()) {
    case KernelForm::avx512: return avx512;
    case KernelForm::avx2: return avx2;
    default: return baseline;
  }
}

}  // namespace lq
