/*
 * Turns a coded analysis into lookup tables once, then computes every statistic of the observed
 * table or of one permutation from them. The constructor builds, from the abundances, presence
 * lists, site bitsets and value indexes, and from the two coded sides, padded rows and group
 * numbers; permutations only read these. Everything that changes per permutation lives in a Work,
 * so each thread needs its own from makeWork(). observed() and permuted() both put a community
 * into the Work as presence lists and end in statistics(). observed() has to run before permuted()
 * is used with models 1 and 2, which reuse the trait moments it saves.
 */
#include "tables/table_statistics.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>

#include "tables/statistics_kernels.h"

namespace lq::tables {

// All tables are sized and filled here and, apart from the moments observed() saves, stay fixed.
// The order matters: the value index needs the sorted distinct values, the presence entries need
// the value index, and the group masks need the group numbers.
TableStatistics::TableStatistics(const Coding& coding, StatisticsForm form)
    : coding_(coding), form_(form), nC_(coding.habitat.width()), nB_(coding.traits.width()),
      cells_(static_cast<std::size_t>(nC_) * static_cast<std::size_t>(nB_)) {
  const int n1 = coding_.species, n2 = coding_.sites;
  // The number of observations, species by species, as the classic driver sums it.
  for (double a : coding_.abundance) {
    // A floating-point sum depends on its order, so going through the abundances in another order
    // could change the last bits.
    total_ = total_ + a;
    // A NaN differs from 0.0 and so counts as a presence, here and in the lists below.
    presences_ += a != 0.0;
  }
  for (double a : coding_.abundance)
    if (a != 0.0) values_.push_back(a);
  {
    // The bits of a non-negative double order like its value, a NaN above infinity.
    constexpr std::uint64_t magnitude = ~(std::uint64_t(1) << 63);
    // The search starts at the bits of infinity and at 0, so a table without presences ends with a
    // lowest weight of infinity and a highest of 0. With a NaN among the weights the highest is
    // itself a NaN, since its bits exceed those of infinity.
    std::uint64_t lo = 0x7ffull << 52, hi = 0;
    for (double a : values_) {
      const std::uint64_t bits = std::bit_cast<std::uint64_t>(a) & magnitude;
      lo = std::min(lo, bits), hi = std::max(hi, bits);
    }
    weightLowest_ = std::bit_cast<double>(lo), weightHighest_ = std::bit_cast<double>(hi);
  }
  std::sort(values_.begin(), values_.end());
  // Removing duplicates this way needs the sort before it, as unique only drops equal neighbours.
  values_.erase(std::unique(values_.begin(), values_.end()), values_.end());
  const std::size_t distinct = values_.size();
  // A table with a row for each site and distinct value pays only when its rows are reused: at
  // least two presences per row on average. With 40 sites and 3 distinct abundances that takes 240
  // presences. A NaN rules the table out, having no place in a sorted list.
  tabled_ = static_cast<std::size_t>(n2) * distinct * 2 <= presences_ &&
            std::none_of(coding_.abundance.begin(), coding_.abundance.end(),
                         [](double a) { return std::isnan(a); });
  // Absences keep index 0, the same as the smallest value, so an index means something only where
  // the abundance is not zero. With distinct values 1, 3 and 7, an abundance of 3 gets index 1.
  valueIndex_.assign(coding_.abundance.size(), 0);
  for (std::size_t x = 0; x < coding_.abundance.size(); ++x)
    if (coding_.abundance[x] != 0.0)
      valueIndex_[x] = static_cast<int>(
          std::lower_bound(values_.begin(), values_.end(), coding_.abundance[x]) - values_.begin());

  // One bit per site, rounded up to whole words: 70 sites take 2 words, and site 69 is bit 5 of
  // word 1.
  words_ = (n2 + 63) / 64;
  observedMask_.assign(static_cast<std::size_t>(n1) * static_cast<std::size_t>(words_), 0);
  for (int i = 0; i < n1; ++i) {
    // The presences of species i run from observedStart_[i] up to, but not including,
    // observedStart_[i + 1]; a species with none has two equal starts.
    observedStart_.push_back(static_cast<int>(observedSite_.size()));
    for (int j = 0; j < n2; ++j) {
      const std::size_t x = static_cast<std::size_t>(i) * n2 + j;
      const double a = coding_.abundance[x];
      if (a == 0.0) continue;
      observedSite_.push_back(j);
      observedWeight_.push_back(a);
      // Row of the site and value table: with 3 distinct values, site 4 holding the value of index
      // 1 gives 4 * 3 + 1 = 13.
      observedEntry_.push_back(j * static_cast<int>(distinct) + valueIndex_[x]);
      observedMask_[static_cast<std::size_t>(i) * words_ + j / 64] |= std::uint64_t(1) << (j % 64);
    }
  }
  // The closing start gives the last species an end, so the list has one more start than there are
  // species.
  observedStart_.push_back(static_cast<int>(observedSite_.size()));

  // A level count of 0 marks a quantitative variable. Its column is picked out and the values are
  // stored unit after unit, which is the row order that paddedRows is given below.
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
  // From here on the rows are habitatQuantitativeLanes_ apart instead of hq, which is why the lane
  // of 1 can be written only after this step.
  habitatQuantitativeValues_ = paddedRows(habitatQuantitativeValues_, n2, hq, habitatQuantitativeLanes_);
  traitQuantitativeValues_ = paddedRows(traitQuantitativeValues_, n1, tq, traitQuantitativeLanes_);
  for (int j = 0; j < n2; ++j)
    habitatQuantitativeValues_[static_cast<std::size_t>(j) * habitatQuantitativeLanes_ + hq] = 1.0;
  for (int i = 0; i < n1; ++i)
    traitQuantitativeValues_[static_cast<std::size_t>(i) * traitQuantitativeLanes_ + tq] = 1.0;
  // Numbers the levels of all categorical variables of a side in one run. Level counts 0, 3 and 2
  // give first groups -1, 0 and 3, and 5 groups in all; the -1 marks a quantitative variable,
  // which has no groups.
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
  // Maps a group number back to its column in the coding. Quantitative variables add nothing, so
  // the positions here agree with the numbers from groupsAt.
  for (std::size_t v = 0; v < coding_.habitat.levelCount.size(); ++v)
    for (int level = 0; level < coding_.habitat.levelCount[v]; ++level)
      habitatLevelColumn_.push_back(coding_.habitat.firstColumn[v] + level);
  // The width doubles until the habitat columns and the lane of 1 fit: 3 columns give 4 lanes, 4
  // give 8, and 16 give 32, which is too wide for the single pass.
  passLanes_ = 4;
  while (passLanes_ < nC_ + 1) passLanes_ *= 2;
  onePass_ = form_ == StatisticsForm::Fast && passLanes_ <= 16 &&
             static_cast<int>(traitCategorical_.size()) <= kGroupsAtOnce;
  if (onePass_) {
    passValues_ = paddedRows(coding_.habitat.values, n2, nC_, passLanes_);
    for (int j = 0; j < n2; ++j) passValues_[static_cast<std::size_t>(j) * passLanes_ + nC_] = 1.0;
  }
  // For each site a row with -1, all bits set, in the group it belongs to for each categorical
  // variable, and 0 elsewhere. ANDed with a value it keeps the value or clears it, without a
  // branch.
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
  // The same membership the other way round: for each group a bitset of its sites. ANDed with a
  // species' presence mask it leaves that species' presences in the group.
  habitatLevelMask_.assign(static_cast<std::size_t>(habitatGroups_) * words_, 0);
  for (std::size_t v = 0; v < coding_.habitat.levelCount.size(); ++v) {
    if (habitatGroupsAt_[v] < 0) continue;
    for (int j = 0; j < n2; ++j) {
      const int g = habitatGroupsAt_[v] + coding_.habitat.levelOf[v][static_cast<std::size_t>(j)];
      habitatLevelMask_[static_cast<std::size_t>(g) * words_ + j / 64] |= std::uint64_t(1) << (j % 64);
    }
  }
}

// Allocates for the largest case, a community without zeros, so that permutations can fill the
// lists without checking or growing them. The sizes come from this object's tables, so a Work
// belongs to the object that made it.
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
  // The scratch rows serve both sides, so they take the wider of the two.
  const std::size_t widest = std::max(lc, lb);
  w.scratch1.resize(widest), w.scratch2.resize(widest), w.rowSum.resize(widest);
  w.reciprocal.resize(widest), w.lowest.resize(widest), w.highest.resize(widest);
  w.capLowest.resize(lc), w.capHighest.resize(lc);
  const std::size_t hq = static_cast<std::size_t>(habitatQuantitativeLanes_),
                    tq = static_cast<std::size_t>(traitQuantitativeLanes_);
  // Room for either layout of the group sums: the quantitative lanes alone, or the wider rows of
  // the single pass.
  w.traitGroupSum.resize(static_cast<std::size_t>(traitGroups_) *
                         std::max(hq, static_cast<std::size_t>(passLanes_)));
  w.groupCounts.resize(static_cast<std::size_t>(traitGroups_) * static_cast<std::size_t>(passLanes_));
  w.traitGroupSquares.resize(w.traitGroupSum.size());
  w.habitatGroupSum.resize(static_cast<std::size_t>(habitatGroups_) * tq);
  w.habitatGroupSquares.resize(w.habitatGroupSum.size());
  w.traitGroupWeight.resize(static_cast<std::size_t>(traitGroups_));
  w.habitatGroupWeight.resize(static_cast<std::size_t>(habitatGroups_));
  // Starts at 1 so that the totals are never empty, even when no variable is categorical.
  std::size_t levels = 1;
  for (int l : coding_.habitat.levelCount) levels = std::max(levels, static_cast<std::size_t>(l));
  for (int l : coding_.traits.levelCount) levels = std::max(levels, static_cast<std::size_t>(l));
  w.rowtot.resize(levels), w.coltot.resize(levels);
  return w;
}

