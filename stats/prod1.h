// The statistic kernel of methods 1 and 2: summed products and correlations.
//
// prod1 standardises C and B over the inflated table (one row per presence) and runs two
// matrix products: product1 sums the standardised C over the stations where each species is
// present (into caprime), product2 sums caprime times the standardised B over the species.
// Under method 1 the means are 0 and the deviations 1, so the result is the contingency table
// of the two codings; under method 2 it is the Pearson correlation with divisor total - 1.
//
// X is the evaluation type of every expression: double, or long double on the 16-bit build,
// where a value is rounded to a 64-bit real each time it is stored and only the running sums
// of the two products stay in extended format. Each literal order of operations is kept: the
// fast forms below give the same bits as the reference forms, which follow the loops one to
// one and serve as the oracle in the tests.
#pragma once

#include "base/workspace.h"
#include "stats/draw.h"
#include "base/targets.h"

namespace lq {

// Draw::Observed: the observed data into `out` (D); Draw::Permuted: a new permutation into
// `out` (Dprime).
template <class X>
void prod1(const Observed& obs, Scratch& s, Draw flag, Matrix& out);

// Means and deviations of one side, from the presences of s.Aprime.
template <class X>
void standardiseB(const Observed& obs, Scratch& s);
template <class X>
void standardiseC(const Observed& obs, Scratch& s);

template <class X>
void product1(const Observed& obs, Scratch& s);
template <class X>
void product2(const Observed& obs, Scratch& s, Matrix& out);

// The loops exactly as defined, for comparison.
template <class X>
void product1Reference(const Observed& obs, Scratch& s);
template <class X>
void product2Reference(const Observed& obs, Scratch& s, Matrix& out);

// The presences of the observed call: A transposed into Aprime, or only its presence bits when
// the scratch keeps presences only (the layout permute writes for a permuted A).
void copyTransposed(const Observed& obs, Scratch& s);
// Lists the presences of s.Aprime for the fast forms: the presence bits (unless the scratch
// already holds them) and each species' count.
void listPresences(const Observed& obs, Scratch& s);

}  // namespace lq
