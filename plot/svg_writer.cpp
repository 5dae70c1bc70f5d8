/*
 * Turns a parsed results file into the SVG drawing of its table, either as a standalone document
 * or embedded in an HTML page. Both public renderers go through render_svg_element, which first
 * asks layout for the positions and then draws the title, info lines, side headers, cells and
 * legend in that order, so later shapes lie over earlier ones. The tone, level and colours of a
 * cell come from classify_cell, which the cell drawing and the legend both consult. Nothing is
 * kept between calls: the Results and the DrawOptions are passed down each time, and the sizes
 * reserved in layout must match what is drawn afterwards.
 */
#include "plot/svg_writer.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <sstream>

#include "plot/drawing.h"

namespace lqplot {
namespace {

constexpr int kMargin = 16;
constexpr int kTitleBaseline = 30;
constexpr int kInfoStep = 18;
constexpr int kHeaderWidth = 130;
constexpr int kHeaderHeight = 28;
constexpr int kCellWidth = 118;
// The text offsets in render_svg_element are tuned to this height: the middle is at 25, so the
// value's baseline falls at 21 and the probability's at 39 below the cell's top edge.
constexpr int kCellHeight = 50;
// Wide tables (30 x 30 at most) take narrower cells and slanted column names, so that the
// table stays readable (no text under 10 px) on a page that scrolls.
constexpr std::size_t kCompactColumns = 8;
constexpr int kCompactCellWidth = 74;
constexpr int kCompactCellHeight = 42;
// Taller than the plain header because the rotated names rise above the table; layout adds it to
// table_top, which keeps them clear of the info lines.
constexpr int kSlantedHeaderHeight = 84;
constexpr int kLegendRowHeight = 24;
constexpr int kMinWidth = 760;
constexpr double kCharWidth = 7.3;  // rough width of a 13 px character, to size the page

// Methods 3 to 6 test in the left-hand tail, so their cells have one tone and no direction.
bool is_homogeneity(const Results& r) { return r.method >= 3; }

std::string method_text(int method) {
  switch (method) {
    case 1: return "Method 1: contingency table of nominal B and C, D(i,j) = counts";
    case 2: return "Method 2: correlations r(i,j) between B and C";
    case 3: return "Method 3: homogeneity, B nominal (disjunctive coding), C one quantitative variable";
    case 4: return "Method 4: homogeneity, B one quantitative variable, C nominal (disjunctive coding)";
    case 5: return "Method 5: homogeneity, B one nominal variable (classes), C one quantitative variable";
    case 6: return "Method 6: homogeneity, B one quantitative variable, C one nominal variable (classes)";
  }
  return "Method " + std::to_string(method);
}

// Expects 1 to 4. A file of models 2 and 4 carries model 0, which would fall through to the last
// line, so info_lines words that case itself. The text starts in lower case and the caller
// capitalises it.
std::string model_text(int model) {
  switch (model) {
    case 1: return "permutation model 1 (columns permuted within each row of A)";
    case 2: return "permutation model 2 (whole columns of A permuted)";
    case 3: return "permutation model 3 (rows permuted within each column of A)";
    case 4: return "permutation model 4 (whole rows of A permuted)";
  }
  return "permutation model " + std::to_string(model);
}

// An absent field gives an empty string, so callers can append the result unconditionally. A field
// of asterisks has no value, and the count is then shown as ">99999", the largest number that fits
// in the file being 99999.
std::string perm_short(const std::optional<Field>& f) {
  if (!f) return "";
  return " (" + (f->known() ? f->text : std::string(">99999")) + " perm.)";
}

// The unknown case must come first: the comparisons below dereference the optional value, which is
// undefined when it is empty.
std::string permutations_text(const Field& f) {
  if (!f.known()) return "100000 or more permutations";
  if (*f.value == 0) return "no permutations";
  if (*f.value == 1) return "1 permutation";
  return f.text + " permutations";
}

std::string models_text(const ModelProbabilities& m) {
  return "P(m2) = " + m.p2.text + ", P(m4) = " + m.p4.text + ", Pmax = " + m.pmax.text;
}

// With 0 permutations neither prob nor models is set and the line ends after DF. A file of one
// model fills prob, a file of two models fills models.
std::string contingency_text(const char* name, const ContingencySummary& c) {
  std::string s = std::string(name) + " = " + c.value.text + ", DF = " + c.df.text;
  if (c.prob) s += ", Prob = " + c.prob->text + perm_short(c.permutations);
  if (c.models) s += ", " + models_text(*c.models);
  return s;
}

// Tells whether some block has the row that decides its cells, "Prob" or "Padj". Only the presence
// of the row counts, so a row of asterisks still qualifies. The same answer chooses the legend's
// height in layout and the legend drawn, which must agree.
bool has_probabilities(const Results& r) {
  return std::any_of(r.rows.begin(), r.rows.end(),
                     [&r](const TableRow& row) { return row.find(r.probability_label()); });
}

// Builds the lines above the table. Their number pushes the table down and the longest one can
// widen the page, so layout calls this once and the renderer draws the stored copy.
std::vector<std::string> info_lines(const Results& r) {
  std::vector<std::string> out;
  out.push_back(method_text(r.method));
  if (r.two_models) {
    out.push_back("Permutation models 2 (whole columns of A permuted) and 4 (whole rows of A permuted), " +
                  permutations_text(r.permutations) + " each");
    out.push_back("Pmax = max(P(m2), P(m4)); Padj = Pmax adjusted over the " + r.two_models->cells.text +
                  " cells: " + adjustment_text(r.two_models->adjustment) +
                  (r.two_models->adjustment == "none" ? " (Padj = Pmax)" : ""));
    // Some files do not name their tail; they get no line here, and a smallest Padj is shown only
    // together with the tail.
    if (!r.two_models->tail.empty()) {
      std::string tail = "Tail of the cell tests: " + r.two_models->tail;
      if (r.two_models->smallest_padj) tail += "; smallest possible Padj " + r.two_models->smallest_padj->text;
      out.push_back(tail);
    }
  } else {
    std::string settings = model_text(r.model) + ", " + permutations_text(r.permutations);
    // Turns "permutation model 1" into "Permutation model 1". The cast to unsigned char is needed
    // because toupper is undefined for negative char values.
    settings[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(settings[0])));
    // A one-tailed Prob at the level a is a two-sided test at 2a.
    if (r.method <= 2 && has_probabilities(r))
      settings += "; Prob one-tailed in the observed direction (two-sided at level a: --level a/2)";
    out.push_back(settings);
  }
  out.push_back("Input files: A = " + r.file_a + "; B = " + r.file_b + "; C = " + r.file_c);
  std::string total = r.total_observations.text;
  // The field "348." becomes "348". The test for an empty text comes first because back() on an
  // empty string is undefined.
  if (!total.empty() && total.back() == '.') total.pop_back();  // printed as a whole number and a point
  out.push_back("Total number of observations: " + total);
  if (r.g) out.push_back(contingency_text("G", *r.g));
  if (r.chi2) out.push_back(contingency_text("Chi2", *r.chi2));
  // A file of two models has a single F line, so lt and eq are empty there and are left out.
  if (r.f && r.f->models) {
    out.push_back("F = " + r.f->value.text + ", " + models_text(*r.f->models));
  } else if (r.f) {
    out.push_back("F = " + r.f->value.text + ", Prob = " + r.f->prob.text + perm_short(r.f->permutations) +
                  ", lt(F) = " + r.f->lt.text + ", eq(F) = " + r.f->eq.text);
  }
  if (r.empty_cells) out.push_back("Number of empty cells (Obs=0) in D: " + r.empty_cells->text);
  for (const std::string& w : r.warnings) out.push_back(w);
  return out;
}

// The entries must describe the tones classify_cell gives for the same results. layout calls this
// to reserve height and the renderer calls it again to draw, so both calls need the same options.
std::vector<LegendEntry> legend_entries(const Results& r, const DrawOptions& options) {
  std::vector<LegendEntry> out;
  if (is_homogeneity(r)) {
    out.push_back({Tone::Uniform, "homogeneity (left-hand tail): no direction"});
  } else if (r.method == 1 && r.two_models) {
    if (r.two_models->signs) {
      out.push_back({Tone::Above, "count above its permutation mean under both models"});
      out.push_back({Tone::Below, "count below its permutation mean under both models"});
      out.push_back({Tone::Neutral, "the models disagree on the direction (Sign 0)"});
    } else {
      // Each model tested D in the tail of its own permutation mean, which the file lacks.
      out.push_back({Tone::Neutral, "count D: direction not in the file"});
    }
    // Returns before the scan below, since a neutral entry with its own wording has already been
    // added.
    return out;
  } else if (r.method == 1) {
    out.push_back({Tone::Above, "D above its permutation mean (positive link)"});
    out.push_back({Tone::Below, "D below its permutation mean (negative link)"});
  } else {
    out.push_back({Tone::Above, "r \u2265 0 (positive link)"});
    out.push_back({Tone::Below, "r < 0 (negative link)"});
  }
  bool neutral = false;
  for (std::size_t i = 0; i < r.rows.size(); ++i)
    for (std::size_t j = 0; j < r.columns(); ++j) {
      // Only significant neutral cells call for a legend entry. They arise when the statistic or
      // its mean is asterisks, or when the two print as equal.
      const CellLook look = classify_cell(r, i, j, options);
      neutral = neutral || (look.tone == Tone::Neutral && look.level > 0);
    }
  if (neutral) out.push_back({Tone::Neutral, "direction not readable from the printed values"});
  return out;
}

// A count (method 1) is a whole number: shown without the decimals the file gives it.
std::string statistic_text(const Results& r, const Field& f) {
  // A count printed "12.00000" is shown as "12". A value with a real fraction keeps its text, as
  // does one from 1e15 up, near where doubles stop holding fractions and the whole-number test
  // would mean nothing.
  if (r.method == 1 && f.known() && std::floor(*f.value) == *f.value && std::abs(*f.value) < 1e15) {
    const std::size_t point = f.text.find('.');
    if (point != std::string::npos) return f.text.substr(0, point);
  }
  return f.text;
}

std::string field_note(const Field& f) { return f.known() ? "" : " (too wide for its field)"; }

// Lists the rows of the block in file order, then the direction and the verdict. Each line must
// hold a value for column j, as the indexing is unchecked.
std::string tooltip(const Results& r, std::size_t i, std::size_t j, const CellLook& look, double level) {
  const TableRow& row = r.rows[i];
  std::string t = row_name(r, i) + " \u00d7 " + column_name(r, j);
  for (const TableLine& line : row.lines) {
    const Field& f = line.values[j];
    // Comparing addresses picks out the first line, the statistic, whatever its label; only that
    // one loses its decimals.
    t += "\n" + line.label + " = " + (&line == &row.lines.front() ? statistic_text(r, f) : f.text) + field_note(f);
  }
  const bool two_sided = r.two_models && r.two_models->tail == "two-sided";
  switch (look.tone) {
    case Tone::Above: t += two_sided ? "\npositive link, two-sided test" : "\npositive link, upper tail"; break;
    case Tone::Below: t += two_sided ? "\nnegative link, two-sided test" : "\nnegative link, lower tail"; break;
    case Tone::Uniform: t += "\nleft-hand tail"; break;
    case Tone::Neutral:
      if (r.method == 1 && r.two_models) t += "\nno direction common to both models";
      break;
    default: break;
  }
  // Level -1 means the cell has no usable probability, so neither verdict is written.
  if (look.level > 0) t += "\nsignificant at " + std::string(r.probability_label()) + " \u2264 " + level_text(level);
  else if (look.level == 0) t += "\nnot significant at " + level_text(level);
  return t;
}

}  // namespace

