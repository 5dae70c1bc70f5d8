/*
 * Turns a labelled table into one row per tested statistic, each with its observed value,
 * probabilities and direction. The data are coded into columns, TableStatistics fixes where each
 * statistic sits in a flat vector, and the observed vector and the permutation tallies share that
 * layout. plan() then lists the rows with their index into it, so one index reads the observed
 * value and the tallies of each model. Probabilities are filled in a first pass over the rows; the
 * adjustment needs the whole set of cells, so it follows in a second pass.
 */
#include "tables/table_analysis.h"

#include <algorithm>
#include <string>

#include "base/errors.h"
#include "stats/parallel_engine.h"
#include "tables/table_coding.h"
#include "tables/table_permutations.h"
#include "tables/table_probabilities.h"
#include "tables/table_statistics.h"

namespace lq::tables {

// Max yields 0, which analyseTables takes as the sign to run two models instead of one.
int modelNumber(ModelChoice m) {
  switch (m) {
    case ModelChoice::Model1: return 1;
    case ModelChoice::Model2: return 2;
    case ModelChoice::Model3: return 3;
    case ModelChoice::Model4: return 4;
    case ModelChoice::Max: return 0;
  }
  return 0;
}

namespace {

// A row of the result and where its statistic sits in the vector of one community.
struct Planned {
  ResultRow row;
  // Index into the observed vector and into the below, equal and sum tallies alike.
  std::size_t at = 0;
  StatisticKind kind = StatisticKind::Upper;
};

// A negative level marks a quantitative variable, which gets an empty level name.
std::string levelName(const Variable& v, int level) {
  return level < 0 ? std::string() : v.levels[static_cast<std::size_t>(level)];
}

// Row order is fixed here: for each pair its cells, habitat levels outer and trait levels inner,
// then its pair statistics, and S last.
std::vector<Planned> plan(const TableData& data, const Coding& coding,
                          const TableStatistics& statistics) {
  std::vector<Planned> out;
  for (std::size_t p = 0; p < coding.pairs.size(); ++p) {
    const VariablePair& pair = coding.pairs[p];
    const Variable& h = data.habitat[static_cast<std::size_t>(pair.habitat)];
    const Variable& t = data.traits[static_cast<std::size_t>(pair.trait)];
    const int l0 = coding.habitat.firstColumn[static_cast<std::size_t>(pair.habitat)],
              k0 = coding.traits.firstColumn[static_cast<std::size_t>(pair.trait)];
    // A quantitative variable has levelCount 0 but still owns one column, hence the floor of 1. A
    // quantitative habitat against a trait of 3 levels gives 1 x 3 cells and an F row; 2 levels
    // against 3 give 6 counts, then G and Chi2.
    const int lc = std::max(1, coding.habitat.levelCount[static_cast<std::size_t>(pair.habitat)]),
              kc = std::max(1, coding.traits.levelCount[static_cast<std::size_t>(pair.trait)]);
    const bool contingency = pair.kind == PairKind::Contingency;
    for (int l = l0; l < l0 + lc; ++l)
      for (int k = k0; k < k0 + kc; ++k) {
        Planned c;
        c.row.habitat = h.name;
        c.row.trait = t.name;
        c.row.habitatLevel = levelName(h, coding.habitat.columns[static_cast<std::size_t>(l)].level);
        c.row.traitLevel = levelName(t, coding.traits.columns[static_cast<std::size_t>(k)].level);
        c.row.statistic = contingency ? "count" : "r";
        c.row.isCell = true;
        c.at = contingency ? statistics.countAt(l, k) : statistics.rAt(l, k);
        c.kind = contingency ? StatisticKind::Count : StatisticKind::Correlation;
        out.push_back(c);
      }
    // Pair rows keep the default kind, Upper, and do not set isCell, which keeps them out of the
    // adjustment.
    const auto pairRow = [&](const char* name, int which) {
      Planned s;
      s.row.habitat = h.name;
      s.row.trait = t.name;
      s.row.statistic = name;
      s.at = statistics.pairAt(p, which);
      out.push_back(s);
    };
    if (contingency) {
      pairRow("G", 0);
      pairRow("Chi2", 1);
    } else if (pair.kind != PairKind::Correlation) {
      pairRow("F", 0);
    }
  }
  Planned s;
  s.row.statistic = "S";
  s.at = statistics.sAt();
  out.push_back(s);
  return out;
}

}  // namespace

AnalysisResult analyseTables(const TableData& data, const AnalysisSettings& settings) {
  if (settings.permutations < 0) throw Failure{"the number of permutations cannot be negative"};
  // Far beyond any run that could end, and every count below stays far from overflowing.
  if (settings.permutations > 1000000000000000LL)
    throw Failure{"too many permutations: at most 10^15"};
  const Coding coding = codeTables(data);
  TableStatistics statistics(coding);
  if (statistics.total() <= 0)
    throw Failure{"the community holds no presence: every value is 0"};

  AnalysisResult result;
  result.settings = settings;
  // The callbacks belong to the caller's run, so the stored copy drops them; the code below goes
  // on using the settings parameter.
  result.settings.interrupted = nullptr;
  result.settings.progress = nullptr;
  result.settings.warning = nullptr;
  result.files = data.files;
  result.species = data.species.size();
  result.sites = data.sites.size();
  result.presences = statistics.presences();
  result.totalAbundance = statistics.total();

  std::vector<double> observed(statistics.size());
  {
    TableStatistics::Work w = statistics.makeWork();
    statistics.observed(w, observed.data());
  }

  const int one = modelNumber(settings.model);
  // Max runs models 2 and 4, and each row later keeps the larger of the two probabilities.
  const std::vector<int> models = one == 0 ? std::vector<int>{2, 4} : std::vector<int>{one};
  int threads = settings.threads;
  // Zero or a negative count means the number of workers is chosen here.
  if (threads <= 0) {
    const WorkerChoice workers = chooseWorkers();
    if (!workers.warning.empty() && settings.warning) settings.warning(workers.warning);
    threads = workers.count;
  }
  // Progress counts across all models: with 999 permutations and two models, the second reports
  // 999 + done out of 1998.
  const long long all = settings.permutations * static_cast<long long>(models.size());
  if (settings.interrupted && settings.interrupted()) throw Interrupted{};
  std::vector<ModelTallies> tallies;
  // Started once for every model: starting a thread costs some tens of microseconds.
  WorkerCrew crew(std::max(1, threads));
  for (std::size_t m = 0; m < models.size(); ++m) {
    const long long before = settings.permutations * static_cast<long long>(m);
    RunControl control;
    control.interrupted = settings.interrupted;
    if (settings.progress)
      control.done = [&](long long done) { settings.progress(before + done, all); };
    tallies.push_back(runPermutations(statistics, models[m], settings.permutations, observed,
                                      crew, control));
  }

  std::vector<Planned> rows = plan(data, coding, statistics);
  std::vector<double> cellP;
  for (Planned& p : rows) {
    ResultRow& r = p.row;
    r.observed = observed[p.at];
    double largest = 0;
    int above = 0, belowMean = 0;
    for (const ModelTallies& t : tallies) {
      const double prob = probability(p.kind, settings.tail, observed[p.at], t.below[p.at],
                                      t.equal[p.at], t.sum[p.at], t.permutations);
      if (t.model == 2) r.pModel2 = prob;
      if (t.model == 4) r.pModel4 = prob;
      // With a single model this is simply that model's probability.
      largest = std::max(largest, prob);
      const double mean = permutationMean(t.sum[p.at], t.permutations);
      above += r.observed > mean;
      belowMean += r.observed < mean;
    }
    r.pMax = largest;
    const int tested = static_cast<int>(tallies.size());
    // A count gets a direction only if it lies on the same side of the permutation mean under
    // every model run; above one mean and below the other, or equal to one, gives 0. A correlation
    // uses its own sign.
    if (p.kind == StatisticKind::Count)
      r.direction = above == tested ? 1 : belowMean == tested ? -1 : 0;
    else if (p.kind == StatisticKind::Correlation)
      r.direction = r.observed > 0 ? 1 : r.observed < 0 ? -1 : 0;
    if (r.isCell) cellP.push_back(r.pMax);
  }
  const std::vector<double> adjusted = adjust(cellP, settings.adjustment);
  std::size_t c = 0;
  for (Planned& p : rows) {
    // Cells are met in the same order as when cellP was filled, so c pairs each with its own
    // adjusted value; reordering rows between the loops would break this.
    if (p.row.isCell) p.row.pAdjusted = adjusted[c++];
    result.rows.push_back(std::move(p.row));
  }
  return result;
}

}  // namespace lq::tables
