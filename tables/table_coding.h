// The labelled data as the kernels see them: every variable coded in columns (a quantitative
// variable as it is, each level of a categorical one as a 0/1 column), the pairs of variables
// and what each pair is tested with.
#pragma once

#include <cstddef>
#include <vector>

#include "tables/table_data.h"

namespace lq::tables {

struct CodedColumn {
  int variable = 0;
  int level = -1;  // -1: a quantitative variable
};

// One side: the habitat over the sites, or the traits over the species.
struct CodedSide {
  std::vector<CodedColumn> columns;
  std::vector<int> firstColumn;  // of each variable
  std::vector<int> levelCount;   // of each variable, 0 when quantitative
  std::vector<double> values;    // units x columns, unit-major
  // Categorical variables: the level of each unit, [variable][unit]; empty when quantitative.
  std::vector<std::vector<int>> levelOf;
  int width() const { return static_cast<int>(columns.size()); }
};

enum class PairKind {
  Correlation,    // both quantitative: one r
  TraitGroups,    // quantitative habitat, categorical trait: r per level, F over the species' levels
  HabitatGroups,  // categorical habitat, quantitative trait: r per level, F over the sites' levels
  Contingency,    // both categorical: counts, G and Chi2
};

struct VariablePair {
  int habitat = 0, trait = 0;
  PairKind kind = PairKind::Correlation;
};

struct Coding {
  int species = 0, sites = 0;
  CodedSide habitat;  // units are the sites
  CodedSide traits;   // units are the species
  std::vector<VariablePair> pairs;  // habitat variables outer, traits inner, in file order
  std::vector<double> abundance;    // species x sites
};

Coding codeTables(const TableData& data);

}  // namespace lq::tables
