// Every statistic of the table for one community: the observed one or a permuted one.
//
// The inflated table has one row per species-site pair with a non-zero value w, weighted by w.
// Means, deviations, correlations and group sums follow the classic kernels' loops term by
// term (species outer, sites inner), each term of a presence multiplied by its weight: with
// w = 1 every product is exact, so 0/1 data give the classic values bit for bit.
//
// The values of one community lie in one vector (see the index functions):
//   r      every habitat column x trait column of the coded table;
//   count  the same cells, filled where both columns are levels (0 elsewhere);
//   pair   two places per pair of variables: F (one side categorical), or G then Chi2;
//   S      the sum of r^2 over the coded table, last.
#pragma once

#include <cstddef>
#include <cstdint>
#include <new>
#include <vector>

#include "tables/table_coding.h"

namespace lq::tables {

// Storage on 64-byte boundaries: a row of eight sums then fills one cache line, and a wide
// store is forwarded to the next load of the same row (across two lines it is not, and each
// term of a group waits for the memory).
template <class T>
struct CacheLineAllocator {
  using value_type = T;
  CacheLineAllocator() = default;
  template <class U>
  CacheLineAllocator(const CacheLineAllocator<U>&) {}
  T* allocate(std::size_t n) {
    return static_cast<T*>(::operator new(n * sizeof(T), std::align_val_t(64)));
  }
  void deallocate(T* p, std::size_t) { ::operator delete(p, std::align_val_t(64)); }
  template <class U>
  bool operator==(const CacheLineAllocator<U>&) const { return true; }
};
using AlignedValues = std::vector<double, CacheLineAllocator<double>>;

// Fast: the group sums of F run per group from bit masks of the presences, and the terms of
// the standardised habitat are divided once per site and value of the community; in the wide
// processor forms the quotients by a deviation come from its reciprocal where the ranges of
// the values allow (base/quotients.h). Plain: every sum runs over the presence list as
// written, each quotient a division. Both give the same bits (a test shows it).
enum class StatisticsForm { Fast, Plain };

class TableStatistics {
 public:
  explicit TableStatistics(const Coding& coding, StatisticsForm form = StatisticsForm::Fast);

  std::size_t size() const { return 2 * cells_ + 2 * coding_.pairs.size() + 1; }
  std::size_t rAt(int l, int k) const { return static_cast<std::size_t>(l) * nB_ + k; }
  std::size_t countAt(int l, int k) const { return cells_ + rAt(l, k); }
  std::size_t pairAt(std::size_t pair, int which) const { return 2 * cells_ + 2 * pair + which; }
  std::size_t sAt() const { return size() - 1; }

  const Coding& coding() const { return coding_; }
  double total() const { return total_; }            // sum of the community
  std::size_t presences() const { return presences_; }  // non-zero species-site pairs
  // The fast form takes the terms of the standardised habitat from a table of every site and
  // value of the community (few distinct values, no NaN).
  bool tablesTerms() const { return tabled_; }
  // The fast form sums the habitat, the counts and the trait groups in one pass over the
  // presences (the habitat's columns and a lane of 1 in 16 lanes, at most 4 categorical traits).
  bool onePass() const { return onePass_; }
  // The sums by habitat group run over every presence for each group (few groups), not over
  // each species' runs of presences in a group (habitatGroupSums).
  bool selectsGroups() const { return selected_; }

  // What one worker writes while computing.
  struct Work {
    std::vector<double> aprime;          // species x sites, the community of the call
    std::vector<int> start, site;        // presences of each species: site[start[i]..start[i+1])
    std::vector<double> weight;
    // The community of the call, species by species: each species' values over the sites
    // (row) and the bits of its non-zero ones (maskOf, words of 64 sites).
    std::vector<const double*> row;
    std::vector<const std::uint64_t*> maskOf;
    std::vector<std::uint64_t> mask;
    // With `entries`, each presence's row of the table `weighted`: its site and value.
    bool entries = false;
    std::vector<int> entry;
    std::vector<double> weighted;
    std::vector<double> cmean, csd, bmean, bsd;
    std::vector<double> csum, csquares, bsum, bsquares;  // the sums behind them
    std::vector<double> deviation;       // species x trait lanes: B - bmean
    std::vector<double> unit;            // sites x habitat lanes: (C - cmean) / csd
    std::vector<double> siteDeviation;   // sites x habitat lanes: C - cmean
    std::vector<double> caprime;         // species x habitat lanes
    std::vector<double> scratch1, scratch2, rowSum;
    // The quotients by a deviation: its reciprocal, and the bounds of the magnitudes of the
    // dividends' factors (lanes of the side divided; caprime's habitat lanes).
    std::vector<double> reciprocal, lowest, highest, capLowest, capHighest;
    // Sums by group for F: by the level of a categorical trait, one lane per quantitative
    // habitat variable; by the level of a categorical habitat variable, one lane per
    // quantitative trait; each row with a lane of 1 after them; and the weight of each group.
    AlignedValues traitGroupSum, traitGroupSquares, habitatGroupSum, habitatGroupSquares;
    std::vector<double> traitGroupWeight, habitatGroupWeight;
    AlignedValues groupCounts;  // presencePass: each trait group's sums by habitat column
    std::vector<double> rowtot, coltot;
  };
  Work makeWork() const;

