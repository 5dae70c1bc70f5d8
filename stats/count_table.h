// The contingency table of method 1 as a count, for codings of exact zeros and ones.
//
// When every value of B and C is +0.0 or 1.0 and a call's A' holds only 0 and 1, the table
// prod1 forms is D[i][k] = the number of pairs (species, station) with the species present at
// the station, C[i] = 1 there and B[k] = 1 for the species: a count of bits, which this path
// forms from the presence words instead of summing the floating-point products. It writes the
// very bits of the floating-point path (the reason is beside the code).
#pragma once

#include "base/workspace.h"

namespace lq {

// Whether every value of the first `rows` x `cols` of m is +0.0 or 1.0 (not -0.0).
bool exactZerosAndOnes(const Matrix& m, int rows, int cols);

// Whether B and C of the run qualify, and their masks, into obs.counts: called once per run,
// before the observed call of prod1 (also under every other method, where it clears them).
void fitCountCodings(Observed& obs);

// The table of the call into `out`, when obs.counts is in use and s's presence words describe
// its A' fully (presences of exactly 1, no values other than 0 and 1); false, with `out` left
// as it was, otherwise. After listPresences.
bool countedTable(const Observed& obs, const Scratch& s, Matrix& out);

// The counting path off (false) for the runs whose codings are fitted from then on, or back on
// (true, the default): tests compare the two paths.
void useCountedTables(bool on);

}  // namespace lq
