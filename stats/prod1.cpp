#include "stats/prod1.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cmath>
#include <cstring>
#include <type_traits>

#include <immintrin.h>

#include "random/permute.h"
#include "base/lanes.h"
#include "base/quotients.h"
#include "base/targets.h"
#include "stats/kernel_buffer.h"
#include "stats/count_table.h"
#include "base/methods.h"

namespace lq {

namespace {

// mean = S / total and sd = sqrt((Q - S*S/total) / (total - 1)); a deviation whose variance
// term is not positive, or with at most one observation, is exactly 0 (a constant variable).
template <class X>
void meanAndDeviation(double S, double Q, double total, double& mean, double& sd) {
  mean = total == 0 ? 0.0 : static_cast<double>(X(S) / X(total));
  const X variance = X(Q) - X(S) * X(S) / X(total);
  if (total <= 1 || !(variance > 0))
    sd = 0.0;
  else
    sd = static_cast<double>(std::sqrt(variance / (X(total) - X(1))));
}

}  // namespace


namespace {

// The lane types are in base/lanes.h. The helpers that return such values are always inlined,
// so no call passes one across the AVX / baseline boundary whose ABI GCC warns about.
#pragma GCC diagnostic ignored "-Wpsabi"

template <class V>
[[gnu::always_inline]] inline V loadLanes(const double* p) {
  V v;
  std::memcpy(&v, p, sizeof v);
  return v;
}

// Sums and sums of squares over the presences in species-then-station order, one lane per
// variable.
template <class X>
[[gnu::always_inline]] inline void addSumsAndSquares(double* __restrict sum,
                                                     double* __restrict squares,
                                                     const double* __restrict v, int n) {
  for (int k = 0; k < n; ++k) {
    sum[k] = static_cast<double>(X(sum[k]) + X(v[k]));
    squares[k] = static_cast<double>(X(squares[k]) + X(v[k]) * X(v[k]));
  }
}

// `rows` holds one row of `stride` values per species (BySpecies) or per station.
template <class X, bool BySpecies>
[[gnu::always_inline]] inline void presenceSums(int n1, int n, const Scratch& s,
                                                const double* rows, int stride,
                                                double* __restrict sum,
                                                double* __restrict squares) {
  for (int k = 0; k < n; ++k) sum[k] = 0.0, squares[k] = 0.0;
  for (int i = 0; i < n1; ++i) {
    if constexpr (BySpecies) {
      for (int t = 0; t < s.presenceCount[i]; ++t)
        addSumsAndSquares<X>(sum, squares, rows + std::size_t(i) * stride, n);
    } else {
      s.forEachPresence(i, [&](int j) {
        addSumsAndSquares<X>(sum, squares, rows + std::size_t(j) * stride, n);
      });
    }
  }
}


// The values of a presence: the row of its species in B, or of its station in C transposed.
LQ_FOR_EACH_TARGET(speciesSumsDouble,
                   (int n1, int n, const Scratch& s, const double* rows, int stride,
                    double* sum, double* squares),
                   { presenceSums<double, true>(n1, n, s, rows, stride, sum, squares); })
// G groups of lanes V from lane g0 over all the presences, the sums and sums of squares each
// in a register; `lanes` of them are stored.
template <int G, class V>
[[gnu::always_inline]] inline void stationGroups(int n1, const Scratch& s, const double* rows,
                                                 int stride, int g0, int lanes, double* sumOut,
                                                 double* squaresOut) {
  constexpr int W = sizeof(V) / sizeof(double);
  V sum[G] = {}, squares[G] = {};
  for (int i = 0; i < n1; ++i)
    s.forEachPresence(i, [&](int j) {
      const double* v = rows + std::size_t(j) * stride + g0;
      for (int g = 0; g < G; ++g) {
        const V x = loadLanes<V>(v + W * g);
        sum[g] = sum[g] + x;
        squares[g] = squares[g] + x * x;
      }
    });
  for (int k = 0; k < lanes; ++k)
    sumOut[g0 + k] = sum[k / W][k % W], squaresOut[g0 + k] = squares[k / W][k % W];
}

// In 64 bits the C side runs lane-group by lane-group over all the presences: up to four
// groups of lanes at once (32 lanes with AVX-512, 16 otherwise), their sums and sums of
// squares held in eight registers. The rows are padded to a multiple of eight lanes.
template <class V>
[[gnu::always_inline]] inline void stationRows(int n1, int n, const Scratch& s,
                                               const double* rows, int stride, double* sumOut,
                                               double* squaresOut) {
  constexpr int W = sizeof(V) / sizeof(double);
  for (int g0 = 0; g0 < n; g0 += 4 * W) {
    const int lanes = std::min(4 * W, n - g0);
    switch ((lanes + W - 1) / W) {
      case 1: stationGroups<1, V>(n1, s, rows, stride, g0, lanes, sumOut, squaresOut); break;
      case 2: stationGroups<2, V>(n1, s, rows, stride, g0, lanes, sumOut, squaresOut); break;
      case 3: stationGroups<3, V>(n1, s, rows, stride, g0, lanes, sumOut, squaresOut); break;
      default: stationGroups<4, V>(n1, s, rows, stride, g0, lanes, sumOut, squaresOut); break;
    }
  }
}

#define LQ_STATION_PARAMS                                                               \
  (int n1, int n, const Scratch& s, const double* rows, int stride, double* sumOut,    \
   double* squaresOut)
#define LQ_STATION_ARGS n1, n, s, rows, stride, sumOut, squaresOut
LQ_AVX512 void stationSumsDoubleAvx512 LQ_STATION_PARAMS { stationRows<Lanes8>(LQ_STATION_ARGS); }
LQ_AVX2 void stationSumsDoubleAvx2 LQ_STATION_PARAMS { stationRows<Lanes4>(LQ_STATION_ARGS); }
void stationSumsDoubleBaseline LQ_STATION_PARAMS { stationRows<Lanes4>(LQ_STATION_ARGS); }
#undef LQ_STATION_PARAMS
#undef LQ_STATION_ARGS

template <class X>
void speciesSums(int n1, int n, const Scratch& s, const double* rows, int stride, double* sum,
                 double* squares) {
  if constexpr (std::is_same_v<X, double>)
    LQ_PICK(speciesSumsDouble)(n1, n, s, rows, stride, sum, squares);
  else
    presenceSums<X, true>(n1, n, s, rows, stride, sum, squares);
}

template <class X>
void stationSums(int n1, int n, const Scratch& s, const double* rows, int stride, double* sum,
                 double* squares) {
  if constexpr (std::is_same_v<X, double>)
    LQ_PICK(stationSumsDouble)(n1, n, s, rows, stride, sum, squares);
  else
    presenceSums<X, false>(n1, n, s, rows, stride, sum, squares);
}

template <class X>
void standardiseBListed(const Observed& obs, Scratch& s) {
  double* sum = threadBuffer<double, 10>(std::size_t(obs.n4));
  double* sq = threadBuffer<double, 11>(std::size_t(obs.n4));
  speciesSums<X>(obs.n1, obs.n4, s, obs.B.data(), obs.B.cols(), sum, sq);
  for (int k = 0; k < obs.n4; ++k)
    meanAndDeviation<X>(sum[k], sq[k], obs.total, s.bmean[k], s.bsd[k]);
}

template <class X>
void standardiseCListed(const Observed& obs, Scratch& s) {
  // C transposed, padded with zeros to the last group of eight lanes the sums read.
  const int padded = (obs.n3 + 7) / 8 * 8;
  double* stations = alignedThreadBuffer<double, 12>(std::size_t(obs.n2) * padded);
  for (int j = 0; j < obs.n2; ++j) {
    double* row = stations + std::size_t(j) * padded;
    for (int k = 0; k < obs.n3; ++k) row[k] = obs.C[k][j];
    for (int k = obs.n3; k < padded; ++k) row[k] = 0.0;
  }
  double* sum = threadBuffer<double, 13>(std::size_t(obs.n3));
  double* sq = threadBuffer<double, 14>(std::size_t(obs.n3));
  stationSums<X>(obs.n1, obs.n3, s, stations, padded, sum, sq);
  for (int k = 0; k < obs.n3; ++k)
    meanAndDeviation<X>(sum[k], sq[k], obs.total, s.cmean[k], s.csd[k]);
}

}  // namespace

// Bit j of a species' words is set when its Aprime at station j is exactly 1; `other` is not 0
// for a species with some value neither 0 nor 1. A row of Aprime holds one station for every
// species, so each station is compared for all the species at once, in vector lanes.
namespace {
// ones holds a row of n1 words for each 64 stations.
LQ_FOR_EACH_TARGET(presenceBits,
                   (int n1, int n2, const Scratch& s, std::uint64_t* ones, std::uint64_t* other),
                   {
                     for (int j = 0; j < n2; ++j) {
                       const double* a = s.Aprime[j];
                       std::uint64_t* word = ones + std::size_t(j / 64) * n1;
                       const std::uint64_t bit = std::uint64_t(1) << (j % 64);
                       for (int i = 0; i < n1; ++i) {
                         const std::uint64_t one = -std::uint64_t(a[i] == 1.0),
                                             zero = -std::uint64_t(a[i] == 0.0);
                         word[i] |= one & bit;
                         other[i] |= ~(one | zero);
                       }
                     }
                   })

}  // namespace

namespace {
// Each species' presences, and whether it has other values. In the wide forms a word's count
// is one instruction.
LQ_FOR_EACH_TARGET(countPresences,
                   (int n1, int words, const std::uint64_t* ones, const std::uint64_t* other,
                    Scratch& s),
                   {
                     for (int i = 0; i < n1; ++i) {
                       int n = 0;
                       for (int w = 0; w < words; ++w)
                         n += std::popcount(ones[std::size_t(w) * n1 + i]);
                       s.presenceCount[i] = n;
                       s.otherValues[i] = other[i] != 0;
                     }
                   })
}  // namespace

void listPresences(const Observed& obs, Scratch& s) {
  const int n1 = obs.n1, n2 = obs.n2, words = (n2 + 63) / 64;
  std::uint64_t* other = threadBuffer<std::uint64_t, 21>(std::size_t(n1));
  std::fill(other, other + n1, 0);
  if (!s.listsOnly) {
    // The bits from the permuted A (a scratch that keeps presences only has them already).
    s.bitRow = n1, s.bitWords = words;
    std::fill(s.presenceBits.begin(), s.presenceBits.begin() + std::size_t(words) * n1, 0);
    LQ_PICK(presenceBits)(n1, n2, s, s.presenceBits.data(), other);
  }
  LQ_PICK(countPresences)(n1, words, s.presenceBits.data(), other, s);
}

// Kept out of line: inlined into prod1 and its neighbours, it would change their machine code.
[[gnu::noinline]] void copyTransposed(const Observed& obs, Scratch& s) {
  if (s.listsOnly) {
    const int n1 = obs.n1, n2 = obs.n2, words = (n2 + 63) / 64;
    s.bitRow = n1, s.bitWords = words;
    std::fill(s.presenceBits.begin(), s.presenceBits.begin() + std::size_t(words) * n1, 0);
    for (int i = 0; i < n1; ++i)
      for (int j = 0; j < n2; ++j)
        s.presenceBits[std::size_t(j / 64) * n1 + i] |= std::uint64_t(obs.A[i][j] == 1.0)
                                                        << (j % 64);
    if (words == 1) {
      s.rowWords.assign(s.presenceBits.begin(), s.presenceBits.begin() + n1);
      s.rowsOf = obs.A.data();
    } else {
      s.rowWords.clear(), s.rowsOf = nullptr;
    }
    return;
  }
  for (int i = 0; i < obs.n1; ++i)
    for (int j = 0; j < obs.n2; ++j) s.Aprime[j][i] = obs.A[i][j];
}

template <class X>
void standardiseB(const Observed& obs, Scratch& s) {
  listPresences(obs, s);
  standardiseBListed<X>(obs, s);
}

template <class X>
void standardiseC(const Observed& obs, Scratch& s) {
  listPresences(obs, s);
  standardiseCListed<X>(obs, s);
}

template <class X>
void product1Reference(const Observed& obs, Scratch& s) {
  for (int i = 0; i < obs.n1; ++i)
    for (int k = 0; k < obs.n3; ++k) {
      if (s.csd[k] == 0.0) {
        s.caprime[k][i] = 0.0;
        continue;
      }
      X sum = 0;
      for (int j = 0; j < obs.n2; ++j)
        sum = sum + ((X(obs.C[k][j]) - X(s.cmean[k])) * X(s.aprime(j, i))) / X(s.csd[k]);
      s.caprime[k][i] = static_cast<double>(sum);
    }
}

template <class X>
void product2Reference(const Observed& obs, Scratch& s, Matrix& out) {
  for (int i = 0; i < obs.n3; ++i)
    for (int k = 0; k < obs.n4; ++k) {
      if (s.bsd[k] == 0.0) {
        out[i][k] = 0.0;
        continue;
      }
      X sum = 0;
      for (int j = 0; j < obs.n1; ++j)
        sum = sum + ((X(obs.B[j][k]) - X(s.bmean[k])) * X(s.caprime[i][j])) / X(s.bsd[k]);
      if (isCorrelation(obs.method)) sum = sum / (X(obs.total) - X(1));
      out[i][k] = static_cast<double>(sum);
    }
}

namespace {

// The sums of product2 over the species, one lane per behaviour. A species whose caprime is
// exactly 0 adds signed zeros (the centred values are finite), so it is skipped; with unit
// deviations (method 1) the division by exactly 1.0 is the identity.
// centred and sums hold rows of n4 values.
template <class X>
[[gnu::always_inline]] inline void product2Sums(int n1, int n3, int n4, const X* centred,
                                                const Grid<double>& caprime, const X* bsd,
                                                bool unitDeviations, X* sums) {
  for (int i = 0; i < n3; ++i) {
    X* sum = sums + std::size_t(i) * n4;
    for (int k = 0; k < n4; ++k) sum[k] = 0;
    const double* ca = caprime[i];
    for (int j = 0; j < n1; ++j) {
      if (ca[j] == 0.0) continue;
      const X c = X(ca[j]);
      const X* b = centred + std::size_t(j) * n4;
      if (unitDeviations) {
        for (int k = 0; k < n4; ++k) sum[k] = sum[k] + b[k] * c;
      } else {
        for (int k = 0; k < n4; ++k) sum[k] = sum[k] + (b[k] * c) / bsd[k];
      }
    }
  }
}

// In 64 bits the centred values B - bmean are formed inside the sum, term by term: the same
// value as a stored one, without a table of them to write and read back. For each habitat
// variable the species whose caprime is not 0 are listed first (without a branch), then the
// lanes run down that list with their sums in registers: eight at a time, then four, two and
// one for the rest of the row (the AVX-512 form below runs up to 32 in one pass).
//
// The wide forms replace each division by bsd with the reciprocal and two fused multiply-adds
// of base/quotients.h, which give the bits of the division for usable divisors and dividends.
// A dividend is the product of a centred value and a caprime, so the ranges of both bound it:
// a pass over some lanes of a row takes that route when, for each of its lanes, the smallest
// non-zero |centred value| times the smallest non-zero |caprime| of the row's list is at least
// kQuotientLow and the largest times the largest at most kQuotientHigh (each product rounded:
// rounding is monotonic, so every dividend lies between the two rounded bounds, or is +-0).
// A lane whose divisor is not usable has the lower bound 0 and so always divides.

// The divisors of a call: bsd (1 for a constant variable) and, for the wide forms,
// recip = 1 / bsd and the bounds lo, hi of the non-zero |B - bmean| of each lane (which each
// form sets for its species, with lo = 0 for a divisor that is not usable).
struct Divisors {
  const double* bsd;
  bool unit;  // every bsd is 1: the quotients are the products themselves
  const double* recip;
  const double* lo;
  const double* hi;
};

// Whether the lanes [g, g + lanes) of a row whose listed caprime values have absolute values
// from caLo to caHi (caHi NaN when one is NaN) take the reciprocal route.
[[gnu::always_inline]] inline bool reciprocalPass(const Divisors& div, int g, int lanes,
                                                  double caLo, double caHi) {
  bool usable = true;
  for (int k = g; k < g + lanes; ++k)
    usable = usable & (div.lo[k] * caLo >= kQuotientLow) & (div.hi[k] * caHi <= kQuotientHigh);
  return usable;
}

// The species of a row whose caprime is not 0, into list; their smallest and largest
// |caprime| into caLo and caHi (the bits of a non-negative double order like its value, a NaN
// above infinity).
[[gnu::always_inline]] inline int listRow(int n1, const double* ca, int* list, double& caLo,
                                          double& caHi) {
  constexpr std::uint64_t magnitude = ~(std::uint64_t(1) << 63), infinity = 0x7ffull << 52;
  std::uint64_t lo = infinity, hi = 0;
  int count = 0;
  for (int j = 0; j < n1; ++j) {
    list[count] = j;
    count += ca[j] != 0.0;
    const std::uint64_t bits = std::bit_cast<std::uint64_t>(ca[j]) & magnitude;
    lo = std::min(lo, bits == 0 ? infinity : bits);
    hi = std::max(hi, bits);
  }
  caLo = std::bit_cast<double>(lo), caHi = std::bit_cast<double>(hi);
  return count;
}

// G groups of lanes V (Lanes4, Lanes2 or double) from lane g, side by side in one pass
// over the listed species: each lane the sum over the species in list order. Quotients by
// the reciprocal (Reciprocal) or by division.
// loadLanes for a function compiled for AVX2, which may not take a vector of four from one
// that is not (the ABI of such a value differs).
template <class V>
[[gnu::always_inline]] LQ_AVX2 inline V loadLanesAvx2(const double* p) {
  V v;
  std::memcpy(&v, p, sizeof v);
  return v;
}

template <bool Unit, bool Reciprocal, class V, int G>
[[gnu::always_inline]] LQ_AVX2 inline void laneSums(int g, int count, const int* list,
                                                    const double* B, int stride,
                                                    const double* bmean, const double* ca,
                                                    const Divisors& div, double* sum) {
  constexpr int W = sizeof(V) / sizeof(double);
  V m[G], d[G], y[G], a[G];
  for (int h = 0; h < G; ++h) {
    m[h] = loadLanesAvx2<V>(bmean + g + W * h);
    d[h] = loadLanesAvx2<V>(div.bsd + g + W * h);
    if constexpr (Reciprocal) y[h] = loadLanesAvx2<V>(div.recip + g + W * h);
    a[h] = loadLanesAvx2<V>(sum + g + W * h);  // +0, or the sum over the species of earlier chunks
  }
  for (int t = 0; t < count; ++t) {
    const int j = list[t];
    const double* b = B + std::size_t(j) * stride + g;
    for (int h = 0; h < G; ++h) {
      const V p = (loadLanesAvx2<V>(b + W * h) - m[h]) * ca[j];
      if constexpr (Unit)
        a[h] = a[h] + p;
      else if constexpr (Reciprocal)
        a[h] = a[h] + V(quotientByReciprocal(p, d[h], y[h]));
      else
        a[h] = a[h] + p / d[h];
    }
  }
  for (int h = 0; h < G; ++h) std::memcpy(sum + g + W * h, &a[h], sizeof a[h]);
}

template <bool Unit>
[[gnu::always_inline]] LQ_AVX2 inline void product2Row(int n1, int n4, const double* B,
                                                       int stride, const double* bmean,
                                                       const double* ca, const Divisors& div,
                                                       int* list, double* sum) {
  double caLo, caHi;
  const int count = listRow(n1, ca, list, caLo, caHi);
  int g = 0;
#define LQ_LANES(V, G)                                                                 \
  if (!Unit && reciprocalPass(div, g, G * int(sizeof(V) / sizeof(double)), caLo, caHi)) \
    laneSums<Unit, true, V, G>(g, count, list, B, stride, bmean, ca, div, sum);         \
  else                                                                                  \
    laneSums<Unit, false, V, G>(g, count, list, B, stride, bmean, ca, div, sum)
  for (; g + 8 <= n4; g += 8) LQ_LANES(Lanes4, 2);
  for (; g + 4 <= n4; g += 4) LQ_LANES(Lanes4, 1);
  for (; g + 2 <= n4; g += 2) LQ_LANES(Lanes2, 1);
  for (; g < n4; ++g) LQ_LANES(double, 1);
#undef LQ_LANES
}

// sums holds rows of n4 values, to which the terms of the n1 species are added (rows of zeros
// for new sums); list room for n1 + 8 species.
#define LQ_PRODUCT2_PARAMS                                                                    \
  (int n1, int n3, int n4, const double* B, int stride, const double* bmean,                 \
   const Grid<double>& caprime, const Divisors& div, int* list, double* sums)

// With AVX-512 the form first writes the centred values B - bmean of its species to a table
// whose rows are padded with zeros to whole groups of eight lanes and aligned to 64 bytes,
// taking the bounds of the reciprocal route on the way. Then the rows of caprime run in pairs:
// one pass over the species listed in either row for up to 32 behaviours, G groups of eight
// lanes, the last one masked to the lanes that exist (its other lanes are never stored), each
// value of the table read once for both rows. A species whose caprime is 0 in one row of the
// pair adds that row's signed zeros, which leave its sums as they are: a sum starts at +0, and
// adding doubles to a +0 never gives -0. Lane by lane the operations are those of the other
// forms.

// The centred values of G groups of lanes from lane g0 into the table (rows `width` apart),
// and their bounds for the reciprocal route, in registers over all the species.
template <int G>
[[gnu::always_inline]] LQ_AVX512 inline void centreLanes(int g0, int lanes, int n1,
                                                         const double* B, int stride,
                                                         const double* bmean, double* centred,
                                                         int width, double* lo, double* hi) {
  const __m512d magnitude = _mm512_castsi512_pd(_mm512_set1_epi64(~(std::int64_t(1) << 63)));
  const __mmask8 tail = lanes % 8 == 0 ? __mmask8(0xff) : __mmask8((1u << (lanes % 8)) - 1);
  __mmask8 mask[G];
  __m512d m[G], l[G], h[G];
  for (int g = 0; g < G; ++g) {
    mask[g] = g == G - 1 ? tail : __mmask8(0xff);
    m[g] = _mm512_maskz_loadu_pd(mask[g], bmean + g0 + 8 * g);
    l[g] = _mm512_set1_pd(HUGE_VAL), h[g] = _mm512_setzero_pd();
  }
  for (int j = 0; j < n1; ++j) {
    const double* b = B + std::size_t(j) * stride + g0;
    double* row = centred + std::size_t(j) * width + g0;
    for (int g = 0; g < G; ++g) {
      const __m512d c = _mm512_sub_pd(_mm512_maskz_loadu_pd(mask[g], b + 8 * g), m[g]);
      _mm512_store_pd(row + 8 * g, c);  // +0 in the lanes past n4
      const __m512d size = _mm512_and_pd(c, magnitude);
      l[g] = _mm512_mask_min_pd(
          l[g], _mm512_cmp_pd_mask(size, _mm512_setzero_pd(), _CMP_NEQ_OQ), size, l[g]);
      h[g] = _mm512_mask_max_pd(h[g], mask[g], size, h[g]);
    }
  }
  for (int g = 0; g < G; ++g) {
    _mm512_mask_storeu_pd(lo + g0 + 8 * g, mask[g], l[g]);
    _mm512_mask_storeu_pd(hi + g0 + 8 * g, mask[g], h[g]);
  }
}

// The species whose caprime is not 0 in any of the R rows, eight at a time: their indices
// packed to the front of a vector and stored whole. caLo and caHi bound the non-zero
// |caprime| of the rows as listRow does.
template <int R>
[[gnu::always_inline]] LQ_AVX512 inline int maskedListRows(int n1, const double* const* ca,
                                                           int* list, double& caLo,
                                                           double& caHi) {
  const __m512i magnitude = _mm512_set1_epi64(~(std::int64_t(1) << 63));
  __m512i lo = _mm512_set1_epi64(0x7ffll << 52), hi = _mm512_setzero_si512();
  __m256i index = _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7);
  int count = 0;
  for (int j = 0; j < n1; j += 8) {
    const __mmask8 in = n1 - j >= 8 ? __mmask8(0xff) : __mmask8((1u << (n1 - j)) - 1);
    __mmask8 listed = 0;
    for (int r = 0; r < R; ++r) {
      const __m512d v = _mm512_maskz_loadu_pd(in, ca[r] + j);
      const __mmask8 nonZero = _mm512_mask_cmp_pd_mask(in, v, _mm512_setzero_pd(), _CMP_NEQ_UQ);
      const __m512i bits = _mm512_and_si512(_mm512_castpd_si512(v), magnitude);
      lo = _mm512_mask_min_epu64(lo, nonZero, lo, bits);
      hi = _mm512_mask_max_epu64(hi, in, hi, bits);
      listed |= nonZero;
    }
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(list + count),
                        _mm256_maskz_compress_epi32(listed, index));
    count += std::popcount(unsigned(listed));
    index = _mm256_add_epi32(index, _mm256_set1_epi32(8));
  }
  std::uint64_t l[8], h[8];
  _mm512_storeu_si512(l, lo), _mm512_storeu_si512(h, hi);
  for (int k = 1; k < 8; ++k) l[0] = std::min(l[0], l[k]), h[0] = std::max(h[0], h[k]);
  caLo = std::bit_cast<double>(l[0]), caHi = std::bit_cast<double>(h[0]);
  return count;
}

