// Results files of lindqvar-max on labelled tables: read, checked and drawn. The real_tables
// files are written by lindqvar-max from fixtures/real_inputs/tables (eight species at eight
// sites, abundances; names with a blank, a quote and a level "-").
#include <gtest/gtest.h>

#include <cmath>
#include <regex>
#include <string>
#include <vector>

#include "plot/table_results_parser.h"
#include "plot/table_svg_writer.h"
#include "plot/tests/test_support.h"
#include "tests/text.h"

namespace lqplot {
namespace {

using lqtest::contains;
using testing::count_of;

TableResults parse_table_text(const std::string& text) {
  std::istringstream in(text);
  return parse_table_results(in);
}

TableResults parse_table_fixture(const std::string& name) {
  return parse_table_text(testing::read_text(testing::fixture_path(name)));
}

const std::vector<std::string> kDietLevels{"seeds", "-", "mixed \"all\""};
const std::vector<std::string> kSoilLevels{"sand", "peat \"wet\"", "loam"};

TEST(TableFiles, ReadTheirVariablesCellsPairsAndS) {
  const struct {
    const char* file;
    std::vector<std::string> labels;
    const char* adjustment;
  } cases[] = {{"real_tables.txt", {"P(m2)", "P(m4)", "Pmax"}, "holm"},
               {"real_tables_model2.txt", {"P"}, "bh"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    const TableResults r = parse_table_fixture(c.file);
    EXPECT_EQ(r.community_file, "community.csv");
    EXPECT_EQ(r.matched, "8 species, 8 sites, 38 presences, total abundance 96");
    ASSERT_EQ(r.traits.size(), 2u);
    EXPECT_EQ(r.traits[0].name, "body size");
    EXPECT_FALSE(r.traits[0].categorical);
    EXPECT_EQ(r.traits[1].name, "diet type");
    EXPECT_EQ(r.traits[1].levels, kDietLevels);
    ASSERT_EQ(r.habitats.size(), 2u);
    EXPECT_EQ(r.habitats[0].name, "moisture");
    EXPECT_EQ(r.habitats[1].levels, kSoilLevels);
    EXPECT_EQ(r.probability_labels, c.labels);
    EXPECT_EQ(r.adjustment, c.adjustment);
    // (1 + 3) habitat rows x (1 + 3) trait columns.
    ASSERT_EQ(r.cells.size(), 16u);
    // Worked out from the tables: r of moisture and body size over the 38 presences weighted
    // by their abundance (0.7537742); sand sites s1, s2, s7 hold 8 + 8 + 6 seed eaters.
    EXPECT_EQ(r.cells[0].observed.text, "0.75377");
    EXPECT_EQ(r.cells[0].direction, 1);
    const TableCell& sand_seeds = r.cells[7];
    EXPECT_EQ(sand_seeds.habitat_level, "sand");
    EXPECT_EQ(sand_seeds.trait_level, "seeds");
    EXPECT_EQ(sand_seeds.statistic, "count");
    EXPECT_EQ(sand_seeds.observed.text, "22.00000");
    // Pairs: F of moisture x diet and of soil x body size, G and Chi2 of soil x diet.
    ASSERT_EQ(r.pairs.size(), 4u);
    EXPECT_EQ(r.pairs[0].statistic, "F");
    EXPECT_EQ(r.pairs[1].habitat, "soil");
    EXPECT_EQ(r.pairs[1].trait, "body size");
    EXPECT_EQ(r.pairs[2].statistic, "G");
    EXPECT_EQ(r.pairs[3].statistic, "Chi2");
    EXPECT_EQ(r.whole.statistic, "S");
    EXPECT_EQ(r.whole.observed.text, "2.09381");

    // Each cell's probabilities hang together: Pmax is the larger model's, the sign of r is
    // its direction, and Padj follows from all of them by the adjustment named.
    std::vector<double> p, padj;
    for (const TableCell& cell : r.cells) {
      SCOPED_TRACE("line " + std::to_string(cell.line));
      ASSERT_EQ(cell.probabilities.size(), c.labels.size());
      if (c.labels.size() == 3) {
        EXPECT_EQ(*cell.probabilities[2].value, std::max(*cell.probabilities[0].value, *cell.probabilities[1].value));
      }
      if (cell.statistic == "r" && std::fabs(*cell.observed.value) > 1e-5) {
        EXPECT_EQ(cell.direction, *cell.observed.value > 0 ? 1 : -1);
      }
      p.push_back(*cell.probabilities.back().value);
      padj.push_back(*cell.padj.value);
    }
    const std::vector<double> want = testing::adjusted(p, r.adjustment);
    for (std::size_t k = 0; k < p.size(); ++k) EXPECT_NEAR(padj[k], want[k], 5e-6 * 17) << "cell " << k + 1;
  }
}

// Cell (row, col) of the picture is the cell of its row's habitat level and column's trait
// level, whatever the order of the file.
TEST(TableDrawing, EveryCellSitsUnderItsNames) {
  const TableResults r = parse_table_fixture("real_tables.txt");
  const std::vector<std::pair<std::string, std::string>> rows = {
      {"moisture", ""}, {"soil", "sand"}, {"soil", "peat \"wet\""}, {"soil", "loam"}};
  const std::vector<std::pair<std::string, std::string>> columns = {
      {"body size", ""}, {"diet type", "seeds"}, {"diet type", "-"}, {"diet type", "mixed \"all\""}};
  const TableLayout l = table_layout(r);
  ASSERT_EQ(l.rows, rows.size());
  ASSERT_EQ(l.columns, columns.size());
  EXPECT_EQ(l.row_groups, (std::vector<std::size_t>{0, 1}));
  EXPECT_EQ(l.column_groups, (std::vector<std::size_t>{0, 1}));
  std::vector<bool> seen(r.cells.size(), false);
  for (std::size_t i = 0; i < rows.size(); ++i)
    for (std::size_t j = 0; j < columns.size(); ++j) {
      const std::size_t k = table_cell_index(r, i, j);
      ASSERT_LT(k, r.cells.size());
      const TableCell& c = r.cells[k];
      EXPECT_EQ(std::make_pair(c.habitat, c.habitat_level), rows[i]) << i << ", " << j;
      EXPECT_EQ(std::make_pair(c.trait, c.trait_level), columns[j]) << i << ", " << j;
      seen[k] = true;
    }
  EXPECT_EQ(std::count(seen.begin(), seen.end(), true), 16);
}

TEST(TableDrawing, ShowsSignificantLinksLinesPairsAndS) {
  const TableResults r = parse_table_fixture("real_tables.txt");
  const std::string svg = render_table_svg(r);
  EXPECT_EQ(count_of(svg, "<g class=\"cell\""), 16u);
  // One black line between the two traits, one between the two habitat variables.
  EXPECT_EQ(count_of(svg, "<line class=\"variable-line\""), 2u);
  // Cells are parted by white lines.
  EXPECT_EQ(count_of(svg, "stroke=\"#ffffff\" stroke-width=\"2\""), 16u);
  // moisture x body size: r 0.75377, Padj 0.032: significant, positive, one star.
  const CellLook first = classify_table_cell(r.cells[0]);
  EXPECT_EQ(first.tone, Tone::Above);
  EXPECT_EQ(first.level, 1);
  EXPECT_EQ(first.symbol, "*");
  EXPECT_EQ(first.fill, fill_colour(Tone::Above, 1));
  // The others have Padj above 0.05: light grey, no symbol.
  for (std::size_t k = 1; k < r.cells.size(); ++k) {
    EXPECT_EQ(classify_table_cell(r.cells[k]).fill, kTableNeutralFill) << "cell " << k + 1;
    EXPECT_TRUE(classify_table_cell(r.cells[k]).symbol.empty());
  }
  EXPECT_EQ(count_of(svg, "class=\"symbol\""), 1u);
  // Counts without decimals, names unquoted and escaped.
  EXPECT_TRUE(contains(svg, ">22</text>"));
  EXPECT_FALSE(contains(svg, ">22.00000</text>"));
  EXPECT_TRUE(contains(svg, ">peat &quot;wet&quot;</text>"));
  EXPECT_TRUE(contains(svg, ">mixed &quot;all&quot;</text>"));
  EXPECT_TRUE(contains(svg, ">body size</text>"));
  // S in the title; the pair statistics beside the table.
  EXPECT_TRUE(contains(svg, "Fourth-corner analysis of labelled tables: S = 2.09381, Pmax = 0.06000</text>"));
  EXPECT_TRUE(contains(svg, ">soil \u00d7 body size: F = 55.06493, Pmax = 0.00500 **</text>"));
  EXPECT_TRUE(contains(svg, ">soil \u00d7 diet type: Chi2 = 18.93836, Pmax = 0.51900</text>"));
  const TableLayout l = table_layout(r);
  EXPECT_GT(l.pairs_left, l.cell(0, l.columns - 1).x + l.cell_width) << "beside the table";
  EXPECT_TRUE(contains(svg, "Colour: links significant at Padj \u2264 0.05 (Padj: maximum of P(m2) and P(m4), adjusted by Holm)"));

  // A stricter level leaves no cell coloured.
  DrawOptions strict;
  strict.level = 0.01;
  EXPECT_EQ(classify_table_cell(r.cells[0], strict).fill, kTableNeutralFill);
  EXPECT_EQ(count_of(render_table_svg(r, strict), "class=\"symbol\""), 0u);
}

TEST(TableDrawing, OneModelNamesItsProbability) {
  const TableResults r = parse_table_fixture("real_tables_model2.txt");
  const std::string svg = render_table_svg(r);
  EXPECT_TRUE(contains(svg, "(Padj: probability of the model, adjusted by Benjamini-Hochberg)"));
  EXPECT_TRUE(contains(svg, "Permutations: 99 per model, model 2"));
  EXPECT_TRUE(contains(svg, ", P = "));
}

TEST(TableDrawing, LongNamesAreShortenedWithTheWholeNameOnHover) {
  const struct {
    std::string text;
    std::size_t chars;
    std::string shown;
  } cases[] = {
      {"moisture", 14, "moisture"},
      {"fourteen chars", 14, "fourteen chars"},
      {"fifteen chars!!", 14, "fifteen chars\u2026"},
      // Characters, not bytes: the cut never falls inside one.
      {"\xc3\xa9t\xc3\xa9 humide du sol", 5, "\xc3\xa9t\xc3\xa9 \u2026"},
      {"\xe2\x82\xac\xe2\x82\xac\xe2\x82\xac", 2, "\xe2\x82\xac\u2026"},
  };
  for (const auto& c : cases) EXPECT_EQ(shorten(c.text, c.chars), c.shown) << c.text;

  TableResults r = parse_table_fixture("real_tables.txt");
  r.traits[0].name = "body length without antennae";
  r.habitats[1].name = "soil type as mapped by the survey team";
  const std::string svg = render_table_svg(r);
  EXPECT_TRUE(contains(svg, "<g><title>body length without antennae</title>"));
  EXPECT_TRUE(contains(svg, ">body length w\u2026</text>"));
  EXPECT_TRUE(contains(svg, "<g><title>soil type as mapped by the survey team</title>"));
}

// --- Damaged files ------------------------------------------------------------------------

std::string replaced(std::string s, const std::string& from, const std::string& to) {
  const std::size_t at = s.find(from);
  if (at == std::string::npos) throw std::runtime_error("not in the fixture: " + from);
  return s.replace(at, from.size(), to);
}

TEST(TableFiles, DamagedFilesAreRefusedAtTheirLine) {
  const std::string whole = testing::read_text(testing::fixture_path("real_tables.txt"));
  // The first two cells (lines 16 and 17) in each other's place.
  const std::size_t first = whole.find("\n moisture ") + 1;
  const std::size_t second = whole.find('\n', first) + 1;
  const std::size_t third = whole.find('\n', second) + 1;
  const std::string swapped = whole.substr(0, first) + whole.substr(second, third - second) +
                              whole.substr(first, second - first) + whole.substr(third);
  const struct {
    const char* name;
    std::string text;
    const char* message;
    int line;
  } cases[] = {
      {"CellsSwapped", swapped, "header's variables want the cell of 'moisture' and 'body size'", 16},
      {"StatisticOfAnotherType", replaced(whole, "r           0.75377", "count       0.75377"), "does not fit the types",
       16},
      {"AdjustmentCountsOtherCells", replaced(whole, "over the 16 cells", "over the 15 cells"), "the adjustment counts 15",
       12},
      {"QuoteNotClosed", replaced(whole, "\"body size\"  -                r           0.75377", "\"body size  -"),
       "without its closing quote", 16},
      {"LevelsMiscounted", replaced(whole, "categorical 3 levels: sand", "categorical 4 levels: sand"),
       "another number of levels", 9},
      {"TextAfterS", whole + " S           2.09381  0.00100  0.06000  0.06000\n", "unexpected line after the S row", 43},
      {"ProbabilityOfOtherWidth", replaced(whole, "0.03200", "0.032"), "unreadable Padj '0.032'", 16},
      // A count past the largest whole number: its digits are counted without overflow (the
      // sanitizers' build checks), and the probabilities then lack as many decimals.
      {"PermutationsBeyondRange", replaced(whole, "Permutations: 999 per", "Permutations: 99999999999999999999999 per"),
       "unreadable P(m2) '0.00200'", 16},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    try {
      parse_table_text(c.text);
      ADD_FAILURE() << "accepted";
    } catch (const ParseError& e) {
      EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << e.what();
      EXPECT_EQ(e.line(), c.line) << e.what();
    }
  }
}

}  // namespace
}  // namespace lqplot
