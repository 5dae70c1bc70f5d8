// Drawing of a parsed results file as a fourth-corner table in SVG.
//
// Rows are the habitat side, columns the behaviour side, one cell per link. A cell is coloured
// only when its probability is at most the chosen level (drawing.h): red for a positive link,
// blue for a negative one:
// - method 1: D above (or below) the mean "Moy" of its permutation distribution; in a file of
//   models 2 and 4, its "Sign" row (the direction common to both models);
// - method 2: r positive or zero (or negative);
// - methods 3 to 6: homogeneity tests in the left-hand tail, one colour (purple).
// Without permutations (no "Prob" rows) cells stay white. A file of models 2 and 4 is judged by
// its adjusted maximum "Padj". The layout is computed apart from the drawing so that a test
// can find a cell.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "plot/drawing.h"
#include "plot/results_parser.h"

namespace lqplot {

struct CellLook {
  Tone tone = Tone::None;
  int level = -1;      // 0 not significant, 1 to 3 significant (see shade_level); -1 without probability
  std::string symbol;  // "*", "**", "***" (or "+"), empty when not significant
  std::string fill;    // "#rrggbb"
  std::string ink;     // text colour on that fill
};

// How cell (row, col) of the table is coloured (indexes from 0).
CellLook classify_cell(const Results& r, std::size_t row, std::size_t col, const DrawOptions& options = {});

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
  bool compact = false;  // narrow cells and slanted column names (a wide table)
  std::size_t rows = 0, columns = 0;
  int legend_top = 0;

  Rect cell(std::size_t row, std::size_t col) const {
    return {table_left + static_cast<int>(col) * cell_width, table_top + static_cast<int>(row) * cell_height,
            cell_width, cell_height};
  }
};

Layout layout(const Results& r, const DrawOptions& options = {});

// A standalone SVG document.
std::string render_svg(const Results& r, const DrawOptions& options = {});
// An HTML page that embeds the same drawing, with no outside resources; a drawing wider or
// taller than the window scrolls inside the page.
std::string render_html(const Results& r, const DrawOptions& options = {});

}  // namespace lqplot
