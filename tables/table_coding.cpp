/*
 * Checks the labelled data and lays them out as numeric columns, then classifies every
 * habitat-trait pair by the types of its two sides. codeSide handles both sides alike, with sites
 * as the units of the habitat and species as the units of the traits. Its per-variable vectors
 * stay parallel, so one variable index reads them all.
 */
#include "tables/table_coding.h"

#include <string>

#include "base/errors.h"

namespace lq::tables {

namespace {

CodedSide codeSide(const std::vector<Variable>& variables, std::size_t units, const char* side,
                   const char* unitName) {
  CodedSide c;
  for (std::size_t v = 0; v < variables.size(); ++v) {
    const Variable& var = variables[v];
    // Taken before this variable's columns are added, so it is the index of the first. A
    // quantitative variable followed by one with 3 levels gives firstColumn 0, 1 and levelCount 0,
    // 3 in 4 columns.
    c.firstColumn.push_back(c.width());
    if (var.categorical) {
      if (var.level.size() != units || var.levels.empty())
        throw Failure{std::string(side) + " variable \"" + printable(var.name) +
                      "\" does not have one level per " + unitName};
      // A level outside the range would match none of the variable's columns and leave the unit
      // with zeros in all of them.
      for (int level : var.level)
        if (level < 0 || level >= static_cast<int>(var.levels.size()))
          throw Failure{std::string(side) + " variable \"" + printable(var.name) +
                        "\" has a level out of range"};
      for (std::size_t l = 0; l < var.levels.size(); ++l)
        c.columns.push_back({static_cast<int>(v), static_cast<int>(l)});
      c.levelCount.push_back(static_cast<int>(var.levels.size()));
      c.levelOf.push_back(var.level);
    } else {
      if (var.values.size() != units)
        throw Failure{std::string(side) + " variable \"" + printable(var.name) +
                      "\" does not have one value per " + unitName};
      c.columns.push_back({static_cast<int>(v), -1});
      c.levelCount.push_back(0);
      // An empty entry keeps levelOf aligned with the variable index.
      c.levelOf.emplace_back();
    }
  }
  const int w = c.width();
  c.values.assign(units * static_cast<std::size_t>(w), 0.0);
  for (std::size_t u = 0; u < units; ++u)
    for (int k = 0; k < w; ++k) {
      const CodedColumn& col = c.columns[static_cast<std::size_t>(k)];
      const Variable& var = variables[static_cast<std::size_t>(col.variable)];
      // For a unit at level 1 of 3, the variable's columns hold 0, 1, 0.
      c.values[u * w + k] = col.level < 0 ? var.values[u] : (var.level[u] == col.level ? 1.0 : 0.0);
    }
  return c;
}

}  // namespace

Coding codeTables(const TableData& data) {
  Coding c;
  const std::size_t n1 = data.species.size(), n2 = data.sites.size();
  if (n1 == 0) throw Failure{"no species to analyse"};
  if (n2 == 0) throw Failure{"no site to analyse"};
  if (data.traits.empty()) throw Failure{"no trait to analyse"};
  if (data.habitat.empty()) throw Failure{"no habitat variable to analyse"};
  // One flat species x sites array, so 3 species on 4 sites need exactly 12 values.
  if (data.abundance.size() != n1 * n2)
    throw Failure{"the community does not hold one value per species and site"};
  c.species = static_cast<int>(n1);
  c.sites = static_cast<int>(n2);
  c.habitat = codeSide(data.habitat, n2, "habitat", "site");
  c.traits = codeSide(data.traits, n1, "trait", "species");
  c.abundance = data.abundance;
  for (std::size_t h = 0; h < data.habitat.size(); ++h)
    for (std::size_t t = 0; t < data.traits.size(); ++t) {
      const bool ch = data.habitat[h].categorical, ct = data.traits[t].categorical;
      const PairKind kind = ch && ct ? PairKind::Contingency
                            : ch     ? PairKind::HabitatGroups
                            : ct     ? PairKind::TraitGroups
                                     : PairKind::Correlation;
      c.pairs.push_back({static_cast<int>(h), static_cast<int>(t), kind});
    }
  return c;
}

}  // namespace lq::tables
