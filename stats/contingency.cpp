/*
 * Computes G and Chi2 of a contingency table in two passes: the first gathers the margins and the
 * grand total, the second compares each cell with the count expected from them. The sums are
 * formed in the type X but stored as double after every step, so the order of the additions is
 * part of the result. The diagnostics are handed back for a separate writer, which leaves the test
 * itself free of output.
 */
#include "stats/contingency.h"

#include <cmath>

#include "base/build_config.h"
#include "base/fields.h"
#include "base/texts.h"

namespace lq {

template <class X>
void test(const Observed& obs, Scratch& s, const Matrix& T, double& G, double& Chi2,
          TableDiagnostics& diag) {
  const int n3 = obs.n3, n4 = obs.n4;
  for (int i = 0; i < n3; ++i) s.rowtot[i] = 0.0;
  for (int j = 0; j < n4; ++j) s.coltot[j] = 0.0;
  double Dtot = 0;
  G = 0.0, Chi2 = 0.0;
  int empty = 0;
  for (int i = 0; i < n3; ++i)
    for (int j = 0; j < n4; ++j) {
      Dtot = static_cast<double>(X(Dtot) + X(T[i][j]));
      s.rowtot[i] = static_cast<double>(X(s.rowtot[i]) + X(T[i][j]));
      s.coltot[j] = static_cast<double>(X(s.coltot[j]) + X(T[i][j]));
    }
  diag.Dtot = Dtot;
  // An empty table has no expected counts: the scan stops at its first cell.
  if (Dtot != 0.0) {
    for (int i = 0; i < n3; ++i)
      for (int j = 0; j < n4; ++j) {
        const double O = T[i][j];
        // For the table 10, 0 / 0, 10 every E is 10 * 10 / 20 = 5, so Chi2 = 4 * 25 / 5 = 20.
        const double E = static_cast<double>(X(s.rowtot[i]) * X(s.coltot[j]) / X(Dtot));
        // Leaving here avoids a division by zero; the terms already added are dropped, while the
        // empty cells met so far stay counted.
        if (E == 0.0) {
          G = 0.0, Chi2 = 0.0;
          goto done;
        }
        Chi2 = static_cast<double>(X(Chi2) + (X(O) - X(E)) * (X(O) - X(E)) / X(E));
        // O log(O / E) tends to 0 with O, but computing it at 0 would give NaN, so the cell adds
        // to Chi2 only.
        if (O == 0.0)
          ++empty;
        else
          G = static_cast<double>(X(G) + X(2) * (X(O) * std::log(X(O) / X(E))));
      }
  }
done:
  diag.emptyCells = empty;
}

void writeTestDiagnostics(const Observed& obs, const TableDiagnostics& diag, ResultsFile& results) {
  // The tolerance is held as a 32-bit real.
  const Eval tolerance = static_cast<Eval>(1.0E-6f);
  if (std::fabs(Eval(diag.Dtot) - Eval(obs.total)) > tolerance)
    results.line(std::string(tr(Text::WarningTotal, obs.lang)) + realField(obs.total, 6, 0) +
                 tr(Text::WarningWhileDtot, obs.lang) + realField(diag.Dtot, 6, 0));
  if (diag.emptyCells > 0)
    results.line(std::string(tr(Text::EmptyCells, obs.lang)) + intField(diag.emptyCells, 4));
}

template void test<double>(const Observed&, Scratch&, const Matrix&, double&, double&,
                           TableDiagnostics&);
template void test<long double>(const Observed&, Scratch&, const Matrix&, double&, double&,
                                TableDiagnostics&);

}  // namespace lq
