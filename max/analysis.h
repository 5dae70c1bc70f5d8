// The analysis of lindqvar-max: the data read once, permuted under model 2 and under model 4.
//
// Each model runs exactly as a lindqvar run of that model does: a fresh generator state
// (seed 123457), the identity permutation of the model's length, the observed statistics,
// then the permutations tallied in order. Each column of probabilities is therefore the
// "Prob" row lindqvar writes for that model, bit for bit, whatever the number of workers.
//
// Testing by one model alone checks only one side of the link: model 2 moves whole stations,
// so it breaks the tie between presences and habitat and keeps the one between presences and
// traits; model 4 does the converse. When only one side is linked to the presences, the model
// that breaks that side's tie finds it and reports it as a trait-habitat link, far too often.
// A link is claimed only when both models reject: Pmax = max(P(m2), P(m4)).
#pragma once

#include <array>
#include <optional>
#include <string>
#include <vector>

#include "max/adjust.h"
#include "max/options.h"
#include "stats/tails.h"
#include "stats/contingency.h"

namespace lqmax {

// An overall statistic: G or Chi2 (method 1), F (methods 3 to 6).
struct Summary {
  std::string label;  // "G", "Chi2" or "F"
  double value = 0;
  double p2 = 0, p4 = 0, pmax = 0;
};

struct MaxTable {
  int method = 0;
  int nperm = 0;
  Adjustment adjustment = Adjustment::Holm;
  lq::Tail tail = lq::Tail::Two;  // of the cells of methods 1 and 2
  std::string fileA, fileB, fileC;
  Dimensions dims;
  int nclass = 0;           // methods 5 and 6
  double total = 0;         // sum of A
  lq::TableDiagnostics diag;  // method 1: of the observed table
  int nrow = 0, ncol = 0;
  // Row-major, nrow x ncol.
  std::vector<double> statistic, p2, p4, pmax, padj;
  // Methods 1 and 2: 1 when the observed value lies above the permutation mean (method 1: of
  // both models) or r > 0, -1 below, 0 otherwise; empty for methods 3 to 6.
  std::vector<int> direction;
  std::vector<Summary> summaries;
  int df = 0;  // method 1: (n3 - 1)(n4 - 1)
  // What the data make misleading, as lindqvar warns of it (stats/data_warnings.h).
  std::vector<std::string> warnings;

  std::size_t cell(int i, int j) const { return static_cast<std::size_t>(i) * ncol + j; }
};

struct Request {
  int method = 0;
  int permutations = 0;
  Adjustment adjustment = Adjustment::Holm;
  lq::Tail tail = lq::Tail::Two;
  std::array<std::string, 3> files;
  // What each file holds, when the caller has read it already (each input is read once, so
  // that a pipe serves too); an empty entry is read from the file here.
  std::array<std::optional<std::string>, 3> contents;
  Dimensions dims;  // already checked against the files and limits
  int threads = 1;
};

// Reads the files and runs both models. A Failure for unreadable files or too many classes.
MaxTable runMaxAnalysis(const Request& r);

// Pmax of every cell and summary, then Padj over the cells.
void combineModels(MaxTable& t);

// The tail the cells of the table are tested in: methods 3 to 6 always the lower one.
const char* tailName(const MaxTable& t);  // "two", "observed" or "lower"
// No Padj of the table can be smaller than this, whatever the data: with m cells and N
// permutations about m / (N + 1) under Holm or Bonferroni.
double smallestAdjusted(const MaxTable& t);
// The fewest permutations with which that smallest Padj is 0.05 or less.
long long permutationsFor005(const MaxTable& t);

}  // namespace lqmax
