#include "random/ggper2.h"

#include <immintrin.h>

#include <algorithm>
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

// The indexes of a stream of draws for calls of k entries one after the other: the draws of a
// call follow those of the one before, and the position m of each draw runs from k down to 2,
// then from k again. 32 states at a time in four registers, each advanced by 16807^32: their
// chains of products (and of positions) do not wait on each other, so the states of the next
// draws are on their way while the indexes of these are taken (one register's chain alone
// takes about three times as long per draw). Lane by lane, the operations of eightIndexes and
// timesModulo8. The indexes go to a buffer; those of a group past what a caller takes stay for
// the next. REQUIRES: k >= kFewestInStream, draws >= 1.
constexpr int kFewestInStream = 8;  // positions lowered by 32 need at most five periods back

class DrawStream {
 public:
  static constexpr int kGroup = 32, kRows = kGroup / 8;
  static constexpr int kChunk = 1024;  // indexes taken at a time, at most

  LQ_AVX512_INLINE DrawStream(std::uint64_t state, int k, long long draws) : k_(k), draws_(draws) {
    alignas(64) std::uint64_t s[kGroup];
    s[0] = nextState(state);
    for (int l = 1; l < kGroup; ++l) s[l] = nextState(s[l - 1]);
    const __m256i lane = _mm256_set_epi32(7, 6, 5, 4, 3, 2, 1, 0);
    for (int r = 0; r < kRows; ++r) {
      states_[r] = _mm512_load_si512(s + 8 * r);
      m_[r] = lower(_mm256_sub_epi32(_mm256_set1_epi32(k), lane), 8 * r);
    }
  }

  // The indexes of the next n <= kChunk draws, at chosen()[0..n-1]; the next take() drops them.
  LQ_AVX512_INLINE const int* take(int n) {
    constexpr std::uint64_t kPower8 = kPower4 * kPower4 % 0x7fffffffu;
    constexpr std::uint64_t kPower16 = kPower8 * kPower8 % 0x7fffffffu;
    constexpr std::uint64_t kPower32 = kPower16 * kPower16 % 0x7fffffffu;  // 16807^32
    std::copy(chosen_ + dropped_, chosen_ + have_, chosen_);
    have_ -= dropped_;
    const __m512i c32 = _mm512_set1_epi64(std::int64_t(kPower32));
    const __m256i kk = _mm256_set1_epi32(k_);
    for (; have_ < n; have_ += kGroup, made_ += kGroup) {
      for (int r = 0; r < kRows; ++r)
        eightIndexes(states_[r], _mm512_maskz_cvtepi32_pd(0xff, m_[r]), kk,
                     chosen_ + have_ + 8 * r);
      if (made_ + kGroup >= draws_ && made_ < draws_) {
        alignas(64) std::uint64_t s[kGroup];
        for (int r = 0; r < kRows; ++r) _mm512_store_si512(s + 8 * r, states_[r]);
        last_ = s[draws_ - 1 - made_];
      }
      for (int r = 0; r < kRows; ++r) {
        states_[r] = timesModulo8(states_[r], c32);
        m_[r] = lower(m_[r], kGroup);
      }
    }
    dropped_ = n;
    return chosen_;
  }

  // The state of the last draw, once its index is taken.
  std::uint64_t last() const { return last_; }

 private:
  // Positions m lowered by `by`, with k - 1 added where (and as long as) they fall below 2.
  LQ_AVX512_INLINE __m256i lower(__m256i m, int by) const {
    const __m256i period = _mm256_set1_epi32(k_ - 1), two = _mm256_set1_epi32(2);
    m = _mm256_sub_epi32(m, _mm256_set1_epi32(by));
    for (__mmask8 below; (below = _mm256_cmpgt_epi32_mask(two, m)) != 0;)
      m = _mm256_mask_add_epi32(m, below, m, period);
    return m;
  }

