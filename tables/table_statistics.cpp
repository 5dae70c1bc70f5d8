#include "tables/table_statistics.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <limits>

#include "base/targets.h"

namespace lq::tables {

namespace {

// mean = S / total and sd = sqrt((Q - S*S/total) / (total - 1)); a deviation whose variance
// term is not positive, or with at most one observation, is exactly 0 (a constant variable).
void meanAndDeviation(double S, double Q, double total, double& mean, double& sd) {
  mean = total == 0 ? 0.0 : S / total;
  const double variance = Q - S * S / total;
  sd = total <= 1 || !(variance > 0) ? 0.0 : std::sqrt(variance / (total - 1.0));
}

// Sums run over groups of this many lanes, each group's sums held in registers across a whole
// loop; the lanes are independent sums, each receiving its terms in the defined order.
constexpr int kLanes = 4;
int lanesFor(int n) { return (n + kLanes - 1) / kLanes * kLanes; }

// Runs body.operator()<W>(first) over blocks of W lanes covering [0, lanes) (lanes a multiple
// of kLanes), as wide as kWidest: one pass over the terms then advances every sum of a block
// side by side, each held in a register.
constexpr int kWidest = 32;
template <class Body>
[[gnu::always_inline]] inline void forLaneBlocks(int lanes, Body&& body) {
  int first = 0;
  for (; first + kWidest <= lanes; first += kWidest) body.template operator()<kWidest>(first);
  switch (lanes - first) {
    case 4: body.template operator()<4>(first); break;
    case 8: body.template operator()<8>(first); break;
    case 12: body.template operator()<12>(first); break;
    case 16: body.template operator()<16>(first); break;
    case 20: body.template operator()<20>(first); break;
    case 24: body.template operator()<24>(first); break;
    case 28: body.template operator()<28>(first); break;
    default: break;
  }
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

// The vectors a block of W lanes is held in: of 8 lanes when they divide W, else of 4.
template <int W>
constexpr int PieceOf = W % 8 == 0 ? 8 : 4;

// As forLaneBlocks, with blocks of 32, 16, 8 or 4 lanes (each a Vec).
template <class Body>
[[gnu::always_inline]] inline void forVecBlocks(int lanes, Body&& body) {
  int first = 0;
  for (; first + 32 <= lanes; first += 32) body.template operator()<32>(first);
  if (first + 16 <= lanes) body.template operator()<16>(first), first += 16;
  if (first + 8 <= lanes) body.template operator()<8>(first), first += 8;
  if (first + 4 <= lanes) body.template operator()<4>(first);
}

// Runs body.operator()<N>() for n from 1 to kGroupsAtOnce: that many groups' sums side by side.
constexpr int kGroupsAtOnce = 4;
template <class Body>
[[gnu::always_inline]] inline void forCount(int n, Body&& body) {
  switch (n) {
    case 1: body.template operator()<1>(); break;
    case 2: body.template operator()<2>(); break;
    case 3: body.template operator()<3>(); break;
    case 4: body.template operator()<4>(); break;
    default: break;
  }
}

// Rows of `columns` values padded with zeros to `lanes`.
std::vector<double> paddedRows(const std::vector<double>& values, int units, int columns,
                               int lanes) {
  std::vector<double> out(static_cast<std::size_t>(units) * lanes, 0.0);
  for (int u = 0; u < units; ++u)
    for (int k = 0; k < columns; ++k)
      out[static_cast<std::size_t>(u) * lanes + k] = values[static_cast<std::size_t>(u) * columns + k];
  return out;
}

}  // namespace

TableStatistics::TableStatistics(const Coding& coding, StatisticsForm form)
    : coding_(coding), form_(form), nC_(coding.habitat.width()), nB_(coding.traits.width()),
      cells_(static_cast<std::size_t>(nC_) * static_cast<std::size_t>(nB_)) {
  const int n1 = coding_.species, n2 = coding_.sites;
  // The number of observations, species by species, as the classic driver sums it.
  for (double a : coding_.abundance) {
    total_ = total_ + a;
    presences_ += a != 0.0;
  }
  for (double a : coding_.abundance)
    if (a != 0.0) values_.push_back(a);
  std::sort(values_.begin(), values_.end());
  values_.erase(std::unique(values_.begin(), values_.end()), values_.end());
  const std::size_t distinct = values_.size();
  tabled_ = static_cast<std::size_t>(n2) * distinct * 2 <= presences_ &&
            std::none_of(coding_.abundance.begin(), coding_.abundance.end(),
                         [](double a) { return std::isnan(a); });
  valueIndex_.assign(coding_.abundance.size(), 0);
  for (std::size_t x = 0; x < coding_.abundance.size(); ++x)
    if (coding_.abundance[x] != 0.0)
      valueIndex_[x] = static_cast<int>(
          std::lower_bound(values_.begin(), values_.end(), coding_.abundance[x]) - values_.begin());

  words_ = (n2 + 63) / 64;
  observedMask_.assign(static_cast<std::size_t>(n1) * static_cast<std::size_t>(words_), 0);
  for (int i = 0; i < n1; ++i) {
    observedStart_.push_back(static_cast<int>(observedSite_.size()));
    for (int j = 0; j < n2; ++j) {
      const std::size_t x = static_cast<std::size_t>(i) * n2 + j;
      const double a = coding_.abundance[x];
      if (a == 0.0) continue;
      observedSite_.push_back(j);
      observedWeight_.push_back(a);
      observedEntry_.push_back(j * static_cast<int>(distinct) + valueIndex_[x]);
      observedMask_[static_cast<std::size_t>(i) * words_ + j / 64] |= std::uint64_t(1) << (j % 64);
    }
  }
  observedStart_.push_back(static_cast<int>(observedSite_.size()));

  const auto quantitative = [](const CodedSide& side, int units, std::vector<int>& columns,
                               std::vector<double>& values) {
    for (std::size_t v = 0; v < side.levelCount.size(); ++v)
      if (side.levelCount[v] == 0) columns.push_back(side.firstColumn[v]);
    for (int u = 0; u < units; ++u)
      for (int k : columns)
        values.push_back(side.values[static_cast<std::size_t>(u) * side.width() + k]);
  };
  quantitative(coding_.habitat, n2, habitatQuantitative_, habitatQuantitativeValues_);
  quantitative(coding_.traits, n1, traitQuantitative_, traitQuantitativeValues_);
  habitatLanes_ = lanesFor(nC_);
  traitLanes_ = lanesFor(nB_);
  const int hq = static_cast<int>(habitatQuantitative_.size()),
            tq = static_cast<int>(traitQuantitative_.size());
  // A lane of 1 after the values: its sum by group is the weight of the group.
  habitatQuantitativeLanes_ = lanesFor(hq + 1);
  traitQuantitativeLanes_ = lanesFor(tq + 1);
  habitatValues_ = paddedRows(coding_.habitat.values, n2, nC_, habitatLanes_);
  traitValues_ = paddedRows(coding_.traits.values, n1, nB_, traitLanes_);
  habitatQuantitativeValues_ = paddedRows(habitatQuantitativeValues_, n2, hq, habitatQuantitativeLanes_);
  traitQuantitativeValues_ = paddedRows(traitQuantitativeValues_, n1, tq, traitQuantitativeLanes_);
  for (int j = 0; j < n2; ++j)
    habitatQuantitativeValues_[static_cast<std::size_t>(j) * habitatQuantitativeLanes_ + hq] = 1.0;
  for (int i = 0; i < n1; ++i)
    traitQuantitativeValues_[static_cast<std::size_t>(i) * traitQuantitativeLanes_ + tq] = 1.0;
  const auto groupsAt = [](const CodedSide& side, std::vector<int>& at, int& groups) {
    for (int l : side.levelCount) {
      at.push_back(l == 0 ? -1 : groups);
      groups += l;
    }
  };
  groupsAt(coding_.traits, traitGroupsAt_, traitGroups_);
  groupsAt(coding_.habitat, habitatGroupsAt_, habitatGroups_);
  for (std::size_t v = 0; v < traitGroupsAt_.size(); ++v)
    if (traitGroupsAt_[v] >= 0) traitCategorical_.push_back(static_cast<int>(v));
  // One pass over the presences for the habitat's sums, the counts and the trait groups'
  // sums, when the habitat and a lane of 1 fit in 16 lanes and the categorical traits are few.
  for (std::size_t v = 0; v < coding_.traits.levelCount.size(); ++v)
    for (int level = 0; level < coding_.traits.levelCount[v]; ++level)
      traitGroupColumn_.push_back(coding_.traits.firstColumn[v] + level);
  for (std::size_t v = 0; v < coding_.habitat.levelCount.size(); ++v)
    for (int level = 0; level < coding_.habitat.levelCount[v]; ++level)
      habitatLevelColumn_.push_back(coding_.habitat.firstColumn[v] + level);
  passLanes_ = 4;
  while (passLanes_ < nC_ + 1) passLanes_ *= 2;
  onePass_ = form_ == StatisticsForm::Fast && passLanes_ <= 16 &&
             static_cast<int>(traitCategorical_.size()) <= kGroupsAtOnce;
  if (onePass_) {
    passValues_ = paddedRows(coding_.habitat.values, n2, nC_, passLanes_);
    for (int j = 0; j < n2; ++j) passValues_[static_cast<std::size_t>(j) * passLanes_ + nC_] = 1.0;
  }
  siteGroupMask_.assign(static_cast<std::size_t>(n2) * static_cast<std::size_t>(habitatGroups_), 0);
  for (std::size_t v = 0; v < coding_.habitat.levelCount.size(); ++v)
    if (habitatGroupsAt_[v] >= 0)
      for (int j = 0; j < n2; ++j)
        siteGroupMask_[static_cast<std::size_t>(j) * habitatGroups_ + habitatGroupsAt_[v] +
                       coding_.habitat.levelOf[v][static_cast<std::size_t>(j)]] = -1;
  // A pass over every presence for each group, against one run of a species' presences in
  // each group, with a branch of unknown length: the first when its cost (about a cycle a
  // presence and group) is below that of the branches (some 3 cycles a presence and 12 a
  // species and group).
  selected_ = presences_ * static_cast<std::size_t>(habitatGroups_) <=
              3 * presences_ + 12 * static_cast<std::size_t>(n1) * static_cast<std::size_t>(habitatGroups_);
  habitatLevelMask_.assign(static_cast<std::size_t>(habitatGroups_) * words_, 0);
  for (std::size_t v = 0; v < coding_.habitat.levelCount.size(); ++v) {
    if (habitatGroupsAt_[v] < 0) continue;
    for (int j = 0; j < n2; ++j) {
      const int g = habitatGroupsAt_[v] + coding_.habitat.levelOf[v][static_cast<std::size_t>(j)];
      habitatLevelMask_[static_cast<std::size_t>(g) * words_ + j / 64] |= std::uint64_t(1) << (j % 64);
    }
  }
}

TableStatistics::Work TableStatistics::makeWork() const {
  const std::size_t n1 = static_cast<std::size_t>(coding_.species),
                    n2 = static_cast<std::size_t>(coding_.sites);
  const std::size_t nC = static_cast<std::size_t>(nC_), nB = static_cast<std::size_t>(nB_);
  Work w;
  w.aprime.resize(n1 * n2);
  w.start.resize(n1 + 1);
  w.site.resize(n1 * n2 + 1);
  w.weight.resize(n1 * n2 + 1);
  w.entry.resize(n1 * n2 + 1);
  w.row.resize(n1);
  w.maskOf.resize(n1);
  w.mask.resize(n1 * static_cast<std::size_t>(words_));
  const std::size_t lc = static_cast<std::size_t>(habitatLanes_),
                    lb = static_cast<std::size_t>(traitLanes_);
  w.cmean.resize(nC), w.csd.resize(nC), w.bmean.resize(nB), w.bsd.resize(nB);
  w.csum.resize(lc), w.csquares.resize(lc), w.bsum.resize(lb), w.bsquares.resize(lb);
  w.deviation.resize(n1 * lb), w.unit.resize(n2 * lc), w.siteDeviation.resize(n2 * lc);
  w.caprime.resize(n1 * lc);
  if (tabled_) w.weighted.resize(n2 * values_.size() * lc);
  const std::size_t widest = std::max(lc, lb);
  w.scratch1.resize(widest), w.scratch2.resize(widest), w.rowSum.resize(widest);
  const std::size_t hq = static_cast<std::size_t>(habitatQuantitativeLanes_),
                    tq = static_cast<std::size_t>(traitQuantitativeLanes_);
  w.traitGroupSum.resize(static_cast<std::size_t>(traitGroups_) *
                         std::max(hq, static_cast<std::size_t>(passLanes_)));
  w.groupCounts.resize(static_cast<std::size_t>(traitGroups_) * static_cast<std::size_t>(passLanes_));
  w.traitGroupSquares.resize(w.traitGroupSum.size());
  w.habitatGroupSum.resize(static_cast<std::size_t>(habitatGroups_) * tq);
  w.habitatGroupSquares.resize(w.habitatGroupSum.size());
  w.traitGroupWeight.resize(static_cast<std::size_t>(traitGroups_));
  w.habitatGroupWeight.resize(static_cast<std::size_t>(habitatGroups_));
  std::size_t levels = 1;
  for (int l : coding_.habitat.levelCount) levels = std::max(levels, static_cast<std::size_t>(l));
  for (int l : coding_.traits.levelCount) levels = std::max(levels, static_cast<std::size_t>(l));
  w.rowtot.resize(levels), w.coltot.resize(levels);
  return w;
}

void TableStatistics::observed(Work& w, double* out) {
  std::copy(observedStart_.begin(), observedStart_.end(), w.start.begin());
  std::copy(observedSite_.begin(), observedSite_.end(), w.site.begin());
  std::copy(observedWeight_.begin(), observedWeight_.end(), w.weight.begin());
  std::copy(observedEntry_.begin(), observedEntry_.end(), w.entry.begin());
  w.entries = tabled_;
  for (int i = 0; i < coding_.species; ++i) {
    w.row[static_cast<std::size_t>(i)] =
        coding_.abundance.data() + static_cast<std::size_t>(i) * coding_.sites;
    w.maskOf[static_cast<std::size_t>(i)] =
        observedMask_.data() + static_cast<std::size_t>(i) * words_;
  }
  statistics(true, w, out);
  observedBmean_ = w.bmean;
  observedBsd_ = w.bsd;
  observedBsum_ = w.bsum;
  observedBsquares_ = w.bsquares;
}

void TableStatistics::permuted(int model, const int* vectors, Work& w, double* out) const {
  const int n1 = coding_.species, n2 = coding_.sites;
  const double* A = coding_.abundance.data();
  w.entries = false;
  if (model == 4) {
    // Whole species moved: species i takes the presences of species vectors[i].
    int n = 0;
    for (int i = 0; i < n1; ++i) {
      w.start[static_cast<std::size_t>(i)] = n;
      const int from = vectors[i] - 1;
      const int first = observedStart_[static_cast<std::size_t>(from)],
                last = observedStart_[static_cast<std::size_t>(from) + 1];
      std::copy(observedSite_.begin() + first, observedSite_.begin() + last, w.site.begin() + n);
      std::copy(observedWeight_.begin() + first, observedWeight_.begin() + last,
                w.weight.begin() + n);
      std::copy(observedEntry_.begin() + first, observedEntry_.begin() + last,
                w.entry.begin() + n);
      n += last - first;
      w.row[static_cast<std::size_t>(i)] = A + static_cast<std::size_t>(from) * n2;
      w.maskOf[static_cast<std::size_t>(i)] =
          observedMask_.data() + static_cast<std::size_t>(from) * words_;
    }
    w.start[static_cast<std::size_t>(n1)] = n;
    w.entries = tabled_;
  } else if (model == 2) {
    // Whole sites moved: site j of species i holds what site vectors[j] held. Every value
    // is written and the end of the list moves on past the non-zero ones only.
    const int distinct = static_cast<int>(values_.size());
    int n = 0;
    for (int i = 0; i < n1; ++i) {
      w.start[static_cast<std::size_t>(i)] = n;
      const std::size_t at = static_cast<std::size_t>(i) * n2;
      const double* row = A + at;
      const int* index = valueIndex_.data() + at;
      if (selected_) {
        // No masks: the sums by habitat group read the presence list.
        for (int j = 0; j < n2; ++j) {
          const int from = vectors[j] - 1;
          const double a = row[from];
          w.site[static_cast<std::size_t>(n)] = j;
          w.weight[static_cast<std::size_t>(n)] = a;
          w.entry[static_cast<std::size_t>(n)] = j * distinct + index[from];
          n += a != 0.0;
        }
        continue;
      }
      double* ap = w.aprime.data() + at;
      std::uint64_t* mask = w.mask.data() + static_cast<std::size_t>(i) * words_;
      for (int word = 0; word < words_; ++word) {
        std::uint64_t bits = 0;
        for (int j = word * 64; j < std::min(n2, word * 64 + 64); ++j) {
          const int from = vectors[j] - 1;
          const double a = row[from];
          ap[j] = a;
          w.site[static_cast<std::size_t>(n)] = j;
          w.weight[static_cast<std::size_t>(n)] = a;
          w.entry[static_cast<std::size_t>(n)] = j * distinct + index[from];
          bits |= static_cast<std::uint64_t>(a != 0.0) << (j - word * 64);
          n += a != 0.0;
        }
        mask[word] = bits;
      }
      w.row[static_cast<std::size_t>(i)] = ap;
      w.maskOf[static_cast<std::size_t>(i)] = mask;
    }
    w.start[static_cast<std::size_t>(n1)] = n;
    w.entries = tabled_;
  } else {
    double* ap = w.aprime.data();
    for (int i = 0; i < n1; ++i)
      for (int j = 0; j < n2; ++j)
        ap[static_cast<std::size_t>(i) * n2 + j] =
            model == 1 ? A[static_cast<std::size_t>(i) * n2 +
                           (vectors[static_cast<std::size_t>(i) * n2 + j] - 1)]
                       : A[static_cast<std::size_t>(vectors[static_cast<std::size_t>(j) * n1 + i] - 1) * n2 + j];
    listPresences(w);
  }
  // Models 1 and 2 keep every species' values: the trait side stays as observed.
  if (model <= 2) {
    w.bmean = observedBmean_;
    w.bsd = observedBsd_;
    w.bsum = observedBsum_;
    w.bsquares = observedBsquares_;
  }
  statistics(model >= 3, w, out);
}

[[gnu::always_inline]] inline void TableStatistics::listPresences(Work& w) const {
  const int n1 = coding_.species, n2 = coding_.sites;
  int n = 0;
  for (int i = 0; i < n1; ++i) {
    w.start[static_cast<std::size_t>(i)] = n;
    const double* row = w.aprime.data() + static_cast<std::size_t>(i) * n2;
    std::uint64_t* mask = w.mask.data() + static_cast<std::size_t>(i) * words_;
    std::fill(mask, mask + words_, 0);
    for (int j = 0; j < n2; ++j)
      if (row[j] != 0.0) {
        w.site[static_cast<std::size_t>(n)] = j;
        w.weight[static_cast<std::size_t>(n)] = row[j];
        mask[j / 64] |= std::uint64_t(1) << (j % 64);
        ++n;
      }
    w.row[static_cast<std::size_t>(i)] = row;
    w.maskOf[static_cast<std::size_t>(i)] = mask;
  }
  w.start[static_cast<std::size_t>(n1)] = n;
}

[[gnu::always_inline]] inline void TableStatistics::standardise(
    const double* values, int width, int lanes, bool bySpecies, Work& w, double* sum,
    double* squares, double* mean, double* sd) const {
  const int* __restrict site = w.site.data();
  const double* __restrict weight = w.weight.data();
  const int* __restrict start = w.start.data();
  forLaneBlocks(lanes, [&]<int W>(int g) __attribute__((always_inline)) {
    constexpr int B = PieceOf<W>, N = W / B;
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
[[gnu::always_inline]] inline void TableStatistics::correlations(Work& w, double* out) const {
  const int n1 = coding_.species, n2 = coding_.sites, nC = nC_, nB = nB_;
  const int lc = habitatLanes_, lb = traitLanes_;
  const double* __restrict C = habitatValues_.data();
  const double* __restrict B = traitValues_.data();
  // Deviations with 1 in place of 0 (and in the padding), so that no lane divides by 0.
  double* __restrict csd = w.scratch1.data();
  double* __restrict cmean = w.scratch2.data();
  for (int k = 0; k < lc; ++k) {
    csd[k] = k >= nC || w.csd[k] == 0.0 ? 1.0 : w.csd[k];
    cmean[k] = k >= nC ? 0.0 : w.cmean[k];
  }
  // The term of a presence of weight a is ((C - cmean) x a) / csd, as in the classic kernel;
  // for a = 1 it is (C - cmean) / csd, formed once per site.
  double* __restrict deviation = w.siteDeviation.data();
  double* __restrict unit = w.unit.data();
  for (int j = 0; j < n2; ++j)
    for (int k = 0; k < lc; ++k) {
      const std::size_t x = static_cast<std::size_t>(j) * lc + k;
      deviation[x] = C[x] - cmean[k];
      unit[x] = deviation[x] / csd[k];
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
    for (int j = 0; j < n2; ++j)
      for (std::size_t d = 0; d < distinct; ++d) {
        const double a = value[d];
        double* __restrict entryRow = table + (static_cast<std::size_t>(j) * distinct + d) * lc;
        const double* __restrict dev = deviation + static_cast<std::size_t>(j) * lc;
        for (int k = 0; k < lc; ++k) entryRow[k] = (dev[k] * a) / csd[k];
      }
    const int* __restrict entry = w.entry.data();
    for (int i = 0; i < n1; ++i)
      forLaneBlocks(lc, [&]<int W>(int g) __attribute__((always_inline)) {
        constexpr int P = PieceOf<W>, N = W / P;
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
  for (int i = 0; i < n1; ++i)
    forLaneBlocks(lc, [&]<int W>(int g) __attribute__((always_inline)) {
      double acc[W] = {}, d[W];
      for (int k = 0; k < W; ++k) d[k] = csd[g + k];
      for (int t = start[i]; t < start[i + 1]; ++t) {
        const double a = weight[t];
        const std::size_t row = static_cast<std::size_t>(site[t]) * lc + g;
        if (a == 1.0) {
          for (int k = 0; k < W; ++k) acc[k] = acc[k] + unit[row + k];
        } else {
          for (int k = 0; k < W; ++k) acc[k] = acc[k] + (deviation[row + k] * a) / d[k];
        }
      }
      double* __restrict ca = caprime + static_cast<std::size_t>(i) * lc + g;
      for (int k = 0; k < W; ++k) ca[k] = acc[k];
    });
  }
  for (int k = 0; k < nC; ++k)
    if (w.csd[k] == 0.0)
      for (int i = 0; i < n1; ++i) caprime[static_cast<std::size_t>(i) * lc + k] = 0.0;

  double* __restrict bsd = w.scratch1.data();
  double* __restrict bmean = w.scratch2.data();
  for (int k = 0; k < lb; ++k) {
    bsd[k] = k >= nB || w.bsd[k] == 0.0 ? 1.0 : w.bsd[k];
    bmean[k] = k >= nB ? 0.0 : w.bmean[k];
  }
  // B - bmean, formed once per call: the same value in every product.
  double* __restrict centred = w.deviation.data();
  for (int i = 0; i < n1; ++i)
    for (int k = 0; k < lb; ++k)
      centred[static_cast<std::size_t>(i) * lb + k] = B[static_cast<std::size_t>(i) * lb + k] - bmean[k];
  const double divisor = total_ - 1.0;
  double S = 0;
  for (int l = 0; l < nC; ++l) {
    forLaneBlocks(lb, [&]<int W>(int g) __attribute__((always_inline)) {
      double acc[W] = {}, d[W];
      for (int k = 0; k < W; ++k) d[k] = bsd[g + k];
      for (int i = 0; i < n1; ++i) {
        const double c = caprime[static_cast<std::size_t>(i) * lc + l];
        const double* __restrict b = centred + static_cast<std::size_t>(i) * lb + g;
        for (int k = 0; k < W; ++k) acc[k] = acc[k] + (b[k] * c) / d[k];
      }
      for (int k = 0; k < W && g + k < nB; ++k) {
        const double r = w.bsd[g + k] == 0.0 ? 0.0 : acc[k] / divisor;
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
    forLaneBlocks(lc, [&]<int W>(int g) __attribute__((always_inline)) {
      double r[W] = {};
      for (int t = start[i]; t < start[i + 1]; ++t) {
        const double a = weight[t];
        const double* __restrict v = C + static_cast<std::size_t>(site[t]) * lc + g;
        for (int k = 0; k < W; ++k) r[k] = r[k] + a * v[k];
      }
      for (int k = 0; k < W; ++k) rowSum[g + k] = r[k];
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
      forLaneBlocks(hq, [&]<int W>(int lane) __attribute__((always_inline)) {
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
        forVecBlocks(hq, [&]<int W>(int lane) __attribute__((always_inline)) {
          Vec<W> s[V], q[V];
#pragma GCC unroll 4
          for (int v = 0; v < V; ++v)
            s[v] = load<W>(groupSum + at[v] + lane), q[v] = load<W>(groupSquares + at[v] + lane);
          for (int t = first; t < last; ++t) {
            const Vec<W> y = load<W>(habitatY + static_cast<std::size_t>(site[t]) * hq + lane);
            const Vec<W> term = weight[t] * y, square = term * y;
#pragma GCC unroll 4
            for (int v = 0; v < V; ++v) s[v] = s[v] + term, q[v] = q[v] + square;
          }
#pragma GCC unroll 4
          for (int v = 0; v < V; ++v)
            store<W>(groupSum + at[v] + lane, s[v]), store<W>(groupSquares + at[v] + lane, q[v]);
        });
      });
  }
  if (selected_)
    habitatGroupSumsSelected(w);
  else
    habitatGroupSums(w);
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
[[gnu::always_inline]] inline void TableStatistics::habitatGroupSums(Work& w) const {
  const int tq = traitQuantitativeLanes_, words = words_;
  const double* __restrict traitY = traitQuantitativeValues_.data();
  const std::uint64_t* __restrict levelMask = habitatLevelMask_.data();
  const int* __restrict start = w.start.data();
  for (int g0 = 0; g0 < habitatGroups_; g0 += kGroupsAtOnce)
    forCount(std::min(kGroupsAtOnce, habitatGroups_ - g0), [&]<int G>() __attribute__((always_inline)) {
      forVecBlocks(tq, [&]<int W>(int lane) __attribute__((always_inline)) {
        Vec<W> s[G], q[G];
#pragma GCC unroll 4
        for (int n = 0; n < G; ++n) s[n] = Vec<W>{}, q[n] = Vec<W>{};
        for (int i = 0; i < coding_.species; ++i) {
          if (start[i] == start[i + 1]) continue;
          const double* __restrict row = w.row[static_cast<std::size_t>(i)];
          const std::uint64_t* __restrict mask = w.maskOf[static_cast<std::size_t>(i)];
          const Vec<W> y = load<W>(traitY + static_cast<std::size_t>(i) * tq + lane);
#pragma GCC unroll 4
          for (int n = 0; n < G; ++n)
            for (int word = 0; word < words; ++word)
              for (std::uint64_t bits = mask[word] & levelMask[static_cast<std::size_t>(g0 + n) * words + word];
                   bits != 0; bits &= bits - 1) {
                const Vec<W> term = row[word * 64 + std::countr_zero(bits)] * y;
                s[n] = s[n] + term;
                q[n] = q[n] + term * y;
              }
        }
#pragma GCC unroll 4
        for (int n = 0; n < G; ++n) {
          const std::size_t x = static_cast<std::size_t>(g0 + n) * tq + lane;
          store<W>(w.habitatGroupSum.data() + x, s[n]), store<W>(w.habitatGroupSquares.data() + x, q[n]);
        }
      });
    });
}

// The same sums without a branch on the data: every presence adds its term to each group of a
// few at a time, the term's bits ANDed with all ones for the group of its site and with zeros
// for the others. A group's sums thus receive the terms of its presences in order and +0 for
// the rest, which leaves them as they are: a sum that starts at +0 is never -0, and x + (+0)
// is x for every other x, NaN included.
[[gnu::always_inline]] inline void TableStatistics::habitatGroupSumsSelected(Work& w) const {
  const int tq = traitQuantitativeLanes_, groups = habitatGroups_;
  const double* __restrict traitY = traitQuantitativeValues_.data();
  const long long* __restrict siteGroup = siteGroupMask_.data();
  const int* __restrict start = w.start.data();
  const int* __restrict site = w.site.data();
  const double* __restrict weight = w.weight.data();
  for (int g0 = 0; g0 < groups; g0 += kGroupsAtOnce)
    forCount(std::min(kGroupsAtOnce, groups - g0), [&]<int G>() __attribute__((always_inline)) {
      forLaneBlocks(tq, [&]<int W>(int lane) __attribute__((always_inline)) {
        constexpr int P = PieceOf<W>, N = W / P;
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
template <int L>
[[gnu::always_inline]] inline void TableStatistics::presencePass(Work& w, double* out) const {
  // The lanes in N vectors of B.
  constexpr int B = L < 8 ? L : 8, N = L / B;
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
  double sums[L], squares[L];
  const auto pass = [&]<int V>() __attribute__((always_inline)) {
    Vec<B> s[N], q[N];
#pragma GCC unroll 4
    for (int n = 0; n < N; ++n) s[n] = Vec<B>{}, q[n] = Vec<B>{};
    for (int i = 0; i < coding_.species; ++i) {
      const int first = start[i], last = start[i + 1];
      if (first == last) continue;
      std::size_t at[V + 1];
      Vec<B> gs[V + 1][N], gq[V + 1][N], r[N];
#pragma GCC unroll 4
      for (int v = 0; v < V; ++v) {
        const std::size_t var = static_cast<std::size_t>(traitCategorical_[static_cast<std::size_t>(v)]);
        at[v] = static_cast<std::size_t>(traitGroupsAt_[var] + coding_.traits.levelOf[var][static_cast<std::size_t>(i)]) * L;
#pragma GCC unroll 4
        for (int n = 0; n < N; ++n)
          gs[v][n] = load<B>(groupSum + at[v] + n * B), gq[v][n] = load<B>(groupSquares + at[v] + n * B);
      }
#pragma GCC unroll 4
      for (int n = 0; n < N; ++n) r[n] = Vec<B>{};
      for (int t = first; t < last; ++t) {
        const double a = weight[t];
        const double* __restrict row = C + static_cast<std::size_t>(site[t]) * L;
#pragma GCC unroll 4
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
#pragma GCC unroll 4
        for (int n = 0; n < N; ++n) {
          store<B>(groupSum + at[v] + n * B, gs[v][n]), store<B>(groupSquares + at[v] + n * B, gq[v][n]);
          store<B>(groupCounts + at[v] + n * B, load<B>(groupCounts + at[v] + n * B) + r[n]);
        }
    }
#pragma GCC unroll 4
    for (int n = 0; n < N; ++n) store<B>(sums + n * B, s[n]), store<B>(squares + n * B, q[n]);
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
  if (!varies || kk <= 1)
    F = 0.0;
  else if (scIntra == 0.0)
    F = std::numeric_limits<double>::infinity();
  else
    F = (((scTotal - scIntra) * (total_ - kk)) / scIntra) / (kk - 1.0);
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

[[gnu::always_inline]] inline void TableStatistics::computeInline(bool standardiseTraits, Work& w,
                                                                  double* out) const {
  if (standardiseTraits)
    standardise(traitValues_.data(), nB_, traitLanes_, true, w, w.bsum.data(), w.bsquares.data(),
                w.bmean.data(), w.bsd.data());
  if (onePass_) {
    switch (passLanes_) {
      case 4: presencePass<4>(w, out); break;
      case 8: presencePass<8>(w, out); break;
      default: presencePass<16>(w, out); break;
    }
    correlations(w, out);
    if (selected_)
      habitatGroupSumsSelected(w);
    else
      habitatGroupSums(w);
    habitatGroupWeights(w);
  } else {
    standardise(habitatValues_.data(), nC_, habitatLanes_, false, w, w.csum.data(),
                w.csquares.data(), w.cmean.data(), w.csd.data());
    correlations(w, out);
    counts(w, out);
    if (form_ == StatisticsForm::Plain)
      groupSumsPlain(w);
    else
      groupSums(w);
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

namespace {

// The whole computation compiled for each processor form: the same IEEE operations lane by
// lane, so every form gives the same bits (no FMA is formed: -ffp-contract=off).
LQ_FOR_EACH_TARGET(computeStatistics,
                   (const TableStatistics& s, bool standardiseTraits, TableStatistics::Work& w,
                    double* out),
                   { s.computeInline(standardiseTraits, w, out); })

}  // namespace

void TableStatistics::statistics(bool standardiseTraits, Work& w, double* out) const {
  LQ_PICK(computeStatistics)(*this, standardiseTraits, w, out);
}

}  // namespace lq::tables