  // The observed community; also keeps its trait means and deviations, which permutations
  // under models 1 and 2 (each species keeps its values) reuse, as the classic kernel does.
  void observed(Work& w, double* out);

  // Under `model` (1 to 4) with the shuffled vectors of one permutation: one vector of
  // `shuffleLength(model)` 1-based positions for models 2 and 4, one per species (model 1)
  // or per site (model 3).
  void permuted(int model, const int* vectors, Work& w, double* out) const;

  // The body of one computation, inlined into each processor form (statistics_kernels.h),
  // its lanes in blocks of at most Widest.
  template <int Widest>
  void computeInline(bool standardiseTraits, Work& w, double* out) const;

  int shuffleLength(int model) const { return model <= 2 ? coding_.sites : coding_.species; }
  int shufflesPerPermutation(int model) const {
    return model == 1 ? coding_.species : model == 3 ? coding_.sites : 1;
  }

 private:
  void statistics(bool standardiseTraits, Work& w, double* out) const;
  template <int Widest>
  void standardise(const double* values, int width, int lanes, bool bySpecies, Work& w,
                   double* sum, double* squares, double* mean, double* sd) const;
  template <int Widest>
  void correlations(Work& w, double* out) const;
  template <int Widest>
  void counts(Work& w, double* out) const;
  template <int Widest>
  void groupSums(Work& w) const;
  template <int Widest>
  void groupSumsPlain(Work& w) const;
  template <int Widest>
  void habitatGroupSums(Work& w) const;
  void habitatGroupWeights(Work& w) const;
  template <int Widest>
  void habitatGroupSumsSelected(Work& w) const;
  template <int Widest, int L>
  void presencePass(Work& w, double* out) const;
  void groupTest(const VariablePair& pair, const Work& w, double& F) const;
  void contingencyTest(const VariablePair& pair, const double* out, Work& w, double& G,
                       double& Chi2) const;
  void listPresences(Work& w) const;

  const Coding& coding_;
  StatisticsForm form_;
  int nC_, nB_;
  std::size_t cells_;
  double total_ = 0;
  std::size_t presences_ = 0;
  // The observed presences, and the trait side of the observed data.
  std::vector<int> observedStart_, observedSite_;
  std::vector<double> observedWeight_;
  std::vector<int> observedEntry_;
  // Words of 64 sites in a mask; the observed masks (species x words); the sites of each
  // level of the categorical habitat variables (habitat groups x words).
  int words_ = 1;
  std::vector<std::uint64_t> observedMask_, habitatLevelMask_;
  // Sites x habitat groups: all ones where the site is of the group's level, else 0.
  std::vector<long long> siteGroupMask_;
  bool selected_ = true;
  // The distinct non-zero values of the community, and the index of each species-site value
  // among them; `tabled_`: the sums of the standardised habitat take their terms from a table
  // of every site and value, which costs fewer divisions than one per presence.
  std::vector<double> values_;
  // The smallest and the largest magnitude of the community's non-zero values (the largest a
  // NaN when one is NaN), which bound every presence's weight: a permuted community holds the
  // same values.
  double weightLowest_ = 0, weightHighest_ = 0;
  std::vector<int> valueIndex_;
  bool tabled_ = false;
  std::vector<double> observedBmean_, observedBsd_, observedBsum_, observedBsquares_;
  // The sums run over groups of lanes: every row below is padded with zeros to a whole
  // number of groups (widths *Lanes_).
  int habitatLanes_ = 0, traitLanes_ = 0, habitatQuantitativeLanes_ = 0,
      traitQuantitativeLanes_ = 0;
  std::vector<double> habitatValues_, traitValues_;  // units x lanes, unit-major
  // The quantitative columns of each side, and their values unit by unit, then 1.
  std::vector<int> habitatQuantitative_, traitQuantitative_;
  std::vector<double> habitatQuantitativeValues_, traitQuantitativeValues_;
  // Where each categorical variable's groups begin in the group sums (-1 when quantitative).
  std::vector<int> traitGroupsAt_, habitatGroupsAt_;
  std::vector<int> traitCategorical_;  // the categorical traits
  // The coded column of each trait group, and the habitat's columns of levels.
  std::vector<int> traitGroupColumn_, habitatLevelColumn_;
  // presencePass: whether it runs, its lanes (a power of 2 past the habitat's columns) and the
  // habitat over them, sites x lanes, with 1 in the lane after the columns.
  bool onePass_ = false;
  int passLanes_ = 4;
  std::vector<double> passValues_;
  int traitGroups_ = 0, habitatGroups_ = 0;
};

}  // namespace lq::tables
