#include "stats/prod2.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <immintrin.h>
#include <limits>
#include <type_traits>

#include "base/build_config.h"
#include "base/errors.h"
#include "base/group_ratio.h"
#include "base/lanes.h"
#include "random/permute.h"
#include "stats/prod1.h"
#include "stats/kernel_buffer.h"
#include "stats/prod1.h"
#include "base/targets.h"

namespace lq {

namespace {

// Checked on every call, so the message is made only when it stops the run.
void checkShape(const Observed& obs) {
  const auto stop = [&](const char* what) {
    throw StopMessage{"Meth. " + std::to_string(obs.method) + ": " + what};
  };
  if (needsOneHabitat(obs.method) && obs.n3 > 1) stop("n3 > 1");
  if (needsOneBehaviour(obs.method) && obs.n4 > 1) stop("n4 > 1");
}

// The presence matrix of the call (A itself, or a permutation of it), then the shape check,
// which a wrong B or C fails on the observed call before any permutation.
void presencesAndShape(const Observed& obs, Scratch& s, Draw flag) {
  if (flag == Draw::Observed)
    copyTransposed(obs, s);
  else
    permute(obs, s);
  checkShape(obs);
}

// Membership bits: bit g % 64 of word g / 64 is set when group g holds the owner. A species'
// values lie along its row of B (method 3), a group's along its row of C (method 4).
// members holds a row of `owners` words for each 64 groups.
LQ_FOR_EACH_TARGET(speciesMembers,
                   (int n1, int groups, const double* B, int stride, std::uint64_t* members),
                   {
                     for (int g0 = 0; g0 < groups; g0 += 64) {
                       const int count = std::min(64, groups - g0);
                       for (int i = 0; i < n1; ++i) {
                         const double* b = B + std::size_t(i) * stride + g0;
                         // Four values compared at once, each lane keeping its own bits.
                         Bits4 lanes{};
                         int g = 0;
                         for (; g + 4 <= count; g += 4) {
                           const Lanes4 v = *reinterpret_cast<const Lanes4*>(b + g);
                           lanes |= (v != 0.0) & (Bits4{1, 2, 4, 8} << g);
                         }
                         std::uint64_t bits =
                             std::uint64_t(lanes[0] | lanes[1] | lanes[2] | lanes[3]);
                         for (; g < count; ++g) bits |= std::uint64_t(b[g] != 0.0) << g;
                         members[std::size_t(g0 / 64) * n1 + i] = bits;
                       }
                     }
                   })
LQ_FOR_EACH_TARGET(stationMembers,
                   (int n2, int groups, const double* C, int stride, std::uint64_t* members),
                   {
                     for (int g = 0; g < groups; ++g) {
                       std::uint64_t* word = members + std::size_t(g / 64) * n2;
                       const double* c = C + std::size_t(g) * stride;
                       const std::uint64_t bit = std::uint64_t(1) << (g % 64);
                       for (int j = 0; j < n2; ++j) word[j] |= -std::uint64_t(c[j] != 0.0) & bit;
                     }
                   })

template <class X>
double add(double sum, double term) {
  return static_cast<double>(X(sum) + X(term));
}

// From the sums over all presences and over each group (sizes in s.nobs): the cells of the
// groups with more than one observation, and F.
template <class X>
void groupStatistics(const Observed& obs, const Scratch& s, int groups, double sum,
                     double sumSquares, const double* groupSum, const double* groupSquares,
                     Matrix& out, double& F) {
  const int method = obs.method;
  const double scTotal = static_cast<double>(X(sumSquares) - X(sum) * X(sum) / X(obs.total));
  // y constant over the presences (rounding may leave a tiny negative value): no statistic.
  const bool varies = scTotal > 0;
  double scIntra = 0;
  int kk = 0;
  for (int g = 0; g < groups; ++g) {
    const double n = s.nobs[groupRow(method, g)][groupCol(method, g)];
    if (!(n > 1.0)) continue;
    const double ss = static_cast<double>(X(groupSquares[g]) - X(groupSum[g]) * X(groupSum[g]) / X(n));
    out[groupRow(method, g)][groupCol(method, g)] =
        varies ? static_cast<double>(X(ss) / X(scTotal)) : 0.0;
    scIntra = add<X>(scIntra, ss);
    ++kk;
  }

  F = groupRatio<X>(varies, scTotal, scIntra, obs.total, kk);
}

}  // namespace

int groupCount(const Observed& obs) {
  // Methods 3 (groupsBColumns) and 4 (groupsCRows) as a switch: prod2 inlines it, and the
  // predicates' if-chain would change the kernel's machine code.
  switch (obs.method) {
    case 3: return obs.n4;
    case 4: return obs.n3;
    default: return obs.nclass;
  }
}

template <class X>
void prod2(const Observed& obs, Scratch& s, Draw flag, Matrix& out, double& F) {
  presencesAndShape(obs, s, flag);
  double sum = 0, sumSquares = 0;

  const int method = obs.method;
  const int groups = groupCount(obs);
  double* groupSum = threadBuffer<double, 50>(std::size_t(groups));
  double* groupSquares = threadBuffer<double, 51>(std::size_t(groups));
  double* groupCountOf = threadBuffer<double, 52>(std::size_t(groups));
  for (int g = 0; g < groups; ++g) groupSum[g] = 0.0, groupSquares[g] = 0.0, groupCountOf[g] = 0.0;
  const auto addTo = [&](int g, double y) {
    groupSum[g] = add<X>(groupSum[g], y);
    groupSquares[g] = static_cast<double>(X(groupSquares[g]) + X(y) * X(y));
    groupCountOf[g] = groupCountOf[g] + 1.0;
  };

  // The groups of each species (method 3) or station (method 4, 5, 6) as bits, visited in
  // increasing order: a presence belongs to every group whose membership value is not 0, or
  // to the class of its code (codes below 1 name no group; the presence still counts in the
  // totals).
  const bool bySpecies = groupsSpecies(method);
  const int owners = bySpecies ? obs.n1 : obs.n2;
  const int words = (groups + 63) / 64;
  // They depend on B or C alone: made with the observed statistics and kept in the scratch
  // (and in the workers' copies of it) for every permutation of the run.
  const std::size_t memberWords = std::size_t(words) * owners;
  if (flag == Draw::Observed || s.groupMembers.size() != memberWords) {
    s.groupMembers.assign(memberWords, 0);
    std::uint64_t* made = s.groupMembers.data();
    if (groupsBColumns(method)) {
      LQ_PICK(speciesMembers)(obs.n1, groups, obs.B.data(), obs.B.cols(), made);
    } else if (groupsCRows(method)) {
      LQ_PICK(stationMembers)(obs.n2, groups, obs.C.data(), obs.C.cols(), made);
    } else {
      for (int o = 0; o < owners; ++o) {
        const double code = std::trunc(classesInB(method) ? obs.B[o][0] : obs.C[0][o]);
        if (code >= 1.0) {
          const int g = static_cast<int>(code) - 1;
          made[std::size_t(g / 64) * owners + o] |= std::uint64_t(1) << (g % 64);
        }
      }
    }
  }
  const std::uint64_t* members = s.groupMembers.data();
  const auto forEachGroupOf = [&](int o, const auto& visit) {
    for (int w = 0; w < words; ++w)
      for (std::uint64_t m = members[std::size_t(w) * owners + o]; m != 0; m &= m - 1)
        visit(64 * w + std::countr_zero(m));
  };

  listPresences(obs, s);
  if (bySpecies) {
    // Every presence of a species goes to the same groups: each group's sums run over the
    // species' presences in registers, one group after the other, where going presence by
    // presence would chain each sum through memory. Every sum still receives its terms in the
    // order of the presences.
    // The species' first group takes its sums in the same pass as the totals: two chains of
    // additions side by side instead of one after the other (the pass waits on each addition).
    const double* y = obs.C[0];
    for (int i = 0; i < obs.n1; ++i) {
      int first = -1;
      forEachGroupOf(i, [&](int g) { first = first < 0 ? g : first; });
      if (first < 0) {
        s.forEachPresence(i, [&](int j) {
          sum = add<X>(sum, y[j]);
          sumSquares = static_cast<double>(X(sumSquares) + X(y[j]) * X(y[j]));
        });
      } else {
        double gs = groupSum[first], gq = groupSquares[first], gn = groupCountOf[first];
        s.forEachPresence(i, [&](int j) {
          sum = add<X>(sum, y[j]);
          sumSquares = static_cast<double>(X(sumSquares) + X(y[j]) * X(y[j]));
          gs = add<X>(gs, y[j]);
          gq = static_cast<double>(X(gq) + X(y[j]) * X(y[j]));
          gn = gn + 1.0;
        });
        groupSum[first] = gs, groupSquares[first] = gq, groupCountOf[first] = gn;
      }
      forEachGroupOf(i, [&](int g) {
        if (g == first) return;
        double gs = groupSum[g], gq = groupSquares[g], gn = groupCountOf[g];
        s.forEachPresence(i, [&](int j) {
          gs = add<X>(gs, y[j]);
          gq = static_cast<double>(X(gq) + X(y[j]) * X(y[j]));
          gn = gn + 1.0;
        });
        groupSum[g] = gs, groupSquares[g] = gq, groupCountOf[g] = gn;
      });
    }
  } else {
    for (int i = 0; i < obs.n1; ++i)
      s.forEachPresence(i, [&](int j) {
        const double y = obs.B[i][0];
        sum = add<X>(sum, y);
        sumSquares = static_cast<double>(X(sumSquares) + X(y) * X(y));
        forEachGroupOf(j, [&](int g) { addTo(g, y); });
      });
  }
  for (int g = 0; g < groups; ++g) s.nobs[groupRow(method, g)][groupCol(method, g)] = groupCountOf[g];

  groupStatistics<X>(obs, s, groups, sum, sumSquares, groupSum, groupSquares, out, F);
}

namespace {

// The first group of species i from group `from` on, or `groups` when it has none.
inline int firstGroup(const std::uint64_t* members, int n1, int groups, int i, int from) {
  for (int w = from / 64; w < (groups + 63) / 64; ++w) {
    std::uint64_t m = members[std::size_t(w) * n1 + i];
    if (w == from / 64) m &= ~std::uint64_t(0) << (from % 64);
    if (m != 0) return 64 * w + std::countr_zero(m);
  }
  return groups;
}

// The sums of prod2's species pass for eight permutations at once, lane l holding permutation
// l's: the same additions in the same order as prod2 makes them, each lane its own chain.
// laneWords: word w of species i in lane l at laneWords[(w * n1 + i) * 8 + l]. Out: totals[0..8)
// the sums, totals[8..16) the sums of squares; groupSums[(3 * g + k) * 8 + l] the sum (k 0),
// sum of squares (1) and count (2) of group g, group `groups` catching the totals-only species.
//
// A lane's station is the exponent of its lowest bit converted to a double, and its y is
// picked from registers holding 16 stations each (y padded with zeros to whole words of 64).
// Masked additions leave the finished lanes as they are.
LQ_AVX512 void laneSums(int n1, int stations, int groups, const std::uint64_t* members,
                        const std::uint64_t* laneWords, const double* y, double* totals,
                        double* groupSums) {
  const int words = (stations + 63) / 64;
  const __m512i zero = _mm512_setzero_si512(), bias = _mm512_set1_epi64(1023);
  const __m512i sixteen = _mm512_set1_epi64(16), thirtyTwo = _mm512_set1_epi64(32);
  const __m512d one = _mm512_set1_pd(1.0);
  __m512d sum = _mm512_setzero_pd(), squares = _mm512_setzero_pd();
  for (int i = 0; i < n1; ++i) {
    for (int g = firstGroup(members, n1, groups, i, 0), pass = 0; g <= groups; ++pass) {
      double* at = groupSums + std::size_t(3 * g) * 8;
      __m512d gs = _mm512_loadu_pd(at), gq = _mm512_loadu_pd(at + 8), gn = _mm512_loadu_pd(at + 16);
      for (int w = 0; w < words; ++w) {
        __m512i m = _mm512_loadu_si512(laneWords + (std::size_t(w) * n1 + i) * 8);
        const double* yw = y + 64 * w;
        const bool upperHalf = stations - 64 * w > 32;
        const __m512d t0 = _mm512_loadu_pd(yw), t1 = _mm512_loadu_pd(yw + 8);
        const __m512d t2 = _mm512_loadu_pd(yw + 16), t3 = _mm512_loadu_pd(yw + 24);
        const __m512d t4 = _mm512_loadu_pd(yw + 32), t5 = _mm512_loadu_pd(yw + 40);
        const __m512d t6 = _mm512_loadu_pd(yw + 48), t7 = _mm512_loadu_pd(yw + 56);
        for (__mmask8 active = _mm512_test_epi64_mask(m, m); active != 0;
             active = _mm512_test_epi64_mask(m, m)) {
          const __m512i low = _mm512_and_si512(m, _mm512_sub_epi64(zero, m));
          const __m512i j = _mm512_sub_epi64(
              _mm512_maskz_srli_epi64(0xFF, _mm512_castpd_si512(_mm512_cvtepu64_pd(low)), 52), bias);
          m = _mm512_and_si512(m, _mm512_sub_epi64(m, _mm512_set1_epi64(1)));
          __m512d v = _mm512_mask_mov_pd(_mm512_permutex2var_pd(t0, j, t1),
                                         _mm512_test_epi64_mask(j, sixteen),
                                         _mm512_permutex2var_pd(t2, j, t3));
          if (upperHalf) {  // stations 32 to 63 of the word
            const __m512d upper = _mm512_mask_mov_pd(_mm512_permutex2var_pd(t4, j, t5),
                                                     _mm512_test_epi64_mask(j, sixteen),
                                                     _mm512_permutex2var_pd(t6, j, t7));
            v = _mm512_mask_mov_pd(v, _mm512_test_epi64_mask(j, thirtyTwo), upper);
          }
          const __m512d vv = _mm512_mul_pd(v, v);
          if (pass == 0) {
            sum = _mm512_mask_add_pd(sum, active, sum, v);
            squares = _mm512_mask_add_pd(squares, active, squares, vv);
          }
          gs = _mm512_mask_add_pd(gs, active, gs, v);
          gq = _mm512_mask_add_pd(gq, active, gq, vv);
          gn = _mm512_mask_add_pd(gn, active, gn, one);
        }
      }
      _mm512_storeu_pd(at, gs), _mm512_storeu_pd(at + 8, gq), _mm512_storeu_pd(at + 16, gn);
      if (g == groups) break;
      g = firstGroup(members, n1, groups, i, g + 1);
      if (g == groups) break;
    }
  }
  _mm512_storeu_pd(totals, sum);
  _mm512_storeu_pd(totals + 8, squares);
}

typedef unsigned long long Words4 __attribute__((vector_size(32), aligned(8), may_alias));

// The AVX2 form of the same sums, lanes `from` to from + 3 of the eight: each lane's station
// found and its y loaded one lane after the other, the additions side by side. (Written so
// for the SSE2 baseline, whose registers hold two lanes, the sums ran five times slower than
// prod2 on W3: the baseline keeps prod2.)
LQ_AVX2 void fourLaneSums(int n1, int stations, int groups, const std::uint64_t* members,
                          const std::uint64_t* laneWords, const double* y, double* totals,
                          double* groupSums, int from) {
  const int words = (stations + 63) / 64;
  Lanes4 sum = {}, squares = {};
  for (int i = 0; i < n1; ++i) {
    for (int g = firstGroup(members, n1, groups, i, 0), pass = 0; g <= groups; ++pass) {
      // The sum, sum of squares and count of the group lie 8 doubles apart.
      Lanes4* at = reinterpret_cast<Lanes4*>(groupSums + std::size_t(3 * g) * 8 + from);
      Lanes4 gs = at[0], gq = at[2], gn = at[4];
      for (int w = 0; w < words; ++w) {
        Words4 m = *reinterpret_cast<const Words4*>(laneWords + (std::size_t(w) * n1 + i) * 8 +
                                                    from);
        const double* yw = y + 64 * w;
        for (;;) {
          const std::uint64_t m0 = m[0], m1 = m[1], m2 = m[2], m3 = m[3];
          if ((m0 | m1 | m2 | m3) == 0) break;
          const Bits4 active = m != 0;
          const Lanes4 v = {yw[m0 != 0 ? std::countr_zero(m0) : 0],
                            yw[m1 != 0 ? std::countr_zero(m1) : 0],
                            yw[m2 != 0 ? std::countr_zero(m2) : 0],
                            yw[m3 != 0 ? std::countr_zero(m3) : 0]};
          m &= m - 1;
          const Lanes4 vv = v * v;
          if (pass == 0) {
            sum = active ? sum + v : sum;
            squares = active ? squares + vv : squares;
          }
          gs = active ? gs + v : gs;
          gq = active ? gq + vv : gq;
          gn = active ? gn + 1.0 : gn;
        }
      }
      at[0] = gs, at[2] = gq, at[4] = gn;
      if (g == groups) break;
      g = firstGroup(members, n1, groups, i, g + 1);
      if (g == groups) break;
    }
  }
  *reinterpret_cast<Lanes4*>(totals + from) = sum;
  *reinterpret_cast<Lanes4*>(totals + 8 + from) = squares;
}

}  // namespace

bool prod2TakesLanes(const Observed& obs, const Scratch& s) {
  if (!std::is_same_v<Eval, double> || !groupsSpecies(obs.method) ||
      kernelForm() == KernelForm::baseline)
    return false;
  // The eight lanes' presence words must stay in the core's own cache: at 15 workers, 4000
  // species x 60 stations (256 KB of them) ran 1.4 times faster side by side than one
  // permutation at a time, 3000 x 200 (768 KB) 1.7 times slower.
  constexpr std::size_t kLaneWordsMost = 4096;
  const std::size_t laneWords = std::size_t((obs.n2 + 63) / 64) * obs.n1;
  const std::size_t memberWords = std::size_t((groupCount(obs) + 63) / 64) * obs.n1;
  return laneWords <= kLaneWordsMost && s.groupMembers.size() == memberWords;
}

const std::uint64_t* drawLanePresences(const Observed& obs, Scratch& s, int count,
                                       std::vector<std::uint64_t>& laneWords) {
  const std::size_t perLane = std::size_t((obs.n2 + 63) / 64) * obs.n1;
  laneWords.resize(perLane * 8);
  std::uint64_t* const lanes = laneWords.data();
  for (int l = 0; l < 8; ++l) {
    if (l < count) {
      permute(obs, s);
      // A scratch that keeps presences only has the words already (listPresences would only
      // count them, which the lanes do not need).
      if (!s.listsOnly) listPresences(obs, s);
    }
    for (std::size_t k = 0; k < perLane; ++k) lanes[k * 8 + l] = l < count ? s.presenceBits[k] : 0;
  }
  return lanes;
}

void prod2Lanes(const Observed& obs, Scratch& s, int count, const std::uint64_t* laneWords,
                const std::function<void(int, double)>& done) {
  const int groups = groupCount(obs), words = (obs.n2 + 63) / 64;
  double* totals = alignedThreadBuffer<double, 53>(16);
  double* sums = alignedThreadBuffer<double, 54>(std::size_t(3 * (groups + 1)) * 8);
  std::fill(sums, sums + std::size_t(3 * (groups + 1)) * 8, 0.0);
  // y padded to whole words: the AVX-512 form loads 64 stations at a time.
  double* y = threadBuffer<double, 55>(std::size_t(words) * 64);
  std::copy(obs.C[0], obs.C[0] + obs.n2, y);
  std::fill(y + obs.n2, y + std::size_t(words) * 64, 0.0);
  if (kernelForm() == KernelForm::avx512) {
    laneSums(obs.n1, obs.n2, groups, s.groupMembers.data(), laneWords, y, totals, sums);
  } else {
    for (int from = 0; from < count; from += 4)
      fourLaneSums(obs.n1, obs.n2, groups, s.groupMembers.data(), laneWords, y, totals, sums,
                   from);
  }
  double* groupSum = threadBuffer<double, 50>(std::size_t(groups));
  double* groupSquares = threadBuffer<double, 51>(std::size_t(groups));
  for (int l = 0; l < count; ++l) {
    for (int g = 0; g < groups; ++g) {
      const double* at = sums + std::size_t(3 * g) * 8 + l;
      groupSum[g] = at[0], groupSquares[g] = at[8];
      s.nobs[groupRow(obs.method, g)][groupCol(obs.method, g)] = at[16];
    }
    double F = 0;
    groupStatistics<double>(obs, s, groups, totals[l], totals[8 + l], groupSum, groupSquares,
                            s.Dprime, F);
    done(l, F);
  }
}

template void prod2<double>(const Observed&, Scratch&, Draw, Matrix&, double&);
template void prod2<long double>(const Observed&, Scratch&, Draw, Matrix&, double&);

// The loops exactly as defined: every station of every species tested for a presence, every
// group tested for membership. The fast form above must give the same bits.
template <class X>
void prod2Reference(const Observed& obs, Scratch& s, Draw flag, Matrix& out, double& F) {
  presencesAndShape(obs, s, flag);
  double sum = 0, sumSquares = 0;
  const int method = obs.method;
  const int groups = groupCount(obs);
  double* groupSum = threadBuffer<double, 50>(std::size_t(groups));
  double* groupSquares = threadBuffer<double, 51>(std::size_t(groups));
  for (int g = 0; g < groups; ++g) {
    s.nobs[groupRow(method, g)][groupCol(method, g)] = 0.0;
    groupSum[g] = 0.0, groupSquares[g] = 0.0;
  }
  const auto addTo = [&](int g, double y) {
    groupSum[g] = add<X>(groupSum[g], y);
    groupSquares[g] = static_cast<double>(X(groupSquares[g]) + X(y) * X(y));
    double& n = s.nobs[groupRow(method, g)][groupCol(method, g)];
    n = n + 1.0;
  };
  for (int i = 0; i < obs.n1; ++i)
    for (int j = 0; j < obs.n2; ++j) {
      if (s.aprime(j, i) != 1.0) continue;
      const double y = groupsSpecies(method) ? obs.C[0][j] : obs.B[i][0];
      sum = add<X>(sum, y);
      sumSquares = static_cast<double>(X(sumSquares) + X(y) * X(y));
      if (groupsBColumns(method)) {
        for (int g = 0; g < groups; ++g)
          if (obs.B[i][g] != 0.0) addTo(g, y);
      } else if (groupsCRows(method)) {
        for (int g = 0; g < groups; ++g)
          if (obs.C[g][j] != 0.0) addTo(g, y);
      } else {
        const double code = std::trunc(classesInB(method) ? obs.B[i][0] : obs.C[0][j]);
        if (code >= 1.0) addTo(static_cast<int>(code) - 1, y);
      }
    }
  groupStatistics<X>(obs, s, groups, sum, sumSquares, groupSum, groupSquares, out, F);
}

template void prod2Reference<double>(const Observed&, Scratch&, Draw, Matrix&, double&);
template void prod2Reference<long double>(const Observed&, Scratch&, Draw, Matrix&, double&);

}  // namespace lq