// A cell gets a tone only if its probability is present and readable; otherwise it keeps
// Tone::None and level -1. The row index is checked by at(), which throws when it is out of range.
CellLook classify_cell(const Results& r, std::size_t row, std::size_t col, const DrawOptions& options) {
  CellLook look;
  const TableRow& tr = r.rows.at(row);
  const Field* prob = tr.cell(r.probability_label(), col);
  if (prob && prob->known()) {
    const Field& d = tr.statistic().values.at(col);
    if (is_homogeneity(r)) {
      look.tone = Tone::Uniform;
    } else if (r.method == 1 && r.two_models) {
      const Field* sign = tr.cell("Sign", col);
      // A missing or unreadable "Sign" counts as 0, so a file without these rows gives neutral
      // cells, as its legend says.
      look.tone = !sign || !sign->known() || *sign->value == 0 ? Tone::Neutral
                  : *sign->value > 0                           ? Tone::Above
                                                               : Tone::Below;
    } else if (r.method == 2) {
      // The sign as printed: "-0.00000" is a negative r, tested in the lower tail.
      look.tone = !d.known() ? Tone::Neutral : std::signbit(*d.value) ? Tone::Below : Tone::Above;
    } else {
      const Field* mean = tr.cell("Moy", col);
      // Equal printed values are neutral because rounding can hide which one is larger. With D =
      // 12 and a mean of 9.5 the cell is Above; with D = 7 it is Below.
      if (!d.known() || !mean || !mean->known() || *d.value == *mean->value) look.tone = Tone::Neutral;
      else look.tone = *d.value < *mean->value ? Tone::Below : Tone::Above;
    }
    look.level = shade_level(*prob->value, options.level);
    look.symbol = significance_symbol(*prob->value, options.level);
  }
  // Done outside the test above, so that a cell without probability also gets a fill and an ink.
  look.fill = fill_colour(look.tone, look.level);
  look.ink = ink_colour(look.level);
  return look;
}