// Loads the unpermuted community and standardises both sides from scratch. It writes to the
// object, unlike permuted(), so it must not run while other threads are permuting.
void TableStatistics::observed(Work& w, double* out) {
  std::copy(observedStart_.begin(), observedStart_.end(), w.start.begin());
  std::copy(observedSite_.begin(), observedSite_.end(), w.site.begin());
  std::copy(observedWeight_.begin(), observedWeight_.end(), w.weight.begin());
  std::copy(observedEntry_.begin(), observedEntry_.end(), w.entry.begin());
  w.entries = tabled_;
  for (int i = 0; i < coding_.species; ++i) {
    // Rows and masks are pointers into this object rather than copies, so the Work must not be
    // used after the object is gone.
    w.row[static_cast<std::size_t>(i)] =
        coding_.abundance.data() + static_cast<std::size_t>(i) * coding_.sites;
    w.maskOf[static_cast<std::size_t>(i)] =
        observedMask_.data() + static_cast<std::size_t>(i) * words_;
  }
  statistics(true, w, out);
  // Saved after statistics() has filled them in the Work; permuted() copies them back for models 1
  // and 2.
  observedBmean_ = w.bmean;
  observedBsd_ = w.bsd;
  observedBsum_ = w.bsum;
  observedBsquares_ = w.bsquares;
}

