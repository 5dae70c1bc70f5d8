/*
 * Checks how probabilities from result files become shades, stars and colours, and how a parsed
 * table becomes an SVG drawing or an HTML page. Most tests take the same path: a fixture is parsed
 * into Results, passed to classify_cell, layout, render_svg or render_html, and the outcome is
 * compared with values written out here. The drawing is tested as plain text, by searching for
 * substrings or by picking one cell's group out with drawn_cell, so expected strings carry the XML
 * escapes and the exact number format of the output. Cells count from 0 in classify_cell and
 * Layout::cell but from 1 in the data-row and data-col attributes of the SVG.
 */
#include "plot/svg_writer.h"

#include <gtest/gtest.h>
#include <iconv.h>

#include <regex>
#include <stdexcept>
#include <string>
#include <vector>

#include "plot/tests/test_support.h"
#include "tests/text.h"

namespace lqplot {
namespace {

using lqtest::contains;
using testing::count_of;

using testing::parse_fixture;

TEST(ShadeLevel, SignificanceAtTheLevelThenTheUsualSteps) {
  const struct {
    double p, level;
    int shade;
    const char* symbol;
  } cases[] = {
      {0.0, 0.05, 3, "***"},   {0.0005, 0.05, 3, "***"}, {0.001, 0.05, 3, "***"}, {0.0011, 0.05, 2, "**"},
      {0.01, 0.05, 2, "**"},   {0.0101, 0.05, 1, "*"},   {0.05, 0.05, 1, "*"},    {0.0501, 0.05, 0, ""},
      {0.5, 0.05, 0, ""},      {1.0, 0.05, 0, ""},
      // A stricter level: 0.03 is not significant, and carries no star.
      {0.03, 0.01, 0, ""},     {0.01, 0.01, 2, "**"},    {0.002, 0.001, 0, ""},   {0.001, 0.001, 3, "***"},
      // A looser one: significant above 0.05 gets its own mark.
      {0.08, 0.1, 1, "+"},     {0.1, 0.1, 1, "+"},       {0.11, 0.1, 0, ""},      {0.04, 0.1, 1, "*"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(shade_level(c.p, c.level), c.shade) << "p = " << c.p << ", level " << c.level;
    EXPECT_EQ(significance_symbol(c.p, c.level), c.symbol) << "p = " << c.p << ", level " << c.level;
  }
}

// Colour families of the cells of the fixtures, worked out from their printed values.
struct LookCase {
  const char* file;
  // Counted from 0, as classify_cell takes them; the trace message adds 1 to match the numbering
  // in the files.
  std::size_t row, col;
  Tone tone;
  // 0 is a tested but not significant cell, 1 to 3 are the deepening shades, and -1 marks a cell
  // that has no probability.
  int level;
};

// A zero r still has a direction, read from its printed sign: 0.00000 is expected as Above and
// -0.00000 as Below. A parser or classifier that lost the sign of a negative zero would fail those
// rows.
const LookCase kLooks[] = {
    // Method 2: the tail of the sign of r; r = 0 is tested in the upper tail.
    {"method2_basic.txt", 0, 0, Tone::Above, 2},  // r 0.51234, p 0.01
    {"method2_basic.txt", 0, 1, Tone::Below, 0},  // r -0.25, p 0.13
    {"method2_basic.txt", 0, 2, Tone::Above, 0},  // r 0.00000, p 0.6
    {"method2_basic.txt", 1, 0, Tone::Below, 1},  // r -0.00000, p 0.05
    {"method2_basic.txt", 1, 1, Tone::Above, 3},  // r 0.75, p 0.001
    {"method2_basic.txt", 1, 2, Tone::Below, 2},  // r -0.9, p 0.009
    // Method 1: D against its permutation mean Moy.
    {"method1_diagnostics.txt", 0, 0, Tone::Above, 1},  // 10 > 5.2, p 0.05
    {"method1_diagnostics.txt", 0, 1, Tone::Below, 0},  // 0 < 2.1, p 0.3
    {"method1_diagnostics.txt", 1, 0, Tone::Below, 1},  // 0 < 4.8, p 0.03
    {"method1_diagnostics.txt", 1, 1, Tone::Above, 2},  // 9 > 4.8, p 0.01
    {"method1_asterisks.txt", 0, 0, Tone::Neutral, 0},  // D and Moy of asterisks
    {"method1_asterisks.txt", 0, 1, Tone::Below, 0},    // 9000 < 9999
    {"method1_asterisks.txt", 1, 0, Tone::Neutral, 0},  // D equal to Moy
    // Methods 3 to 6: one family, left-hand tail.
    {"method3_groups.txt", 0, 0, Tone::Uniform, 1},  // p 0.031
    {"method3_groups.txt", 0, 2, Tone::Uniform, 0},  // group too small: p 1
    {"method6_french.txt", 0, 0, Tone::Uniform, 2},  // p 0.01
    {"method5_eight_classes.txt", 0, 3, Tone::Uniform, 1},  // p 0.05
    {"method5_eight_classes.txt", 0, 7, Tone::Uniform, 0},  // continuation value, p 1
    // No permutations: no Prob row, no colour.
    {"method1_no_permutations.txt", 0, 0, Tone::None, -1},
    {"method4_no_permutations.txt", 1, 0, Tone::None, -1},
    {"method2_fifteen_columns.txt", 0, 14, Tone::None, -1},
    // Models 2 and 4: the shade is Padj's, never that of Pmax or of one model.
    {"max_method2_basic.txt", 0, 0, Tone::Above, 1},  // Padj 0.016; Pmax 0.004 and P(m2) 0.001 are deeper
    {"max_method2_basic.txt", 0, 1, Tone::Below, 0},  // Padj 0.09; Pmax, P(m2), P(m4) all <= 0.05
    {"max_method2_basic.txt", 0, 2, Tone::Above, 0},  // r 0.00000, Padj 0.9
    {"max_method2_basic.txt", 1, 0, Tone::Below, 0},  // r -0.00000, Padj 0.9
    {"max_method2_basic.txt", 1, 1, Tone::Above, 3},  // Padj 0.0006
    {"max_method2_basic.txt", 1, 2, Tone::Below, 2},  // Padj 0.01; Pmax 0.002
    // Method 1 of two models: no direction, grey at every shade.
    {"max_method1_diagnostics.txt", 0, 0, Tone::Neutral, 0},  // D 6, Padj 0.12
    {"max_method1_diagnostics.txt", 0, 1, Tone::Neutral, 0},  // D 0, Padj 0.08
    {"max_method1_diagnostics.txt", 1, 1, Tone::Neutral, 1},  // D 4, Padj 0.04
    {"max_method3_asterisks.txt", 0, 1, Tone::Uniform, 0},    // Padj 0.1; Pmax 0.05
    {"max_method5_eight_classes.txt", 0, 0, Tone::Uniform, 2},  // Padj 0.008
    {"max_method5_eight_classes.txt", 0, 2, Tone::Uniform, 0},  // Padj 0.05333 just above; Pmax 0.02
    {"max_method5_eight_classes.txt", 0, 7, Tone::Uniform, 0},  // continuation value, Padj 1
    {"max_method2_seven_columns.txt", 0, 3, Tone::Below, 0},  // no adjustment: Padj = Pmax = 0.1
    // Method 1 of two models with its Sign row: the direction common to both models.
    {"max_method1_signs.txt", 0, 0, Tone::Above, 2},    // Sign 1, Padj 0.0024
    {"max_method1_signs.txt", 0, 1, Tone::Below, 1},    // Sign -1, Padj 0.015
    {"max_method1_signs.txt", 0, 2, Tone::Neutral, 2},  // Sign 0: the models disagree
    {"max_method1_signs.txt", 1, 0, Tone::Below, 0},    // Padj 0.12: white
    {"max_method1_signs.txt", 1, 1, Tone::Above, 3},    // Padj 0.0006
};

TEST(ClassifyCell, FollowsTheTailEachMethodTests) {
  for (const LookCase& c : kLooks) {
    SCOPED_TRACE(std::string(c.file) + " cell (" + std::to_string(c.row + 1) + ", " + std::to_string(c.col + 1) + ")");
    const CellLook look = classify_cell(parse_fixture(c.file), c.row, c.col);
    EXPECT_EQ(look.tone, c.tone);
    EXPECT_EQ(look.level, c.level);
    // The expected fill is built from the tone and level in the table, not from those in look, so
    // a cell whose fill disagrees with its own classification is caught. The hex values themselves
    // are pinned in the RenderSvg tests.
    EXPECT_EQ(look.fill, fill_colour(c.tone, c.level));
  }
}

// Levels 0 and -1 must both be white for every coloured tone, so a cell without a probability
// looks the same as one that is not significant.
TEST(FillColour, OnlySignificantCellsAreColouredAndShadesDeepen) {
  for (Tone t : {Tone::Above, Tone::Below, Tone::Uniform, Tone::Neutral}) {
    EXPECT_EQ(fill_colour(t, 0), "#ffffff") << "not significant: white";
    EXPECT_EQ(fill_colour(t, -1), "#ffffff");
    for (int level = 1; level <= 3; ++level) {
      // Compares the pairs 1-2, 1-3 and 2-3, so no two shades of one tone may share a colour.
      for (int other = level + 1; other <= 3; ++other) EXPECT_NE(fill_colour(t, level), fill_colour(t, other));
      EXPECT_NE(fill_colour(t, level), "#ffffff");
    }
  }
  for (int level = 1; level <= 3; ++level) {
    EXPECT_NE(fill_colour(Tone::Above, level), fill_colour(Tone::Below, level));
    EXPECT_NE(fill_colour(Tone::Uniform, level), fill_colour(Tone::Above, level));
    EXPECT_NE(fill_colour(Tone::Neutral, level), fill_colour(Tone::Below, level));
  }
  // Tone::None wins over the level: even at the deepest shade it stays white.
  EXPECT_EQ(fill_colour(Tone::None, 3), "#ffffff");
  // Positive links red, negative blue.
  const std::string red = fill_colour(Tone::Above, 3), blue = fill_colour(Tone::Below, 3);
  // Colours are "#rrggbb", so characters 1-2 are the red channel and 5-6 the blue one, read in
  // base 16. For #b2182b that compares 178 with 43.
  EXPECT_GT(std::stoi(red.substr(1, 2), nullptr, 16), std::stoi(red.substr(5, 2), nullptr, 16));
  EXPECT_GT(std::stoi(blue.substr(5, 2), nullptr, 16), std::stoi(blue.substr(1, 2), nullptr, 16));
}

// One drawn cell, picked out of the SVG text.
struct DrawnCell {
  std::string fill;
  std::string title;
  // In document order: the value, then the probability if there is one, then the symbol if the
  // cell is significant.
  std::vector<std::string> texts;
};

// Row and column count from 1, as in the data attributes. The closing quote after each number
// keeps a search for row 1 from matching row 10. A missing group gives nullopt, so callers assert
// on the result before reading it; a missing fill or title merely leaves that string empty.
std::optional<DrawnCell> drawn_cell(const std::string& svg, std::size_t row, std::size_t col) {
  const std::string open =
      "<g class=\"cell\" data-row=\"" + std::to_string(row) + "\" data-col=\"" + std::to_string(col) + "\">";
  const std::size_t start = svg.find(open);
  if (start == std::string::npos) return std::nullopt;
  // The group ends at the first closing tag after its start, which holds only as long as a cell's
  // group contains no nested group.
  const std::size_t end = svg.find("</g>", start);
  const std::string g = svg.substr(start, end - start);
  DrawnCell c;
  // The match refers to positions inside g, so g has to stay alive and unchanged until the
  // captures are copied into c.
  std::smatch m;
  if (std::regex_search(g, m, std::regex("<rect [^>]*fill=\"(#[0-9a-f]{6})\""))) c.fill = m[1];
  // The title is kept as it stands in the SVG, with entities undecoded. Stopping at the first "<"
  // works because a literal one in the text would be escaped.
  if (std::regex_search(g, m, std::regex("<title>([^<]*)</title>"))) c.title = m[1];
  // Needs to be a named object: the iterator in the loop keeps a pointer to the regex, and a
  // temporary would be gone before the first increment.
  const std::regex text("<text [^>]*>([^<]*)</text>");
  for (auto it = std::sregex_iterator(g.begin(), g.end(), text); it != std::sregex_iterator(); ++it)
    c.texts.push_back((*it)[1]);
  return c;
}

TEST(RenderSvg, EveryCellShowsItsValueProbabilityAndColour) {
  const Results r = parse_fixture("method2_basic.txt");
  const std::string svg = render_svg(r);
  // rfind with position 0 can match only at the very start, so this is a "starts with" test.
  EXPECT_EQ(svg.rfind("<?xml", 0), 0u);
  EXPECT_EQ(count_of(svg, "<g class=\"cell\""), 6u);
  struct Expect {
    std::size_t row, col;  // from 1, as in the file
    const char* value;
    const char* prob;
    const char* fill;
    const char* symbol;  // "" for none
  };
  // Strong red for r > 0 at p <= 0.001, blue for r < 0; white above 0.05, without a symbol.
  const Expect cells[] = {
      {1, 1, "0.51234", "0.01000", "#d6604d", "**"}, {1, 2, "-0.25000", "0.13000", "#ffffff", ""},
      {1, 3, "0.00000", "0.60000", "#ffffff", ""},   {2, 1, "-0.00000", "0.05000", "#92c5de", "*"},
      {2, 2, "0.75000", "0.00100", "#b2182b", "***"}, {2, 3, "-0.90000", "0.00900", "#4393c3", "**"},
  };
  for (const Expect& e : cells) {
    SCOPED_TRACE("cell (" + std::to_string(e.row) + ", " + std::to_string(e.col) + ")");
    auto c = drawn_cell(svg, e.row, e.col);
    ASSERT_TRUE(c);
    EXPECT_EQ(c->fill, e.fill);
    // Significant cells carry a third text for the symbol; the others must have exactly two, not
    // an empty third. The check is fatal because the lines below index into the vector.
    ASSERT_EQ(c->texts.size(), *e.symbol ? 3u : 2u);
    EXPECT_EQ(c->texts[0], e.value);
    EXPECT_EQ(c->texts[1], std::string("p = ") + e.prob);
    if (*e.symbol) {
      EXPECT_EQ(c->texts[2], e.symbol);
    }
    EXPECT_TRUE(contains(c->title, std::string("r(i,j) = ") + e.value)) << c->title;
    EXPECT_TRUE(contains(c->title, std::string("Prob = ") + e.prob)) << c->title;
    // The names come from the row and column numbers, so this also shows that the hover text
    // belongs to this cell and that rows and columns were not swapped.
    EXPECT_TRUE(contains(c->title, "Habitat " + std::to_string(e.row))) << c->title;
    EXPECT_TRUE(contains(c->title, "Behaviour " + std::to_string(e.col))) << c->title;
  }
  EXPECT_TRUE(contains(svg, "Method 2"));
  EXPECT_TRUE(contains(svg, "999 permutations"));
}

TEST(RenderSvg, TwoModelCellsShowPadjAndEveryProbabilityOnHover) {
  const std::string svg = render_svg(parse_fixture("max_method2_basic.txt"));
  EXPECT_EQ(count_of(svg, "<g class=\"cell\""), 6u);
  struct Expect {
    std::size_t row, col;  // from 1
    const char* value;
    // pmax is the larger of p2 and p4, and padj is its Holm adjustment over the 6 cells. Taking
    // the listed Pmax values in rising order: 0.0001 x 6 = 0.0006, 0.002 x 5 = 0.01, 0.004 x 4 =
    // 0.016, 0.03 x 3 = 0.09. The last one crosses 0.05, which is why that cell is white.
    const char* p2, *p4, *pmax, *padj;
    const char* fill;
    const char* symbol;
  };
  // Judged by Padj alone: 0.09 is not significant although Pmax is 0.03.
  const Expect cells[] = {
      {1, 1, "0.61000", "0.00100", "0.00400", "0.00400", "0.01600", "#f4a582", "*"},
      {1, 2, "-0.42000", "0.03000", "0.02000", "0.03000", "0.09000", "#ffffff", ""},
      {2, 2, "0.75000", "0.00010", "0.00010", "0.00010", "0.00060", "#b2182b", "***"},
      {2, 3, "-0.88000", "0.00200", "0.00100", "0.00200", "0.01000", "#4393c3", "**"},
  };
  for (const Expect& e : cells) {
    SCOPED_TRACE("cell (" + std::to_string(e.row) + ", " + std::to_string(e.col) + ")");
    auto c = drawn_cell(svg, e.row, e.col);
    ASSERT_TRUE(c);
    EXPECT_EQ(c->fill, e.fill);
    ASSERT_EQ(c->texts.size(), *e.symbol ? 3u : 2u);
    EXPECT_EQ(c->texts[0], e.value);
    // The drawn text names Padj instead of p; the probabilities of the two models and Pmax are
    // looked for only in the hover text.
    EXPECT_EQ(c->texts[1], std::string("Padj = ") + e.padj);
    if (*e.symbol) {
      EXPECT_EQ(c->texts[2], e.symbol);
    }
    for (const std::string& line : {std::string("r(i,j) = ") + e.value, std::string("P(m2) = ") + e.p2,
                                    std::string("P(m4) = ") + e.p4, std::string("Pmax = ") + e.pmax,
                                    std::string("Padj = ") + e.padj})
      EXPECT_TRUE(contains(c->title, line)) << line << " in " << c->title;
  }
}

// Each file is searched for wording it must contain and for wording that would be wrong for its
// method or adjustment. The expected strings use &lt; and &gt; because they are compared with the
// raw SVG, not with the text a viewer shows.
TEST(RenderSvg, TwoModelHeaderNamesTheModelsTheAdjustmentAndTheSummaries) {
  const struct {
    const char* file;
    std::vector<std::string> present;
    std::vector<std::string> absent;
  } cases[] = {
      {"max_method2_basic.txt",
       {"Permutation models 2 (whole columns of A permuted) and 4 (whole rows of A permuted), 9999 permutations each",
        "Pmax = max(P(m2), P(m4)); Padj = Pmax adjusted over the 6 cells: Holm",
        "Colour: links significant at Padj \u2264 0.05 (Padj: maximum probability of models 2 and 4, adjusted by Holm)",
        "r \u2265 0 (positive link)", "r &lt; 0 (negative link)", "not significant (Padj &gt; 0.05)"},
       {"G = ", "F = "}},
      {"max_method1_diagnostics.txt",
       {"cells: Bonferroni", "G = 9.12345, DF = 1, P(m2) = 0.01000, P(m4) = 0.02000, Pmax = 0.02000",
        "Chi2 = 7.20000, DF = 1, P(m2) = 0.02000, P(m4) = 0.01000, Pmax = 0.02000",
        "Number of empty cells (Obs=0) in D: 1", "*** Warning: Tot =    13. while Dtot =    12.",
        "count D: direction not in the file", "no direction common to both models"},
       // Neither direction is claimed, and the grey is said once.
       {"above its permutation mean", "below its permutation mean", "direction not readable"}},
      {"max_method5_eight_classes.txt",
       {"cells: Benjamini-Hochberg", "F = 3.25000, P(m2) = 0.01000, P(m4) = 0.03000, Pmax = 0.03000", "B class 8",
        "homogeneity (left-hand tail): no direction"},
       {"lt(F)", "eq(F)"}},
      {"max_method3_asterisks.txt", {"F = **********, P(m2) = 0.04000, P(m4) = 0.06000, Pmax = 0.06000"}, {"lt(F)"}},
      {"max_method2_seven_columns.txt",
       {"9 permutations each", "adjusted over the 7 cells: none (Padj = Pmax)",
        "(Padj: maximum probability Pmax of models 2 and 4, not adjusted)"},
       {"adjusted by"}},
      {"max_method6_no_class.txt", {"adjusted over the 0 cells: Holm", "F = 0.00000, P(m2) = 1.00000"}, {}},
  };
  // The search for single-model wording depends on case and spacing: "Prob" does not match the
  // "probability" of the legend, and "Permutation model " with its trailing space does not match
  // "Permutation models 2".
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    const std::string svg = render_svg(parse_fixture(c.file));
    for (const std::string& t : c.present) EXPECT_TRUE(contains(svg, t)) << t;
    for (const std::string& t : c.absent) EXPECT_FALSE(contains(svg, t)) << t;
    // Nothing of a single model's file.
    for (const char* t : {"Prob", "p = ", "Permutation model ", "perm.)"}) EXPECT_FALSE(contains(svg, t)) << t;
  }
}

// The numbers of this block fit together: 30 values below and 1 equal, out of 30 + 1 + 969 = 1000,
// give the left-hand probability 31 / 1000 = 0.031.
TEST(RenderSvg, TooltipCarriesTheWholeBlockOfTheCell) {
  const std::string svg = render_svg(parse_fixture("method3_groups.txt"));
  auto c = drawn_cell(svg, 1, 1);
  ASSERT_TRUE(c);
  for (const char* line : {"D(i,j) = 0.40000", "Min = 0.05000", "Moy = 0.70000", "Max = 1.50000", "N. LT = 30",
                           "N. EQ = 1", "N. GT = 969", "Prob = 0.03100", "left-hand tail"})
    EXPECT_TRUE(contains(c->title, line)) << line << " in " << c->title;
}

TEST(RenderSvg, WithoutPermutationsCellsAreWhiteAndShowTheObservedValue) {
  const std::string svg = render_svg(parse_fixture("method1_no_permutations.txt"));
  // Counts, shown without decimals.
  const char* values[2][3] = {{"1", "2", "3"}, {"3", "0", "0"}};
  for (std::size_t i = 1; i <= 2; ++i) {
    for (std::size_t j = 1; j <= 3; ++j) {
      auto c = drawn_cell(svg, i, j);
      ASSERT_TRUE(c);
      EXPECT_EQ(c->fill, "#ffffff");
      // The value stands alone: without a probability there is neither a second text nor a symbol.
      ASSERT_EQ(c->texts.size(), 1u);
      EXPECT_EQ(c->texts[0], values[i - 1][j - 1]);
    }
  }
  EXPECT_FALSE(contains(svg, "p = "));
  EXPECT_TRUE(contains(svg, "no permutations"));
  EXPECT_TRUE(contains(svg, "G = 3.45678, DF = 2"));
}

// The probability of F uses the upper tail, unlike that of the cells: with 980 values below and 1
// equal among 999 permutations plus the observed one, 19 lie above, and (19 + 1) / 1000 = 0.02.
// With 0 permutations only the observed value is counted, hence eq(F) = 1 and Prob = 1.
TEST(RenderSvg, ShowsTheSummaryLinesWithTheirProbabilities) {
  const struct {
    const char* file;
    std::vector<std::string> texts;
  } cases[] = {
      {"method1_diagnostics.txt",
       {"G = 27.72589, DF = 1, Prob = 0.01000 (99 perm.)", "Chi2 = 20.00000, DF = 1, Prob = 0.01000 (99 perm.)",
        "Number of empty cells (Obs=0) in D: 2", "*** Warning: Tot =    20. while Dtot =    19."}},
      {"method3_groups.txt", {"F = 2.50000, Prob = 0.02000 (999 perm.), lt(F) = 980, eq(F) = 1"}},
      {"method4_no_permutations.txt", {"F = 1.75000, Prob = 1.00000 (0 perm.), lt(F) = 0, eq(F) = 1"}},
      {"method1_asterisks.txt", {"100000 or more permutations", "Prob = 1.00000 (&gt;99999 perm.)"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    const std::string svg = render_svg(parse_fixture(c.file));
    for (const std::string& t : c.texts) EXPECT_TRUE(contains(svg, t)) << t;
  }
}

// Methods 5 and 6 replace one side of the table by classes: the columns in method 5, the rows in
// method 6.
TEST(RenderSvg, NamesTheSidesByMethod) {
  const struct {
    const char* file;
    const char* row;
    const char* column;
  } cases[] = {
      {"method2_basic.txt", "Habitat 2", "Behaviour 3"},
      {"method5_eight_classes.txt", "Habitat 1", "B class 8"},
      {"method6_french.txt", "C class 3", "Behaviour 1"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    const std::string svg = render_svg(parse_fixture(c.file));
    // The ">" before and the closing tag after require the name to be the whole of a text element,
    // so an occurrence in a hover title or inside a longer label does not count.
    EXPECT_TRUE(contains(svg, std::string(">") + c.row + "</text>"));
    EXPECT_TRUE(contains(svg, std::string(">") + c.column + "</text>"));
  }
}

TEST(RenderSvg, EscapesFileNames) {
  Results r = parse_fixture("method2_basic.txt");
  // Set after parsing, so only the renderer's escaping is tested. Each special character must be
  // escaped exactly once: replacing "&" after "<" would turn &lt; into &amp;lt; and fail.
  r.file_a = "plots <north> & \"south\".txt";
  const std::string svg = render_svg(r);
  EXPECT_TRUE(contains(svg, "plots &lt;north&gt; &amp; &quot;south&quot;.txt"));
  EXPECT_FALSE(contains(svg, "<north>"));
}

// True when the whole text decodes as UTF-8, as the C library's converter judges it.
bool valid_utf8(const std::string& text) {
  // Naming the byte order in the target keeps the converter from putting a byte order mark in
  // front, so the output holds only the characters of the text.
  iconv_t cd = iconv_open("UTF-32LE", "UTF-8");
  if (cd == reinterpret_cast<iconv_t>(-1)) throw std::runtime_error("no UTF-8 converter");
  // iconv takes pointers to non-const data, so it works on a copy.
  std::string in = text;
  // Each character uses at least one input byte and exactly four output bytes, so four times the
  // input size is always enough. The extra 4 keep the buffer non-empty for an empty text.
  std::vector<char> out(4 * text.size() + 4);
  char* from = in.data();
  char* to = out.data();
  std::size_t left = in.size(), room = out.size();
  const std::size_t done = iconv(cd, &from, &left, &to, &room);
  iconv_close(cd);
  // An invalid sequence or a character cut off at the end makes iconv return -1. Requiring left ==
  // 0 also demands that all the input was consumed.
  return done != static_cast<std::size_t>(-1) && left == 0;
}

// File names are echoed from the header as bytes: they may be Latin-1, or cut inside a
// character by the 32-byte field the header gives them.
TEST(RenderSvg, EveryTextIsValidUtf8) {
  // The UTF-8 bytes of U+FFFD, the replacement character.
  const std::string fffd = "\xef\xbf\xbd";
  const struct {
    const char* why;
    // Some literals are split in two because a hex escape takes in every hex digit that follows:
    // "\xa9es" would read the "e" as part of the escape.
    std::string name;
    // How many marks appear depends on the bytes. A character cut short gives one mark for all its
    // bytes, as in e2 82, whereas an overlong form or a surrogate gives one per byte: c0 af
    // becomes two, ed a0 80 three. Control characters become "?" instead.
    std::string shown;
  } cases[] = {
      {"Latin-1", "r\xe9sultats \xe9t\xe9.txt", "r" + fffd + "sultats " + fffd + "t" + fffd + ".txt"},
      {"two-byte character cut", "donn\xc3\xa9" "es_\xc3", "donn\xc3\xa9" "es_" + fffd},
      {"three-byte character cut", "prix_\xe2\x82", "prix_" + fffd},
      {"four-byte character cut", "arbre_\xf0\x9f\x8c", "arbre_" + fffd},
      {"overlong slash", "a\xc0\xaf" "b", "a" + fffd + fffd + "b"},
      {"surrogate", "a\xed\xa0\x80" "b", "a" + fffd + fffd + fffd + "b"},
      {"not a character", "a\xef\xbf\xbf" "b", "a" + fffd + "b"},
      {"control character", "a\x01\x1b" "b", "a??b"},
      {"valid UTF-8 kept", "caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x8c\xb2.txt", "caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x8c\xb2.txt"},
  };
  const std::string body = testing::read_text(testing::fixture_path("method2_basic.txt"));
  for (const auto& c : cases) {
    SCOPED_TRACE(c.why);
    // Everything in the fixture before " Matrix B" is dropped and replaced by a new Matrix A line,
    // so the odd bytes go through the parser as they would from a real file.
    const std::string text = " Matrix A = " + c.name + "\n" + body.substr(body.find(" Matrix B"));
    const Results r = testing::parse_text(text);
    // The parser must leave the bytes alone; the replacement happens when the page is written.
    EXPECT_EQ(r.file_a, c.name) << "kept as written";
    for (const std::string& page : {render_svg(r), render_html(r)}) {
      EXPECT_TRUE(valid_utf8(page));
      EXPECT_TRUE(contains(page, "A = " + c.shown + ";")) << c.shown;
    }
  }
}

// A table with no classes has no rows or no columns to draw, yet the summary line and the closing
// tag must still be there.
TEST(RenderSvg, TablesWithoutCellsStillDraw) {
  for (const char* file : {"method5_no_class.txt", "method6_no_class.txt", "max_method6_no_class.txt",
                           "real_max_method5_no_class.txt"}) {
    SCOPED_TRACE(file);
    const std::string svg = render_svg(parse_fixture(file));
    EXPECT_EQ(count_of(svg, "<g class=\"cell\""), 0u);
    EXPECT_TRUE(contains(svg, "F = 0.00000"));
    EXPECT_TRUE(contains(svg, "</svg>"));
  }
}

TEST(Layout, CellsTileInsideThePage) {
  for (const char* file : {"method2_basic.txt", "method5_eight_classes.txt", "method2_fifteen_columns.txt",
                           "method6_french.txt", "max_method5_eight_classes.txt", "max_method1_diagnostics.txt"}) {
    SCOPED_TRACE(file);
    const Results r = parse_fixture(file);
    const Layout l = layout(r);
    // Fatal, because the index of the last cell is computed as the size minus 1 below; the
    // fixtures listed here all have at least one cell.
    ASSERT_EQ(l.rows, r.rows.size());
    ASSERT_EQ(l.columns, r.columns());
    const Rect last = l.cell(l.rows - 1, l.columns - 1);
    EXPECT_LE(last.x + last.width, l.width);
    EXPECT_LE(last.y + last.height, l.legend_top);
    EXPECT_LE(l.legend_top, l.height);
    EXPECT_GE(l.cell(0, 0).x, l.header_width);  // room for the row names
    if (l.columns > 1) {
      // Exact equality: neighbouring cells touch, with neither gap nor overlap.
      EXPECT_EQ(l.cell(0, 1).x, l.cell(0, 0).x + l.cell_width);
    }
    if (l.rows > 1) {
      EXPECT_EQ(l.cell(1, 0).y, l.cell(0, 0).y + l.cell_height);
    }
    // The drawn rectangle of the last cell is where the layout says.
    const std::string svg = render_svg(r);
    // A text match, so the drawing has to print the coordinates just as std::to_string does, with
    // x and y as the first two attributes of the rectangle.
    EXPECT_TRUE(contains(svg, "<rect x=\"" + std::to_string(last.x) + "\" y=\"" + std::to_string(last.y) + "\""));
  }
}

// The largest table lindqvar writes, 30 x 30: narrow cells, slanted column names, every text
// at 10 px or more, all inside the drawing; the page scrolls it when the window is smaller.
TEST(Layout, ALargestTableStaysReadable) {
  const Results r = testing::parse_text(testing::method2_results(30, 30));
  ASSERT_EQ(r.columns(), 30u);
  const Layout l = layout(r);
  EXPECT_TRUE(l.compact);
  const Rect last = l.cell(29, 29);
  EXPECT_LE(last.x + last.width, l.width);
  EXPECT_LE(last.y + last.height, l.legend_top);
  // Together with the minimum cell width this leaves a narrow range: 30 cells of 72 take 2160, so
  // at most 440 remain for the row names and margins.
  EXPECT_LE(l.width, 2600) << "cells as narrow as their text allows";
  EXPECT_GE(l.cell_width, 72) << "room for -0.90000 and its probability";
  const std::string svg = render_svg(r);
  std::smatch m;
  const std::regex size("font-size=\"([0-9]+)\"");
  int smallest = 100;
  // Goes through every font size in the drawing, not just those of the cells, so legend, headers
  // and summary lines are held to the same minimum.
  for (auto it = std::sregex_iterator(svg.begin(), svg.end(), size); it != std::sregex_iterator(); ++it)
    smallest = std::min(smallest, std::stoi((*it)[1]));
  EXPECT_GE(smallest, 10);
  EXPECT_TRUE(contains(svg, "rotate(-50 "));
  EXPECT_EQ(count_of(svg, "<g class=\"cell\""), 900u);
  EXPECT_TRUE(contains(render_html(r), ".figure{max-width:100vw;max-height:100vh;overflow:auto}"));
}

// The level given in the options must reach the legend, not only the colours. Level 0.1 also adds
// the "+" entry to the symbols, for cells that are significant but above 0.05.
TEST(Legend, NamesTheProbabilityAndTheLevel) {
  const struct {
    const char* file;
    double level;
    std::vector<std::string> present;
  } cases[] = {
      {"method2_basic.txt", 0.05,
       {"Colour: links significant at Prob \u2264 0.05 (Prob: permutation probability of the cell)",
        "Symbols: * Prob \u2264 0.05, ** \u2264 0.01, *** \u2264 0.001", "not significant (Prob &gt; 0.05)",
        "Prob one-tailed in the observed direction (two-sided at level a: --level a/2)"}},
      {"method2_basic.txt", 0.01, {"significant at Prob \u2264 0.01", "not significant (Prob &gt; 0.01)"}},
      {"method2_basic.txt", 0.1, {"significant at Prob \u2264 0.1", ", + \u2264 0.1"}},
      {"max_method1_signs.txt", 0.05,
       {"significant at Padj \u2264 0.05 (Padj: maximum probability of models 2 and 4, adjusted by Holm)",
        "count above its permutation mean under both models", "count below its permutation mean under both models",
        "Tail of the cell tests: two-sided; smallest possible Padj 0.00120"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.file) + " at " + std::to_string(c.level));
    // Other options keep their defaults. The tests that pass no options expect 0.05 in the legend,
    // so that is the default level.
    DrawOptions options;
    options.level = c.level;
    const std::string svg = render_svg(parse_fixture(c.file), options);
    for (const std::string& t : c.present) EXPECT_TRUE(contains(svg, t)) << t;
  }
}

TEST(RenderHtml, EmbedsTheSameDrawingWithNothingFromOutside) {
  const Results r = parse_fixture("method2_basic.txt");
  const std::string html = render_html(r);
  const std::string svg = render_svg(r);
  EXPECT_EQ(html.rfind("<!DOCTYPE html>", 0), 0u);
  EXPECT_TRUE(contains(html, "<meta charset=\"utf-8\">"));
  // The drawing has to appear in the page byte for byte from its svg tag onwards. What comes
  // before that tag, the XML declaration, belongs only in a standalone file and must not show up
  // in the HTML.
  EXPECT_TRUE(contains(html, svg.substr(svg.find("<svg"))));
  EXPECT_FALSE(contains(html, "<?xml"));
  // With no src, href or script anywhere, the page can be opened from disk without fetching
  // images, linked styles or code.
  EXPECT_FALSE(contains(html, "src="));
  EXPECT_FALSE(contains(html, "href="));
  EXPECT_FALSE(contains(html, "<script"));
}

}  // namespace
}  // namespace lqplot