// The index starts at 0 and the name at 1. Method 6 has the classes of C on this side; method 5
// has those of B on the other.
std::string row_name(const Results& r, std::size_t row) {
  if (r.method == 6) return "C class " + std::to_string(row + 1);
  return "Habitat " + std::to_string(row + 1);
}

std::string column_name(const Results& r, std::size_t col) {
  if (r.method == 5) return "B class " + std::to_string(col + 1);
  return "Behaviour " + std::to_string(col + 1);
}

// Works from top to bottom, each position resting on the one before. With 4 info lines, 5 columns
// and 3 rows: info_top is 54, table_top 54 + 72 + 8 + 28 = 162, and legend_top 162 + 150 + 24 =
// 336.
Layout layout(const Results& r, const DrawOptions& options) {
  Layout l;
  l.info = info_lines(r);
  l.info_top = kTitleBaseline + 24;
  l.rows = r.rows.size();
  l.columns = r.columns();
  l.compact = l.columns > kCompactColumns;
  l.header_width = kHeaderWidth;
  l.header_height = l.compact ? kSlantedHeaderHeight : kHeaderHeight;
  l.cell_width = l.compact ? kCompactCellWidth : kCellWidth;
  l.cell_height = l.compact ? kCompactCellHeight : kCellHeight;
  l.table_left = kMargin + kHeaderWidth;
  l.table_top = l.info_top + static_cast<int>(l.info.size()) * kInfoStep + 8 + l.header_height;
  l.legend_top = l.table_top + static_cast<int>(l.rows) * l.cell_height + 24;
  const int legend_height = has_probabilities(r) ? significance_legend_height(legend_entries(r, options).size())
                                                 : kLegendRowHeight;
  l.height = l.legend_top + legend_height + kMargin;

  std::size_t widest = 0;
  // size() counts bytes, so a name with multi-byte characters is taken as wider than it is, which
  // errs towards a wider page.
  for (const std::string& s : l.info) widest = std::max(widest, s.size());
  widest = std::max<std::size_t>(widest, 110);  // the legend's first line
  const int text_width = 2 * kMargin + static_cast<int>(std::ceil(static_cast<double>(widest) * kCharWidth));
  // Slanted names reach past the last column by about their length.
  const int table_width = l.table_left + static_cast<int>(l.columns) * l.cell_width + kMargin + (l.compact ? 60 : 0);
  l.width = std::max({kMinWidth, text_width, table_width});
  return l;
}

