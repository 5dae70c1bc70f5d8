// Adjusting the probabilities of a table for the number of links tested at once.
//
// Every cell of a fourth-corner table is a test of its own; at 5 % each, a table of 20 cells
// with no link at all shows one "significant" cell on average. The adjustments here take the
// cells of one table as one family of m tests:
//
//   bonferroni  min(1, m p): the chance of any false positive stays below the level.
//   holm        step-down: the k-th smallest p (k = 1..m) becomes (m - k + 1) p(k), then each
//               value is raised to the largest one before it, so the order of the cells is
//               kept; capped at 1. The same guarantee as bonferroni and never larger.
//   bh          Benjamini-Hochberg step-up: the k-th smallest p becomes m p(k) / k, then each
//               value is lowered to the smallest one after it; capped at 1. Holds the
//               expected share of false positives among the links declared, not the chance
//               of any.
//   none        p unchanged.
//
// Equal probabilities keep the order of their cells (a stable sort), and the monotone step
// gives them equal adjusted values. One cell is returned unchanged by every method.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace lq {

enum class Adjustment { None, Holm, Bonferroni, BenjaminiHochberg };

// "none", "holm", "bonferroni", "bh"; nothing for any other text.
std::optional<Adjustment> adjustmentNamed(const std::string& name);
const char* adjustmentName(Adjustment a);

// REQUIRES: every p in [0, 1]. The result has the order of `p`.
std::vector<double> adjust(const std::vector<double>& p, Adjustment a);

}  // namespace lq