// G groups of lanes from lane g0 of R rows over the listed species, each sum in a register.
template <bool Unit, bool Reciprocal, int G, int R>
[[gnu::always_inline]] LQ_AVX512 inline void maskedLaneSums(int g0, int lanes, int count,
                                                            const int* list,
                                                            const double* centred, int width,
                                                            const double* const* ca,
                                                            const Divisors& div,
                                                            double* const* sum) {
  const __mmask8 tail = lanes % 8 == 0 ? __mmask8(0xff) : __mmask8((1u << (lanes % 8)) - 1);
  __mmask8 mask[G];
  __m512d d[G], y[G], a[R][G];
  for (int h = 0; h < G; ++h) {
    mask[h] = h == G - 1 ? tail : __mmask8(0xff);
    d[h] = _mm512_mask_loadu_pd(_mm512_set1_pd(1.0), mask[h], div.bsd + g0 + 8 * h);
    if constexpr (Reciprocal)
      y[h] = _mm512_mask_loadu_pd(_mm512_set1_pd(1.0), mask[h], div.recip + g0 + 8 * h);
    for (int r = 0; r < R; ++r) a[r][h] = _mm512_maskz_loadu_pd(mask[h], sum[r] + g0 + 8 * h);
  }
  for (int t = 0; t < count; ++t) {
    const int j = list[t];
    const double* v = centred + std::size_t(j) * width + g0;
    __m512d c[R];
    for (int r = 0; r < R; ++r) c[r] = _mm512_set1_pd(ca[r][j]);
    for (int h = 0; h < G; ++h) {
      const __m512d x = _mm512_load_pd(v + 8 * h);
      for (int r = 0; r < R; ++r) {
        const __m512d p = _mm512_mul_pd(x, c[r]);
        if constexpr (Unit)
          a[r][h] = _mm512_add_pd(a[r][h], p);
        else if constexpr (Reciprocal)
          a[r][h] = _mm512_add_pd(a[r][h], quotientByReciprocal(p, d[h], y[h]));
        else
          a[r][h] = _mm512_add_pd(a[r][h], _mm512_div_pd(p, d[h]));
      }
    }
  }
  for (int h = 0; h < G; ++h)
    for (int r = 0; r < R; ++r) _mm512_mask_storeu_pd(sum[r] + g0 + 8 * h, mask[h], a[r][h]);
}