// Leaves out the XML declaration because the HTML page embeds this element in its body, where a
// declaration has no place; render_svg puts it in front.
static std::string render_svg_element(const Results& r, const DrawOptions& options) {
  const Layout l = layout(r, options);
  std::ostringstream o;
  o << "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" << l.width << "\" height=\"" << l.height
    << "\" viewBox=\"0 0 " << l.width << " " << l.height
    << "\" font-family=\"DejaVu Sans, Arial, Helvetica, sans-serif\" fill=\"#1a1a1a\">\n";
  o << "<title>" << escape("lindqvar fourth-corner table, " + method_text(r.method)) << "</title>\n";
  o << "<rect x=\"0\" y=\"0\" width=\"" << l.width << "\" height=\"" << l.height << "\" fill=\"#ffffff\"/>\n";
  svg_text(o, kMargin, kTitleBaseline, 18, "Fourth-corner table", " font-weight=\"bold\"");
  for (std::size_t k = 0; k < l.info.size(); ++k)
    svg_text(o, kMargin, l.info_top + static_cast<int>(k) * kInfoStep, 13, l.info[k]);

  // Side headers; the names of narrow columns slant upwards from their cell.
  for (std::size_t j = 0; j < l.columns; ++j) {
    const Rect c = l.cell(0, j);
    if (l.compact) {
      const int x = c.x + c.width / 2, y = l.table_top - 8;
      // The rotation names the text's own anchor as its centre. Without it SVG would turn the name
      // around the origin of the drawing and throw it far from its column.
      svg_text(o, x, y, 11, column_name(r, j),
               " font-weight=\"bold\" transform=\"rotate(-50 " + std::to_string(x) + " " + std::to_string(y) + ")\"");
    } else {
      svg_text(o, c.x + c.width / 2, l.table_top - 9, 12, column_name(r, j), " text-anchor=\"middle\" font-weight=\"bold\"");
    }
  }
  for (std::size_t i = 0; i < l.rows; ++i) {
    const Rect c = l.cell(i, 0);
    svg_text(o, kMargin, c.y + c.height / 2 + 4, 12, row_name(r, i), " font-weight=\"bold\"");
  }
  // Rows are tested first because a table without rows also reports 0 columns.
  if (l.rows == 0) svg_text(o, l.table_left, l.table_top + 16, 13, "The table has no cells.");
  else if (l.columns == 0) svg_text(o, l.table_left, l.table_top + 16, 13, "The table has no columns.");

  // Cells: the value with its significance symbol, then the probability that decides it.
  const int value_size = l.compact ? 12 : 14, prob_size = l.compact ? 10 : 12;
  for (std::size_t i = 0; i < l.rows; ++i) {
    for (std::size_t j = 0; j < l.columns; ++j) {
      const Rect c = l.cell(i, j);
      const CellLook look = classify_cell(r, i, j, options);
      const TableRow& row = r.rows[i];
      o << "<g class=\"cell\" data-row=\"" << i + 1 << "\" data-col=\"" << j + 1 << "\">\n";
      o << "<title>" << escape(tooltip(r, i, j, look, options.level)) << "</title>\n";
      o << "<rect x=\"" << c.x << "\" y=\"" << c.y << "\" width=\"" << c.width << "\" height=\"" << c.height
        << "\" fill=\"" << look.fill << "\" stroke=\"#bdbdbd\" stroke-width=\"1\"/>\n";
      const std::string ink = " text-anchor=\"middle\" fill=\"" + look.ink + "\"";
      // A null pointer means the block has no probability row, and the value is then centred
      // alone. A field of asterisks still takes the two-line form and is printed as it stands, in
      // an uncoloured cell.
      const Field* prob = row.cell(r.probability_label(), j);
      const int cx = c.x + c.width / 2;
      const std::string value = statistic_text(r, row.statistic().values[j]);
      if (prob) {
        svg_text(o, cx, c.y + c.height / 2 - (l.compact ? 3 : 4), value_size, value, ink + " font-weight=\"bold\"");
        // A narrow cell has no room beside its value: the probability moves left and the
        // symbol follows it on its line.
        const int p_y = c.y + c.height / 2 + (l.compact ? 12 : 14);
        if (l.compact)
          svg_text(o, c.x + 5, p_y, prob_size, prob->text, " fill=\"" + look.ink + "\"");
        else
          svg_text(o, cx, p_y, prob_size, (r.two_models ? "Padj = " : "p = ") + prob->text, ink);
        // In a plain cell the symbol sits in the top right corner; in a compact one it ends the
        // probability's line. Both are anchored at their end, so "***" grows to the left and stays
        // inside the border.
        if (!look.symbol.empty())
          svg_text(o, c.x + c.width - (l.compact ? 4 : 3), l.compact ? p_y : c.y + 13, prob_size, look.symbol,
                   " class=\"symbol\" text-anchor=\"end\" font-weight=\"bold\" fill=\"" + look.ink + "\"");
      } else {
        svg_text(o, cx, c.y + c.height / 2 + 5, value_size, value, ink + " font-weight=\"bold\"");
      }
      o << "</g>\n";
    }
  }

  // Legend.
  if (!has_probabilities(r)) {
    // layout reserves a single text row for this case, by the same has_probabilities test.
    svg_text(o, kMargin, l.legend_top + 14, 12, "No permutations: observed values only, uncoloured.");
  } else {
    std::string what;
    // With adjustment "none" Padj equals Pmax, so the legend names Pmax and does not speak of an
    // adjustment.
    if (!r.two_models) what = "permutation probability of the cell";
    else if (r.two_models->adjustment == "none") what = "maximum probability Pmax of models 2 and 4, not adjusted";
    else what = "maximum probability of models 2 and 4, adjusted by " + adjustment_text(r.two_models->adjustment);
    draw_significance_legend(o, kMargin, l.legend_top, std::string(r.probability_label()), what,
                             legend_entries(r, options), options);
  }
  o << "</svg>\n";
  return o.str();
}

std::string render_svg(const Results& r, const DrawOptions& options) {
  return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n" + render_svg_element(r, options);
}

std::string render_html(const Results& r, const DrawOptions& options) {
  return html_page("Fourth-corner table, method " + std::to_string(r.method), render_svg_element(r, options));
}

}  // namespace lqplot
