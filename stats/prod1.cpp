#include "stats/prod1.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cmath>
#include <cstring>
#include <type_traits>

#include "random/permute.h"
#include "base/targets.h"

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

// Lanes over the habitat variables, padded to a multiple of four with zero values.
constexpr int kHabitatLanes = (kMaxHabitat + 3) / 4 * 4;

// Four lanes as one value: element by element the same IEEE operations, one AVX2 register or
// two SSE2 ones.
typedef double Lanes4 __attribute__((vector_size(32), aligned(8), may_alias));
// The helpers that return such values are always inlined, so no call passes one across the
// AVX / baseline boundary whose ABI GCC warns about.
#pragma GCC diagnostic ignored "-Wpsabi"
typedef double Lanes2 __attribute__((vector_size(16), aligned(8), may_alias));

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

template <class X, bool BySpecies, int Width>
[[gnu::always_inline]] inline void presenceSums(int n1, int n, const Scratch& s,
                                                const double (*rows)[Width], double* sumOut,
                                                double* squaresOut) {
  double sum[kMaxGroups], squares[kMaxGroups];
  for (int k = 0; k < n; ++k) sum[k] = 0.0, squares[k] = 0.0;
  for (int i = 0; i < n1; ++i)
    for (int t = 0; t < s.presenceCount[i]; ++t)
      addSumsAndSquares<X>(sum, squares, rows[BySpecies ? i : s.presences[i][t]], n);
  for (int k = 0; k < n; ++k) sumOut[k] = sum[k], squaresOut[k] = squares[k];
}


// The values of a presence: the row of its species in B, or of its station in C transposed.
LQ_FOR_EACH_TARGET(speciesSumsDouble,
                   (int n1, int n, const Scratch& s, const double (*rows)[kMaxBehaviours],
                    double* sum, double* squares),
                   { presenceSums<double, true>(n1, n, s, rows, sum, squares); })
// G groups of four lanes from lane g0 over all the presences, the sums and sums of squares
// each in a register; `lanes` of them are stored.
template <int G>
[[gnu::always_inline]] inline void stationGroups(int n1, const Scratch& s,
                                                 const double (*rows)[kHabitatLanes], int g0,
                                                 int lanes, double* sumOut, double* squaresOut) {
  Lanes4 sum[G] = {}, squares[G] = {};
  for (int i = 0; i < n1; ++i)
    for (int t = 0; t < s.presenceCount[i]; ++t) {
      const double* v = rows[s.presences[i][t]] + g0;
      for (int g = 0; g < G; ++g) {
        const Lanes4 x = *reinterpret_cast<const Lanes4*>(v + 4 * g);
        sum[g] = sum[g] + x;
        squares[g] = squares[g] + x * x;
      }
    }
  for (int k = 0; k < lanes; ++k)
    sumOut[g0 + k] = sum[k / 4][k % 4], squaresOut[g0 + k] = squares[k / 4][k % 4];
}

// In 64 bits the C side runs lane-group by lane-group over all the presences: up to four
// groups of four lanes at once, their sums and sums of squares held in eight registers.
LQ_FOR_EACH_TARGET(stationSumsDouble,
                   (int n1, int n, const Scratch& s, const double (*rows)[kHabitatLanes],
                    double* sumOut, double* squaresOut),
                   {
                     for (int g0 = 0; g0 < n; g0 += 16) {
                       const int lanes = std::min(16, n - g0);
                       switch ((lanes + 3) / 4) {
                         case 1:
                           stationGroups<1>(n1, s, rows, g0, lanes, sumOut, squaresOut);
                           break;
                         case 2:
                           stationGroups<2>(n1, s, rows, g0, lanes, sumOut, squaresOut);
                           break;
                         case 3:
                           stationGroups<3>(n1, s, rows, g0, lanes, sumOut, squaresOut);
                           break;
                         default:
                           stationGroups<4>(n1, s, rows, g0, lanes, sumOut, squaresOut);
                           break;
                       }
                     }
                   })

template <class X>
void speciesSums(int n1, int n, const Scratch& s, const double (*rows)[kMaxBehaviours],
                 double* sum, double* squares) {
  if constexpr (std::is_same_v<X, double>)
    (avx2Kernels() ? speciesSumsDoubleAvx2 : speciesSumsDoubleBaseline)(n1, n, s, rows, sum, squares);
  else
    presenceSums<X, true>(n1, n, s, rows, sum, squares);
}

