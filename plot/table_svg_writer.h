// Drawing of a labelled-table results file: rows are the habitat variables (the levels of a
// categorical one under its name), columns the traits (likewise), black lines between
// variables and white lines between the levels of one variable. A cell whose Padj is at most
// the level is red for a positive link and blue for a negative one (drawing.h), with its
// significance symbol; the others are light grey. The pair statistics (F, G, Chi2) stand
// beside the table and S in the title.
#pragma once

#include <string>
#include <vector>

#include "plot/drawing.h"
#include "plot/svg_writer.h"
#include "plot/table_results_parser.h"

namespace lqplot {

// Fill of a cell that is not significant: light grey, so that the white lines between levels
// show.
constexpr const char* kTableNeutralFill = "#eeeeee";

struct TableLayout {
  int width = 0, height = 0;
  std::vector<std::string> info;  // lines under the title
  int table_left = 0, table_top = 0;
  int cell_width = 0, cell_height = 0;
  std::size_t rows = 0, columns = 0;
  std::vector<std::size_t> row_groups, column_groups;  // first row (column) of each variable
  int pairs_left = 0, pairs_top = 0;                   // the panel of pair statistics
  int legend_top = 0;

  Rect cell(std::size_t row, std::size_t col) const {
    return {table_left + static_cast<int>(col) * cell_width, table_top + static_cast<int>(row) * cell_height,
            cell_width, cell_height};
  }
};

TableLayout table_layout(const TableResults& r, const DrawOptions& options = {});

// The cell drawn at (row, col) of the table: its index in r.cells.
std::size_t table_cell_index(const TableResults& r, std::size_t row, std::size_t col);
CellLook classify_table_cell(const TableCell& c, const DrawOptions& options = {});

std::string render_table_svg(const TableResults& r, const DrawOptions& options = {});
std::string render_table_html(const TableResults& r, const DrawOptions& options = {});

}  // namespace lqplot
