// Reader of the results file that lindqvar-max writes for labelled tables.
//
// The file starts with the line "Fourth-corner analysis of labelled tables", then the header
// (the three files, what was matched, one line per trait and per habitat variable with its
// type and levels, the permutations, the tail, the adjustment), then three sections: "Cells"
// (one row per cell: habitat, level, trait, level, statistic, observed, the probabilities,
// Padj, direction), "Pairs of variables" (F, G, Chi2) and "Whole table" (S). Rows are tokens
// separated by blanks; a name with a blank or a quote, an empty name or "-" is quoted, "" in
// quotes being one quote; an unquoted "-" in a level column is no level.
//
// A file is read only when it holds every cell, pair statistic and S that its header
// announces, in the order of its variables: a file cut short is refused at the line it ends at.
#pragma once

#include <istream>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "plot/results_parser.h"

namespace lqplot {

// The first line of such a file, without its leading blank.
constexpr std::string_view kTableResultsTitle = "Fourth-corner analysis of labelled tables";

struct TableVariable {
  std::string name;
  bool categorical = false;
  std::vector<std::string> levels;  // of a categorical variable, in the file's order

  // Rows (or columns) the variable takes in the table: its levels, or one.
  std::size_t width() const { return categorical ? levels.size() : 1; }
};

struct TableCell {
  std::string habitat, habitat_level, trait, trait_level;  // levels empty for quantitative
  std::string statistic;                                   // "r" or "count"
  Field observed;                                          // Inf, -Inf and NaN are unknown values
  std::vector<Field> probabilities;                        // P(m2), P(m4), Pmax; or P
  Field padj;
  int direction = 0;  // +1, -1 or 0
  int line = 0;
};

// A statistic of a pair of variables (F, G, Chi2) or of the whole table (S).
struct TableStatistic {
  std::string habitat, trait;  // empty for S
  std::string statistic;
  Field observed;
  std::vector<Field> probabilities;  // P(m2), P(m4), Pmax; or P
};

struct TableResults {
  std::string community_file, traits_file, habitat_file;
  std::string matched;  // "45 species, 24 sites, ...", as written
  std::vector<TableVariable> traits, habitats;
  std::string permutations_line;  // as written, after "Permutations: "
  std::vector<std::string> probability_labels;  // "P(m2)", "P(m4)", "Pmax"; or "P"
  std::size_t decimals = 5;                     // of every probability
  std::string tail;                             // as written, after "Tail: "
  std::string adjustment;                       // "holm", "bonferroni", "bh" or "none"
  std::vector<std::string> warnings;            // "*** ..." lines of the header
  std::vector<TableCell> cells;                 // habitat variables outer, traits inner
  std::vector<TableStatistic> pairs;
  TableStatistic whole;                         // S

  bool two_models() const { return probability_labels.size() == 3; }
};

// True when the text begins as such a file.
bool is_table_results(std::string_view text);

// Reads a whole file. Throws ParseError (with the line at fault) when it is not complete.
TableResults parse_table_results(std::istream& in);

}  // namespace lqplot
