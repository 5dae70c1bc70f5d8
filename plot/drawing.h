// What the pictures of lindqvar-plot share: significance at the chosen level, the colours that
// show it, and SVG text that is always valid XML.
//
// A cell is coloured only when its probability is at most the chosen level: red for a positive
// link, blue for a negative one, purple for a homogeneity test (no direction), grey for a
// significant link whose direction the file does not give. Three shades deepen at the level,
// 0.01 and 0.001; the symbols *, ** and *** (p <= 0.05, 0.01, 0.001) say the same in grey
// print. A cell that is not significant is white and carries no symbol.
#pragma once

#include <sstream>
#include <string>
#include <string_view>
#include <vector>

namespace lqplot {

enum class Tone {
  Above,    // positive link: method 1 D > Moy (or Sign 1), r >= 0
  Below,    // negative link
  Uniform,  // homogeneity test, left-hand tail: no direction
  Neutral,  // direction unknown (D equal to Moy, a value of asterisks, Sign 0 or absent)
  None,     // no probability: not tested
};

// Options of a picture.
struct DrawOptions {
  double level = 0.05;  // cells with a probability at most this are significant
};

// Shade of a probability: 0 when above the level (not significant), else 3 for p <= 0.001,
// 2 for p <= 0.01 and 1 otherwise.
int shade_level(double p, double level = 0.05);
// "***", "**", "*" for p <= 0.001, 0.01, 0.05; "+" for a significant p above 0.05 (a level
// above 0.05); "" when p is above the level.
std::string significance_symbol(double p, double level = 0.05);
// Fill of a tone at a shade: white at shade 0 or below, and for Tone::None.
std::string fill_colour(Tone tone, int shade);
// Text colour on that fill.
std::string ink_colour(int shade);
// A level as the legend writes it: "0.05", "0.001".
std::string level_text(double level);

// Text for XML: markup escaped, and valid UTF-8 whatever the file held (a byte that is not
// UTF-8 becomes U+FFFD, a control character '?').
std::string escape(std::string_view s);

// The text cut to at most `chars` characters (UTF-8), the last one then an ellipsis.
std::string shorten(const std::string& text, std::size_t chars);

// "Holm", "Bonferroni", "Benjamini-Hochberg" for the names a results file gives an adjustment.
std::string adjustment_text(const std::string& name);

// An HTML page holding an <svg> element, with no outside resources; a drawing larger than the
// window scrolls inside the page.
std::string html_page(const std::string& title, const std::string& svg_element);

// <text> element at (x, y) with font size `size` and extra attributes.
void svg_text(std::ostringstream& o, int x, int y, int size, const std::string& s, const std::string& extra = "");

struct LegendEntry {
  Tone tone;
  std::string caption;
};

// The legend of the significance colours: a line naming the probability and the level, then
// one row of swatches per entry (its three shades, then the caption), and a row for the white
// of the cells that are not significant. Returns the y below it.
int draw_significance_legend(std::ostringstream& o, int x, int y, const std::string& probability,
                             const std::string& what_it_is, const std::vector<LegendEntry>& entries,
                             const DrawOptions& options, const std::string& neutral_fill = "#ffffff");
// Height that legend takes.
int significance_legend_height(std::size_t entries);

}  // namespace lqplot