// The vectors hold numbers from 1, hence the - 1 at each use. Their length depends on the model:
// one number per species for model 4, one per site for model 2, and one per cell otherwise.
void TableStatistics::permuted(int model, const int* vectors, Work& w, double* out) const {
  const int n1 = coding_.species, n2 = coding_.sites;
  const double* A = coding_.abundance.data();
  // Entries count as usable only once a branch below has written them; the last branch does not,
  // and a Work may still hold those of an earlier call.
  w.entries = false;
  if (model == 4) {
    // Whole species moved: species i takes the presences of species vectors[i].
    int n = 0;
    for (int i = 0; i < n1; ++i) {
      w.start[static_cast<std::size_t>(i)] = n;
      const int from = vectors[i] - 1;
      const int first = observedStart_[static_cast<std::size_t>(from)],
                last = observedStart_[static_cast<std::size_t>(from) + 1];
      // With vectors 3, 1, 2 the first species takes the third one's run. Sites stay where they
      // were, so the observed entries can be copied unchanged, and row and mask need only a
      // pointer.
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
    // Take a first species holding 0, 5, 0: site 0 is written to slot 0, site 1 overwrites it and
    // moves n to 1, and site 2 lands in slot 1, beyond the end, where the next species writes over
    // it. n never passes the number of cells visited, so the writes stay inside the arrays.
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
          // The entry is rebuilt because the site has changed: the new site j goes with the index
          // of the value that came from elsewhere.
          w.entry[static_cast<std::size_t>(n)] = j * distinct + index[from];
          n += a != 0.0;
        }
        // Skips the dense row too, so aprime, row and maskOf keep what an earlier call left in
        // them.
        continue;
      }
      double* ap = w.aprime.data() + at;
      std::uint64_t* mask = w.mask.data() + static_cast<std::size_t>(i) * words_;
      for (int word = 0; word < words_; ++word) {
        std::uint64_t bits = 0;
        // The last word stops at n2, leaving its unused high bits 0. Each word is assigned whole,
        // so no bits survive from an earlier permutation.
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
    // Model 1 reads a vector of sites for each species and moves values within the species' row;
    // the other case reads a vector of species for each site, stored site after site, and moves
    // values within the site's column.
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
  // From model 3 on, values move between species, so the weights behind the trait means change and
  // that side is standardised again.
  statistics(model >= 3, w, out);
}

// Rebuilds lists, masks and pointers from the dense values in w.aprime, which must be complete. It
// writes no entries, so the caller has to leave w.entries false.
[[gnu::always_inline]] inline void TableStatistics::listPresences(Work& w) const {
  const int n1 = coding_.species, n2 = coding_.sites;
  int n = 0;
  for (int i = 0; i < n1; ++i) {
    w.start[static_cast<std::size_t>(i)] = n;
    const double* row = w.aprime.data() + static_cast<std::size_t>(i) * n2;
    std::uint64_t* mask = w.mask.data() + static_cast<std::size_t>(i) * words_;
    // Bits are only ever added below, so those of the previous permutation have to be cleared
    // first.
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

// Expects w to hold the whole community. When standardiseTraits is false, the trait means,
// deviations and sums must already be in w, as permuted() arranges.
void TableStatistics::statistics(bool standardiseTraits, Work& w, double* out) const {
  LQ_PICK(computeStatistics)(*this, standardiseTraits, w, out);
}

}  // namespace lq::tables
