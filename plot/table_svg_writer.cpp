/*
 * Draws a TableResults as an SVG picture, alone or inside an HTML page. Both public renderers wrap
 * the same element, which first asks table_layout for every position and then writes the title,
 * the information lines, the heads, the cells, the black lines, the pair statistics and the legend
 * in that order. The layout measures the same strings that are drawn later, so the text helpers
 * and the options must be the same in both steps. Cells are stored by pairs of variables, not by
 * table rows, and table_cell_index translates between the two. The results are expected to be as
 * complete as the parser leaves them: the lists of cells and probabilities are indexed without
 * tests.
 */
#include "plot/table_svg_writer.h"

#include <algorithm>
#include <cmath>
#include <sstream>

namespace lqplot {
namespace {

constexpr int kMargin = 16;
constexpr int kTitleBaseline = 30;
constexpr int kInfoStep = 18;
constexpr int kCellWidth = 96;
constexpr int kCompactCellWidth = 76;
// Tables with more columns than this use the narrower cells.
constexpr std::size_t kCompactColumns = 8;
constexpr int kCellHeight = 42;
constexpr int kNameHeight = 22;        // the row of trait names
constexpr int kLevelHeight = 78;       // the row of slanted level names
constexpr int kPairStep = 18;
constexpr double kCharWidth = 7.3;     // of a 12-13 px character
constexpr const char* kVariableLine = "#000000";
constexpr std::size_t kLabelChars = 28;    // of a row name
constexpr std::size_t kSlantedChars = 14;  // of a slanted column name

// An estimate, rounded up so that a fraction of a pixel is not lost: 28 characters give 204.4,
// hence 205. Callers pass std::string sizes, which are bytes, so a letter of several UTF-8 bytes
// counts more than once.
int text_width(std::size_t chars) { return static_cast<int>(std::ceil(static_cast<double>(chars) * kCharWidth)); }

std::size_t table_columns(const TableResults& r) {
  std::size_t n = 0;
  for (const TableVariable& t : r.traits) n += t.width();
  return n;
}

std::size_t table_rows(const TableResults& r) {
  std::size_t n = 0;
  for (const TableVariable& h : r.habitats) n += h.width();
  return n;
}

// Which variable, and which of its levels, row (column) k of the table shows.
std::pair<std::size_t, std::size_t> locate(const std::vector<TableVariable>& vars, std::size_t k) {
  // Takes each variable's width off k until the rest falls inside one. With widths 3 and 1, k = 3
  // leaves 0 after the first variable and gives {1, 0}.
  for (std::size_t v = 0; v < vars.size(); ++v) {
    if (k < vars[v].width()) return {v, k};
    k -= vars[v].width();
  }
  // Reached when k lies beyond the table; the first number is then no valid index, so callers must
  // pass a k inside it.
  return {vars.size(), 0};
}

std::string probabilities_text(const std::vector<std::string>& labels, const std::vector<Field>& p) {
  std::string s;
  for (std::size_t k = 0; k < labels.size() && k < p.size(); ++k)
    s += (k ? ", " : "") + labels[k] + " = " + p[k].text;
  return s;
}

// A count is a whole number: shown without the file's decimals.
std::string observed_text(const TableCell& c) {
  // A count of 12.00000 is shown as 12. The known() test must come before the value is read, and
  // Inf or NaN falls through to its text as written.
  if (c.statistic == "count" && c.observed.known() && std::floor(*c.observed.value) == *c.observed.value) {
    const std::size_t point = c.observed.text.find('.');
    if (point != std::string::npos) return c.observed.text.substr(0, point);
  }
  return c.observed.text;
}

std::string side_name(const std::string& variable, const std::string& level) {
  return level.empty() ? variable : variable + " = " + level;
}

// Shows only the last probability, which is Pmax with two models and P with one; the hover text of
// the pair lists them all. The list must not be empty, as back() is called on it.
std::string pair_line(const TableResults& r, const TableStatistic& s, const DrawOptions& options) {
  std::string line = s.habitat + " \u00d7 " + s.trait + ": " + s.statistic + " = " + s.observed.text + ", " +
                     r.probability_labels.back() + " = " + s.probabilities.back().text;
  if (s.probabilities.back().known()) {
    // An unknown probability gets no symbol, since there is no value to compare with the level.
    const std::string symbol = significance_symbol(*s.probabilities.back().value, options.level);
    if (!symbol.empty()) line += " " + symbol;
  }
  return line;
}

// The number of lines returned here also moves the table: table_layout adds one step of height for
// each, so every warning pushes the table down.
std::vector<std::string> info_lines(const TableResults& r) {
  std::vector<std::string> out;
  out.push_back("Files: community " + r.community_file + "; traits " + r.traits_file + "; habitat " + r.habitat_file);
  out.push_back("Matched: " + r.matched);
  out.push_back("Permutations: " + r.permutations_line);
  out.push_back("Tail: " + r.tail);
  // Names the probability that was adjusted, which is the last of the labels.
  out.push_back("Padj: " + std::string(r.two_models() ? "Pmax" : "P") + " adjusted over the " +
                std::to_string(r.cells.size()) + " cells by " + adjustment_text(r.adjustment) +
                (r.adjustment == "none" ? " (not adjusted)" : ""));
  for (const std::string& w : r.warnings) out.push_back(w);
  return out;
}

std::string title_text(const TableResults& r, const DrawOptions& options) {
  std::string t = "Fourth-corner analysis of labelled tables: S = " + r.whole.observed.text + ", " +
                  r.probability_labels.back() + " = " + r.whole.probabilities.back().text;
  if (r.whole.probabilities.back().known()) {
    const std::string symbol = significance_symbol(*r.whole.probabilities.back().value, options.level);
    if (!symbol.empty()) t += " " + symbol;
  }
  return t;
}

std::vector<LegendEntry> legend_entries(const TableResults& r, const DrawOptions& options) {
  std::vector<LegendEntry> out{{Tone::Above, "positive link: r > 0, or a count above its permutation mean"},
                               {Tone::Below, "negative link: r < 0, or a count below its permutation mean"}};
  // The neutral entry is added only when some cell is significant without a direction, and one
  // such cell is enough. This can change the number of entries, and with it the legend's height.
  for (const TableCell& c : r.cells)
    if (classify_table_cell(c, options).tone == Tone::Neutral && classify_table_cell(c, options).level > 0) {
      out.push_back({Tone::Neutral, r.two_models() ? "no direction common to both models" : "no direction"});
      break;
    }
  return out;
}

// Takes the look already worked out for the cell, so the sentence about significance agrees with
// its colour.
std::string tooltip(const TableResults& r, const TableCell& c, const CellLook& look, const DrawOptions& options) {
  std::string t = "habitat " + side_name(c.habitat, c.habitat_level) + " \u00d7 trait " + side_name(c.trait, c.trait_level);
  t += "\n" + c.statistic + " = " + observed_text(c);
  for (std::size_t k = 0; k < r.probability_labels.size(); ++k)
    t += "\n" + r.probability_labels[k] + " = " + c.probabilities[k].text;
  t += "\nPadj = " + c.padj.text;
  t += std::string("\ndirection ") + (c.direction > 0 ? "+" : c.direction < 0 ? "-" : "0");
  // A shade level above 0 is what counts as significant here, the same test that decides the fill.
  t += look.level > 0 ? "\nsignificant at Padj \u2264 " + level_text(options.level)
                      : "\nnot significant at " + level_text(options.level);
  return t;
}

}  // namespace

CellLook classify_table_cell(const TableCell& c, const DrawOptions& options) {
  CellLook look;
  // The tone comes from the direction column alone, not from the sign of the observed value,
  // because a count is compared with its permutation mean.
  look.tone = c.direction > 0 ? Tone::Above : c.direction < 0 ? Tone::Below : Tone::Neutral;
  // An unknown Padj leaves the default level and symbol in place.
  if (c.padj.known()) {
    look.level = shade_level(*c.padj.value, options.level);
    look.symbol = significance_symbol(*c.padj.value, options.level);
  }
  // Without significance the direction has no effect on the fill: the cell gets the neutral colour
  // whatever its tone.
  look.fill = look.level > 0 ? fill_colour(look.tone, look.level) : kTableNeutralFill;
  look.ink = ink_colour(look.level);
  return look;
}

// Cells are stored pair by pair, so row * columns + column would be wrong. With habitat widths 2,
// 1 and trait widths 3, 1, the first pair fills places 0 to 5; row 0, column 3 is therefore 6, and
// row 1, column 0 is 3. Row and column must lie inside the table.
std::size_t table_cell_index(const TableResults& r, std::size_t row, std::size_t col) {
  const auto [h, hl] = locate(r.habitats, row);
  const auto [t, tl] = locate(r.traits, col);
  std::size_t index = 0;
  // Skips the habitat variables above, each of which takes its rows times all the columns.
  for (std::size_t k = 0; k < h; ++k) index += r.habitats[k].width() * table_columns(r);
  // Skips the pairs of the same habitat variable with the traits to the left.
  for (std::size_t k = 0; k < t; ++k) index += r.habitats[h].width() * r.traits[k].width();
  return index + hl * r.traits[t].width() + tl;
}

TableLayout table_layout(const TableResults& r, const DrawOptions& options) {
  TableLayout l;
  l.info = info_lines(r);
  l.rows = table_rows(r);
  l.columns = table_columns(r);
  // Records the first row of each variable: widths 2 and 1 give 0 and 2. The width is added before
  // k moves on, so it is that of the variable just stored.
  for (std::size_t k = 0, at = 0; k < r.habitats.size(); at += r.habitats[k++].width()) l.row_groups.push_back(at);
  for (std::size_t k = 0, at = 0; k < r.traits.size(); at += r.traits[k++].width()) l.column_groups.push_back(at);
  l.cell_width = l.columns > kCompactColumns ? kCompactCellWidth : kCellWidth;
  l.cell_height = kCellHeight;

  // Two label columns at the left: the habitat variable, then its level.
  std::size_t variable_chars = 8, level_chars = 0;
  for (const TableVariable& h : r.habitats) {
    variable_chars = std::max(variable_chars, h.name.size());
    for (const std::string& lv : h.levels) level_chars = std::max(level_chars, lv.size());
  }
  // Names are capped at the length to which the heads are shortened, so one long name cannot push
  // the table away. When no habitat variable has levels the second column takes no room.
  const int labels = text_width(std::min(variable_chars, kLabelChars)) + 12 +
                     (level_chars ? text_width(std::min(level_chars, kLabelChars)) + 12 : 0);
  l.table_left = kMargin + labels;
  const int info_top = kTitleBaseline + 24;
  // With five information lines this is 54 + 90 + 12 + 22 + 78 = 256. The last two terms hold the
  // trait names and the slanted level names above the first row.
  l.table_top = info_top + static_cast<int>(l.info.size()) * kInfoStep + 12 + kNameHeight + kLevelHeight;

  // The pair statistics beside the table.
  std::size_t pair_chars = 40;
  // The starting value of 40 also leaves room for the heading and for the sentence shown when
  // there are no pairs.
  for (const TableStatistic& s : r.pairs) pair_chars = std::max(pair_chars, pair_line(r, s, options).size());
  l.pairs_left = l.table_left + static_cast<int>(l.columns) * l.cell_width + 32;
  l.pairs_top = l.table_top;
  // Two steps more than the pairs, for the heading and the space below.
  const int pairs_bottom = l.pairs_top + static_cast<int>(r.pairs.size() + 2) * kPairStep;

  // The legend goes under whichever reaches lower, the table or the list of pairs.
  l.legend_top = std::max(l.table_top + static_cast<int>(l.rows) * l.cell_height, pairs_bottom) + 24;
  l.height = l.legend_top + significance_legend_height(legend_entries(r, options).size()) + kMargin;
  // The title is set at size 18 and the other lines at 13, so its length is scaled: 65 characters
  // count as 90.
  std::size_t widest = std::max<std::size_t>(title_text(r, options).size() * 18 / 13, 110);
  for (const std::string& s : l.info) widest = std::max(widest, s.size());
  l.width = std::max({760, 2 * kMargin + text_width(widest), l.pairs_left + text_width(pair_chars) + kMargin});
  return l;
}

// Returns the svg element without an XML declaration, so that it can also be placed inside an HTML
// page.
static std::string render_table_element(const TableResults& r, const DrawOptions& options) {
  const TableLayout l = table_layout(r, options);
  std::ostringstream o;
  o << "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" << l.width << "\" height=\"" << l.height
    << "\" viewBox=\"0 0 " << l.width << " " << l.height
    << "\" font-family=\"DejaVu Sans, Arial, Helvetica, sans-serif\" fill=\"#1a1a1a\">\n";
  o << "<title>" << escape(title_text(r, options)) << "</title>\n";
  o << "<rect x=\"0\" y=\"0\" width=\"" << l.width << "\" height=\"" << l.height << "\" fill=\"#ffffff\"/>\n";
  svg_text(o, kMargin, kTitleBaseline, 18, title_text(r, options), " font-weight=\"bold\" class=\"title\"");
  // Must equal the value in table_layout, which reserves the height for these lines.
  const int info_top = kTitleBaseline + 24;
  for (std::size_t k = 0; k < l.info.size(); ++k) svg_text(o, kMargin, info_top + static_cast<int>(k) * kInfoStep, 13, l.info[k]);

  // Column heads: a categorical trait over its columns with its levels slanted under it, a
  // quantitative one slanted over its column. Names too long for their place are shortened,
  // with the whole name on hover.
  const auto head = [&o](int x, int y, int size, const std::string& name, std::size_t chars, const std::string& extra) {
    // The group with the full name is opened and closed under the same condition, so the tags stay
    // balanced; a name that fits is written without it.
    const std::string shown = shorten(name, chars);
    if (shown != name) o << "<g><title>" << escape(name) << "</title>\n";
    svg_text(o, x, y, size, shown, extra);
    if (shown != name) o << "</g>\n";
  };
  // Turns the text about its own starting point, so the point given to rotate must be the x and y
  // at which the text is drawn.
  const auto slant = [](int x, int y) {
    return " transform=\"rotate(-50 " + std::to_string(x) + " " + std::to_string(y) + ")\"";
  };
  const int width = static_cast<int>(l.columns) * l.cell_width, height = static_cast<int>(l.rows) * l.cell_height;
  for (std::size_t g = 0; g < r.traits.size(); ++g) {
    const TableVariable& t = r.traits[g];
    const Rect first = l.cell(0, l.column_groups[g]);
    const int y = l.table_top - 8;
    if (!t.categorical) {
      const int x = first.x + l.cell_width / 2;
      head(x, y, 12, t.name, kSlantedChars, " font-weight=\"bold\" class=\"trait\"" + slant(x, y));
      continue;
    }
    const int span = static_cast<int>(t.width()) * l.cell_width;
    // The name may use the whole width of its columns: two cells of 96 make 192 pixels, room for
    // 26 characters at 7.3 each.
    head(first.x + span / 2, l.table_top - kLevelHeight - 6, 12, t.name,
         static_cast<std::size_t>(span / kCharWidth), " text-anchor=\"middle\" font-weight=\"bold\" class=\"trait\"");
    for (std::size_t k = 0; k < t.levels.size(); ++k) {
      const int x = first.x + static_cast<int>(k) * l.cell_width + l.cell_width / 2;
      head(x, y, 11, t.levels[k], kSlantedChars, " class=\"level\"" + slant(x, y));
    }
  }
  // Row heads: the habitat variable at its first row, each level beside it.
  const int level_x = l.table_left - 8;
  for (std::size_t g = 0; g < r.habitats.size(); ++g) {
    const TableVariable& h = r.habitats[g];
    const Rect first = l.cell(l.row_groups[g], 0);
    head(kMargin, first.y + l.cell_height / 2 + 4, 12, h.name, kLabelChars, " font-weight=\"bold\" class=\"habitat\"");
    // A quantitative variable has no levels, so the loop does nothing and only its name is
    // written.
    for (std::size_t k = 0; k < h.levels.size(); ++k)
      head(level_x, first.y + static_cast<int>(k) * l.cell_height + l.cell_height / 2 + 4, 12, h.levels[k], kLabelChars,
           " text-anchor=\"end\" class=\"level\"");
  }
  if (l.rows == 0 || l.columns == 0) svg_text(o, l.table_left, l.table_top + 16, 13, "The table has no cells.");

  // Cells, with white lines between them.
  for (std::size_t i = 0; i < l.rows; ++i) {
    for (std::size_t j = 0; j < l.columns; ++j) {
      // Goes through the index function because i and j follow the drawn table, not the order of
      // storage.
      const TableCell& c = r.cells[table_cell_index(r, i, j)];
      const CellLook look = classify_table_cell(c, options);
      const Rect b = l.cell(i, j);
      o << "<g class=\"cell\" data-row=\"" << i + 1 << "\" data-col=\"" << j + 1 << "\">\n";
      // As the first child of the group, the title serves as hover text for the whole cell, its
      // numbers included.
      o << "<title>" << escape(tooltip(r, c, look, options)) << "</title>\n";
      o << "<rect x=\"" << b.x << "\" y=\"" << b.y << "\" width=\"" << b.width << "\" height=\"" << b.height
        << "\" fill=\"" << look.fill << "\" stroke=\"#ffffff\" stroke-width=\"2\"/>\n";
      const std::string ink = " fill=\"" + look.ink + "\"";
      svg_text(o, b.x + b.width / 2, b.y + 17, 12, observed_text(c), " text-anchor=\"middle\" font-weight=\"bold\"" + ink);
      // Padj stands at the lower left and the symbol is anchored at the lower right, so the two
      // share a line.
      svg_text(o, b.x + 5, b.y + 33, 10, c.padj.text, ink);
      if (!look.symbol.empty())
        svg_text(o, b.x + b.width - 4, b.y + 33, 10, look.symbol,
                 " class=\"symbol\" text-anchor=\"end\" font-weight=\"bold\"" + ink);
      o << "</g>\n";
    }
  }
  // Black lines between variables, and round the table.
  if (l.rows > 0 && l.columns > 0) {
    // These lines are written after the cells because SVG paints later elements on top; earlier,
    // the white cell borders would cover them.
    const auto line = [&o](int x1, int y1, int x2, int y2) {
      o << "<line class=\"variable-line\" x1=\"" << x1 << "\" y1=\"" << y1 << "\" x2=\"" << x2 << "\" y2=\"" << y2
        << "\" stroke=\"" << kVariableLine << "\" stroke-width=\"2\"/>\n";
    };
    // Starts at 1 because the edge before the first variable belongs to the frame drawn below.
    for (std::size_t g = 1; g < l.column_groups.size(); ++g) {
      const int x = l.cell(0, l.column_groups[g]).x;
      line(x, l.table_top, x, l.table_top + height);
    }
    for (std::size_t g = 1; g < l.row_groups.size(); ++g) {
      const int y = l.cell(l.row_groups[g], 0).y;
      line(l.table_left, y, l.table_left + width, y);
    }
    // The frame has no fill, as a filled rectangle here would hide the cells.
    o << "<rect x=\"" << l.table_left << "\" y=\"" << l.table_top << "\" width=\"" << width << "\" height=\"" << height
      << "\" fill=\"none\" stroke=\"" << kVariableLine << "\" stroke-width=\"2\"/>\n";
  }

  // The pair statistics, not adjusted.
  svg_text(o, l.pairs_left, l.pairs_top + 12, 12, "Pairs of variables (not adjusted)", " font-weight=\"bold\"");
  // The first pair goes one step below the heading, and each further pair one step lower;
  // table_layout counts the same steps.
  int y = l.pairs_top + 12 + kPairStep;
  if (r.pairs.empty()) svg_text(o, l.pairs_left, y, 12, "none: every variable is quantitative");
  for (const TableStatistic& s : r.pairs) {
    o << "<g class=\"pair\">\n<title>"
      << escape(s.habitat + " \u00d7 " + s.trait + "\n" + s.statistic + " = " + s.observed.text + "\n" +
                probabilities_text(r.probability_labels, s.probabilities))
      << "</title>\n";
    svg_text(o, l.pairs_left, y, 12, pair_line(r, s, options));
    o << "</g>\n";
    y += kPairStep;
  }

  const std::string what = std::string(r.two_models() ? "maximum of P(m2) and P(m4)" : "probability of the model") +
                           (r.adjustment == "none" ? ", not adjusted" : ", adjusted by " + adjustment_text(r.adjustment));
  // Uses the same entries whose number gave the legend's height in table_layout, so the picture is
  // tall enough for them.
  draw_significance_legend(o, kMargin, l.legend_top, "Padj", what, legend_entries(r, options), options,
                           kTableNeutralFill);
  o << "</svg>\n";
  return o.str();
}

std::string render_table_svg(const TableResults& r, const DrawOptions& options) {
  // The declaration belongs only to a file of its own and has to be the very first thing in it.
  return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n" + render_table_element(r, options);
}

std::string render_table_html(const TableResults& r, const DrawOptions& options) {
  // Passes the bare element, since an XML declaration has no place inside the body of a page.
  return html_page("Fourth-corner analysis of labelled tables", render_table_element(r, options));
}

}  // namespace lqplot