template <bool Unit, int R>
[[gnu::always_inline]] LQ_AVX512 inline void maskedRows(int n1, int n4, const double* centred,
                                                        int width, const double* const* ca,
                                                        const Divisors& div, int* list,
                                                        double* const* sum) {
  double caLo, caHi;
  const int count = maskedListRows<R>(n1, ca, list, caLo, caHi);
  for (int g0 = 0; g0 < n4; g0 += 32) {
    const int lanes = std::min(32, n4 - g0);
    bool reciprocal = false;
    if constexpr (!Unit) reciprocal = reciprocalPass(div, g0, lanes, caLo, caHi);
#define LQ_PASS(G)                                                                            \
  if (reciprocal)                                                                              \
    maskedLaneSums<Unit, !Unit, G, R>(g0, lanes, count, list, centred, width, ca, div, sum); \
  else                                                                                         \
    maskedLaneSums<Unit, false, G, R>(g0, lanes, count, list, centred, width, ca, div, sum)
    switch ((lanes + 7) / 8) {
      case 1: LQ_PASS(1); break;
      case 2: LQ_PASS(2); break;
      case 3: LQ_PASS(3); break;
      default: LQ_PASS(4); break;
    }
#undef LQ_PASS
  }
}

template <bool Unit>
[[gnu::always_inline]] LQ_AVX512 inline void maskedProduct2(int n1, int n3, int n4,
                                                            const double* centred, int width,
                                                            const Grid<double>& caprime,
                                                            const Divisors& div, int* list,
                                                            double* sums) {
  int i = 0;
  for (; i + 2 <= n3; i += 2) {
    const double* ca[2] = {caprime[i], caprime[i + 1]};
    double* sum[2] = {sums + std::size_t(i) * n4, sums + std::size_t(i + 1) * n4};
    maskedRows<Unit, 2>(n1, n4, centred, width, ca, div, list, sum);
  }
  if (i < n3) {
    const double* ca[1] = {caprime[i]};
    double* sum[1] = {sums + std::size_t(i) * n4};
    maskedRows<Unit, 1>(n1, n4, centred, width, ca, div, list, sum);
  }
}