  const int k_;
  const long long draws_;
  long long made_ = 0;  // draws whose indexes are made
  std::uint64_t last_ = 0;
  __m512i states_[kRows];
  __m256i m_[kRows];
  int have_ = 0, dropped_ = 0;
  int chosen_[kChunk + kGroup];
};

// Many shuffles of k entries one after the other, each keeping its vector narrowed in the next
// k entries of `kept`: the indexes of a chunk of draws from the stream, then their exchanges,
// call after call (for short calls the start and end of each call's own draws cost as much as
// the draws). REQUIRES: k >= kFewestInStream, calls >= 1.
template <class K>
__attribute__((target("avx512f,avx512dq,avx512vl,avx2"))) void widestCalls(double& seed, int k,
                                                                           long long calls,
                                                                           int* perm, K* kept) {
  const long long draws = calls * (k - 1);
  DrawStream stream(static_cast<std::uint64_t>(seed), k, draws);
  int at = k;  // the position the next exchange is for
  for (long long made = 0; made < draws;) {
    const int n = static_cast<int>(std::min<long long>(DrawStream::kChunk, draws - made));
    made += n;
    const int* chosen = stream.take(n);
    for (int t = 0; t < n;) {
      for (const int end = t + std::min(n - t, at - 1); t < end; ++t, --at)
        exchangeKept(at, chosen[t], perm, kept);
      if (at == 1) {
        finishCopy(k, perm, kept);
        kept += k, at = k;
      }
    }
  }
  seed = static_cast<double>(stream.last());
}

// The same for long calls (k - 1 <= DrawStream::kChunk): the indexes of one call at a time,
// then the vector the call before left copied narrowed into its record (by then its stores are
// done with), then the call's exchanges in the int vector alone. REQUIRES: k >= kFewestInStream,
// calls >= 1.
template <class K>
__attribute__((target("avx512f,avx512dq,avx512vl,avx2"))) void widestCopyingCalls(
    double& seed, int k, long long calls, int* perm, K* kept) {
  DrawStream stream(static_cast<std::uint64_t>(seed), k, calls * (k - 1));
  for (long long c = 0; c < calls; ++c) {
    const int* chosen = stream.take(k - 1);
    if (c > 0) {
      for (int x = 0; x < k; ++x) kept[x] = static_cast<K>(perm[x]);
      kept += k;
    }
    for (int t = 0, at = k; at >= 2; ++t, --at)
      exchangeKept(at, chosen[t], perm, static_cast<NoCopy*>(nullptr));
  }
  for (int x = 0; x < k; ++x) kept[x] = static_cast<K>(perm[x]);
  seed = static_cast<double>(stream.last());
}

#define LQ_VBMI __attribute__((target("avx512f,avx512bw,avx512vbmi,avx512dq,avx512vl,avx2")))

// The lanes' permutations a then b (a o b as maps of positions: lane x of the result is
// a[b[x]]).
LQ_VBMI inline __m512i compose(__m512i a, __m512i b) {
  return _mm512_maskz_permutexvar_epi8(~__mmask64(0), b, a);
}

// The exchange of positions `at` and j (from 1) as a permutation of the lanes: the identity
// with lanes at - 1 and j - 1 swapped (each XORed with the other's number).
LQ_VBMI inline __m512i swapOf(__m512i identity, int at, int j) {
  const unsigned m = static_cast<unsigned>(at - 1), i = static_cast<unsigned>(j - 1);
  const __mmask64 both = (__mmask64(1) << m) | (__mmask64(1) << i);
  return _mm512_xor_si512(identity, _mm512_maskz_set1_epi8(both, static_cast<char>(m ^ i)));
}

