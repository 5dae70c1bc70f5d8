/*
 * Adjusts the p values of one table and maps the adjustment names to enumerators and back. The
 * step methods walk the cells through a sorted index: the running bound moves in order of
 * probability while each result lands in its own cell's place, so the input order survives.
 */
#include "stats/adjust.h"

#include <algorithm>
#include <numeric>

namespace lq {

std::optional<Adjustment> adjustmentNamed(const std::string& name) {
  if (name == "none") return Adjustment::None;
  if (name == "holm") return Adjustment::Holm;
  if (name == "bonferroni") return Adjustment::Bonferroni;
  if (name == "bh") return Adjustment::BenjaminiHochberg;
  return std::nullopt;
}

const char* adjustmentName(Adjustment a) {
  switch (a) {
    case Adjustment::None: return "none";
    case Adjustment::Holm: return "holm";
    case Adjustment::Bonferroni: return "bonferroni";
    case Adjustment::BenjaminiHochberg: return "bh";
  }
  return "none";
}

std::vector<double> adjust(const std::vector<double>& p, Adjustment a) {
  const std::size_t m = p.size();
  const double dm = static_cast<double>(m);
  std::vector<double> out(p);
  if (a == Adjustment::None) return out;
  if (a == Adjustment::Bonferroni) {
    for (double& v : out) v = std::min(1.0, dm * v);
    return out;
  }

  // Cells from the smallest probability up; equal ones stay in cell order.
  std::vector<std::size_t> order(m);
  std::iota(order.begin(), order.end(), std::size_t{0});
  std::stable_sort(order.begin(), order.end(),
                   [&](std::size_t x, std::size_t y) { return p[x] < p[y]; });

  if (a == Adjustment::Holm) {
    double running = 0.0;
    for (std::size_t k = 0; k < m; ++k) {
      // For p = 0.01, 0.04, 0.03 the sorted products are 0.03, 0.06, 0.04, and the last is raised
      // to 0.06.
      const double v = std::min(1.0, static_cast<double>(m - k) * p[order[k]]);
      running = std::max(running, v);
      out[order[k]] = running;
    }
  } else {
    double running = 1.0;
    // Testing k before decrementing it reaches 0 without wrapping the unsigned index. The same p
    // give 0.03, 0.045, 0.04; the middle one drops to 0.04.
    for (std::size_t k = m; k-- > 0;) {
      const double v = std::min(1.0, dm * p[order[k]] / static_cast<double>(k + 1));
      running = std::min(running, v);
      out[order[k]] = running;
    }
  }
  return out;
}

}  // namespace lq