LQ_AVX512 void product2SumsDoubleAvx512 LQ_PRODUCT2_PARAMS {
  const int width = lanesOfEight(n4);
  double* centred = alignedThreadBuffer<double, 47>(std::size_t(n1) * width);
  double* lo = threadBuffer<double, 45>(std::size_t(width));
  double* hi = threadBuffer<double, 46>(std::size_t(width));
  for (int g0 = 0; g0 < n4; g0 += 32) {
    const int lanes = std::min(32, n4 - g0);
#define LQ_CENTRE(G) centreLanes<G>(g0, lanes, n1, B, stride, bmean, centred, width, lo, hi)
    switch ((lanes + 7) / 8) {
      case 1: LQ_CENTRE(1); break;
      case 2: LQ_CENTRE(2); break;
      case 3: LQ_CENTRE(3); break;
      default: LQ_CENTRE(4); break;
    }
#undef LQ_CENTRE
  }
  Divisors bounded = div;
  if (!div.unit) {
    for (int k = 0; k < n4; ++k)
      if (!usableDivisor(div.bsd[k])) lo[k] = 0.0;
    bounded.lo = lo, bounded.hi = hi;
  }
  if (div.unit)
    maskedProduct2<true>(n1, n3, n4, centred, width, caprime, bounded, list, sums);
  else
    maskedProduct2<false>(n1, n3, n4, centred, width, caprime, bounded, list, sums);
}

