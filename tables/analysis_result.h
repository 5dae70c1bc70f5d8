// What the table analysis is asked for and what it gives: its settings and one row per
// statistic, in the order the CSV writes them.
#pragma once

#include <array>
#include <cmath>
#include <cstddef>
#include <functional>
#include <string>
#include <vector>

#include "stats/adjust.h"
#include "stats/tails.h"

namespace lq::tables {

using Tail = lq::Tail;                      // --tail two|observed
enum class ModelChoice { Max, Model1, Model2, Model3, Model4 };   // --model max|1|2|3|4

struct AnalysisSettings {
  long long permutations = 9999;
  lq::Adjustment adjustment = lq::Adjustment::Holm;
  Tail tail = Tail::Two;
  ModelChoice model = ModelChoice::Max;
  int threads = 0;                                  // 0: every core (LINDQVAR_THREADS rules)
  // Polled from the calling thread at least every ~50 ms of work; true stops the run, and
  // analyseTables throws Interrupted.
  std::function<bool()> interrupted;
  // Called from the calling thread as the permutations proceed (over all models together).
  std::function<void(long long done, long long total)> progress;
  // Called from the calling thread with a warning for the user, such as a LINDQVAR_THREADS
  // setting that was not taken (threads 0); the run goes on.
  std::function<void(const std::string& text)> warning;
};

// One row of the CSV.
struct ResultRow {
  std::string habitat, habitatLevel, trait, traitLevel;
  std::string statistic;         // "r", "count", "F", "G", "Chi2", "S"
  double observed = 0;
  double pModel2 = NAN, pModel4 = NAN, pMax = NAN;   // Max: all three; one model: pMax = p
  double pAdjusted = NAN;        // NaN except on cells
  bool isCell = false;           // r and count cells (adjusted); F, G, Chi2 and S are not
  // Count cells: +1 when the observed count lies above the mean of its permutations (under
  // every model tested), -1 below, 0 otherwise; r cells: the sign of r. For drawing.
  int direction = 0;
};

struct AnalysisResult {
  AnalysisSettings settings;     // as used (interrupted/progress/warning cleared)
  std::array<std::string, 3> files;
  std::size_t species = 0, sites = 0;
  std::size_t presences = 0;     // non-zero species-site pairs
  double totalAbundance = 0;
  std::vector<ResultRow> rows;   // the CSV's rows in the CSV's order
};

struct Interrupted {};

}  // namespace lq::tables
