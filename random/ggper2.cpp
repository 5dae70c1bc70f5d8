#include "random/ggper2.h"

#include <immintrin.h>

#include <type_traits>
#include <utility>

#include "base/build_config.h"
#include "random/ggubfs.h"
#include "base/targets.h"

namespace lq {

namespace {

// s * c mod 2^31 - 1 for s, c below 2^31: the product fits 62 bits, and two folds of the high
// bits onto the low ones (2^31 = 1 modulo 2^31 - 1) bring it below 2^31 + 1.
inline std::uint64_t timesModulo(std::uint64_t s, std::uint64_t c) {
  std::uint64_t x = s * c;
  x = (x & 0x7fffffffu) + (x >> 31);
  x = (x & 0x7fffffffu) + (x >> 31);
  return x >= 0x7fffffffu ? x - 0x7fffffffu : x;
}

// 16807^2, 16807^3 and 16807^4 modulo 2^31 - 1: four states from one, so that four draws do
// not wait on each other. They are the states that four steps of ggubfs give.
constexpr std::uint64_t kPower2 = 282475249u, kPower3 = 1622650073u, kPower4 = 984943658u;

// What a shuffle keeps besides its vector: nothing, or the vector narrowed to K.
struct NoCopy {};

// The exchange of positions m and j (1-based) of perm, and of their copies in `kept`. Position
// m holds its final value from this step on, unless a later step draws U = 1.0 and comes back
// to it (it exchanges m - 1 and m then): so the copy of position m is written at every step,
// and that of position j only in that rare case. Position 1 is final after the last step.
template <class K>
inline void exchangeKept(int m, int j, int* perm, K* kept) {
  if constexpr (std::is_same_v<K, NoCopy>) {
    std::swap(perm[m - 1], perm[j - 1]);
  } else {
    const int v = perm[j - 1];
    perm[j - 1] = perm[m - 1];
    perm[m - 1] = v;
    kept[m - 1] = static_cast<K>(v);
    if (j > m) [[unlikely]] kept[j - 1] = static_cast<K>(perm[j - 1]);
  }
}

// The copy of what the steps leave unwritten: position 1 (the whole vector below two entries).
template <class K>
inline void finishCopy(int k, const int* perm, K* kept) {
  if constexpr (!std::is_same_v<K, NoCopy>)
    if (k >= 1) kept[0] = static_cast<K>(perm[0]);
}

// The vector as the shuffle found it, narrowed into `before`, once, ahead of the first exchange:
// by then the indexes of a chunk have been taken, long enough for the stores of the shuffle
// before to be done with.
template <class B>
inline void copyBefore(int k, const int* perm, B*& before) {
  if constexpr (!std::is_same_v<B, NoCopy>) {
    if (before == nullptr) return;
    for (int x = 0; x < k; ++x) before[x] = static_cast<B>(perm[x]);
    before = nullptr;
  }
}

// One step of the shuffle at position m with the state just drawn.
template <class K>
inline void step(std::uint64_t state, int m, int k, int* perm, K* kept) {
  const float u = static_cast<float>(static_cast<double>(state) / 2147483648.0);
  exchangeKept(m, ggper2Index(u, m, k), perm, kept);
}

template <class K>
inline void shuffle(double& seed, int k, int* perm, K* kept) {
  if (k < 2) return finishCopy(k, perm, kept);
  std::uint64_t state = static_cast<std::uint64_t>(seed);
  int m = k;
  for (; m >= 5; m -= 4) {
    const std::uint64_t s1 = nextState(state), s2 = timesModulo(state, kPower2),
                        s3 = timesModulo(state, kPower3), s4 = timesModulo(state, kPower4);
    step(s1, m, k, perm, kept);
    step(s2, m - 1, k, perm, kept);
    step(s3, m - 2, k, perm, kept);
    step(s4, m - 3, k, perm, kept);
    state = s4;
  }
  for (; m >= 2; --m) {
    state = nextState(state);
    step(state, m, k, perm, kept);
  }
  finishCopy(k, perm, kept);
  seed = static_cast<double>(state);
}

// With AVX2, a shuffle of 16 entries or more takes the indexes of its steps first, eight at a
// time in two vectors of four states (each lane advanced by 16807^8), then makes the
// exchanges. Lane by lane every operation is the scalar one: the state products are exact in
// 64 bits, a state below 2^52 becomes a double exactly through its bit pattern, the division
// by 2^31 is a multiplication by 2^-31, and the conversions and the rounding to float are the
// same IEEE operations.
#define LQ_AVX2_INLINE __attribute__((target("avx2"), always_inline)) inline

// The indexes of four steps from their states and their positions m.
LQ_AVX2_INLINE void fourIndexes(__m256i states, __m256d m, __m128i k, int* out) {
  const __m256i exponent = _mm256_set1_epi64x(0x4330000000000000);  // the bits of 2^52
  const __m256d state = _mm256_sub_pd(
      _mm256_castsi256_pd(_mm256_or_si256(states, exponent)), _mm256_set1_pd(4503599627370496.0));
  const __m256d u = _mm256_cvtps_pd(_mm256_cvtpd_ps(_mm256_mul_pd(state, _mm256_set1_pd(0x1p-31))));
  const __m128i j = _mm256_cvttpd_epi32(_mm256_add_pd(_mm256_mul_pd(u, m), _mm256_set1_pd(1.0)));
  _mm_storeu_si128(reinterpret_cast<__m128i*>(out), _mm_min_epi32(j, k));
}

// Each state times c modulo 2^31 - 1, as timesModulo does.
LQ_AVX2_INLINE __m256i timesModulo4(__m256i states, __m256i c) {
  const __m256i low = _mm256_set1_epi64x(0x7fffffff);
  __m256i x = _mm256_mul_epu32(states, c);
  x = _mm256_add_epi64(_mm256_and_si256(x, low), _mm256_srli_epi64(x, 31));
  x = _mm256_add_epi64(_mm256_and_si256(x, low), _mm256_srli_epi64(x, 31));
  const __m256i over = _mm256_cmpgt_epi64(x, _mm256_set1_epi64x(0x7ffffffe));
  return _mm256_sub_epi64(x, _mm256_and_si256(over, low));
}

// The indexes are taken a chunk at a time, whatever the length: they depend only on the
// draws, so the exchanges of one chunk may wait until it is full.
template <class K, class B = NoCopy>
__attribute__((target("avx2"))) void wideShuffle(double& seed, int k, int* perm, K* kept,
                                                 B* before = nullptr) {
  constexpr std::uint64_t kPower8 = kPower4 * kPower4 % 0x7fffffffu;  // 16807^8 modulo 2^31 - 1
  constexpr int kChunk = 512;  // a multiple of eight
  std::uint64_t state = static_cast<std::uint64_t>(seed);
  int chosen[kChunk];
  int m = k, n = 0, at = k;  // at: the position the next exchange is for
  const auto exchange = [&] {
    copyBefore(k, perm, before);
    for (int t = 0; t < n; ++t, --at) exchangeKept(at, chosen[t], perm, kept);
    n = 0;
  };
  const std::uint64_t s4 = timesModulo(state, kPower4);
  __m256i low = _mm256_set_epi64x(s4, timesModulo(state, kPower3), timesModulo(state, kPower2),
                                  nextState(state));
  __m256i high = _mm256_set_epi64x(timesModulo(s4, kPower4), timesModulo(s4, kPower3),
                                   timesModulo(s4, kPower2), nextState(s4));
  __m256d mLow = _mm256_set_pd(m - 3, m - 2, m - 1, m),
          mHigh = _mm256_set_pd(m - 7, m - 6, m - 5, m - 4);
  const __m256i c8 = _mm256_set1_epi64x(kPower8);
  const __m128i kk = _mm_set1_epi32(k);
  for (;;) {
    fourIndexes(low, mLow, kk, chosen + n);
    fourIndexes(high, mHigh, kk, chosen + n + 4);
    n += 8, m -= 8;
    if (m < 9) break;
    if (n == kChunk) exchange();
    low = timesModulo4(low, c8), high = timesModulo4(high, c8);
    mLow = _mm256_sub_pd(mLow, _mm256_set1_pd(8.0)),
    mHigh = _mm256_sub_pd(mHigh, _mm256_set1_pd(8.0));
  }
  state = static_cast<std::uint64_t>(_mm256_extract_epi64(high, 3));
  for (; m >= 2; --m) {
    if (n == kChunk) exchange();
    state = nextState(state);
    chosen[n++] = ggper2Index(static_cast<float>(static_cast<double>(state) / 2147483648.0), m, k);
  }
  exchange();
  finishCopy(k, perm, kept);
  seed = static_cast<double>(state);
}

// With AVX-512 the same, eight states in one register: the lanes hold the states of eight
// consecutive steps, advanced together by 16807^8; lane by lane the scalar operations again.
#define LQ_AVX512_INLINE                                                                   \
  __attribute__((target("avx512f,avx512dq,avx512vl,avx2"), always_inline)) inline

LQ_AVX512_INLINE void eightIndexes(__m512i states, __m512d m, __m256i k, int* out) {
  const __m512d state = _mm512_sub_pd(
      _mm512_castsi512_pd(_mm512_or_si512(states, _mm512_set1_epi64(0x4330000000000000))),
      _mm512_set1_pd(4503599627370496.0));
  // (The zero-masked forms of the conversions: the plain ones leave GCC 12 warning of an
  // undefined source in its own header.)
  const __m512d u = _mm512_maskz_cvtps_pd(
      0xff, _mm512_maskz_cvtpd_ps(0xff, _mm512_mul_pd(state, _mm512_set1_pd(0x1p-31))));
  const __m256i j =
      _mm512_maskz_cvttpd_epi32(0xff, _mm512_add_pd(_mm512_mul_pd(u, m), _mm512_set1_pd(1.0)));
  _mm256_storeu_si256(reinterpret_cast<__m256i*>(out), _mm256_min_epi32(j, k));
}

LQ_AVX512_INLINE __m512i timesModulo8(__m512i states, __m512i c) {
  const __m512i low = _mm512_set1_epi64(0x7fffffff);
  __m512i x = _mm512_maskz_mul_epu32(0xff, states, c);
  x = _mm512_add_epi64(_mm512_and_si512(x, low), _mm512_maskz_srli_epi64(0xff, x, 31));
  x = _mm512_add_epi64(_mm512_and_si512(x, low), _mm512_maskz_srli_epi64(0xff, x, 31));
  const __mmask8 over = _mm512_cmpgt_epi64_mask(x, _mm512_set1_epi64(0x7ffffffe));
  return _mm512_mask_sub_epi64(x, over, x, low);
}

template <class K, class B = NoCopy>
__attribute__((target("avx512f,avx512dq,avx512vl,avx2"))) void widestShuffle(double& seed, int k,
                                                                             int* perm, K* kept,
                                                                             B* before = nullptr) {
  constexpr std::uint64_t kPower8 = kPower4 * kPower4 % 0x7fffffffu;  // 16807^8 modulo 2^31 - 1
  constexpr int kChunk = 512;  // a multiple of eight
  std::uint64_t state = static_cast<std::uint64_t>(seed);
  int chosen[kChunk];
  int m = k, n = 0, at = k;  // at: the position the next exchange is for
  const auto exchange = [&] {
    copyBefore(k, perm, before);
    for (int t = 0; t < n; ++t, --at) exchangeKept(at, chosen[t], perm, kept);
    n = 0;
  };
  const std::uint64_t s4 = timesModulo(state, kPower4);
  __m512i states = _mm512_set_epi64(
      std::int64_t(timesModulo(s4, kPower4)), std::int64_t(timesModulo(s4, kPower3)),
      std::int64_t(timesModulo(s4, kPower2)), std::int64_t(nextState(s4)), std::int64_t(s4),
      std::int64_t(timesModulo(state, kPower3)), std::int64_t(timesModulo(state, kPower2)),
      std::int64_t(nextState(state)));
  __m512d ms = _mm512_set_pd(m - 7, m - 6, m - 5, m - 4, m - 3, m - 2, m - 1, m);
  const __m512i c8 = _mm512_set1_epi64(std::int64_t(kPower8));
  const __m256i kk = _mm256_set1_epi32(k);
  for (;;) {
    eightIndexes(states, ms, kk, chosen + n);
    n += 8, m -= 8;
    if (m < 9) break;
    if (n == kChunk) exchange();
    states = timesModulo8(states, c8);
    ms = _mm512_sub_pd(ms, _mm512_set1_pd(8.0));
  }
  alignas(64) std::uint64_t last[8];
  if (m >= 2) {
    // The last m - 1 steps from one more group of eight, its other lanes left unused.
    states = timesModulo8(states, c8);
    ms = _mm512_sub_pd(ms, _mm512_set1_pd(8.0));
    if (n + 8 > kChunk) exchange();
    int rest[8];
    eightIndexes(states, ms, kk, rest);
    for (int t = 0; t < m - 1; ++t) chosen[n++] = rest[t];
    _mm512_store_si512(last, states);
    state = last[m - 2];
  } else {
    _mm512_store_si512(last, states);
    state = last[7];
  }
  exchange();
  finishCopy(k, perm, kept);
  seed = static_cast<double>(state);
}

void referenceShuffle(double& seed, int k, int* perm) {
  for (int m = k; m >= 2; --m) {
    const int j = ggper2Index(ggubfsReference(seed), m, k);
    std::swap(perm[m - 1], perm[j - 1]);
  }
}

template <class K>
void chosenShuffle(double& seed, int k, int* perm, K* kept) {
  if constexpr (kLiteralKernels) {
    referenceShuffle(seed, k, perm);
    if constexpr (!std::is_same_v<K, NoCopy>)
      for (int x = 0; x < k; ++x) kept[x] = static_cast<K>(perm[x]);
  } else if (k >= 16 && kernelForm() == KernelForm::avx512) {
    widestShuffle(seed, k, perm, kept);
  } else if (k >= 16 && avx2Kernels()) {
    wideShuffle(seed, k, perm, kept);
  } else {
    shuffle(seed, k, perm, kept);
  }
}

template <class B>
void copyingShuffle(double& seed, int k, int* perm, B* before) {
  if constexpr (!kLiteralKernels) {
    if (k >= 16 && kernelForm() == KernelForm::avx512)
      return widestShuffle(seed, k, perm, static_cast<NoCopy*>(nullptr), before);
    if (k >= 16 && avx2Kernels())
      return wideShuffle(seed, k, perm, static_cast<NoCopy*>(nullptr), before);
  }
  copyBefore(k, perm, before);
  chosenShuffle(seed, k, perm, static_cast<NoCopy*>(nullptr));
}

}  // namespace

void ggper2Reference(double& seed, int k, int* perm) { referenceShuffle(seed, k, perm); }

void ggper2Copying(double& seed, int k, int* perm, std::uint8_t* before) {
  copyingShuffle(seed, k, perm, before);
}
void ggper2Copying(double& seed, int k, int* perm, std::uint16_t* before) {
  copyingShuffle(seed, k, perm, before);
}

void ggper2(double& seed, int k, int* perm) {
  chosenShuffle(seed, k, perm, static_cast<NoCopy*>(nullptr));
}
void ggper2(double& seed, int k, int* perm, std::uint8_t* kept) {
  chosenShuffle(seed, k, perm, kept);
}
void ggper2(double& seed, int k, int* perm, std::uint16_t* kept) {
  chosenShuffle(seed, k, perm, kept);
}

}  // namespace lq