// The bounds of the non-zero |B - bmean| of each lane over the species of the call (lo
// infinite and hi 0 for a lane of zeros); lo is 0 for a lane whose divisor is not usable.
LQ_AVX2 void centredBounds(int n1, int n4, const double* B, int stride, const double* bmean,
                           const double* bsd, double* lo, double* hi) {
  for (int k = 0; k < n4; ++k) lo[k] = HUGE_VAL, hi[k] = 0.0;
  for (int j = 0; j < n1; ++j) {
    const double* b = B + std::size_t(j) * stride;
    for (int k = 0; k < n4; ++k) {
      const double c = std::fabs(b[k] - bmean[k]);
      lo[k] = c != 0.0 && c < lo[k] ? c : lo[k];
      hi[k] = c > hi[k] ? c : hi[k];
    }
  }
  for (int k = 0; k < n4; ++k)
    if (!usableDivisor(bsd[k])) lo[k] = 0.0;
}

LQ_AVX2 void product2SumsDoubleAvx2 LQ_PRODUCT2_PARAMS {
  Divisors bounded = div;
  if (!div.unit) {
    double* lo = threadBuffer<double, 45>(std::size_t(n4));
    double* hi = threadBuffer<double, 46>(std::size_t(n4));
    centredBounds(n1, n4, B, stride, bmean, div.bsd, lo, hi);
    bounded.lo = lo, bounded.hi = hi;
  }
  for (int i = 0; i < n3; ++i) {
    double* sum = sums + std::size_t(i) * n4;
    if (div.unit)
      product2Row<true>(n1, n4, B, stride, bmean, caprime[i], bounded, list, sum);
    else
      product2Row<false>(n1, n4, B, stride, bmean, caprime[i], bounded, list, sum);
  }
}
// The baseline divides: each sum receives its species in list order, a row of sums at a time.
void product2SumsDoubleBaseline LQ_PRODUCT2_PARAMS {
  for (int i = 0; i < n3; ++i) {
    double* __restrict sum = sums + std::size_t(i) * n4;
    const double* ca = caprime[i];
    int count = 0;
    for (int j = 0; j < n1; ++j) {
      list[count] = j;
      count += ca[j] != 0.0;
    }
    for (int t = 0; t < count; ++t) {
      const int j = list[t];
      const double* __restrict b = B + std::size_t(j) * stride;
      if (div.unit)
        for (int k = 0; k < n4; ++k) sum[k] = sum[k] + (b[k] - bmean[k]) * ca[j];
      else
        for (int k = 0; k < n4; ++k) sum[k] = sum[k] + ((b[k] - bmean[k]) * ca[j]) / div.bsd[k];
    }
  }
}
#undef LQ_PRODUCT2_PARAMS

// The divisors of product2 for the call's bsd (a constant variable's 0 already replaced by 1)
// and, unless they are all 1, their reciprocals; each wide form bounds its dividends itself.
Divisors divisorsOf(const Observed& obs, const Scratch& s, const double* bsd) {
  const int n4 = obs.n4;
  Divisors div{bsd, true, nullptr, nullptr, nullptr};
  for (int k = 0; k < n4; ++k) div.unit = div.unit && s.bsd[k] == 1.0;
  if (div.unit) return div;
  double* recip = threadBuffer<double, 44>(std::size_t(n4));
  for (int k = 0; k < n4; ++k) recip[k] = 1.0 / bsd[k];
  div.recip = recip;
  return div;
}

