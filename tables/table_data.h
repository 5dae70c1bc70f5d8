// The three labelled tables of an analysis matched by name: species and sites in one
// canonical order, the community as numbers, every trait and habitat variable typed.
//
// TRAITS rows are species, HABITAT rows are sites, and COMMUNITY is sites x species or
// species x sites, whichever its names say: the orientation whose rows and columns are
// exactly the site and species names. Species and sites are then sorted by name, bytewise,
// and everything else follows that order, so a table's row order, the orientation of
// COMMUNITY and the way the numbers were written change nothing in TableData.
//
// A column is quantitative when every value in it is a number, categorical otherwise (or when
// MatchOptions names it); its levels are its distinct texts in order of first appearance
// along the canonical order. COMMUNITY holds numbers of 0 or more: presences or abundances.
//
// Every fault is a Failure of one line naming the file (LabelledTable::file) and, for a
// value, its row and column: a duplicate name, names that match neither orientation or that
// are missing on one side (the first few are listed), an empty or missing (NA) value, a
// community value that is not a number of 0 or more, an unknown name to make categorical.
//
// The R package fills the LabelledTables from its data frames and calls matchTables too, so
// nothing here depends on the CSV reader.
#pragma once

#include <array>
#include <string>
#include <vector>

#include "input/labelled_table.h"

namespace lq::tables {

// One variable over the species (a trait) or over the sites (a habitat variable), in the
// canonical order of TableData.
struct Variable {
  std::string name;
  bool categorical = false;
  std::vector<double> values;         // quantitative: one per species/site
  std::vector<std::string> levels;    // categorical: distinct values, in order of first
                                      // appearance along the canonical order
  std::vector<int> level;             // categorical: index into levels, one per species/site
};

struct TableData {
  std::array<std::string, 3> files;   // community, traits, habitat as given
  std::vector<std::string> species;   // canonical order: sorted by name, bytewise
  std::vector<std::string> sites;     // canonical order: sorted by name, bytewise
  std::vector<double> abundance;      // species x sites, row-major (species.size() rows),
                                      // every value >= 0 (1/0 after --presence)
  std::vector<Variable> traits;       // columns of TRAITS, in file column order
  std::vector<Variable> habitat;      // columns of HABITAT, in file column order
  bool communitySitesBySpecies = true;   // orientation found in the COMMUNITY file
};

struct MatchOptions {
  std::vector<std::string> categorical;          // --categorical: columns of either table
  std::vector<std::string> categoricalTraits;    // columns of TRAITS only
  std::vector<std::string> categoricalHabitat;   // columns of HABITAT only
  bool presence = false;                         // --presence: every value > 0 becomes 1
};

TableData matchTables(const LabelledTable& community, const LabelledTable& traits,
                      const LabelledTable& habitat, const MatchOptions& options);

// A value that stands for "no data": empty, NA (R), NaN, #N/A (spreadsheets).
bool isMissingValue(const std::string& text);

}  // namespace lq::tables
