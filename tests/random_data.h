// Random data of the kinds each method reads, for the tests that compare the forms of a
// kernel on many data sets.
#pragma once

#include <random>

#include "base/methods.h"
#include "base/workspace.h"

namespace lqtest {

// Fills B (n1 x n4) and C (n3 x n2), B first, row by row: 0/1 codes where the method reads a
// nominal variable in disjunctive coding (B for methods 1 and 3, C for 1 and 4), class codes
// 0 to codes - 1 where it reads one coded variable (B for method 5, C for 6; 0 is in no
// class), draws of `real` elsewhere.
template <class Real>
void randomVariables(lq::Observed& o, std::mt19937& gen, unsigned codes, Real& real) {
  const int m = o.method;
  const bool nominalB = lq::isContingency(m) || lq::groupsBColumns(m),
             nominalC = lq::isContingency(m) || lq::groupsCRows(m);
  for (int i = 0; i < o.n1; ++i)
    for (int k = 0; k < o.n4; ++k)
      o.B[i][k] = nominalB                 ? double(gen() % 2)
                  : lq::classesInB(m)      ? double(gen() % codes)
                                           : real(gen);
  for (int k = 0; k < o.n3; ++k)
    for (int j = 0; j < o.n2; ++j)
      o.C[k][j] = nominalC                 ? double(gen() % 2)
                  : lq::classesInC(m)      ? double(gen() % codes)
                                           : real(gen);
}

}  // namespace lqtest