// Whether every B - bmean is finite, so that a species whose caprime is 0 adds only signed
// zeros: both sides are bounded well below the largest double.
// A flag and-ed over independent compares (false for NaN too) runs in vector lanes, where a
// running maximum would wait on itself value after value.
LQ_FOR_EACH_TARGET(allBelow,
                   (int n1, int n4, const double* B, int stride, const double* bmean,
                    double bound, bool& below),
                   {
                     std::uint64_t all = ~std::uint64_t(0);
                     for (int j = 0; j < n1; ++j) {
                       const double* b = B + std::size_t(j) * stride;
                       for (int k = 0; k < n4; ++k) all &= -std::uint64_t(std::fabs(b[k]) < bound);
                     }
                     for (int k = 0; k < n4; ++k)
                       all &= -std::uint64_t(std::fabs(bmean[k]) < bound);
                     below = all != 0;
                   })

bool centredValuesFinite(const Observed& obs, const Scratch& s) {
  bool below = false;
  LQ_PICK(allBelow)(obs.n1, obs.n4, obs.B.data(), obs.B.cols(), s.bmean.data(), 4.0e307, below);
  return below;
}

// The sum of product1 for species i over its stations, one lane per habitat variable: the
// unit term of each presence of exactly 1, the literal term of any other non-zero value.
// unit and deviation hold a row of `lanes` values per station.
template <class X>
[[gnu::always_inline]] inline void speciesTerms(int i, int n2, int n3, const Scratch& s,
                                                const X* unit, const X* deviation, int lanes,
                                                const X* csd, X* sum) {
  for (int k = 0; k < n3; ++k) sum[k] = 0;
  if (!s.otherValues[i]) {
    // Only the unit terms, in station order (a scratch that keeps presences only has no A').
    s.forEachPresence(i, [&](int j) {
      const X* u = unit + std::size_t(j) * lanes;
      for (int k = 0; k < n3; ++k) sum[k] = sum[k] + u[k];
    });
    return;
  }
  for (int j = 0; j < n2; ++j) {
    const double a = s.Aprime[j][i];
    if (a == 0.0) continue;
    if (a == 1.0) {
      const X* u = unit + std::size_t(j) * lanes;
      for (int k = 0; k < n3; ++k) sum[k] = sum[k] + u[k];
    } else {
      const X* d = deviation + std::size_t(j) * lanes;
      for (int k = 0; k < n3; ++k) sum[k] = sum[k] + (d[k] * X(a)) / csd[k];
    }
  }
}

template <class X>
void product1Sums(int n1, int n2, int n3, const Scratch& s, const X* unit, const X* deviation,
                  int lanes, const X* csd, X* row, Grid<double>& caprime) {
  for (int i = 0; i < n1; ++i) {
    speciesTerms<X>(i, n2, n3, s, unit, deviation, lanes, csd, row);
    for (int k = 0; k < n3; ++k) caprime[k][i] = static_cast<double>(row[k]);
  }
}

// G groups of lanes V from lane g0 over a species' list of stations, each sum in a register.
template <int G, class V>
[[gnu::always_inline]] inline void listedSums(const Scratch& s, int i, const double* unit,
                                              int lanes, int g0, double* out) {
  constexpr int W = sizeof(V) / sizeof(double);
  V acc[G] = {};
  s.forEachPresence(i, [&](int j) {
    const double* u = unit + std::size_t(j) * lanes + g0;
    for (int g = 0; g < G; ++g) acc[g] += loadLanes<V>(u + W * g);
  });
  for (int g = 0; g < G; ++g) std::memcpy(out + W * g, &acc[g], sizeof acc[g]);
}

// The same for species i and i + 1 side by side, which keeps twice the sums in flight: each
// species still adds its stations in their order.
template <int G, class V>
[[gnu::always_inline]] inline void listedPairSums(const Scratch& s, int i, const double* unit,
                                                  int lanes, int g0, double* out,
                                                  double* next) {
  constexpr int W = sizeof(V) / sizeof(double);
  V a[G] = {}, b[G] = {};
  const auto add = [&](V* acc, int j) {
    const double* u = unit + std::size_t(j) * lanes + g0;
    for (int g = 0; g < G; ++g) acc[g] += loadLanes<V>(u + W * g);
  };
  for (int w = 0; w < s.bitWords; ++w) {
    std::uint64_t m = s.presenceBits[std::size_t(w) * s.bitRow + i],
                  n = s.presenceBits[std::size_t(w) * s.bitRow + i + 1];
    for (; m != 0 && n != 0; m &= m - 1, n &= n - 1)
      add(a, 64 * w + std::countr_zero(m)), add(b, 64 * w + std::countr_zero(n));
    for (; m != 0; m &= m - 1) add(a, 64 * w + std::countr_zero(m));
    for (; n != 0; n &= n - 1) add(b, 64 * w + std::countr_zero(n));
  }
  for (int g = 0; g < G; ++g) {
    std::memcpy(out + W * g, &a[g], sizeof a[g]);
    std::memcpy(next + W * g, &b[g], sizeof b[g]);
  }
}

// In 64 bits: for a species whose presences are all exactly 1, up to 32 lanes (four groups of
// eight with AVX-512, eight groups of four otherwise) run over its list of stations in one
// pass, their sums held in registers that advance side by side; with AVX-512 two such species
// at a time. The rows are padded to `lanes`, a multiple of eight.
template <class V>
[[gnu::always_inline]] inline void product1Rows(int i0, int n1, int n2, int n3, const Scratch& s,
                                                const double* unit, const double* deviation,
                                                int lanes, const double* csd, double* rows) {
  constexpr int W = sizeof(V) / sizeof(double);
  for (int i = i0; i < i0 + n1; ++i) {
    double* sum = rows + std::size_t(i - i0) * lanes;
    if (s.otherValues[i]) {
      speciesTerms<double>(i, n2, n3, s, unit, deviation, lanes, csd, sum);
      continue;
    }
    if (W == 8 && i + 1 < i0 + n1 && !s.otherValues[i + 1]) {
      for (int g0 = 0; g0 < n3; g0 += 32) {
        double *out = sum + g0, *next = sum + lanes + g0;
        switch ((std::min(32, n3 - g0) + 7) / 8) {
          case 1: listedPairSums<1, V>(s, i, unit, lanes, g0, out, next); break;
          case 2: listedPairSums<2, V>(s, i, unit, lanes, g0, out, next); break;
          case 3: listedPairSums<3, V>(s, i, unit, lanes, g0, out, next); break;
          default: listedPairSums<4, V>(s, i, unit, lanes, g0, out, next); break;
        }
      }
      ++i;
      continue;
    }
    for (int g0 = 0; g0 < n3; g0 += 32) {
      double* out = sum + g0;
      switch (std::min(32 / W, (n3 - g0 + W - 1) / W)) {
        case 1: listedSums<1, V>(s, i, unit, lanes, g0, out); break;
        case 2: listedSums<2, V>(s, i, unit, lanes, g0, out); break;
        case 3: listedSums<3, V>(s, i, unit, lanes, g0, out); break;
        case 4: listedSums<4, V>(s, i, unit, lanes, g0, out); break;
        case 5: listedSums<5, V>(s, i, unit, lanes, g0, out); break;
        case 6: listedSums<6, V>(s, i, unit, lanes, g0, out); break;
        case 7: listedSums<7, V>(s, i, unit, lanes, g0, out); break;
        default: listedSums<32 / W, V>(s, i, unit, lanes, g0, out); break;
      }
    }
  }
}

