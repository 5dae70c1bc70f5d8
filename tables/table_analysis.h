// The fourth-corner analysis of labelled tables: every trait against every habitat variable,
// with the statistic that fits each pair of types, over the inflated table weighted by the
// community's values, tested under whole-site and whole-species permutations.
//
// For each pair of a habitat variable h and a trait t:
//   both quantitative     one cell: r over the weighted inflated table;
//   one side categorical  one cell per level: r of the level's 0/1 indicator with the
//                         quantitative variable; and for the pair the one-way F of the
//                         quantitative variable across the levels;
//   both categorical      one cell per pair of levels: the weighted count of co-occurrences;
//                         and for the pair G and Chi2 of that contingency table.
// S, for the whole table, is the sum of r^2 over every habitat column x trait column of the
// table coded with quantitative variables as they are and each level as a 0/1 column.
//
// On 0/1 data each statistic is that of the classic kernels on the matching coding, computed
// in the same order of operations, and each model's permutations are those of a classic run
// of that model (seed 123457, the identity to start from), so every value and every one-tailed
// probability equals that of a lindqvar run on the hand-coded matrices, bit for bit.
#pragma once

#include "tables/analysis_result.h"
#include "tables/table_csv.h"
#include "tables/table_data.h"
#include "tables/table_results_file.h"

namespace lq::tables {

// A Failure for data that cannot be analysed (no species, no site, nothing present, no trait
// or no habitat variable, permutations below 0).
AnalysisResult analyseTables(const TableData& data, const AnalysisSettings& settings);

// The model that ModelChoice names, 1 to 4; 0 for Max.
int modelNumber(ModelChoice m);

}  // namespace lq::tables
