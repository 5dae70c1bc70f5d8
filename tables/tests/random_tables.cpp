/*
 * Builds seeded random tables for tests and expands one side's variables into numeric columns. A
 * single generator feeds the abundances, then the traits, then the habitat. The order of the draws
 * therefore matters: an extra one shifts whatever is drawn after it for the same seed.
 */
#include "tables/tests/random_tables.h"

#include <random>

namespace tablestest {

namespace {

lq::tables::Variable variable(const std::string& name, int levels, int units, std::mt19937& gen) {
  lq::tables::Variable v;
  v.name = name;
  if (levels == 0) {
    // Draws of 0 to 399 give -25 to 24.875, since 399 / 8 - 25 = 24.875.
    for (int u = 0; u < units; ++u) v.values.push_back(static_cast<int>(gen() % 400) / 8.0 - 25.0);
    return v;
  }
  v.categorical = true;
  for (int l = 0; l < levels; ++l) v.levels.push_back(name + "_L" + std::to_string(l));
  // The first units take levels 0, 1, 2 and so on without a draw, which covers every level only if
  // units >= levels.
  for (int u = 0; u < units; ++u)
    v.level.push_back(u < levels ? u : static_cast<int>(gen() % static_cast<unsigned>(levels)));
  return v;
}

}  // namespace

lq::tables::TableData randomTables(const Shape& shape) {
  std::mt19937 gen(shape.seed);
  lq::tables::TableData d;
  d.files = {"community.csv", "traits.csv", "habitat.csv"};
  for (int i = 0; i < shape.species; ++i) d.species.push_back("sp" + std::to_string(100 + i));
  for (int j = 0; j < shape.sites; ++j) d.sites.push_back("site" + std::to_string(100 + j));
  std::bernoulli_distribution present(shape.presence);
  // Species-major: species i at site j is entry i * sites + j. A zero takes no draw for its size.
  for (int i = 0; i < shape.species; ++i)
    for (int j = 0; j < shape.sites; ++j)
      d.abundance.push_back(present(gen) ? 1.0 + static_cast<double>(
                                                     gen() % static_cast<unsigned>(shape.largestAbundance))
                                         : 0.0);
  for (std::size_t t = 0; t < shape.traitLevels.size(); ++t)
    d.traits.push_back(variable("trait" + std::to_string(t), shape.traitLevels[t], shape.species, gen));
  for (std::size_t h = 0; h < shape.habitatLevels.size(); ++h)
    d.habitat.push_back(
        variable("habitat" + std::to_string(h), shape.habitatLevels[h], shape.sites, gen));
  return d;
}

std::vector<std::vector<double>> handCoded(const std::vector<lq::tables::Variable>& side,
                                           const std::vector<int>& variables) {
  std::vector<int> chosen = variables;
  if (chosen.empty())
    for (std::size_t v = 0; v < side.size(); ++v) chosen.push_back(static_cast<int>(v));
  // The first variable gives the number of units, so `side` must not be empty and the chosen
  // variables need that length too.
  const std::size_t units =
      side[0].categorical ? side[0].level.size() : side[0].values.size();
  std::vector<std::vector<double>> out(units);
  for (std::size_t u = 0; u < units; ++u)
    for (int v : chosen) {
      const lq::tables::Variable& var = side[static_cast<std::size_t>(v)];
      if (!var.categorical) {
        out[u].push_back(var.values[u]);
        continue;
      }
      // With three levels, a unit at level 1 gets 0, 1, 0.
      for (std::size_t l = 0; l < var.levels.size(); ++l)
        out[u].push_back(var.level[u] == static_cast<int>(l) ? 1.0 : 0.0);
    }
  return out;
}

}  // namespace tablestest