template <class X>
void stationSums(int n1, int n, const Scratch& s, const double (*rows)[kHabitatLanes], double* sum,
                 double* squares) {
  if constexpr (std::is_same_v<X, double>)
    (avx2Kernels() ? stationSumsDoubleAvx2 : stationSumsDoubleBaseline)(n1, n, s, rows, sum, squares);
  else
    presenceSums<X, false>(n1, n, s, rows, sum, squares);
}

template <class X>
void standardiseBListed(const Observed& obs, Scratch& s) {
  double sum[kMaxBehaviours], sq[kMaxBehaviours];
  speciesSums<X>(obs.n1, obs.n4, s, obs.B, sum, sq);
  for (int k = 0; k < obs.n4; ++k)
    meanAndDeviation<X>(sum[k], sq[k], obs.total, s.bmean[k], s.bsd[k]);
}

template <class X>
void standardiseCListed(const Observed& obs, Scratch& s) {
  // C transposed, padded with zeros to the last group of four lanes the sums read.
  double stations[kMaxStations][kHabitatLanes];
  const int padded = std::min(kHabitatLanes, (obs.n3 + 3) / 4 * 4);
  for (int j = 0; j < obs.n2; ++j) {
    for (int k = 0; k < obs.n3; ++k) stations[j][k] = obs.C[k][j];
    for (int k = obs.n3; k < padded; ++k) stations[j][k] = 0.0;
  }
  double sum[kMaxHabitat], sq[kMaxHabitat];
  stationSums<X>(obs.n1, obs.n3, s, stations, sum, sq);
  for (int k = 0; k < obs.n3; ++k)
    meanAndDeviation<X>(sum[k], sq[k], obs.total, s.cmean[k], s.csd[k]);
}

}  // namespace

