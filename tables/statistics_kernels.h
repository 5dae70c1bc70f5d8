// The kernels of TableStatistics, included by the files that compile them for one processor
// form each (table_statistics_avx512.cpp, _avx2.cpp, _baseline.cpp), so that the three forms
// compile side by side, and by table_statistics.cpp for the lanes it lays out. Private to
// those files.
#pragma once

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

#include "base/group_ratio.h"
#include "base/quotients.h"
#include "base/targets.h"
#include "tables/table_statistics.h"

namespace lq::tables {

// mean = S / total and sd = sqrt((Q - S*S/total) / (total - 1)); a deviation whose variance
// term is not positive, or with at most one observation, is exactly 0 (a constant variable).
inline void meanAndDeviation(double S, double Q, double total, double& mean, double& sd) {
  mean = total == 0 ? 0.0 : S / total;
  const double variance = Q - S * S / total;
  sd = total <= 1 || !(variance > 0) ? 0.0 : std::sqrt(variance / (total - 1.0));
}

// Sums run over groups of this many lanes, each group's sums held in registers across a whole
// loop; the lanes are independent sums, each receiving its terms in the defined order.
constexpr int kLanes = 4;
inline int lanesFor(int n) { return (n + kLanes - 1) / kLanes * kLanes; }

// The widest block of lanes each processor form runs: as many sums as its registers hold side
// by side (32 lanes are 4 AVX-512 registers a sum; the narrower forms' registers would spill,
// and the compiler takes minutes over such blocks).
constexpr int kWidestAvx512 = 32, kWidestAvx2 = 16, kWidestBaseline = 8;

// The last block of forLaneBlocks: `rest` lanes, a multiple of kLanes below Widest.
template <int W, class Body>
[[gnu::always_inline]] inline void lastLaneBlock(int rest, int first, Body& body) {
  if constexpr (W >= kLanes) {
    if (rest == W)
      body.template operator()<W>(first);
    else
      lastLaneBlock<W - kLanes>(rest, first, body);
  }
}

// Runs body.operator()<W>(first) over blocks of W lanes covering [0, lanes) (lanes a multiple
// of kLanes), as wide as Widest: one pass over the terms then advances every sum of a block
// side by side, each held in a register.
template <int Widest, class Body>
[[gnu::always_inline]] inline void forLaneBlocks(int lanes, Body&& body) {
  int first = 0;
  for (; first + Widest <= lanes; first += Widest) body.template operator()<Widest>(first);
  lastLaneBlock<Widest - kLanes>(lanes - first, first, body);
}

// W doubles side by side, as wide as the processor form takes them: each operation is the
// IEEE operation of every lane.
template <int W>
struct VecOf {
  typedef double type __attribute__((vector_size(W * sizeof(double))));
};
template <int W>
using Vec = typename VecOf<W>::type;
template <int W>
struct VecBitsOf {
  typedef long long type __attribute__((vector_size(W * sizeof(long long))));
};
template <int W>
using VecBits = typename VecBitsOf<W>::type;
// The vectors are passed and returned only in helpers that are always inlined, so no call
// passes one across the AVX / baseline boundary whose ABI GCC warns about.
#pragma GCC diagnostic ignored "-Wpsabi"
template <int W>
[[gnu::always_inline]] inline Vec<W> load(const double* p) {
  Vec<W> v;
  std::memcpy(&v, p, sizeof v);
  return v;
}
template <int W>
[[gnu::always_inline]] inline void store(double* p, const Vec<W>& v) {
  std::memcpy(p, &v, sizeof v);
}

// A processor form by the widest block of lanes it runs: the doubles one of its registers
// holds (8 AVX-512, 4 AVX2, 2 baseline) and how many registers it has. A vector wider than a
// register the compiler builds piece by piece in memory (a scalar times one, or a mask of
// one, is written 8 bytes at a time and read back whole): every vector below is of one
// register at most, a block of lanes an array of them.
template <int Widest>
constexpr int kRegisterOf = Widest / 4;
template <int Widest>
constexpr int kRegistersOf = Widest == kWidestAvx512 ? 32 : 16;
// The vectors a block of W lanes is held in: registers of the form, of 4 lanes at most when
// 8 do not divide W.
template <int Widest, int W>
constexpr int PieceOf = std::min(kRegisterOf<Widest>, W % 8 == 0 ? 8 : 4);
// How many vectors of sums a loop may hold side by side in registers, leaving a few to its
// other values (the term and its square, a mask, a value of the presence).
template <int Widest>
constexpr int kSumsHeld = kRegistersOf<Widest> - 6;
// The widest block of lanes (a power of 2, from 4 to Widest) of which `sums` sums fit in the
// registers.
template <int Widest, int sums>
constexpr int widestHeld() {
  int W = Widest;
  while (W > 4 && sums * (W / kRegisterOf<Widest>) > kSumsHeld<Widest>) W /= 2;
  return W;
}
// Groups at once in the sums by group: each group's sum and sum of squares over N vectors.
constexpr int kGroupsAtOnce = 4;
template <int Widest, int N>
constexpr int groupsHeld() {
  return std::clamp(kSumsHeld<Widest> / (2 * N), 1, kGroupsAtOnce);
}

// The blocks of forVecBlocks after the widest: one of each width W, W/2, ... 4 that fits.
template <int W, class Body>
[[gnu::always_inline]] inline void halfVecBlocks(int lanes, int first, Body& body) {
  if constexpr (W >= 4) {
    if (first + W <= lanes) body.template operator()<W>(first), first += W;
    halfVecBlocks<W / 2>(lanes, first, body);
  }
}

// As forLaneBlocks, with blocks of Widest lanes, then of Widest/2, ... 4 (each a Vec).
template <int Widest, class Body>
[[gnu::always_inline]] inline void forVecBlocks(int lanes, Body&& body) {
  int first = 0;
  for (; first + Widest <= lanes; first += Widest) body.template operator()<Widest>(first);
  halfVecBlocks<Widest / 2>(lanes, first, body);
}

// Runs body.operator()<n>() for n from 1 to Most (kGroupsAtOnce at most): that many groups'
// sums side by side.
template <int Most = kGroupsAtOnce, class Body>
[[gnu::always_inline]] inline void forCount(int n, Body&& body) {
  if constexpr (Most >= 1) {
    if (n == Most)
      body.template operator()<Most>();
    else
      forCount<Most - 1>(n, body);
  }
}

// x / d for a usable divisor d, its reciprocal y = 1 / d and a usable dividend x, as in
// base/quotients.h: q0 = RN(x * y), e = RN(q0 * d - x), q = RN(q0 - e * y), the bits of the
// division. The wide forms only (pieces of 4 or 8 lanes, into whose functions this is
// inlined); the baseline, without FMA, divides. The fused multiply-adds are written as the
// instructions themselves: the intrinsics of base/quotients.h, compiled for those processors
// only, may not be inlined into these templates, which are compiled for none, and GCC keeps
// std::fma of each lane a scalar instruction (Clang takes that).
template <int P>
[[gnu::always_inline]] inline Vec<P> quotientOf(const Vec<P>& x, const Vec<P>& d, const Vec<P>& y) {
  static_assert(P == 4 || P == 8);
  const Vec<P> q0 = x * y;
  Vec<P> e = q0;
#if defined(__clang__)
  // Clang checks the operands of the instructions before inlining: the fma of each lane, with
  // the same bits.
  for (int k = 0; k < P; ++k) e[k] = std::fma(q0[k], d[k], -x[k]);
  for (int k = 0; k < P; ++k) e[k] = std::fma(-e[k], y[k], q0[k]);
#else
  asm("vfmsub213pd %2, %1, %0" : "+v"(e) : "v"(d), "v"(x));   // e = q0 * d - x
  asm("vfnmadd213pd %2, %1, %0" : "+v"(e) : "v"(y), "v"(q0));  // q = -(e * y) + q0
#endif
  return e;
}

// Over `count` rows of `lanes` values (a multiple of kLanes), each lane's smallest non-zero
// |value| into lo (+inf for a lane of zeros) and its largest into hi (a NaN when one of the
// lane is NaN): the bits of a non-negative double order like its value, a NaN above infinity.
// The lanes of a block side by side in the form's registers, as independent chains; for the
// wide forms only (in the baseline's registers the comparisons of 64-bit integers would be
// taken apart).
template <int Widest>
[[gnu::always_inline]] inline void laneMagnitudes(const double* __restrict rows, int count, int lanes,
                                                  double* __restrict lo, double* __restrict hi) {
  constexpr long long magnitude = ~(1ll << 63), infinity = 0x7ffll << 52;
  forLaneBlocks<Widest>(lanes, [&]<int W>(int g) __attribute__((always_inline)) {
    constexpr int P = PieceOf<Widest, W>, N = W / P;
    VecBits<P> low[N], high[N];
#pragma GCC unroll 8
    for (int n = 0; n < N; ++n) low[n] = VecBits<P>{} + infinity, high[n] = VecBits<P>{};
    for (int i = 0; i < count; ++i)
#pragma GCC unroll 8
      for (int n = 0; n < N; ++n) {
        const VecBits<P> bits =
            (VecBits<P>)load<P>(rows + static_cast<std::size_t>(i) * lanes + g + n * P) & magnitude;
        const VecBits<P> nonzero = bits == 0 ? infinity : bits;
        low[n] = nonzero < low[n] ? nonzero : low[n];
        high[n] = bits > high[n] ? bits : high[n];
      }
#pragma GCC unroll 8
    for (int n = 0; n < N; ++n) store<P>(lo + g + n * P, (Vec<P>)low[n]), store<P>(hi + g + n * P, (Vec<P>)high[n]);
  });
}

// Whether the quotients of lanes [g, g + W) take the reciprocal route: each dividend is a
// product of a value of its lane, whose non-zero magnitudes run from lo to hi, and a factor
// whose non-zero magnitudes run from aLo to aHi, so it is +-0 or between the rounded products
// of the bounds (rounding is monotonic). lo is 0 in a lane whose divisor is not usable, which
// so always divides (as does every lane when a bound is NaN or infinite).
[[gnu::always_inline]] inline bool reciprocalLanes(const double* lo, const double* hi, int g, int W,
                                                   double aLo, double aHi) {
  bool usable = true;
  for (int k = g; k < g + W; ++k)
    usable = usable & (lo[k] * aLo >= kQuotientLow) & (hi[k] * aHi <= kQuotientHigh);
  return usable;
}

// The reciprocals of `lanes` divisors into y, and lo set to 0 where a divisor is not usable.
inline void reciprocals(const double* d, int lanes, double* y, double* lo) {
  for (int k = 0; k < lanes; ++k) {
    y[k] = 1.0 / d[k];
    if (!usableDivisor(d[k])) lo[k] = 0.0;
  }
}

// The deviations and means of `width` variables over `lanes`, with 1 in place of a deviation of
// 0 and in the padding (so that no lane divides by 0) and 0 for the padding's means.
inline void paddedDeviations(const std::vector<double>& sd, const std::vector<double>& mean,
                             int width, int lanes, double* __restrict outSd,
                             double* __restrict outMean) {
  for (int k = 0; k < lanes; ++k) {
    outSd[k] = k >= width || sd[static_cast<std::size_t>(k)] == 0.0 ? 1.0 : sd[static_cast<std::size_t>(k)];
    outMean[k] = k >= width ? 0.0 : mean[static_cast<std::size_t>(k)];
  }
}

// Rows of `columns` values padded with zeros to `lanes`.
inline std::vector<double> paddedRows(const std::vector<double>& values, int units, int columns,
                               int lanes) {
  std::vector<double> out(static_cast<std::size_t>(units) * lanes, 0.0);
  for (int u = 0; u < units; ++u)
    for (int k = 0; k < columns; ++k)
      out[static_cast<std::size_t>(u) * lanes + k] = values[static_cast<std::size_t>(u) * columns + k];
  return out;
}

template <int Widest>
[[gnu::always_inline]] inline void TableStatistics::standardise(
    const double* values, int width, int lanes, bool bySpecies, Work& w, double* sum,
    double* squares, double* mean, double* sd) const {
  const int* __restrict site = w.site.data();
  const double* __restrict weight = w.weight.data();
  const int* __restrict start = w.start.data();
  forLaneBlocks<Widest>(lanes, [&]<int W>(int g) __attribute__((always_inline)) {
    constexpr int B = PieceOf<Widest, W>, N = W / B;
    Vec<B> s[N], q[N];
#pragma GCC unroll 8
    for (int n = 0; n < N; ++n) s[n] = Vec<B>{}, q[n] = Vec<B>{};
    const auto add = [&](double a, const Vec<B>* v) __attribute__((always_inline)) {
#pragma GCC unroll 8
      for (int n = 0; n < N; ++n) {
        const Vec<B> term = a * v[n];
        s[n] = s[n] + term;
        q[n] = q[n] + term * v[n];
      }
    };
    for (int i = 0; i < coding_.species; ++i) {
      Vec<B> v[N];
      if (bySpecies) {
        // The species' values, the same in every term of its presences.
#pragma GCC unroll 8
        for (int n = 0; n < N; ++n) v[n] = load<B>(values + static_cast<std::size_t>(i) * lanes + g + n * B);
        for (int t = start[i]; t < start[i + 1]; ++t) add(weight[t], v);
      } else {
        for (int t = start[i]; t < start[i + 1]; ++t) {
#pragma GCC unroll 8
          for (int n = 0; n < N; ++n)
            v[n] = load<B>(values + static_cast<std::size_t>(site[t]) * lanes + g + n * B);
          add(weight[t], v);
        }
      }
    }
#pragma GCC unroll 8
    for (int n = 0; n < N; ++n) store<B>(sum + g + n * B, s[n]), store<B>(squares + g + n * B, q[n]);
  });
  for (int k = 0; k < width; ++k) meanAndDeviation(sum[k], squares[k], total_, mean[k], sd[k]);
}

// r of every habitat column with every trait column: the standardised habitat summed over
// each species' presences (caprime), then caprime times the standardised traits summed over
// the species, divided by total - 1.
template <int Widest>
[[gnu::always_inline]] inline void TableStatistics::correlations(Work& w, double* out) const {
  const int n1 = coding_.species, n2 = coding_.sites, nC = nC_, nB = nB_;
  const int lc = habitatLanes_, lb = traitLanes_;
  const double* __restrict C = habitatValues_.data();
  const double* __restrict B = traitValues_.data();
  // The fast form of the wide forms takes the quotients by a deviation, whose divisor serves
  // every species, from its reciprocal (base/quotients.h) where the ranges of the dividends
  // allow, the bits of the division; the plain form and the baseline divide.
  constexpr bool kWide = Widest != kWidestBaseline;
  const bool fast = form_ == StatisticsForm::Fast;
  double* __restrict reciprocal = w.reciprocal.data();
  double* __restrict csd = w.scratch1.data();
  double* __restrict cmean = w.scratch2.data();
  paddedDeviations(w.csd, w.cmean, nC, lc, csd, cmean);
  // The term of a presence of weight a is ((C - cmean) x a) / csd, as in the classic kernel.
  double* __restrict deviation = w.siteDeviation.data();
  double* __restrict unit = w.unit.data();
  for (int j = 0; j < n2; ++j)
    for (int k = 0; k < lc; ++k) {
      const std::size_t x = static_cast<std::size_t>(j) * lc + k;
      deviation[x] = C[x] - cmean[k];
    }
  // Whether the quotients of (C - cmean) x a by csd, a a value of the community, take the
  // reciprocal route: one route for the whole call.
  bool weighted = false;
  if constexpr (kWide)
    if (fast) {
      laneMagnitudes<Widest>(deviation, n2, lc, w.lowest.data(), w.highest.data());
      reciprocals(csd, lc, reciprocal, w.lowest.data());
      weighted = reciprocalLanes(w.lowest.data(), w.highest.data(), 0, lc, weightLowest_, weightHighest_);
    }
  const int* __restrict site = w.site.data();
  const double* __restrict weight = w.weight.data();
  const int* __restrict start = w.start.data();
  double* __restrict caprime = w.caprime.data();
  if (w.entries && form_ == StatisticsForm::Fast) {
    // ((C - cmean) x a) / csd for every site and every value a of the community: each
    // presence's term is then a row of this table.
    const std::size_t distinct = values_.size();
    const double* __restrict value = values_.data();
    double* __restrict table = w.weighted.data();
    bool divide = true;
    if constexpr (kWide)
      if (weighted) {
        divide = false;
        for (int j = 0; j < n2; ++j)
          for (std::size_t d = 0; d < distinct; ++d) {
            const double a = value[d];
            double* __restrict entryRow = table + (static_cast<std::size_t>(j) * distinct + d) * lc;
            const double* __restrict dev = deviation + static_cast<std::size_t>(j) * lc;
            forLaneBlocks<Widest>(lc, [&]<int W>(int g) __attribute__((always_inline)) {
              constexpr int P = PieceOf<Widest, W>, N = W / P;
#pragma GCC unroll 8
              for (int n = 0; n < N; ++n)
                store<P>(entryRow + g + n * P, quotientOf<P>(load<P>(dev + g + n * P) * a, load<P>(csd + g + n * P),
                                                             load<P>(reciprocal + g + n * P)));
            });
          }
      }
    if (divide)
      for (int j = 0; j < n2; ++j)
        for (std::size_t d = 0; d < distinct; ++d) {
          const double a = value[d];
          double* __restrict entryRow = table + (static_cast<std::size_t>(j) * distinct + d) * lc;
          const double* __restrict dev = deviation + static_cast<std::size_t>(j) * lc;
          for (int k = 0; k < lc; ++k) entryRow[k] = (dev[k] * a) / csd[k];
        }
    const int* __restrict entry = w.entry.data();
    for (int i = 0; i < n1; ++i)
      forLaneBlocks<Widest>(lc, [&]<int W>(int g) __attribute__((always_inline)) {
        constexpr int P = PieceOf<Widest, W>, N = W / P;
        Vec<P> acc[N];
#pragma GCC unroll 8
        for (int n = 0; n < N; ++n) acc[n] = Vec<P>{};
        for (int t = start[i]; t < start[i + 1]; ++t) {
          const double* __restrict v = table + static_cast<std::size_t>(entry[t]) * lc + g;
#pragma GCC unroll 8
          for (int n = 0; n < N; ++n) acc[n] = acc[n] + load<P>(v + n * P);
        }
#pragma GCC unroll 8
        for (int n = 0; n < N; ++n) store<P>(caprime + static_cast<std::size_t>(i) * lc + g + n * P, acc[n]);
      });
  } else {
    // Quotients by the reciprocal of csd (R) or by division.
    const auto sums = [&]<bool R>() __attribute__((always_inline)) {
      for (int i = 0; i < n1; ++i)
        forLaneBlocks<Widest>(lc, [&]<int W>(int g) __attribute__((always_inline)) {
          constexpr int P = PieceOf<Widest, W>, N = W / P;
          Vec<P> acc[N], d[N], y[N];
#pragma GCC unroll 8
          for (int n = 0; n < N; ++n) {
            acc[n] = Vec<P>{}, d[n] = load<P>(csd + g + n * P);
            if constexpr (R) y[n] = load<P>(reciprocal + g + n * P);
          }
          for (int t = start[i]; t < start[i + 1]; ++t) {
            const double a = weight[t];
            const std::size_t row = static_cast<std::size_t>(site[t]) * lc + g;
            // By the reciprocal, (C - cmean) x 1 / csd has the bits of the unit term: no branch
            // on the weight.
            if (!R && a == 1.0) {
#pragma GCC unroll 8
              for (int n = 0; n < N; ++n) acc[n] = acc[n] + load<P>(unit + row + n * P);
            } else {
#pragma GCC unroll 8
              for (int n = 0; n < N; ++n) {
                const Vec<P> x = load<P>(deviation + row + n * P) * a;
                if constexpr (R)
                  acc[n] = acc[n] + quotientOf<P>(x, d[n], y[n]);
                else
                  acc[n] = acc[n] + x / d[n];
              }
            }
          }
#pragma GCC unroll 8
          for (int n = 0; n < N; ++n) store<P>(caprime + static_cast<std::size_t>(i) * lc + g + n * P, acc[n]);
        });
    };
    if (weighted) {
      if constexpr (kWide) sums.template operator()<true>();
    } else {
      // (C - cmean) / csd, the term of a presence of weight 1, formed once per site.
      for (int j = 0; j < n2; ++j)
        for (int k = 0; k < lc; ++k) {
          const std::size_t x = static_cast<std::size_t>(j) * lc + k;
          unit[x] = deviation[x] / csd[k];
        }
      sums.template operator()<false>();
    }
  }
  for (int k = 0; k < nC; ++k)
    if (w.csd[k] == 0.0)
      for (int i = 0; i < n1; ++i) caprime[static_cast<std::size_t>(i) * lc + k] = 0.0;

  double* __restrict bsd = w.scratch1.data();
  double* __restrict bmean = w.scratch2.data();
  paddedDeviations(w.bsd, w.bmean, nB, lb, bsd, bmean);
  // B - bmean, formed once per call: the same value in every product.
  double* __restrict centred = w.deviation.data();
  for (int i = 0; i < n1; ++i)
    for (int k = 0; k < lb; ++k)
      centred[static_cast<std::size_t>(i) * lb + k] = B[static_cast<std::size_t>(i) * lb + k] - bmean[k];
  const double divisor = total_ - 1.0;
  double S = 0;
  // The dividends (B - bmean) x caprime: the bounds of each trait lane's centred values over
  // the species, and of each habitat column's caprime.
  double* __restrict lowest = w.lowest.data();
  double* __restrict highest = w.highest.data();
  double* __restrict capLowest = w.capLowest.data();
  double* __restrict capHighest = w.capHighest.data();
  const bool bounded = kWide && fast;
  if (bounded) {
    laneMagnitudes<Widest>(centred, n1, lb, lowest, highest);
    reciprocals(bsd, lb, reciprocal, lowest);
    laneMagnitudes<Widest>(caprime, n1, lc, capLowest, capHighest);
  }
  for (int l = 0; l < nC; ++l) {
    forLaneBlocks<Widest>(lb, [&]<int W>(int g) __attribute__((always_inline)) {
      // The sums in vectors of the form's registers: of an array of W doubles GCC made W
      // scalar sums, each quotient taken out of its vector lane by lane.
      constexpr int P = PieceOf<Widest, W>, N = W / P;
      Vec<P> acc[N];
      // Quotients by the reciprocal of bsd (R) or by division.
      const auto sums = [&]<bool R>() __attribute__((always_inline)) {
        Vec<P> d[N], y[N];
#pragma GCC unroll 8
        for (int n = 0; n < N; ++n) {
          acc[n] = Vec<P>{}, d[n] = load<P>(bsd + g + n * P);
          if constexpr (R) y[n] = load<P>(reciprocal + g + n * P);
        }
        for (int i = 0; i < n1; ++i) {
          const double c = caprime[static_cast<std::size_t>(i) * lc + l];
          const double* __restrict b = centred + static_cast<std::size_t>(i) * lb + g;
#pragma GCC unroll 8
          for (int n = 0; n < N; ++n) {
            const Vec<P> x = load<P>(b + n * P) * c;
            if constexpr (R)
              acc[n] = acc[n] + quotientOf<P>(x, d[n], y[n]);
            else
              acc[n] = acc[n] + x / d[n];
          }
        }
      };
      if constexpr (kWide) {
        if (bounded && reciprocalLanes(lowest, highest, g, W, capLowest[l], capHighest[l]))
          sums.template operator()<true>();
        else
          sums.template operator()<false>();
      } else {
        sums.template operator()<false>();
      }
      double sum[W];
#pragma GCC unroll 8
      for (int n = 0; n < N; ++n) store<P>(sum + n * P, acc[n]);
      for (int k = 0; k < W && g + k < nB; ++k) {
        const double r = w.bsd[g + k] == 0.0 ? 0.0 : sum[k] / divisor;
        out[rAt(l, g + k)] = r;
      }
    });
    for (int k = 0; k < nB; ++k) S = S + out[rAt(l, k)] * out[rAt(l, k)];
  }
  out[sAt()] = S;
}

// The weighted co-occurrences of every habitat level with every trait level: each species'
// weights summed by the level of their site, then those sums added over the species of
// each trait level (the unit codings of the contingency kernel, without its zero terms).
// A species' sums by level run in registers, one lane per habitat column: a presence adds
// a x 1 = a to the lane of its site's level and a x 0 = +0 to the others, which leaves a sum
// that started at +0 unchanged (a is finite), so each lane receives the terms of its level in
// site order, as a sum of those terms alone would.
template <int Widest>
[[gnu::always_inline]] inline void TableStatistics::counts(Work& w, double* out) const {
  const CodedSide& h = coding_.habitat;
  const CodedSide& tr = coding_.traits;
  for (std::size_t x = cells_; x < 2 * cells_; ++x) out[x] = 0.0;
  if (habitatGroups_ == 0 || traitGroups_ == 0) return;
  const int lc = habitatLanes_;
  const double* __restrict C = habitatValues_.data();
  const int* __restrict site = w.site.data();
  const double* __restrict weight = w.weight.data();
  const int* __restrict start = w.start.data();
  double* __restrict rowSum = w.rowSum.data();
  for (int i = 0; i < coding_.species; ++i) {
    // A species without presences adds only zeros to the cells.
    if (start[i] == start[i + 1]) continue;
    forLaneBlocks<Widest>(lc, [&]<int W>(int g) __attribute__((always_inline)) {
      constexpr int P = PieceOf<Widest, W>, N = W / P;
      Vec<P> r[N];
#pragma GCC unroll 8
      for (int n = 0; n < N; ++n) r[n] = Vec<P>{};
      for (int t = start[i]; t < start[i + 1]; ++t) {
        const double a = weight[t];
        const double* __restrict v = C + static_cast<std::size_t>(site[t]) * lc + g;
#pragma GCC unroll 8
        for (int n = 0; n < N; ++n) r[n] = r[n] + a * load<P>(v + n * P);
      }
#pragma GCC unroll 8
      for (int n = 0; n < N; ++n) store<P>(rowSum + g + n * P, r[n]);
    });
    for (std::size_t v = 0; v < tr.levelOf.size(); ++v) {
      if (tr.levelCount[v] == 0) continue;
      const int k = tr.firstColumn[v] + tr.levelOf[v][static_cast<std::size_t>(i)];
      for (std::size_t u = 0; u < h.levelOf.size(); ++u) {
        if (h.levelCount[u] == 0) continue;
        for (int l = h.firstColumn[u]; l < h.firstColumn[u] + h.levelCount[u]; ++l) {
          double& cell = out[countAt(l, k)];
          cell = cell + rowSum[l];
        }
      }
    }
  }
}

// The sums of F, for every pair of a quantitative and a categorical variable at once: over the
// presences in species order, each group's sums receive the terms of its presences in turn,
// as the homogeneity kernel adds them, with one lane per quantitative variable.
template <int Widest>
[[gnu::always_inline]] inline void TableStatistics::groupSumsPlain(Work& w) const {
  const CodedSide& h = coding_.habitat;
  const CodedSide& tr = coding_.traits;
  const int hq = habitatQuantitativeLanes_, tq = traitQuantitativeLanes_;
  std::fill(w.traitGroupSum.begin(), w.traitGroupSum.end(), 0.0);
  std::fill(w.traitGroupSquares.begin(), w.traitGroupSquares.end(), 0.0);
  std::fill(w.habitatGroupSum.begin(), w.habitatGroupSum.end(), 0.0);
  std::fill(w.habitatGroupSquares.begin(), w.habitatGroupSquares.end(), 0.0);
  std::fill(w.traitGroupWeight.begin(), w.traitGroupWeight.end(), 0.0);
  std::fill(w.habitatGroupWeight.begin(), w.habitatGroupWeight.end(), 0.0);
  const int* __restrict site = w.site.data();
  const double* __restrict weight = w.weight.data();
  const double* __restrict habitatY = habitatQuantitativeValues_.data();
  for (int i = 0; i < coding_.species; ++i) {
    const int first = w.start[static_cast<std::size_t>(i)],
              last = w.start[static_cast<std::size_t>(i) + 1];
    if (first == last) continue;
    // Grouped by a trait's level: y is a habitat value of the presence's site, and all the
    // species' presences go to the one group of its level.
    for (std::size_t v = 0; v < tr.levelCount.size(); ++v) {
      if (traitGroupsAt_[v] < 0) continue;
      const int g = traitGroupsAt_[v] + tr.levelOf[v][static_cast<std::size_t>(i)];
      forLaneBlocks<Widest>(hq, [&]<int W>(int lane) __attribute__((always_inline)) {
        double* __restrict sum = w.traitGroupSum.data() + static_cast<std::size_t>(g) * hq + lane;
        double* __restrict squares =
            w.traitGroupSquares.data() + static_cast<std::size_t>(g) * hq + lane;
        double s[W], q[W];
        for (int k = 0; k < W; ++k) s[k] = sum[k], q[k] = squares[k];
        for (int t = first; t < last; ++t) {
          const double a = weight[t];
          const double* __restrict y = habitatY + static_cast<std::size_t>(site[t]) * hq + lane;
          for (int k = 0; k < W; ++k) {
            const double term = a * y[k];
            s[k] = s[k] + term;
            q[k] = q[k] + term * y[k];
          }
        }
        for (int k = 0; k < W; ++k) sum[k] = s[k], squares[k] = q[k];
      });
      double n = w.traitGroupWeight[static_cast<std::size_t>(g)];
      for (int t = first; t < last; ++t) n = n + weight[t];
      w.traitGroupWeight[static_cast<std::size_t>(g)] = n;
    }
    // Grouped by a habitat variable's level: y is a trait of the species.
    const double* __restrict y = traitQuantitativeValues_.data() + static_cast<std::size_t>(i) * tq;
    for (std::size_t v = 0; v < h.levelCount.size(); ++v) {
      if (habitatGroupsAt_[v] < 0) continue;
      const int* __restrict level = h.levelOf[v].data();
      double* __restrict sums = w.habitatGroupSum.data();
      double* __restrict squares = w.habitatGroupSquares.data();
      double* __restrict groupWeight = w.habitatGroupWeight.data();
      for (int t = first; t < last; ++t) {
        const double a = weight[t];
        const int g = habitatGroupsAt_[v] + level[site[t]];
        double* __restrict sum = sums + static_cast<std::size_t>(g) * tq;
        double* __restrict square = squares + static_cast<std::size_t>(g) * tq;
        for (int k = 0; k < tq; ++k) {
          const double term = a * y[k];
          sum[k] = sum[k] + term;
          square[k] = square[k] + term * y[k];
        }
        groupWeight[g] = groupWeight[g] + a;
      }
    }
  }
}

// The same sums, each group's sums held in registers. By the level of a trait, a species'
// presences all go to the group of its level: the group of every categorical trait receives
// the same terms, formed once and added to each in one pass. By the level of a habitat
// variable, see habitatGroupSums.
template <int Widest>
[[gnu::always_inline]] inline void TableStatistics::groupSums(Work& w) const {
  const int hq = habitatQuantitativeLanes_;
  std::fill(w.traitGroupSum.begin(), w.traitGroupSum.end(), 0.0);
  std::fill(w.traitGroupSquares.begin(), w.traitGroupSquares.end(), 0.0);
  const int* __restrict site = w.site.data();
  const double* __restrict weight = w.weight.data();
  const double* __restrict habitatY = habitatQuantitativeValues_.data();
  double* __restrict groupSum = w.traitGroupSum.data();
  double* __restrict groupSquares = w.traitGroupSquares.data();
  const int variables = static_cast<int>(traitCategorical_.size());
  for (int i = 0; i < coding_.species; ++i) {
    const int first = w.start[static_cast<std::size_t>(i)],
              last = w.start[static_cast<std::size_t>(i) + 1];
    if (first == last) continue;
    for (int v0 = 0; v0 < variables; v0 += kGroupsAtOnce)
      forCount(std::min(kGroupsAtOnce, variables - v0), [&]<int V>() __attribute__((always_inline)) {
        std::size_t at[V];
        for (int v = 0; v < V; ++v) {
          const std::size_t var = static_cast<std::size_t>(traitCategorical_[static_cast<std::size_t>(v0 + v)]);
          at[v] = static_cast<std::size_t>(traitGroupsAt_[var] + coding_.traits.levelOf[var][static_cast<std::size_t>(i)]) *
                  static_cast<std::size_t>(hq);
        }
        forVecBlocks<widestHeld<Widest, 2 * V>()>(hq, [&]<int W>(int lane) __attribute__((always_inline)) {
          constexpr int P = PieceOf<Widest, W>, N = W / P;
          Vec<P> s[V][N], q[V][N];
#pragma GCC unroll 4
          for (int v = 0; v < V; ++v)
#pragma GCC unroll 8
            for (int m = 0; m < N; ++m)
              s[v][m] = load<P>(groupSum + at[v] + lane + m * P),
              q[v][m] = load<P>(groupSquares + at[v] + lane + m * P);
          for (int t = first; t < last; ++t) {
            const double* __restrict y = habitatY + static_cast<std::size_t>(site[t]) * hq + lane;
#pragma GCC unroll 8
            for (int m = 0; m < N; ++m) {
              const Vec<P> c = load<P>(y + m * P);
              const Vec<P> term = weight[t] * c, square = term * c;
#pragma GCC unroll 4
              for (int v = 0; v < V; ++v) s[v][m] = s[v][m] + term, q[v][m] = q[v][m] + square;
            }
          }
#pragma GCC unroll 4
          for (int v = 0; v < V; ++v)
#pragma GCC unroll 8
            for (int m = 0; m < N; ++m)
              store<P>(groupSum + at[v] + lane + m * P, s[v][m]),
              store<P>(groupSquares + at[v] + lane + m * P, q[v][m]);
        });
      });
  }
  if (selected_)
    habitatGroupSumsSelected<Widest>(w);
  else
    habitatGroupSums<Widest>(w);
  // The weight of each group is the sum of its lane of 1: a x 1 = a, in the order above.
  for (int g = 0; g < traitGroups_; ++g)
    w.traitGroupWeight[static_cast<std::size_t>(g)] =
        w.traitGroupSum[static_cast<std::size_t>(g) * hq + habitatQuantitative_.size()];
  habitatGroupWeights(w);
}

[[gnu::always_inline]] inline void TableStatistics::habitatGroupWeights(Work& w) const {
  const int tq = traitQuantitativeLanes_;
  for (int g = 0; g < habitatGroups_; ++g)
    w.habitatGroupWeight[static_cast<std::size_t>(g)] =
        w.habitatGroupSum[static_cast<std::size_t>(g) * tq + traitQuantitative_.size()];
}

// The sums by the level of a habitat variable, a few groups at a time, each group's sums in
// registers over the whole community: a group receives the terms of its presences in species
// order and, within a species, in site order, as in the pass over the presence list. A
// species' presences in a group are the bits of its mask and of the level's mask.
template <int Widest>
[[gnu::always_inline]] inline void TableStatistics::habitatGroupSums(Work& w) const {
  const int tq = traitQuantitativeLanes_, words = words_;
  const double* __restrict traitY = traitQuantitativeValues_.data();
  const std::uint64_t* __restrict levelMask = habitatLevelMask_.data();
  const int* __restrict start = w.start.data();
  for (int g0 = 0; g0 < habitatGroups_; g0 += kGroupsAtOnce)
    forCount(std::min(kGroupsAtOnce, habitatGroups_ - g0), [&]<int G>() __attribute__((always_inline)) {
      forVecBlocks<widestHeld<Widest, 2 * G + 1>()>(tq, [&]<int W>(int lane) __attribute__((always_inline)) {
        constexpr int P = PieceOf<Widest, W>, N = W / P;
        Vec<P> s[G][N], q[G][N];
#pragma GCC unroll 4
        for (int n = 0; n < G; ++n)
#pragma GCC unroll 8
          for (int m = 0; m < N; ++m) s[n][m] = Vec<P>{}, q[n][m] = Vec<P>{};
        for (int i = 0; i < coding_.species; ++i) {
          if (start[i] == start[i + 1]) continue;
          const double* __restrict row = w.row[static_cast<std::size_t>(i)];
          const std::uint64_t* __restrict mask = w.maskOf[static_cast<std::size_t>(i)];
          Vec<P> y[N];
#pragma GCC unroll 8
          for (int m = 0; m < N; ++m) y[m] = load<P>(traitY + static_cast<std::size_t>(i) * tq + lane + m * P);
#pragma GCC unroll 4
          for (int n = 0; n < G; ++n)
            for (int word = 0; word < words; ++word)
              for (std::uint64_t bits = mask[word] & levelMask[static_cast<std::size_t>(g0 + n) * words + word];
                   bits != 0; bits &= bits - 1) {
                const double a = row[word * 64 + std::countr_zero(bits)];
#pragma GCC unroll 8
                for (int m = 0; m < N; ++m) {
                  const Vec<P> term = a * y[m];
                  s[n][m] = s[n][m] + term;
                  q[n][m] = q[n][m] + term * y[m];
                }
              }
        }
#pragma GCC unroll 4
        for (int n = 0; n < G; ++n)
#pragma GCC unroll 8
          for (int m = 0; m < N; ++m) {
            const std::size_t x = static_cast<std::size_t>(g0 + n) * tq + lane + m * P;
            store<P>(w.habitatGroupSum.data() + x, s[n][m]), store<P>(w.habitatGroupSquares.data() + x, q[n][m]);
          }
      });
    });
}

// The same sums without a branch on the data: every presence adds its term to each group of a
// few at a time, the term's bits ANDed with all ones for the group of its site and with zeros
// for the others. A group's sums thus receive the terms of its presences in order and +0 for
// the rest, which leaves them as they are: a sum that starts at +0 is never -0, and x + (+0)
// is x for every other x, NaN included.
template <int Widest>
[[gnu::always_inline]] inline void TableStatistics::habitatGroupSumsSelected(Work& w) const {
  const int tq = traitQuantitativeLanes_, groups = habitatGroups_;
  const double* __restrict traitY = traitQuantitativeValues_.data();
  const long long* __restrict siteGroup = siteGroupMask_.data();
  const int* __restrict start = w.start.data();
  const int* __restrict site = w.site.data();
  const double* __restrict weight = w.weight.data();
  forLaneBlocks<Widest>(tq, [&]<int W>(int lane) __attribute__((always_inline)) {
    constexpr int P = PieceOf<Widest, W>, N = W / P, Most = groupsHeld<Widest, N>();
    for (int g0 = 0; g0 < groups; g0 += Most)
      forCount<Most>(std::min(Most, groups - g0), [&]<int G>() __attribute__((always_inline)) {
        Vec<P> s[G][N], q[G][N];
#pragma GCC unroll 4
        for (int n = 0; n < G; ++n)
#pragma GCC unroll 8
          for (int m = 0; m < N; ++m) s[n][m] = Vec<P>{}, q[n][m] = Vec<P>{};
        for (int i = 0; i < coding_.species; ++i) {
          Vec<P> y[N];
#pragma GCC unroll 8
          for (int m = 0; m < N; ++m) y[m] = load<P>(traitY + static_cast<std::size_t>(i) * tq + lane + m * P);
          for (int t = start[i]; t < start[i + 1]; ++t) {
            const long long* __restrict in = siteGroup + static_cast<std::size_t>(site[t]) * groups + g0;
#pragma GCC unroll 8
            for (int m = 0; m < N; ++m) {
              const Vec<P> term = weight[t] * y[m], square = term * y[m];
#pragma GCC unroll 4
              for (int n = 0; n < G; ++n) {
                const VecBits<P> mask = VecBits<P>{} + in[n];
                s[n][m] = s[n][m] + (Vec<P>)((VecBits<P>)term & mask);
                q[n][m] = q[n][m] + (Vec<P>)((VecBits<P>)square & mask);
              }
            }
          }
        }
#pragma GCC unroll 4
        for (int n = 0; n < G; ++n)
#pragma GCC unroll 8
          for (int m = 0; m < N; ++m) {
            const std::size_t x = static_cast<std::size_t>(g0 + n) * tq + lane + m * P;
            store<P>(w.habitatGroupSum.data() + x, s[n][m]), store<P>(w.habitatGroupSquares.data() + x, q[n][m]);
          }
      });
    });
}

// In one pass over the presences, species by species, what standardise, counts and the trait
// groups of groupSums each sum over them: every presence's term a x C and its square
// (a x C) x C, formed once, go to the habitat's sums over all presences, to the species' sums
// by habitat column (its counts) and to the sums of its trait groups, each in the order of
// its own pass. The lanes are the habitat's columns and a lane of 1, whose sums by trait
// group are the groups' weights. The counts by trait group add the species' sums lane by lane
// in species order, as counts adds them cell by cell.
template <int Widest, int L>
[[gnu::always_inline]] inline void TableStatistics::presencePass(Work& w, double* out) const {
  // The lanes in vectors of B, one register each.
  constexpr int B = std::min(L, kRegisterOf<Widest>), pieces = L / B;
  const int* __restrict site = w.site.data();
  const double* __restrict weight = w.weight.data();
  const int* __restrict start = w.start.data();
  const double* __restrict C = passValues_.data();
  double* __restrict groupSum = w.traitGroupSum.data();
  double* __restrict groupSquares = w.traitGroupSquares.data();
  double* __restrict groupCounts = w.groupCounts.data();
  std::fill(w.traitGroupSum.begin(), w.traitGroupSum.end(), 0.0);
  std::fill(w.traitGroupSquares.begin(), w.traitGroupSquares.end(), 0.0);
  std::fill(w.groupCounts.begin(), w.groupCounts.end(), 0.0);
  double sums[L] = {}, squares[L] = {};
  // The lanes read: the habitat's columns and the lane of 1 (the blocks past them are padding).
  const int used = std::min(nC_ + 1, L);
  const auto pass = [&]<int V>() __attribute__((always_inline)) {
    // A pass for each block of N vectors that holds a lane read: its 3 + 2V sums a vector (the
    // habitat's sum and squares, the species' counts, the sum and squares of each trait group)
    // in registers.
    constexpr int N = [] {
      int n = pieces;
      while (n > 1 && n * (3 + 2 * V) > kSumsHeld<Widest>) n /= 2;
      return n;
    }();
#pragma GCC unroll 1
    for (int lane = 0; lane < used; lane += N * B) {
      Vec<B> s[N], q[N];
#pragma GCC unroll 8
      for (int n = 0; n < N; ++n) s[n] = Vec<B>{}, q[n] = Vec<B>{};
      for (int i = 0; i < coding_.species; ++i) {
        const int first = start[i], last = start[i + 1];
        if (first == last) continue;
        std::size_t at[V + 1];
        Vec<B> gs[V + 1][N], gq[V + 1][N], r[N];
#pragma GCC unroll 4
        for (int v = 0; v < V; ++v) {
          const std::size_t var = static_cast<std::size_t>(traitCategorical_[static_cast<std::size_t>(v)]);
          at[v] = static_cast<std::size_t>(traitGroupsAt_[var] + coding_.traits.levelOf[var][static_cast<std::size_t>(i)]) * L +
                  static_cast<std::size_t>(lane);
#pragma GCC unroll 8
          for (int n = 0; n < N; ++n)
            gs[v][n] = load<B>(groupSum + at[v] + n * B), gq[v][n] = load<B>(groupSquares + at[v] + n * B);
        }
#pragma GCC unroll 8
        for (int n = 0; n < N; ++n) r[n] = Vec<B>{};
        for (int t = first; t < last; ++t) {
          const double a = weight[t];
          const double* __restrict row = C + static_cast<std::size_t>(site[t]) * L + lane;
#pragma GCC unroll 8
          for (int n = 0; n < N; ++n) {
            const Vec<B> c = load<B>(row + n * B);
            const Vec<B> term = a * c, square = term * c;
            s[n] = s[n] + term, q[n] = q[n] + square, r[n] = r[n] + term;
#pragma GCC unroll 4
            for (int v = 0; v < V; ++v) gs[v][n] = gs[v][n] + term, gq[v][n] = gq[v][n] + square;
          }
        }
#pragma GCC unroll 4
        for (int v = 0; v < V; ++v)
#pragma GCC unroll 8
          for (int n = 0; n < N; ++n) {
            store<B>(groupSum + at[v] + n * B, gs[v][n]), store<B>(groupSquares + at[v] + n * B, gq[v][n]);
            store<B>(groupCounts + at[v] + n * B, load<B>(groupCounts + at[v] + n * B) + r[n]);
          }
      }
#pragma GCC unroll 8
      for (int n = 0; n < N; ++n) store<B>(sums + lane + n * B, s[n]), store<B>(squares + lane + n * B, q[n]);
    }
  };
  switch (traitCategorical_.size()) {
    case 0: pass.template operator()<0>(); break;
    case 1: pass.template operator()<1>(); break;
    case 2: pass.template operator()<2>(); break;
    case 3: pass.template operator()<3>(); break;
    default: pass.template operator()<4>(); break;
  }
  for (int k = 0; k < nC_; ++k) {
    w.csum[static_cast<std::size_t>(k)] = sums[k], w.csquares[static_cast<std::size_t>(k)] = squares[k];
    meanAndDeviation(sums[k], squares[k], total_, w.cmean[static_cast<std::size_t>(k)],
                     w.csd[static_cast<std::size_t>(k)]);
  }
  for (std::size_t x = cells_; x < 2 * cells_; ++x) out[x] = 0.0;
  if (habitatGroups_ > 0)
    for (int g = 0; g < traitGroups_; ++g)
      for (int l : habitatLevelColumn_)
        out[countAt(l, traitGroupColumn_[static_cast<std::size_t>(g)])] =
            groupCounts[static_cast<std::size_t>(g) * L + static_cast<std::size_t>(l)];
  for (int g = 0; g < traitGroups_; ++g)
    w.traitGroupWeight[static_cast<std::size_t>(g)] = groupSum[static_cast<std::size_t>(g) * L + static_cast<std::size_t>(nC_)];
}

// The one-way F of the quantitative side across the levels of the categorical side, as the
// homogeneity kernel computes it: only groups with more than one observation count. The sums
// over all presences are those of the standardisation, which adds the same terms in the same
// order.
[[gnu::always_inline]] inline void TableStatistics::groupTest(const VariablePair& pair, const Work& w, double& F) const {
  const bool byTrait = pair.kind == PairKind::TraitGroups;
  const CodedSide& h = coding_.habitat;
  const CodedSide& tr = coding_.traits;
  const std::size_t hv = static_cast<std::size_t>(pair.habitat), tv = static_cast<std::size_t>(pair.trait);
  const std::vector<int>& quantitative = byTrait ? habitatQuantitative_ : traitQuantitative_;
  const int column = byTrait ? h.firstColumn[hv] : tr.firstColumn[tv];
  // The one pass keeps the trait groups' sums in the lanes of the habitat's columns.
  const bool pass = byTrait && onePass_;
  const std::size_t lanes = static_cast<std::size_t>(
      pass ? passLanes_ : byTrait ? habitatQuantitativeLanes_ : traitQuantitativeLanes_);
  const std::size_t lane = pass ? static_cast<std::size_t>(column)
                                : static_cast<std::size_t>(std::find(quantitative.begin(), quantitative.end(), column) -
                                                           quantitative.begin());
  const int groups = byTrait ? tr.levelCount[tv] : h.levelCount[hv];
  const int first = byTrait ? traitGroupsAt_[tv] : habitatGroupsAt_[hv];
  const double* gs = (byTrait ? w.traitGroupSum : w.habitatGroupSum).data();
  const double* gq = (byTrait ? w.traitGroupSquares : w.habitatGroupSquares).data();
  const double* gn = (byTrait ? w.traitGroupWeight : w.habitatGroupWeight).data();
  const double sum = byTrait ? w.csum[static_cast<std::size_t>(column)] : w.bsum[static_cast<std::size_t>(column)];
  const double squares =
      byTrait ? w.csquares[static_cast<std::size_t>(column)] : w.bsquares[static_cast<std::size_t>(column)];

  const double scTotal = squares - sum * sum / total_;
  // y constant over the presences (rounding may leave a tiny negative value): no statistic.
  const bool varies = scTotal > 0;
  double scIntra = 0;
  int kk = 0;
  for (int g = first; g < first + groups; ++g) {
    const double n = gn[g];
    if (!(n > 1.0)) continue;
    const double s = gs[static_cast<std::size_t>(g) * lanes + lane],
                 q = gq[static_cast<std::size_t>(g) * lanes + lane];
    scIntra = scIntra + (q - s * s / n);
    ++kk;
  }
  F = groupRatio(varies, scTotal, scIntra, total_, kk);
}

// G and Chi2 of a pair's contingency table, margins in row order; a zero margin (an expected
// count of exactly 0) or an empty table gives 0.
[[gnu::always_inline]] inline void TableStatistics::contingencyTest(const VariablePair& pair, const double* out, Work& w,
                                      double& G, double& Chi2) const {
  const CodedSide& h = coding_.habitat;
  const CodedSide& tr = coding_.traits;
  const int rows = h.levelCount[static_cast<std::size_t>(pair.habitat)],
            cols = tr.levelCount[static_cast<std::size_t>(pair.trait)];
  const int l0 = h.firstColumn[static_cast<std::size_t>(pair.habitat)],
            k0 = tr.firstColumn[static_cast<std::size_t>(pair.trait)];
  double* rowtot = w.rowtot.data();
  double* coltot = w.coltot.data();
  std::fill(rowtot, rowtot + rows, 0.0), std::fill(coltot, coltot + cols, 0.0);
  double Dtot = 0;
  G = 0.0, Chi2 = 0.0;
  for (int a = 0; a < rows; ++a)
    for (int b = 0; b < cols; ++b) {
      const double T = out[countAt(l0 + a, k0 + b)];
      Dtot = Dtot + T;
      rowtot[a] = rowtot[a] + T;
      coltot[b] = coltot[b] + T;
    }
  if (Dtot == 0.0) return;
  for (int a = 0; a < rows; ++a)
    for (int b = 0; b < cols; ++b) {
      const double O = out[countAt(l0 + a, k0 + b)];
      const double E = rowtot[a] * coltot[b] / Dtot;
      if (E == 0.0) {
        G = 0.0, Chi2 = 0.0;
        return;
      }
      Chi2 = Chi2 + (O - E) * (O - E) / E;
      if (O != 0.0) G = G + 2.0 * (O * std::log(O / E));
    }
}

template <int Widest>
[[gnu::always_inline]] inline void TableStatistics::computeInline(bool standardiseTraits, Work& w,
                                                                  double* out) const {
  if (standardiseTraits)
    standardise<Widest>(traitValues_.data(), nB_, traitLanes_, true, w, w.bsum.data(), w.bsquares.data(),
                w.bmean.data(), w.bsd.data());
  if (onePass_) {
    switch (passLanes_) {
      case 4: presencePass<Widest, 4>(w, out); break;
      case 8: presencePass<Widest, 8>(w, out); break;
      default: presencePass<Widest, 16>(w, out); break;
    }
    correlations<Widest>(w, out);
    if (selected_)
      habitatGroupSumsSelected<Widest>(w);
    else
      habitatGroupSums<Widest>(w);
    habitatGroupWeights(w);
  } else {
    standardise<Widest>(habitatValues_.data(), nC_, habitatLanes_, false, w, w.csum.data(),
                w.csquares.data(), w.cmean.data(), w.csd.data());
    correlations<Widest>(w, out);
    counts<Widest>(w, out);
    if (form_ == StatisticsForm::Plain)
      groupSumsPlain<Widest>(w);
    else
      groupSums<Widest>(w);
  }
  for (std::size_t p = 0; p < coding_.pairs.size(); ++p) {
    const VariablePair& pair = coding_.pairs[p];
    double* at = out + pairAt(p, 0);
    at[0] = at[1] = 0.0;
    if (pair.kind == PairKind::Contingency)
      contingencyTest(pair, out, w, at[0], at[1]);
    else if (pair.kind != PairKind::Correlation)
      groupTest(pair, w, at[0]);
  }
}

// The whole computation compiled for each processor form (one file each): the same IEEE
// operations lane by lane, so every form gives the same bits (the compiler forms no FMA:
// -ffp-contract=off; the wide forms' quotients by a reciprocal, quotientOf, write their own
// and give the bits of the division).
LQ_AVX512 void computeStatisticsAvx512(const TableStatistics& s, bool standardiseTraits,
                                       TableStatistics::Work& w, double* out);
LQ_AVX2 void computeStatisticsAvx2(const TableStatistics& s, bool standardiseTraits,
                                   TableStatistics::Work& w, double* out);
void computeStatisticsBaseline(const TableStatistics& s, bool standardiseTraits,
                               TableStatistics::Work& w, double* out);

}  // namespace lq::tables
