#include "tables/table_statistics.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace lq::tables {

namespace {

// mean = S / total and sd = sqrt((Q - S*S/total) / (total - 1)); a deviation whose variance
// term is not positive, or with at most one observation, is exactly 0 (a constant variable).
void meanAndDeviation(double S, double Q, double total, double& mean, double& sd) {
  mean = total == 0 ? 0.0 : S / total;
  const double variance = Q - S * S / total;
  sd = total <= 1 || !(variance > 0) ? 0.0 : std::sqrt(variance / (total - 1.0));
}

}  // namespace

TableStatistics::TableStatistics(const Coding& coding)
    : coding_(coding), nC_(coding.habitat.width()), nB_(coding.traits.width()),
      cells_(static_cast<std::size_t>(nC_) * static_cast<std::size_t>(nB_)) {
  // The number of observations, species by species, as the classic driver sums it.
  for (double a : coding_.abundance) {
    total_ = total_ + a;
    presences_ += a != 0.0;
  }
}

TableStatistics::Work TableStatistics::makeWork() const {
  const std::size_t n1 = static_cast<std::size_t>(coding_.species),
                    n2 = static_cast<std::size_t>(coding_.sites);
  const std::size_t nC = static_cast<std::size_t>(nC_), nB = static_cast<std::size_t>(nB_);
  Work w;
  w.aprime.resize(n1 * n2);
  w.start.resize(n1 + 1);
  w.site.resize(n1 * n2);
  w.weight.resize(n1 * n2);
  w.cmean.resize(nC), w.csd.resize(nC), w.bmean.resize(nB), w.bsd.resize(nB);
  w.deviation.resize(n2 * nC), w.unit.resize(n2 * nC);
  w.caprime.resize(n1 * nC);
  const std::size_t widest = std::max(nC, nB);
  w.sums.resize(widest), w.squares.resize(widest), w.rowSum.resize(widest);
  std::size_t groups = 1;
  for (int l : coding_.habitat.levelCount) groups = std::max(groups, static_cast<std::size_t>(l));
  for (int l : coding_.traits.levelCount) groups = std::max(groups, static_cast<std::size_t>(l));
  w.groupSum.resize(groups), w.groupSquares.resize(groups), w.groupCount.resize(groups);
  w.rowtot.resize(groups), w.coltot.resize(groups);
  return w;
}

void TableStatistics::observed(Work& w, double* out) {
  std::copy(coding_.abundance.begin(), coding_.abundance.end(), w.aprime.begin());
  statistics(true, w, out);
  observedBmean_ = w.bmean;
  observedBsd_ = w.bsd;
}

void TableStatistics::permuted(int model, const int* vectors, Work& w, double* out) const {
  const int n1 = coding_.species, n2 = coding_.sites;
  const double* A = coding_.abundance.data();
  double* ap = w.aprime.data();
  const auto at = [&](int i, int j) { return A[static_cast<std::size_t>(i) * n2 + j]; };
  for (int i = 0; i < n1; ++i)
    for (int j = 0; j < n2; ++j) {
      double v = 0;
      switch (model) {
        case 1: v = at(i, vectors[static_cast<std::size_t>(i) * n2 + j] - 1); break;
        case 2: v = at(i, vectors[j] - 1); break;
        case 3: v = at(vectors[static_cast<std::size_t>(j) * n1 + i] - 1, j); break;
        default: v = at(vectors[i] - 1, j); break;
      }
      ap[static_cast<std::size_t>(i) * n2 + j] = v;
    }
  // Models 1 and 2 keep every species' values: the trait side stays as observed.
  if (model <= 2) {
    w.bmean = observedBmean_;
    w.bsd = observedBsd_;
  }
  statistics(model >= 3, w, out);
}