// Bit j of a species' words is set when its Aprime at station j is exactly 1; `other` is not 0
// for a species with some value neither 0 nor 1. A row of Aprime holds one station for every
// species, so each station is compared for all the species at once, in vector lanes.
namespace {
constexpr int kPresenceWords = (kMaxStations + 63) / 64;
LQ_FOR_EACH_TARGET(presenceBits,
                   (int n1, int n2, const Scratch& s, std::uint64_t (*ones)[kMaxSpecies],
                    std::uint64_t* other),
                   {
                     for (int j = 0; j < n2; ++j) {
                       const double* a = s.Aprime[j];
                       std::uint64_t* word = ones[j / 64];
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

void listPresences(const Observed& obs, Scratch& s) {
  const int n1 = obs.n1, n2 = obs.n2, words = std::min(kPresenceWords, (n2 + 63) / 64);
  std::uint64_t ones[kPresenceWords][kMaxSpecies];
  std::uint64_t other[kMaxSpecies];
  for (int w = 0; w < words; ++w)
    for (int i = 0; i < n1; ++i) ones[w][i] = 0;
  for (int i = 0; i < n1; ++i) other[i] = 0;
  (avx2Kernels() ? presenceBitsAvx2 : presenceBitsBaseline)(n1, n2, s, ones, other);
  // The lists come out of the bits in station order.
  for (int i = 0; i < n1; ++i) {
    int n = 0;
    for (int w = 0; w < words; ++w)
      for (std::uint64_t m = ones[w][i]; m != 0; m &= m - 1)
        s.presences[i][n++] = 64 * w + std::countr_zero(m);
    s.presenceCount[i] = n;
    s.otherValues[i] = other[i] != 0;
  }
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
        sum = sum + ((X(obs.C[k][j]) - X(s.cmean[k])) * X(s.Aprime[j][i])) / X(s.csd[k]);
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
      if (obs.method == 2) sum = sum / (X(obs.total) - X(1));
      out[i][k] = static_cast<double>(sum);
    }
}

namespace {

// The sums of product2 over the species, one lane per behaviour. A species whose caprime is
// exactly 0 adds signed zeros (the centred values are finite), so it is skipped; with unit
// deviations (method 1) the division by exactly 1.0 is the identity.
template <class X>
[[gnu::always_inline]] inline void product2Sums(int n1, int n3, int n4,
                                                const X (*centred)[kMaxBehaviours],
                                                const double (*caprime)[kMaxSpecies],
                                                const X* bsd, bool unitDeviations,
                                                X (*sums)[kMaxBehaviours]) {
  for (int i = 0; i < n3; ++i) {
    X* sum = sums[i];
    for (int k = 0; k < n4; ++k) sum[k] = 0;
    const double* ca = caprime[i];
    for (int j = 0; j < n1; ++j) {
      if (ca[j] == 0.0) continue;
      const X c = X(ca[j]);
      const X* b = centred[j];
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
// one for the rest of the row.

// W lanes from g as one value V (Lanes4, Lanes2 or double): the sum over the listed species.
template <bool Unit, class V>
[[gnu::always_inline]] inline V laneSums(int g, int count, const int* list,
                                         const double (*B)[kMaxBehaviours], const double* bmean,
                                         const double* ca, const double* bsd) {
  const auto load = [](const double* p) {
    V v;
    std::memcpy(&v, p, sizeof v);
    return v;
  };
  const V m = load(bmean + g), d = load(bsd + g);
  V a{};
  for (int t = 0; t < count; ++t) {
    const int j = list[t];
    const V p = (load(B[j] + g) - m) * ca[j];
    if constexpr (Unit)
      a = a + p;
    else
      a = a + p / d;
  }
  return a;
}

template <bool Unit>
[[gnu::always_inline]] inline void product2Row(int n1, int n4, const double (*B)[kMaxBehaviours],
                                               const double* bmean, const double* ca,
                                               const double* bsd, double* sum) {
  int list[kMaxSpecies];
  int count = 0;
  for (int j = 0; j < n1; ++j) {
    list[count] = j;
    count += ca[j] != 0.0;
  }
  const auto store = [&](int g, const auto& v) { std::memcpy(sum + g, &v, sizeof v); };
  int g = 0;
  for (; g + 8 <= n4; g += 8) {
    // Two groups in one pass over the list, so two sums advance side by side.
    Lanes4 m[2], d[2], a[2] = {};
    for (int h = 0; h < 2; ++h) {
      std::memcpy(&m[h], bmean + g + 4 * h, sizeof(Lanes4));
      std::memcpy(&d[h], bsd + g + 4 * h, sizeof(Lanes4));
    }
    for (int t = 0; t < count; ++t) {
      const int j = list[t];
      for (int h = 0; h < 2; ++h) {
        Lanes4 b;
        std::memcpy(&b, B[j] + g + 4 * h, sizeof b);
        const Lanes4 p = (b - m[h]) * ca[j];
        if constexpr (Unit)
          a[h] = a[h] + p;
        else
          a[h] = a[h] + p / d[h];
      }
    }
    store(g, a[0]), store(g + 4, a[1]);
  }
  for (; g + 4 <= n4; g += 4) store(g, laneSums<Unit, Lanes4>(g, count, list, B, bmean, ca, bsd));
  for (; g + 2 <= n4; g += 2) store(g, laneSums<Unit, Lanes2>(g, count, list, B, bmean, ca, bsd));
  for (; g < n4; ++g) store(g, laneSums<Unit, double>(g, count, list, B, bmean, ca, bsd));
}

LQ_FOR_EACH_TARGET(product2SumsDouble,
                   (int n1, int n3, int n4, const double (*B)[kMaxBehaviours],
                    const double* bmean, const double (*caprime)[kMaxSpecies], const double* bsd,
                    bool unitDeviations, double (*sums)[kMaxBehaviours]),
                   {
                     for (int i = 0; i < n3; ++i) {
                       if (unitDeviations)
                         product2Row<true>(n1, n4, B, bmean, caprime[i], bsd, sums[i]);
                       else
                         product2Row<false>(n1, n4, B, bmean, caprime[i], bsd, sums[i]);
                     }
                   })

void product2SumsDouble(int n1, int n3, int n4, const double (*B)[kMaxBehaviours],
                        const double* bmean, const double (*caprime)[kMaxSpecies],
                        const double* bsd, bool unitDeviations, double (*sums)[kMaxBehaviours]) {
  (avx2Kernels() ? product2SumsDoubleAvx2 : product2SumsDoubleBaseline)(
      n1, n3, n4, B, bmean, caprime, bsd, unitDeviations, sums);
}

// Whether every B - bmean is finite, so that a species whose caprime is 0 adds only signed
// zeros: both sides are bounded well below the largest double.
// A flag and-ed over independent compares (false for NaN too) runs in vector lanes, where a
// running maximum would wait on itself value after value.
LQ_FOR_EACH_TARGET(allBelow,
                   (int n1, int n4, const double (*B)[kMaxBehaviours], const double* bmean,
                    double bound, bool& below),
                   {
                     std::uint64_t all = ~std::uint64_t(0);
                     for (int j = 0; j < n1; ++j)
                       for (int k = 0; k < n4; ++k)
                         all &= -std::uint64_t(std::fabs(B[j][k]) < bound);
                     for (int k = 0; k < n4; ++k) all &= -std::uint64_t(std::fabs(bmean[k]) < bound);
                     below = all != 0;
                   })

bool centredValuesFinite(const Observed& obs, const Scratch& s) {
  bool below = false;
  (avx2Kernels() ? allBelowAvx2 : allBelowBaseline)(obs.n1, obs.n4, obs.B, s.bmean, 4.0e307, below);
  return below;
}

// The sum of product1 for species i over its stations, one lane per habitat variable: the
// unit term of each presence of exactly 1, the literal term of any other non-zero value.
template <class X>
[[gnu::always_inline]] inline void speciesTerms(int i, int n2, int n3, const Scratch& s,
                                                const X (*unit)[kHabitatLanes],
                                                const X (*deviation)[kHabitatLanes],
                                                const X* csd, X* sum) {
  for (int k = 0; k < n3; ++k) sum[k] = 0;
  for (int j = 0; j < n2; ++j) {
    const double a = s.Aprime[j][i];
    if (a == 0.0) continue;
    if (a == 1.0) {
      const X* u = unit[j];
      for (int k = 0; k < n3; ++k) sum[k] = sum[k] + u[k];
    } else {
      const X* d = deviation[j];
      for (int k = 0; k < n3; ++k) sum[k] = sum[k] + (d[k] * X(a)) / csd[k];
    }
  }
}

template <class X>
void product1Sums(int n1, int n2, int n3, const Scratch& s, const X (*unit)[kHabitatLanes],
                  const X (*deviation)[kHabitatLanes], const X* csd, X (*sums)[kHabitatLanes]) {
  for (int i = 0; i < n1; ++i) speciesTerms<X>(i, n2, n3, s, unit, deviation, csd, sums[i]);
}

// G groups of four lanes from lane g0 over a species' list of stations, each sum in a register.
template <int G>
[[gnu::always_inline]] inline void listedSums(int count, const int* list,
                                              const double (*unit)[kHabitatLanes], int g0,
                                              double* out) {
  Lanes4 acc[G] = {};
  for (int t = 0; t < count; ++t) {
    const double* u = unit[list[t]] + g0;
    for (int g = 0; g < G; ++g) acc[g] += *reinterpret_cast<const Lanes4*>(u + 4 * g);
  }
  for (int g = 0; g < G; ++g) *reinterpret_cast<Lanes4*>(out + 4 * g) = acc[g];
}

// In 64 bits: for a species whose presences are all exactly 1, up to eight groups of four
// lanes run over its list of stations in one pass, their sums held in eight registers that
// advance side by side.
LQ_FOR_EACH_TARGET(product1SumsDouble,
                   (int n1, int n2, int n3, const Scratch& s,
                    const double (*unit)[kHabitatLanes], const double (*deviation)[kHabitatLanes],
                    const double* csd, double (*sums)[kHabitatLanes]),
                   {
                     for (int i = 0; i < n1; ++i) {
                       if (s.otherValues[i]) {
                         speciesTerms<double>(i, n2, n3, s, unit, deviation, csd, sums[i]);
                         continue;
                       }
                       const int* list = s.presences[i];
                       const int count = s.presenceCount[i];
                       for (int g0 = 0; g0 < n3; g0 += 32) {
                         double* out = sums[i] + g0;
                         switch (std::min(8, (n3 - g0 + 3) / 4)) {
                           case 1: listedSums<1>(count, list, unit, g0, out); break;
                           case 2: listedSums<2>(count, list, unit, g0, out); break;
                           case 3: listedSums<3>(count, list, unit, g0, out); break;
                           case 4: listedSums<4>(count, list, unit, g0, out); break;
                           case 5: listedSums<5>(count, list, unit, g0, out); break;
                           case 6: listedSums<6>(count, list, unit, g0, out); break;
                           case 7: listedSums<7>(count, list, unit, g0, out); break;
                           default: listedSums<8>(count, list, unit, g0, out); break;
                         }
                       }
                     }
                   })

void product1SumsDouble(int n1, int n2, int n3, const Scratch& s,
                        const double (*unit)[kHabitatLanes],
                        const double (*deviation)[kHabitatLanes], const double* csd,
                        double (*sums)[kHabitatLanes]) {
  (avx2Kernels() ? product1SumsDoubleAvx2 : product1SumsDoubleBaseline)(n1, n2, n3, s, unit, deviation,
                                                                    csd, sums);
}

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

  // Padding lanes beyond n3, to the last group of four lanes the sums read, hold zero terms;
  // their sums are never stored.
  X unit[kMaxStations][kHabitatLanes];  // the term of a presence of 1, station-major
  X deviation[kMaxStations][kHabitatLanes];
  X csd[kHabitatLanes];
  const int padded = std::min(kHabitatLanes, (n3 + 3) / 4 * 4);
  for (int k = 0; k < n3; ++k) csd[k] = s.csd[k] == 0.0 ? X(1) : X(s.csd[k]);
  for (int k = n3; k < padded; ++k) csd[k] = X(1);
  for (int j = 0; j < n2; ++j) {
    for (int k = 0; k < n3; ++k) {
      deviation[j][k] = X(obs.C[k][j]) - X(s.cmean[k]);
      unit[j][k] = deviation[j][k] / csd[k];
    }
    for (int k = n3; k < padded; ++k) deviation[j][k] = unit[j][k] = X(0);
  }

  X sums[kMaxSpecies][kHabitatLanes];  // on the stack: a worker thread makes no copy of it
  if constexpr (std::is_same_v<X, double>)
    product1SumsDouble(n1, n2, n3, s, unit, deviation, csd, sums);
  else
    product1Sums<X>(n1, n2, n3, s, unit, deviation, csd, sums);
  // Species by species, so that the reads run along the rows of sums and the writes along the
  // 30-odd rows of caprime at once; a constant variable's row is zeroed after.
  for (int i = 0; i < n1; ++i)
    for (int k = 0; k < n3; ++k) s.caprime[k][i] = static_cast<double>(sums[i][k]);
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
  X sums[kMaxHabitat][kMaxBehaviours];
  X bsd[kMaxBehaviours];
  bool unitDeviations = true;
  for (int k = 0; k < n4; ++k) {
    bsd[k] = s.bsd[k] == 0.0 ? X(1) : X(s.bsd[k]);
    unitDeviations = unitDeviations && s.bsd[k] == 1.0;
  }
  if constexpr (std::is_same_v<X, double>) {
    if (!centredValuesFinite(obs, s)) return product2Reference<X>(obs, s, out);
    product2SumsDouble(n1, n3, n4, obs.B, s.bmean, s.caprime, bsd, unitDeviations, sums);
  } else {
    X centred[kMaxSpecies][kMaxBehaviours];
    bool finite = true;
    for (int j = 0; j < n1; ++j)
      for (int k = 0; k < n4; ++k) {
        centred[j][k] = X(obs.B[j][k]) - X(s.bmean[k]);
        finite = finite && std::isfinite(static_cast<double>(centred[j][k]));
      }
    if (!finite) return product2Reference<X>(obs, s, out);
    product2Sums<X>(n1, n3, n4, centred, s.caprime, bsd, unitDeviations, sums);
  }
  for (int i = 0; i < n3; ++i)
    for (int k = 0; k < n4; ++k) {
      X v = sums[i][k];
      if (obs.method == 2) v = v / (X(obs.total) - X(1));
      out[i][k] = s.bsd[k] == 0.0 ? 0.0 : static_cast<double>(v);
    }
}

template <class X>
void prod1(const Observed& obs, Scratch& s, int flag, Matrix& out) {
  if (flag == 0)
    copyTransposed(obs, s);
  else
    permute(obs, s);
  if (obs.method == 1) {
    for (int k = 0; k < obs.n4; ++k) s.bmean[k] = 0.0, s.bsd[k] = 1.0;
    for (int k = 0; k < obs.n3; ++k) s.cmean[k] = 0.0, s.csd[k] = 1.0;
  }
  listPresences(obs, s);
  if (obs.method != 1) {
    // Models 1 and 2 keep every species' number of presences: the B side stays as observed.
    if (flag == 0 || obs.model >= 3) standardiseBListed<X>(obs, s);
    standardiseCListed<X>(obs, s);
  }
  if constexpr (kLiteralKernels) {
    product1Reference<X>(obs, s);
    product2Reference<X>(obs, s, out);
  } else {
    product1Listed<X>(obs, s);
    product2<X>(obs, s, out);
  }
}

#define LQ_INSTANTIATE(X)                                                  \
  template void prod1<X>(const Observed&, Scratch&, int, Matrix&);         \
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
