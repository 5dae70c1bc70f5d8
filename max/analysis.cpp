/*
 * Fills a `MaxTable` from three matrix files by running the permutation engine twice on one data
 * set. `runMaxAnalysis` loads A, B and C, then calls `runModel` for model 2 and model 4; each run
 * returns its own probabilities and means and writes the statistics into the shared table.
 * `directions` and `combineModels` need both runs, so they come last. The remaining functions work
 * on a finished table and tell how small an adjusted probability can get.
 */
#include "max/analysis.h"

#include <algorithm>
#include <cmath>
#include <memory>

#include "base/errors.h"
#include "input/matrix_reader.h"
#include "base/results_header.h"
#include "base/workspace.h"
#include "stats/compute.h"
#include "stats/data_warnings.h"
#include "stats/report.h"
#include "base/methods.h"

namespace lqmax {

namespace {

void readMatrix(const std::string& name, const std::optional<std::string>& contents,
                double* first, int rows, int cols, int rowStride) {
  std::unique_ptr<lq::MatrixReader> reader =
      contents ? std::make_unique<lq::MatrixReader>(name, *contents)
               : std::make_unique<lq::MatrixReader>(name);
  reader->readMatrix(first, rows, cols, rowStride);
}

// As lindqvar counts them: the largest integer part of the codes, 0 at least. Kept as a real
// until it is known to fit, so that a huge code cannot overflow.
int classCount(const lq::Observed& obs, char letter) {
  const double largest = lq::largestClassCode(obs, letter);
  if (largest > lq::kMaxClasses)
    throw lq::Failure{std::string("too many classes in ") + letter + ": a class code above " +
                      std::to_string(lq::kMaxClasses) + ", the most this build allows"};
  return static_cast<int>(largest);
}

// What differs between the two models and so cannot live in the shared table. `prob` and `mean`
// have one entry per cell, `summary` one per overall statistic.
struct ModelRun {
  std::vector<double> prob, mean;  // row-major
  std::vector<double> summary;
};

// One lindqvar run of `model` on the data, from the generator's start.
ModelRun runModel(lq::Observed& obs, int model, int threads, MaxTable& t) {
  obs.model = model;
  auto scratch = std::make_unique<lq::Scratch>();
  auto tallies = std::make_unique<lq::Tallies>();
  lq::startPermutationVector(obs, *scratch);
  lq::Overall overall;
  lq::observedStatistics(obs, *scratch, overall, t.diag);
  lq::tallyPermutations(obs, *scratch, overall, *tallies, threads, [](int) {});

  t.nrow = overall.nrow;
  t.ncol = overall.ncol;
  ModelRun run;
  // Both runs fill the same table, so the second must start from an empty vector; otherwise its
  // cells would follow those of the first and outnumber the probabilities.
  t.statistic.clear();
  for (int i = 0; i < overall.nrow; ++i) {
    // `prob` is indexed by column alone and holds one row at a time, so this call for row i must
    // come before the loop that reads it.
    lq::meansAndProbabilities(obs, overall, *tallies, i);
    for (int j = 0; j < overall.ncol; ++j) {
      t.statistic.push_back(obs.D[i][j]);
      const bool twoSided = lq::pairsVariables(obs.method) && t.tail == lq::Tail::Two;
      run.prob.push_back(twoSided ? lq::twoSidedProbability(tallies->nlt[i][j],
                                                            tallies->neq[i][j], obs.nperm)
                                  : tallies->prob[j]);
      run.mean.push_back(tallies->Dmoy[i][j]);
    }
  }
  t.summaries.clear();
  if (lq::isContingency(obs.method)) {
    t.summaries.push_back({"G", overall.G});
    t.summaries.push_back({"Chi2", overall.Chi2});
    run.summary = {lq::upperTailProbability(overall.ltG, obs.nperm),
                   lq::upperTailProbability(overall.ltChi2, obs.nperm)};
  } else if (lq::testsGroups(obs.method)) {
    t.summaries.push_back({"F", overall.F});
    run.summary = {lq::upperTailProbability(overall.ltF, obs.nperm)};
  }
  return run;
}

int sign(double v) { return v > 0 ? 1 : v < 0 ? -1 : 0; }

// Correlations take the sign of r itself. Otherwise the statistic is compared with the permutation
// mean of each model: 5 against means 3 and 4 gives 1, against 3 and 6 the signs are 1 and -1 and
// the answer is 0.
std::vector<int> directions(const MaxTable& t, const std::vector<double>& mean2,
                            const std::vector<double>& mean4) {
  std::vector<int> out;
  if (lq::testsGroups(t.method)) return out;
  for (std::size_t k = 0; k < t.statistic.size(); ++k) {
    if (lq::isCorrelation(t.method)) {
      out.push_back(sign(t.statistic[k]));
      continue;
    }
    const int s2 = sign(t.statistic[k] - mean2[k]), s4 = sign(t.statistic[k] - mean4[k]);
    out.push_back(s2 == s4 ? s2 : 0);
  }
  return out;
}

}  // namespace

MaxTable runMaxAnalysis(const Request& r) {
  auto data = std::make_unique<lq::Observed>();
  lq::Observed& obs = *data;
  obs.lang = lq::Language::English;
  obs.method = r.method;
  obs.nperm = r.permutations;
  obs.n1 = r.dims.n1, obs.n2 = r.dims.n2, obs.n3 = r.dims.n3, obs.n4 = r.dims.n4;
  obs.resizeData();
  readMatrix(r.files[0], r.contents[0], obs.A.data(), obs.n1, obs.n2, obs.A.cols());
  readMatrix(r.files[1], r.contents[1], obs.B.data(), obs.n1, obs.n4, obs.B.cols());
  readMatrix(r.files[2], r.contents[2], obs.C.data(), obs.n3, obs.n2, obs.C.cols());
  if (lq::classesInB(obs.method)) obs.nclass = classCount(obs, 'B');
  if (lq::classesInC(obs.method)) obs.nclass = classCount(obs, 'C');
  obs.total = lq::sumOfPresences(obs);

  MaxTable t;
  t.method = r.method;
  t.nperm = r.permutations;
  t.adjustment = r.adjustment;
  t.tail = r.tail;
  t.fileA = r.files[0], t.fileB = r.files[1], t.fileC = r.files[2];
  t.dims = r.dims;
  t.nclass = obs.nclass;
  t.total = obs.total;
  t.warnings = lq::dataWarnings(obs);
  t.df = (obs.n3 - 1) * (obs.n4 - 1);

  try {
    const ModelRun m2 = runModel(obs, 2, r.threads, t);
    const ModelRun m4 = runModel(obs, 4, r.threads, t);
    t.p2 = m2.prob;
    t.p4 = m4.prob;
    t.direction = directions(t, m2.mean, m4.mean);
    // Summaries pair with the probabilities by position: `runModel` stores both in the same order,
    // G then Chi2, or F alone.
    for (std::size_t k = 0; k < t.summaries.size(); ++k) {
      t.summaries[k].p2 = m2.summary[k];
      t.summaries[k].p4 = m4.summary[k];
    }
  } catch (const lq::StopMessage& stop) {
    // The shapes are checked before; this is the engine's own word on it.
    throw lq::Failure{"the analysis stopped: " + stop.text};
  }
  combineModels(t);
  return t;
}

// A cell with 0.01 under model 2 and 0.20 under model 4 gets 0.20, so it is only as strong as its
// weaker model. The adjustment sees the cells only; summaries keep an unadjusted `pmax`.
void combineModels(MaxTable& t) {
  t.pmax.resize(t.p2.size());
  for (std::size_t k = 0; k < t.p2.size(); ++k) t.pmax[k] = std::max(t.p2[k], t.p4[k]);
  for (Summary& s : t.summaries) s.pmax = std::max(s.p2, s.p4);
  t.padj = adjust(t.pmax, t.adjustment);
}

const char* tailName(const MaxTable& t) {
  if (lq::testsGroups(t.method)) return "lower";
  return t.tail == lq::Tail::Two ? "two" : "observed";
}

namespace {
lq::Tail cellTail(const MaxTable& t) { return lq::pairsVariables(t.method) ? t.tail : lq::Tail::Observed; }
// Bonferroni and Holm multiply the smallest probability by the number of cells; BH leaves it
// when every cell has it.
double factor(const MaxTable& t) {
  const bool familywise =
      t.adjustment == Adjustment::Holm || t.adjustment == Adjustment::Bonferroni;
  return familywise ? static_cast<double>(t.pmax.size()) : 1.0;
}
}  // namespace

// With 20 cells and a smallest probability of 0.001, Holm gives 0.02 and BH 0.001; the cap keeps a
// large number of cells from giving a value above 1.
double smallestAdjusted(const MaxTable& t) {
  return std::min(1.0, factor(t) * lq::smallestProbability(t.nperm, cellTail(t)));
}

// A table without cells makes the factor 0 under Holm or Bonferroni; the floor passes 1 instead,
// as for the other adjustments.
long long permutationsFor005(const MaxTable& t) {
  return lq::permutationsToReach(0.05, std::max(1.0, factor(t)), cellTail(t));
}

}  // namespace lqmax