// Each species' sums to its column of caprime (counted from species i0), once all are formed:
// read back at once, the lanes would wait on the wide stores just made.
[[gnu::always_inline]] inline void sumsToColumns(int n1, int n3, const double* rows, int lanes,
                                                 Grid<double>& caprime) {
  for (int i = 0; i < n1; ++i)
    for (int k = 0; k < n3; ++k) caprime[k][i] = rows[std::size_t(i) * lanes + k];
}

// With AVX-512 in blocks of eight species by eight lanes, transposed in registers: a row of
// caprime receives eight species in one store.
LQ_AVX512 void sumsToColumnsAvx512(int n1, int n3, const double* rows, int lanes,
                                   Grid<double>& caprime) {
  const __m512i low = _mm512_setr_epi64(0, 1, 8, 9, 4, 5, 12, 13);
  const __m512i high = _mm512_setr_epi64(2, 3, 10, 11, 6, 7, 14, 15);
  for (int i = 0; i < n1; i += 8) {
    const int species = std::min(8, n1 - i);
    const __mmask8 in = __mmask8((1u << species) - 1);
    for (int k = 0; k < n3; k += 8) {
      __m512d r[8];
      for (int t = 0; t < 8; ++t)
        r[t] = t < species ? _mm512_loadu_pd(rows + std::size_t(i + t) * lanes + k)
                           : _mm512_setzero_pd();
      // Pairs of species, then fours (in each half), then the halves: lane t of species
      // i..i+7 in c[t].
      __m512d a[8], b[8], c[8];
      for (int t = 0; t < 8; t += 2) {
        a[t] = _mm512_maskz_unpacklo_pd(0xff, r[t], r[t + 1]);
        a[t + 1] = _mm512_maskz_unpackhi_pd(0xff, r[t], r[t + 1]);
      }
      for (int h = 0; h < 8; h += 4)
        for (int t = 0; t < 2; ++t) {
          b[h + t] = _mm512_permutex2var_pd(a[h + t], low, a[h + t + 2]);
          b[h + t + 2] = _mm512_permutex2var_pd(a[h + t], high, a[h + t + 2]);
        }
      for (int t = 0; t < 4; ++t) {
        c[t] = _mm512_maskz_shuffle_f64x2(0xff, b[t], b[t + 4], 0x44);
        c[t + 4] = _mm512_maskz_shuffle_f64x2(0xff, b[t], b[t + 4], 0xee);
      }
      for (int t = 0; t < 8 && k + t < n3; ++t) _mm512_mask_storeu_pd(caprime[k + t] + i, in, c[t]);
    }
  }
}

#define LQ_PRODUCT1_PARAMS                                                                  \
  (int i0, int n1, int n2, int n3, const Scratch& s, const double* unit,                    \
   const double* deviation, int lanes, const double* csd, double* rows, Grid<double>& caprime)
#define LQ_PRODUCT1_ARGS i0, n1, n2, n3, s, unit, deviation, lanes, csd, rows
LQ_AVX512 void product1SumsDoubleAvx512 LQ_PRODUCT1_PARAMS {
  product1Rows<Lanes8>(LQ_PRODUCT1_ARGS);
  sumsToColumnsAvx512(n1, n3, rows, lanes, caprime);
}
LQ_AVX2 void product1SumsDoubleAvx2 LQ_PRODUCT1_PARAMS {
  product1Rows<Lanes4>(LQ_PRODUCT1_ARGS);
  sumsToColumns(n1, n3, rows, lanes, caprime);
}
void product1SumsDoubleBaseline LQ_PRODUCT1_PARAMS {
  product1Rows<Lanes4>(LQ_PRODUCT1_ARGS);
  sumsToColumns(n1, n3, rows, lanes, caprime);
}
#undef LQ_PRODUCT1_PARAMS
#undef LQ_PRODUCT1_ARGS

}  // namespace

// The same sums visiting only the presences. For each station the term of a presence of
// exactly 1 is (C - cmean) / csd, computed once per call; other non-zero presences take the
// literal term. The lanes over k are separate sums, each still added in station order.
template <class X>
void product1Listed(const Observed& obs, Scratch& s) {
  const int n1 = obs.n1, n2 = obs.n2, n3 = obs.n3;
  bool finite = true;
  for (int k = 0; k < n3 && finite; ++k) {
    for (int j = 0; j < n2 && finite; ++j)
      finite = std::isfinite(static_cast<double>(X(obs.C[k][j]) - X(s.cmean[k])));
  }
  if (!finite) return product1Reference<X>(obs, s);

  // Padding lanes beyond n3, to a multiple of eight, hold zero terms; their sums are never
  // stored.
  const int lanes = (n3 + 7) / 8 * 8;
  X* unit = alignedThreadBuffer<X, 30>(std::size_t(n2) * lanes);  // the term of a presence of 1
  X* deviation = threadBuffer<X, 31>(std::size_t(n2) * lanes);
  X* csd = threadBuffer<X, 32>(std::size_t(lanes));
  // One species' sums (long double), or those of every species (double).
  X* row = threadBuffer<X, 33>(std::size_t(std::is_same_v<X, double> ? n1 : 1) * lanes);
  for (int k = 0; k < n3; ++k) csd[k] = s.csd[k] == 0.0 ? X(1) : X(s.csd[k]);
  for (int k = n3; k < lanes; ++k) csd[k] = X(1);
  for (int j = 0; j < n2; ++j) {
    X* u = unit + std::size_t(j) * lanes;
    X* d = deviation + std::size_t(j) * lanes;
    for (int k = 0; k < n3; ++k) {
      d[k] = X(obs.C[k][j]) - X(s.cmean[k]);
      u[k] = d[k] / csd[k];
    }
    for (int k = n3; k < lanes; ++k) d[k] = u[k] = X(0);
  }

  if constexpr (std::is_same_v<X, double>)
    LQ_PICK(product1SumsDouble)(0, n1, n2, n3, s, unit, deviation, lanes, csd, row, s.caprime);
  else
    product1Sums<X>(n1, n2, n3, s, unit, deviation, lanes, csd, row, s.caprime);
  // A constant variable's row is zeroed after.
  for (int k = 0; k < n3; ++k)
    if (s.csd[k] == 0.0)
      for (int i = 0; i < n1; ++i) s.caprime[k][i] = 0.0;
}

template <class X>
void product1(const Observed& obs, Scratch& s) {
  listPresences(obs, s);
  product1Listed<X>(obs, s);
}

