// Drawing of a parsed results file as a fourth-corner table in SVG.
//
// Rows are the habitat side, columns the behaviour side, one cell per link. A cell's colour
// family says the direction of the link, its shade how small its permutation probability is:
// - method 1: D above (or below) the mean "Moy" of its permutation distribution;
// - method 2: r positive or zero (or negative), the tail the program tested;
// - methods 3 to 6: homogeneity tests in the left-hand tail, one family.
// Shades step at p <= 0.05, 0.01 and 0.001. Without permutations (no "Prob" rows) cells stay
// white. The layout is computed apart from the drawing so that a test can find a cell.
//
// A file of models 2 and 4 (lindqvar-max) is shaded by its adjusted maximum "Padj". Its
// method 1 cells are grey: each model tested D in the tail of its own permutation mean, the
// two means differ and neither is in the file, so no direction can be drawn.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "plot/results_parser.h"

namespace lqplot {

enum class Tone {
  Above,    // method 1: D > Moy; method 2: r >= 0
  Below,    // method 1: D < Moy; method 2: r < 0
  Uniform,  // methods 3 to 6
  Neutral,  // direction unknown: D equal to Moy as printed, a value of asterisks, or method 1
            // of models 2 and 4
  None,     // uncoloured: no probability
};

struct CellLook {
  Tone tone = Tone::None;
  int level = -1;      // 0 (p > 0.05) to 3 (p <= 0.001); -1 without probability
  std::string fill;    // "#rrggbb"
  std::string ink;     // text colour on that fill
};

// Shade level of a probability: 3 for p <= 0.001, 2 for <= 0.01, 1 for <= 0.05, else 0.
int shade_level(double p);
// Fill of a tone at a level; white for Tone::None or level -1.
std::string fill_colour(Tone tone, int level);
// How cell (row, col) of the table is coloured (indexes from 0).
CellLook classify_cell(const Results& r, std::size_t row, std::size_t col);

// Names of the two sides of the table, from 0: "Habitat 1", "Behaviour 2", "C class 3", ...
std::string row_name(const Results& r, std::size_t row);
std::string column_name(const Results& r, std::size_t col);

struct Rect {
  int x = 0, y = 0, width = 0, height = 0;
};

// Where everything goes, in SVG user units (pixels at scale 1).
struct Layout {
  int width = 0, height = 0;
  std::vector<std::string> info;  // lines above the table
  int info_top = 0;               // baseline of the first info line
  int table_left = 0, table_top = 0;  // top-left corner of cell (0, 0)
  int header_width = 0, header_height = 0;
  int cell_width = 0, cell_height = 0;
  std::size_t rows = 0, columns = 0;
  int legend_top = 0;

  Rect cell(std::size_t row, std::size_t col) const {
    return {table_left + static_cast<int>(col) * cell_width, table_top + static_cast<int>(row) * cell_height,
            cell_width, cell_height};
  }
};

Layout layout(const Results& r);

// A standalone SVG document.
std::string render_svg(const Results& r);
// An HTML page that embeds the same drawing, with no outside resources.
std::string render_html(const Results& r);

}  // namespace lqplot