// The same calls for k up to 64 with byte entries, the vector P held in one register. Each
// call shuffles the identity T (so that the exchanges of successive calls do not wait on each
// other), eight steps at a time composed as a tree, and P becomes P o T, the call's record
// written in one store. REQUIRES: kFewestInStream <= k <= 64, calls >= 1, entries below 256.
[[maybe_unused]] LQ_VBMI void registerCalls(double& seed, int k, long long calls, int* perm,
                                            std::uint8_t* kept) {
  const long long draws = calls * (k - 1);
  DrawStream stream(static_cast<std::uint64_t>(seed), k, draws);
  alignas(64) std::uint8_t lanes[64];
  for (int x = 0; x < 64; ++x) lanes[x] = static_cast<std::uint8_t>(x);
  const __m512i identity = _mm512_load_si512(lanes);
  const __mmask64 used = k == 64 ? ~__mmask64(0) : (__mmask64(1) << k) - 1;
  for (int x = 0; x < k; ++x) lanes[x] = static_cast<std::uint8_t>(perm[x]);
  __m512i P = _mm512_load_si512(lanes), T = identity;
  int at = k;
  for (long long made = 0; made < draws;) {
    const int n = static_cast<int>(std::min<long long>(DrawStream::kChunk, draws - made));
    made += n;
    const int* chosen = stream.take(n);
    for (int t = 0; t < n;) {
      const int end = t + std::min(n - t, at - 1);
      for (; t + 8 <= end; t += 8, at -= 8) {
        const int* j = chosen + t;
        const __m512i a = compose(swapOf(identity, at, j[0]), swapOf(identity, at - 1, j[1])),
                      b = compose(swapOf(identity, at - 2, j[2]), swapOf(identity, at - 3, j[3])),
                      c = compose(swapOf(identity, at - 4, j[4]), swapOf(identity, at - 5, j[5])),
                      d = compose(swapOf(identity, at - 6, j[6]), swapOf(identity, at - 7, j[7]));
        T = compose(T, compose(compose(a, b), compose(c, d)));
      }
      for (; t < end; ++t, --at) T = compose(T, swapOf(identity, at, chosen[t]));
      if (at == 1) {
        P = compose(P, T), T = identity;
        _mm512_mask_storeu_epi8(kept, used, P);
        kept += k, at = k;
      }
    }
  }
  _mm512_store_si512(lanes, P);
  for (int x = 0; x < k; ++x) perm[x] = lanes[x];
  seed = static_cast<double>(stream.last());
}

[[maybe_unused]] bool hasVbmi() {
  static const bool has = processorHas(Extension::vbmi);
  return has;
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

// From 64 entries on, the record of a call is copied from the vector once the next call's
// indexes are taken (a copy right after the call would wait for its stores); below that each
// exchange writes its entry of the record as well.
constexpr int kCopyAfter = 64;

template <class K>
void shuffleCalls(double& seed, int k, long long calls, int* perm, K* kept) {
  if (calls <= 0) return;
  if constexpr (!kLiteralKernels) {
    if (k >= kFewestInStream && kernelForm() == KernelForm::avx512) {
      if constexpr (std::is_same_v<K, std::uint8_t>)
        if (k <= 64 && hasVbmi()) return registerCalls(seed, k, calls, perm, kept);
      if (k < kCopyAfter) return widestCalls(seed, k, calls, perm, kept);
      if (k - 1 <= DrawStream::kChunk) return widestCopyingCalls(seed, k, calls, perm, kept);
    }
  }
  if (k >= kCopyAfter) {
    chosenShuffle(seed, k, perm, static_cast<NoCopy*>(nullptr));
    for (long long c = 1; c < calls; ++c, kept += k) copyingShuffle(seed, k, perm, kept);
    for (int x = 0; x < k; ++x) kept[x] = static_cast<K>(perm[x]);
  } else {
    for (long long c = 0; c < calls; ++c, kept += std::max(k, 0))
      chosenShuffle(seed, k, perm, kept);
  }
}

void ggper2Calls(double& seed, int k, long long calls, int* perm, std::uint8_t* kept) {
  shuffleCalls(seed, k, calls, perm, kept);
}
void ggper2Calls(double& seed, int k, long long calls, int* perm, std::uint16_t* kept) {
  shuffleCalls(seed, k, calls, perm, kept);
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
