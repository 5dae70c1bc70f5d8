#include "stats/compute.h"

#include <vector>

#include "base/texts.h"
#include "base/methods.h"
#include "random/permute.h"
#include "stats/parallel_engine.h"
#include "stats/prod1.h"
#include "stats/prod2.h"
#include "stats/contingency.h"
#include "stats/count_table.h"

namespace lq {

void writePreamble(int method, Language lang, ResultsFile& results) {
  if (testsGroups(method)) {
    for (Text t : {Text::PreambleHomogeneity1, Text::PreambleHomogeneity2,
                   Text::PreambleHomogeneity3, Text::PreambleHomogeneity4})
      results.line(lineOf(tr(t, lang)));
  } else {
    results.line(lineOf(tr(Text::PreambleOneTailed, lang)));
  }
  results.line(lineOf(tr(Text::PreambleHope, lang)));
}

namespace {

// Whether A holds only 0 and 1: a scratch for such data keeps presences only (the fast kernels
// read nothing else; the literal loops read A').
bool zeroOneData(const Observed& obs) {
  if constexpr (kLiteralKernels) return false;
  // Row by row without an early exit, so that the compares run in vector lanes.
  bool all = true;
  for (int i = 0; i < obs.n1; ++i) {
    const double* a = obs.A[i];
    bool row = true;
    // The bitwise operators evaluate both comparisons, which keeps the loop free of branches. A
    // NaN fails both, so such data are not taken as 0 and 1.
    for (int j = 0; j < obs.n2; ++j) row &= (a[j] == 0.0) | (a[j] == 1.0);
    all = all && row;
  }
  return all;
}

void fitScratch(const Observed& obs, Scratch& s) { s.fit(obs.shape(), zeroOneData(obs)); }

}  // namespace

void startPermutationVector(const Observed& obs, Scratch& s) {
  fitScratch(obs, s);
  const int k = permLength(obs.model, obs.n1, obs.n2);
  // Entries count from 1, so code that indexes with them subtracts 1.
  for (int i = 0; i < k; ++i) s.perm[i] = i + 1;
}

double sumOfPresences(const Observed& obs) {
  double total = 0.0;
  // Each partial sum is rounded back to double, whatever the width of Eval.
  for (int i = 0; i < obs.n1; ++i)
    for (int j = 0; j < obs.n2; ++j) total = static_cast<double>(Eval(total) + Eval(obs.A[i][j]));
  return total;
}

void observedStatistics(Observed& obs, Scratch& s, Overall& overall, TableDiagnostics& diag) {
  fitScratch(obs, s);
  obs.fitTable();
  fitCountCodings(obs);
  if (pairsVariables(obs.method)) {
    prod1<Eval>(obs, s, Draw::Observed, obs.D);
    if (isContingency(obs.method)) test<Eval>(obs, s, obs.D, overall.G, overall.Chi2, diag);
  } else {
    prod2<Eval>(obs, s, Draw::Observed, obs.D, overall.F);
  }
  tableShape(obs, overall.nrow, overall.ncol);
  overall.untested.clear();
  if (testsGroups(obs.method))
    for (int i = 0; i < overall.nrow; ++i)
      for (int j = 0; j < overall.ncol; ++j) overall.untested.push_back(s.nobs[i][j] <= 1.0);
}

void tallyPermutations(const Observed& obs, Scratch& s, Overall& overall, Tallies& t,
                       int threads, const std::function<void(int)>& progress) {
  startTallies(obs, overall, t);
  const Consumer consume = [&](int iperm, const PermutedStatistics& p) {
    progress(iperm);
    tallyPermutation(obs, p, overall, t);
  };
  if (threads <= 1 || obs.nperm <= 1)
    return runSequential(obs, s, overall.nrow, overall.ncol, consume);
  if (!tallyInAnyOrder(obs))
    return runParallel(obs, s, overall.nrow, overall.ncol, threads, consume);
  // Each worker tallies the permutations it makes, on its own cache lines; the shares are
  // added once all are made. Only the count of permutations passes in order. A worker starts
  // its share at its first permutation, on its own core (the memory is first touched there,
  // beside the others, not one share after another here).
  struct alignas(64) Part {
    bool started = false;
    Overall overall;
    Tallies tallies;
  };
  std::vector<Part> parts(static_cast<std::size_t>(threads));
  runParallel(
      obs, s, overall.nrow, overall.ncol, threads,
      [&](int iperm, const PermutedStatistics&) { progress(iperm); },
      [&](int worker, const PermutedStatistics& p) {
        Part& part = parts[static_cast<std::size_t>(worker)];
        if (!part.started) {
          startPartTallies(obs, overall, part.overall, part.tallies);
          part.started = true;
        }
        tallyPermutation(obs, p, part.overall, part.tallies);
      });
  for (const Part& part : parts)
    if (part.started) addPartTallies(part.overall, part.tallies, overall, t);
}

}  // namespace lq
