// The G and Chi2 tests of independence of a contingency table (method 1).
#pragma once

#include "base/results_file.h"
#include "base/workspace.h"

namespace lq {

struct TableDiagnostics {
  double Dtot = 0;     // grand total of the table
  int emptyCells = 0;  // cells with O = 0 met before the scan ended
};

// G and Chi2 of the n3 x n4 table T, margins into s.rowtot and s.coltot. A zero margin (an
// expected count of exactly 0) or an all-zero table gives G = Chi2 = 0.
template <class X>
void test(const Observed& obs, Scratch& s, const Matrix& T, double& G, double& Chi2,
          TableDiagnostics& diag);

// The two lines written for the observed table: the total mismatch and the empty cells.
void writeTestDiagnostics(const Observed& obs, const TableDiagnostics& diag, ResultsFile& results);

}  // namespace lq