void TableStatistics::listPresences(Work& w) const {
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

void TableStatistics::standardise(const CodedSide& side, bool bySpecies, Work& w, double* mean,
                                  double* sd) const {
  const int width = side.width();
  double* sum = w.sums.data();
  double* squares = w.squares.data();
  std::fill(sum, sum + width, 0.0);
  std::fill(squares, squares + width, 0.0);
  for (int i = 0; i < coding_.species; ++i)
    for (int t = w.start[static_cast<std::size_t>(i)]; t < w.start[static_cast<std::size_t>(i) + 1];
         ++t) {
      const double a = w.weight[static_cast<std::size_t>(t)];
      const int unit = bySpecies ? i : w.site[static_cast<std::size_t>(t)];
      const double* v = side.values.data() + static_cast<std::size_t>(unit) * width;
      for (int k = 0; k < width; ++k) {
        const double term = a * v[k];
        sum[k] = sum[k] + term;
        squares[k] = squares[k] + term * v[k];
      }
    }
  for (int k = 0; k < width; ++k) meanAndDeviation(sum[k], squares[k], total_, mean[k], sd[k]);
}

// r of every habitat column with every trait column: the standardised habitat summed over
// each species' presences (caprime), then caprime times the standardised traits summed over
// the species, divided by total - 1.
void TableStatistics::correlations(Work& w, double* out) const {
  const int n1 = coding_.species, n2 = coding_.sites, nC = nC_, nB = nB_;
  const double* C = coding_.habitat.values.data();
  const double* B = coding_.traits.values.data();
  double* csd = w.sums.data();  // deviations with 1 in place of 0, so that no lane divides by 0
  for (int k = 0; k < nC; ++k) csd[k] = w.csd[k] == 0.0 ? 1.0 : w.csd[k];
  for (int j = 0; j < n2; ++j)
    for (int k = 0; k < nC; ++k) {
      const std::size_t x = static_cast<std::size_t>(j) * nC + k;
      w.deviation[x] = C[x] - w.cmean[k];
      w.unit[x] = w.deviation[x] / csd[k];
    }
  for (int i = 0; i < n1; ++i) {
    double* ca = w.caprime.data() + static_cast<std::size_t>(i) * nC;
    std::fill(ca, ca + nC, 0.0);
    for (int t = w.start[static_cast<std::size_t>(i)]; t < w.start[static_cast<std::size_t>(i) + 1];
         ++t) {
      const double a = w.weight[static_cast<std::size_t>(t)];
      const std::size_t row = static_cast<std::size_t>(w.site[static_cast<std::size_t>(t)]) * nC;
      if (a == 1.0) {
        const double* u = w.unit.data() + row;
        for (int k = 0; k < nC; ++k) ca[k] = ca[k] + u[k];
      } else {
        const double* d = w.deviation.data() + row;
        for (int k = 0; k < nC; ++k) ca[k] = ca[k] + (d[k] * a) / csd[k];
      }
    }
    for (int k = 0; k < nC; ++k)
      if (w.csd[k] == 0.0) ca[k] = 0.0;
  }

  double* bsd = w.squares.data();
  for (int k = 0; k < nB; ++k) bsd[k] = w.bsd[k] == 0.0 ? 1.0 : w.bsd[k];
  double* acc = w.rowSum.data();
  const double divisor = total_ - 1.0;
  double S = 0;
  for (int l = 0; l < nC; ++l) {
    std::fill(acc, acc + nB, 0.0);
    for (int i = 0; i < n1; ++i) {
      const double c = w.caprime[static_cast<std::size_t>(i) * nC + l];
      const double* b = B + static_cast<std::size_t>(i) * nB;
      for (int k = 0; k < nB; ++k) acc[k] = acc[k] + ((b[k] - w.bmean[k]) * c) / bsd[k];
    }
    for (int k = 0; k < nB; ++k) {
      const double r = w.bsd[k] == 0.0 ? 0.0 : acc[k] / divisor;
      out[rAt(l, k)] = r;
      S = S + r * r;
    }
  }
  out[sAt()] = S;
}

// The weighted co-occurrences of every habitat level with every trait level: each species'
// weights summed by the level of their site, then those sums added over the species of
// each trait level (the unit codings of the contingency kernel, without its zero terms).
void TableStatistics::counts(Work& w, double* out) const {
  const CodedSide& h = coding_.habitat;
  const CodedSide& tr = coding_.traits;
  for (std::size_t x = cells_; x < 2 * cells_; ++x) out[x] = 0.0;
  double* rowSum = w.rowSum.data();
  for (int i = 0; i < coding_.species; ++i) {
    std::fill(rowSum, rowSum + nC_, 0.0);
    for (int t = w.start[static_cast<std::size_t>(i)]; t < w.start[static_cast<std::size_t>(i) + 1];
         ++t) {
      const int j = w.site[static_cast<std::size_t>(t)];
      const double a = w.weight[static_cast<std::size_t>(t)];
      for (std::size_t v = 0; v < h.levelOf.size(); ++v) {
        if (h.levelCount[v] == 0) continue;
        const int l = h.firstColumn[v] + h.levelOf[v][static_cast<std::size_t>(j)];
        rowSum[l] = rowSum[l] + a;
      }
    }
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

// The one-way F of the quantitative side across the levels of the categorical side, as the
// homogeneity kernel computes it: only groups with more than one observation count.
void TableStatistics::groupTest(const VariablePair& pair, Work& w, double& F) const {
  const bool byTrait = pair.kind == PairKind::TraitGroups;
  const CodedSide& h = coding_.habitat;
  const CodedSide& tr = coding_.traits;
  const int groups = byTrait ? tr.levelCount[static_cast<std::size_t>(pair.trait)]
                             : h.levelCount[static_cast<std::size_t>(pair.habitat)];
  const std::vector<int>& level = byTrait ? tr.levelOf[static_cast<std::size_t>(pair.trait)]
                                          : h.levelOf[static_cast<std::size_t>(pair.habitat)];
  const int yColumn = byTrait ? h.firstColumn[static_cast<std::size_t>(pair.habitat)]
                              : tr.firstColumn[static_cast<std::size_t>(pair.trait)];
  double* gs = w.groupSum.data();
  double* gq = w.groupSquares.data();
  double* gn = w.groupCount.data();
  std::fill(gs, gs + groups, 0.0), std::fill(gq, gq + groups, 0.0), std::fill(gn, gn + groups, 0.0);
  double sum = 0, squares = 0;
  for (int i = 0; i < coding_.species; ++i)
    for (int t = w.start[static_cast<std::size_t>(i)]; t < w.start[static_cast<std::size_t>(i) + 1];
         ++t) {
      const int j = w.site[static_cast<std::size_t>(t)];
      const double a = w.weight[static_cast<std::size_t>(t)];
      const double y =
          byTrait ? h.values[static_cast<std::size_t>(j) * h.width() + yColumn]
                  : tr.values[static_cast<std::size_t>(i) * tr.width() + yColumn];
      const int g = level[static_cast<std::size_t>(byTrait ? i : j)];
      const double term = a * y;
      sum = sum + term;
      squares = squares + term * y;
      gs[g] = gs[g] + term;
      gq[g] = gq[g] + term * y;
      gn[g] = gn[g] + a;
    }
  const double scTotal = squares - sum * sum / total_;
  // y constant over the presences (rounding may leave a tiny negative value): no statistic.
  const bool varies = scTotal > 0;
  double scIntra = 0;
  int kk = 0;
  for (int g = 0; g < groups; ++g) {
    if (!(gn[g] > 1.0)) continue;
    scIntra = scIntra + (gq[g] - gs[g] * gs[g] / gn[g]);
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
void TableStatistics::contingencyTest(const VariablePair& pair, const double* out, Work& w,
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

void TableStatistics::statistics(bool standardiseTraits, Work& w, double* out) const {
  listPresences(w);
  if (standardiseTraits) standardise(coding_.traits, true, w, w.bmean.data(), w.bsd.data());
  standardise(coding_.habitat, false, w, w.cmean.data(), w.csd.data());
  correlations(w, out);
  counts(w, out);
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

}  // namespace lq::tables