template <class X>
void product2(const Observed& obs, Scratch& s, Matrix& out) {
  const int n1 = obs.n1, n3 = obs.n3, n4 = obs.n4;
  X* sums = threadBuffer<X, 40>(std::size_t(n3) * n4);
  X* bsd = threadBuffer<X, 41>(std::size_t(n4));
  bool unitDeviations = true;
  for (int k = 0; k < n4; ++k) {
    bsd[k] = s.bsd[k] == 0.0 ? X(1) : X(s.bsd[k]);
    unitDeviations = unitDeviations && s.bsd[k] == 1.0;
  }
  if constexpr (std::is_same_v<X, double>) {
    if (!centredValuesFinite(obs, s)) return product2Reference<X>(obs, s, out);
    int* list = threadBuffer<int, 43>(std::size_t(n1) + 8);
    std::fill(sums, sums + std::size_t(n3) * n4, 0.0);
    LQ_PICK(product2SumsDouble)(n1, n3, n4, obs.B.data(), obs.B.cols(), s.bmean.data(),
                                s.caprime, divisorsOf(obs, s, bsd), list, sums);
  } else {
    X* centred = threadBuffer<X, 42>(std::size_t(n1) * n4);
    bool finite = true;
    for (int j = 0; j < n1; ++j)
      for (int k = 0; k < n4; ++k) {
        X& c = centred[std::size_t(j) * n4 + k];
        c = X(obs.B[j][k]) - X(s.bmean[k]);
        finite = finite && std::isfinite(static_cast<double>(c));
      }
    if (!finite) return product2Reference<X>(obs, s, out);
    product2Sums<X>(n1, n3, n4, centred, s.caprime, bsd, unitDeviations, sums);
  }
  for (int i = 0; i < n3; ++i)
    for (int k = 0; k < n4; ++k) {
      X v = sums[std::size_t(i) * n4 + k];
      if (isCorrelation(obs.method)) v = v / (X(obs.total) - X(1));
      out[i][k] = s.bsd[k] == 0.0 ? 0.0 : static_cast<double>(v);
    }
}

namespace {

// The two products of a scratch that keeps presences only, chunk by chunk of species: caprime
// holds the columns of one chunk, which product2 adds to its sums before the next chunk is
// formed, so each cell still receives its terms species after species. Data whose terms the
// fast forms leave to the literal loops takes the whole caprime.
void productsByChunks(const Observed& obs, Scratch& s, Matrix& out) {
  const int n1 = obs.n1, n2 = obs.n2, n3 = obs.n3, n4 = obs.n4;
  bool finite = centredValuesFinite(obs, s);
  for (int k = 0; k < n3 && finite; ++k)
    for (int j = 0; j < n2 && finite; ++j) finite = std::isfinite(obs.C[k][j] - s.cmean[k]);
  if (!finite) {
    Observed::fit(s.caprime, n3, n1);
    product1Listed<double>(obs, s);
    return product2<double>(obs, s, out);
  }
  const int lanes = (n3 + 7) / 8 * 8;
  double* unit = alignedThreadBuffer<double, 30>(std::size_t(n2) * lanes);
  double* csd = threadBuffer<double, 32>(std::size_t(lanes));
  double* rows = threadBuffer<double, 33>(std::size_t(std::min(n1, kSpeciesChunk)) * lanes);
  for (int k = 0; k < n3; ++k) csd[k] = s.csd[k] == 0.0 ? 1.0 : s.csd[k];
  for (int k = n3; k < lanes; ++k) csd[k] = 1.0;
  for (int j = 0; j < n2; ++j) {
    double* u = unit + std::size_t(j) * lanes;
    for (int k = 0; k < n3; ++k) u[k] = (obs.C[k][j] - s.cmean[k]) / csd[k];
    for (int k = n3; k < lanes; ++k) u[k] = 0.0;
  }
  double* sums = threadBuffer<double, 40>(std::size_t(n3) * n4);
  double* bsd = threadBuffer<double, 41>(std::size_t(n4));
  for (int k = 0; k < n4; ++k) bsd[k] = s.bsd[k] == 0.0 ? 1.0 : s.bsd[k];
  const Divisors div = divisorsOf(obs, s, bsd);
  std::fill(sums, sums + std::size_t(n3) * n4, 0.0);
  const int chunk = std::min(n1, kSpeciesChunk);
  Observed::fit(s.caprime, n3, chunk);
  int* list = threadBuffer<int, 43>(std::size_t(chunk) + 8);
  for (int i0 = 0; i0 < n1; i0 += chunk) {
    const int n = std::min(chunk, n1 - i0);
    // Every species of the data has only unit terms: no deviation table is read.
    LQ_PICK(product1SumsDouble)(i0, n, n2, n3, s, unit, nullptr, lanes, csd, rows, s.caprime);
    for (int k = 0; k < n3; ++k)
      if (s.csd[k] == 0.0)
        for (int i = 0; i < n; ++i) s.caprime[k][i] = 0.0;
    LQ_PICK(product2SumsDouble)(n, n3, n4, obs.B[i0], obs.B.cols(), s.bmean.data(), s.caprime,
                                div, list, sums);
  }
  for (int i = 0; i < n3; ++i)
    for (int k = 0; k < n4; ++k) {
      double v = sums[std::size_t(i) * n4 + k];
      if (isCorrelation(obs.method)) v = v / (obs.total - 1.0);
      out[i][k] = s.bsd[k] == 0.0 ? 0.0 : v;
    }
}

}  // namespace

template <class X>
void prod1(const Observed& obs, Scratch& s, Draw flag, Matrix& out) {
  if (flag == Draw::Observed)
    copyTransposed(obs, s);
  else
    permute(obs, s);
  if (isContingency(obs.method)) {
    for (int k = 0; k < obs.n4; ++k) s.bmean[k] = 0.0, s.bsd[k] = 1.0;
    for (int k = 0; k < obs.n3; ++k) s.cmean[k] = 0.0, s.csd[k] = 1.0;
  }
  listPresences(obs, s);
  // Codings of zeros and ones: the table is a count of the presence words (stats/count_table.h).
  if constexpr (!kLiteralKernels)
    if (isContingency(obs.method) && countedTable(obs, s, out)) return;
  if (!isContingency(obs.method)) {
    // Models 1 and 2 keep every species' number of presences: the B side stays as observed.
    if (flag == Draw::Observed || obs.model >= 3) standardiseBListed<X>(obs, s);
    standardiseCListed<X>(obs, s);
  }
  if constexpr (kLiteralKernels) {
    product1Reference<X>(obs, s);
    product2Reference<X>(obs, s, out);
  } else if constexpr (std::is_same_v<X, double>) {
    if (s.listsOnly) return productsByChunks(obs, s, out);
    product1Listed<X>(obs, s);
    product2<X>(obs, s, out);
  } else {
    // A scratch that keeps presences only has caprime for a chunk of species, which only the
    // 64-bit products take in turn: here it holds every species.
    if (s.listsOnly) Observed::fit(s.caprime, obs.n3, obs.n1);
    product1Listed<X>(obs, s);
    product2<X>(obs, s, out);
  }
}

#define LQ_INSTANTIATE(X)                                                  \
  template void prod1<X>(const Observed&, Scratch&, Draw, Matrix&);         \
  template void standardiseB<X>(const Observed&, Scratch&);                \
  template void standardiseC<X>(const Observed&, Scratch&);                \
  template void product1<X>(const Observed&, Scratch&);                    \
  template void product2<X>(const Observed&, Scratch&, Matrix&);           \
  template void product1Reference<X>(const Observed&, Scratch&);           \
  template void product2Reference<X>(const Observed&, Scratch&, Matrix&);
LQ_INSTANTIATE(double)
LQ_INSTANTIATE(long double)
#undef LQ_INSTANTIATE

}  // namespace lq
