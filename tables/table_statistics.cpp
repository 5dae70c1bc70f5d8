#include "tables/table_statistics.h"

#include <algorithm>
#include <cmath>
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

TableStatistics::TableStatistics(const Coding& coding)
    : coding_(coding), nC_(coding.habitat.width()), nB_(coding.traits.width()),
      cells_(static_cast<std::size_t>(nC_) * static_cast<std::size_t>(nB_)) {
  const int n1 = coding_.species, n2 = coding_.sites;
  // The number of observations, species by species, as the classic driver sums it.
  for (double a : coding_.abundance) {
    total_ = total_ + a;
    presences_ += a != 0.0;
  }
  for (int i = 0; i < n1; ++i) {
    observedStart_.push_back(static_cast<int>(observedSite_.size()));
    for (int j = 0; j < n2; ++j) {
      const double a = coding_.abundance[static_cast<std::size_t>(i) * n2 + j];
      if (a == 0.0) continue;
      observedSite_.push_back(j);
      observedWeight_.push_back(a);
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
  habitatQuantitativeLanes_ = lanesFor(hq);
  traitQuantitativeLanes_ = lanesFor(tq);
  habitatValues_ = paddedRows(coding_.habitat.values, n2, nC_, habitatLanes_);
  traitValues_ = paddedRows(coding_.traits.values, n1, nB_, traitLanes_);
  habitatQuantitativeValues_ = paddedRows(habitatQuantitativeValues_, n2, hq, habitatQuantitativeLanes_);
  traitQuantitativeValues_ = paddedRows(traitQuantitativeValues_, n1, tq, traitQuantitativeLanes_);
  const auto groupsAt = [](const CodedSide& side, std::vector<int>& at, int& groups) {
    for (int l : side.levelCount) {
      at.push_back(l == 0 ? -1 : groups);
      groups += l;
    }
  };
  groupsAt(coding_.traits, traitGroupsAt_, traitGroups_);
  groupsAt(coding_.habitat, habitatGroupsAt_, habitatGroups_);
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
  const std::size_t lc = static_cast<std::size_t>(habitatLanes_),
                    lb = static_cast<std::size_t>(traitLanes_);
  w.cmean.resize(nC), w.csd.resize(nC), w.bmean.resize(nB), w.bsd.resize(nB);
  w.csum.resize(lc), w.csquares.resize(lc), w.bsum.resize(lb), w.bsquares.resize(lb);
  w.deviation.resize(n1 * lb), w.unit.resize(n2 * lc), w.siteDeviation.resize(n2 * lc);
  w.caprime.resize(n1 * lc);
  const std::size_t widest = std::max(lc, lb);
  w.scratch1.resize(widest), w.scratch2.resize(widest), w.rowSum.resize(widest);
  const std::size_t hq = static_cast<std::size_t>(habitatQuantitativeLanes_),
                    tq = static_cast<std::size_t>(traitQuantitativeLanes_);
  w.traitGroupSum.resize(static_cast<std::size_t>(traitGroups_) * hq);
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
  statistics(true, w, out);
  observedBmean_ = w.bmean;
  observedBsd_ = w.bsd;
  observedBsum_ = w.bsum;
  observedBsquares_ = w.bsquares;
}

void TableStatistics::permuted(int model, const int* vectors, Work& w, double* out) const {
  const int n1 = coding_.species, n2 = coding_.sites;
  const double* A = coding_.abundance.data();
  if (model == 4) {
    // Whole species moved: species i takes the presences of species vectors[i].
    int n = 0;
    for (int i = 0; i < n1; ++i) {
      w.start[static_cast<std::size_t>(i)] = n;
      const int from = vectors[i] - 1;
      for (int t = observedStart_[static_cast<std::size_t>(from)];
           t < observedStart_[static_cast<std::size_t>(from) + 1]; ++t, ++n) {
        w.site[static_cast<std::size_t>(n)] = observedSite_[static_cast<std::size_t>(t)];
        w.weight[static_cast<std::size_t>(n)] = observedWeight_[static_cast<std::size_t>(t)];
      }
    }
    w.start[static_cast<std::size_t>(n1)] = n;
  } else if (model == 2) {
    // Whole sites moved: site j of species i holds what site vectors[j] held. Every value
    // is written and the end of the list moves on past the non-zero ones only.
    int n = 0;
    for (int i = 0; i < n1; ++i) {
      w.start[static_cast<std::size_t>(i)] = n;
      const double* row = A + static_cast<std::size_t>(i) * n2;
      for (int j = 0; j < n2; ++j) {
        const double a = row[vectors[j] - 1];
        w.site[static_cast<std::size_t>(n)] = j;
        w.weight[static_cast<std::size_t>(n)] = a;
        n += a != 0.0;
      }
    }
    w.start[static_cast<std::size_t>(n1)] = n;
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
    for (int j = 0; j < n2; ++j)
      if (row[j] != 0.0) {
        w.site[static_cast<std::size_t>(n)] = j;
        w.weight[static_cast<std::size_t>(n)] = row[j];
        ++n;
      }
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
    double s[W] = {}, q[W] = {};
    for (int i = 0; i < coding_.species; ++i)
      for (int t = start[i]; t < start[i + 1]; ++t) {
        const double a = weight[t];
        const double* __restrict v =
            values + static_cast<std::size_t>(bySpecies ? i : site[t]) * lanes + g;
        for (int k = 0; k < W; ++k) {
          const double term = a * v[k];
          s[k] = s[k] + term;
          q[k] = q[k] + term * v[k];
        }
      }
    for (int k = 0; k < W; ++k) sum[g + k] = s[k], squares[g + k] = q[k];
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
[[gnu::always_inline]] inline void TableStatistics::groupSums(Work& w) const {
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
  const std::size_t lanes = static_cast<std::size_t>(byTrait ? habitatQuantitativeLanes_ : traitQuantitativeLanes_);
  const std::size_t lane = static_cast<std::size_t>(
      std::find(quantitative.begin(), quantitative.end(), column) - quantitative.begin());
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
  standardise(habitatValues_.data(), nC_, habitatLanes_, false, w, w.csum.data(),
              w.csquares.data(), w.cmean.data(), w.csd.data());
  correlations(w, out);
  counts(w, out);
  groupSums(w);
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
