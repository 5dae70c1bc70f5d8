// Random labelled data for the table tests, built directly as TableData.
#pragma once

#include <string>
#include <vector>

#include "tables/table_data.h"

namespace tablestest {

struct Shape {
  int species = 0, sites = 0;
  std::vector<int> traitLevels;    // one entry per trait: 0 quantitative, else its levels
  std::vector<int> habitatLevels;  // the same for the habitat variables
  double presence = 0.4;           // chance that a species-site value is not 0
  int largestAbundance = 1;        // values drawn from 1 to this where not 0
  unsigned seed = 1;
};

// Quantitative values are multiples of 1/8 (exact in binary and in decimal text); every level
// of a categorical variable is taken by at least one unit.
lq::tables::TableData randomTables(const Shape& shape);

// The coded columns of one side, as a user would code them by hand: a quantitative variable
// as it is, a level as a 0/1 column. `variables` picks the variables (all when empty).
// Result: units x columns, unit-major.
std::vector<std::vector<double>> handCoded(const std::vector<lq::tables::Variable>& side,
                                           const std::vector<int>& variables);

}  // namespace tablestest
