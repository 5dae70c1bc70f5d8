/*
 * Checks the results parsers on fixture files and on texts put together in the code. The tests of
 * accepted files compare the printed text of a field and, where it has one, its number, since a
 * field of asterisks is readable but has no value. The tests of refused files expect a ParseError
 * with a given piece of message and a given line. Their texts are glued from shared head and block
 * strings, so adding a line to one of those moves the line numbers expected in kBad. The last test
 * needs no expected values: it cuts real files at each byte and wants a refusal.
 */
#include "plot/results_parser.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "plot/table_results_parser.h"
#include "plot/tests/test_support.h"

namespace lqplot {
namespace {

using testing::parse_fixture;
using testing::parse_text;

// --- Number fields -------------------------------------------------------------------------

struct FieldCase {
  const char* text;
  // Whether parse_field returns a field at all; false for blank fields and for text that is not a
  // plain decimal number.
  bool readable;
  // Whether the field carries a number. A field of asterisks is readable but not known; where
  // readable is false this is not looked at.
  bool known;
  // Compared only when known is true; the zeros in the other cases are fillers.
  double value;
};

// There are three outcomes: a number, a readable field without a number, and no field. The words
// inf and nan and the exponent form 1e5 are listed because common conversion functions such as
// strtod take them, while parse_field must refuse them.
TEST(ParseField, ReadsNumbersAndAsterisksOnly) {
  const FieldCase cases[] = {
      {"   0.50000", true, true, 0.5},
      {" -12.25000", true, true, -12.25},
      {"9999.50000", true, true, 9999.5},
      {"       976", true, true, 976},
      {"    37.", true, true, 37},  // whole numbers followed by a point
      {"**********", true, false, 0},
      {"*****", true, false, 0},
      {"", false, false, 0},
      {"          ", false, false, 0},
      {"inf", false, false, 0},
      {"nan", false, false, 0},
      {"1e5", false, false, 0},
      {"1.2.3", false, false, 0},
      {"12 34", false, false, 0},
      {"**12", false, false, 0},
  };
  for (const FieldCase& c : cases) {
    SCOPED_TRACE(std::string("field '") + c.text + "'");
    auto f = parse_field(c.text);
    // ASSERT and not EXPECT, because f is dereferenced below; a mismatch ends the whole test and
    // leaves the remaining cases unchecked.
    ASSERT_EQ(f.has_value(), c.readable);
    if (!c.readable) continue;
    EXPECT_EQ(f->known(), c.known);
    if (c.known) {
      EXPECT_EQ(*f->value, c.value);
    }
  }
}

TEST(ParseField, KeepsTheSignOfANegativeZero) {
  // A tiny negative r prints as -0.00000 and was tested in the lower tail.
  auto f = parse_field("  -0.00000");
  ASSERT_TRUE(f && f->known());
  // -0.0 == 0.0 holds, so comparing values could not tell the two zeros apart; the sign bit can.
  EXPECT_TRUE(std::signbit(*f->value));
  EXPECT_EQ(f->text, "-0.00000");
}

// --- Table layouts, one fixture per layout case ------------------------------------------------

struct CellCheck {
  // Both count from 0, while the trace messages print them from 1.
  std::size_t row, col;
  const char* label;
  const char* text;  // as printed; asterisks mean an unknown value
};

// One fixture and what the parser must make of it. labels is checked against each row's block,
// line for line, whereas cells picks out single values, mainly where a layout could go wrong, such
// as the seventh and eighth values around a continuation line.
struct LayoutCase {
  const char* file;
  // model is 0 for a file of two permutation models; the single models run from 1 to 4.
  int method, model;
  // Kept as text because the count may be printed as asterisks, which have no number to compare.
  const char* permutations;
  Language language;
  std::size_t rows, cols;
  std::vector<std::string> labels;  // of every block, in order
  std::vector<CellCheck> cells;
};

// These lists must stay above kLayouts, which copies them: objects at namespace scope in one
// source file are initialised in the order of their definitions, so a list defined further down
// would still be unconstructed when it is copied.
const std::vector<std::string> kCorrelation{"r(i,j)", "Min", "Moy", "Max", "N. LT", "N. EQ", "Prob"};
const std::vector<std::string> kContingency{"D(i,j)", "Min", "Moy", "Max", "N. LT", "N. EQ", "Prob"};
// Has an N. GT line that the lists for methods 1 and 2 lack. A file run without permutations uses
// none of these lists, since its blocks hold the statistic line alone.
const std::vector<std::string> kHomogeneity{"D(i,j)", "Min", "Moy", "Max", "N. LT", "N. EQ", "N. GT", "Prob"};
// Files of lindqvar-max: models 2 and 4 (model 0), the same five lines for every method.
const std::vector<std::string> kMaxCorrelation{"r(i,j)", "P(m2)", "P(m4)", "Pmax", "Padj"};
const std::vector<std::string> kMaxStatistic{"D(i,j)", "P(m2)", "P(m4)", "Pmax", "Padj"};

// The values follow the order of the fields in LayoutCase: file, method, model, permutations,
// language, rows, columns, labels, cells. The first entry therefore describes 2 rows of 3 columns,
// and its check at (1, 2) looks at the last cell. The file name also becomes the test name, so a
// fixture can be listed once only.
const LayoutCase kLayouts[] = {
    {"method2_basic.txt", 2, 1, "999", Language::English, 2, 3, kCorrelation,
     {{0, 0, "r(i,j)", "0.51234"}, {1, 0, "r(i,j)", "-0.00000"}, {0, 2, "N. EQ", "200"}, {1, 2, "Prob", "0.00900"}}},
    {"method1_diagnostics.txt", 1, 2, "99", Language::English, 2, 2, kContingency,
     {{0, 0, "D(i,j)", "10.00000"}, {1, 1, "N. LT", "99"}, {1, 0, "Moy", "4.80000"}}},
    {"method1_no_permutations.txt", 1, 1, "0", Language::English, 2, 3, {"D(i,j)"},
     {{1, 0, "D(i,j)", "3.00000"}, {0, 2, "D(i,j)", "3.00000"}}},
    {"method3_groups.txt", 3, 3, "999", Language::English, 1, 3, kHomogeneity,
     {{0, 0, "N. GT", "969"}, {0, 2, "Prob", "1.00000"}, {0, 1, "Moy", "0.71000"}}},
    // Eight values: seven on the row's line, the eighth on a continuation line.
    {"method5_eight_classes.txt", 5, 4, "99", Language::English, 1, 8, kHomogeneity,
     {{0, 6, "D(i,j)", "0.70000"}, {0, 7, "D(i,j)", "0.80000"}, {0, 7, "N. LT", "0"}, {0, 7, "N. GT", "0"},
      {0, 6, "Prob", "0.08000"}, {0, 7, "Prob", "1.00000"}}},
    {"method6_french.txt", 6, 1, "99", Language::French, 3, 1, kHomogeneity,
     {{1, 0, "N. GT", "29"}, {2, 0, "Prob", "1.00000"}, {0, 0, "D(i,j)", "0.20000"}}},
    // Seven values: every row is followed by an extra empty line.
    {"method2_seven_columns.txt", 2, 2, "9", Language::English, 2, 7, kCorrelation,
     {{0, 6, "Min", "-0.90000"}, {1, 0, "r(i,j)", "-0.10000"}, {1, 6, "Prob", "0.20000"}}},
    // Fifteen values: two continuation lines, the last with one value.
    {"method2_fifteen_columns.txt", 2, 1, "0", Language::English, 1, 15, {"r(i,j)"},
     {{0, 0, "r(i,j)", "-0.07000"}, {0, 6, "r(i,j)", "-0.01000"}, {0, 7, "r(i,j)", "0.00000"},
      {0, 14, "r(i,j)", "0.07000"}}},
    // Fields of asterisks, and full 10-column fields touching each other.
    {"method1_asterisks.txt", 1, 4, "*****", Language::English, 2, 2, kContingency,
     {{0, 0, "D(i,j)", "**********"}, {0, 1, "D(i,j)", "9000.00000"}, {0, 0, "Min", "9000.00000"},
      {0, 1, "Min", "8000.00000"}, {0, 0, "Max", "**********"}, {0, 1, "Max", "9999.50000"},
      {1, 1, "N. EQ", "100001"}}},
    {"method4_no_permutations.txt", 4, 1, "0", Language::English, 2, 1, {"D(i,j)"},
     {{0, 0, "D(i,j)", "0.30000"}, {1, 0, "D(i,j)", "0.80000"}}},
    // No class of 1 or more: every row is its label alone.
    {"method5_no_class.txt", 5, 1, "9", Language::English, 1, 0, kHomogeneity, {}},
    // No class of C at all: no block, only the summary.
    {"method6_no_class.txt", 6, 2, "9", Language::English, 0, 0, {}, {}},
    {"max_method2_basic.txt", 2, 0, "9999", Language::English, 2, 3, kMaxCorrelation,
     {{0, 0, "P(m2)", "0.00100"}, {0, 0, "P(m4)", "0.00400"}, {0, 0, "Padj", "0.01600"}, {1, 0, "r(i,j)", "-0.00000"},
      {1, 1, "Pmax", "0.00010"}, {1, 2, "Padj", "0.01000"}}},
    {"max_method1_diagnostics.txt", 1, 0, "99", Language::English, 2, 2, kMaxStatistic,
     {{0, 1, "D(i,j)", "0.00000"}, {1, 0, "P(m2)", "0.40000"}, {1, 0, "Padj", "1.00000"}, {1, 1, "Padj", "0.04000"}}},
    // The Sign row of method 1, integers between the statistic and the probabilities.
    {"max_method1_signs.txt", 1, 0, "9999", Language::English, 2, 3,
     {"D(i,j)", "Sign", "P(m2)", "P(m4)", "Pmax", "Padj"},
     {{0, 0, "Sign", "1"}, {0, 1, "Sign", "-1"}, {0, 2, "Sign", "0"}, {1, 2, "Padj", "1.00000"}}},
    {"max_method3_asterisks.txt", 3, 0, "999", Language::English, 1, 2, kMaxStatistic,
     {{0, 1, "P(m4)", "0.02000"}, {0, 1, "Pmax", "0.05000"}, {0, 1, "Padj", "0.10000"}}},
    // Every one of the five lines runs onto a continuation line.
    {"max_method5_eight_classes.txt", 5, 0, "999", Language::English, 1, 8, kMaxStatistic,
     {{0, 6, "Padj", "0.91429"}, {0, 7, "D(i,j)", "0.80000"}, {0, 7, "P(m2)", "1.00000"}, {0, 7, "Padj", "1.00000"},
      {0, 5, "P(m4)", "0.50000"}}},
    // Seven values: an empty line after every one of the five lines.
    {"max_method2_seven_columns.txt", 2, 0, "9", Language::English, 1, 7, kMaxCorrelation,
     {{0, 0, "P(m4)", "0.50000"}, {0, 6, "r(i,j)", "0.70000"}, {0, 4, "Pmax", "0.20000"}, {0, 3, "Padj", "0.10000"}}},
    {"max_method6_no_class.txt", 6, 0, "9", Language::English, 0, 0, {}, {}},
};

// gtest finds this overload through the type's namespace and uses it to print the parameter;
// without it a failure would show the raw bytes of the struct.
void PrintTo(const LayoutCase& c, std::ostream* os) { *os << c.file; }

class Layouts : public ::testing::TestWithParam<LayoutCase> {};

// Works from the outside in: header values, then the shape, then the labels and widths of each
// block, then single cells. A wrong number of rows ends the test, while a wrong number of columns
// is reported and the checks go on.
TEST_P(Layouts, ReadsShapeLabelsAndCells) {
  const LayoutCase& c = GetParam();
  const Results r = parse_fixture(c.file);
  EXPECT_EQ(r.method, c.method);
  EXPECT_EQ(r.model, c.model);
  EXPECT_EQ(r.permutations.text, c.permutations);
  EXPECT_EQ(r.language, c.language);
  ASSERT_EQ(r.rows.size(), c.rows);
  EXPECT_EQ(r.columns(), c.cols);
  for (std::size_t i = 0; i < r.rows.size(); ++i) {
    SCOPED_TRACE("row " + std::to_string(i + 1));
    std::vector<std::string> labels;
    for (const TableLine& l : r.rows[i].lines) {
      labels.push_back(l.label);
      // The width is checked on each line and not just on the statistic, so a continuation line
      // lost further down in a block is noticed.
      EXPECT_EQ(l.values.size(), c.cols) << l.label;
    }
    EXPECT_EQ(labels, c.labels);
  }
  for (const CellCheck& k : c.cells) {
    SCOPED_TRACE(std::string(k.label) + " (" + std::to_string(k.row + 1) + ", " + std::to_string(k.col + 1) + ")");
    // cell looks a line up by its label and gives a pointer, which must not be null before its
    // text is read. rows.at throws for a row that does not exist, so a wrong index in kLayouts
    // fails the test instead of reading past the end.
    const Field* f = r.rows.at(k.row).cell(k.label, k.col);
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->text, k.text);
    // Whether a value is expected to be known follows from the expected text: a first character of
    // * means that it has no number.
    EXPECT_EQ(f->known(), k.text[0] != '*');
  }
}

// gtest allows only letters, digits and underscores in these names, so the ending is cut off at
// the point: method2_basic.txt becomes method2_basic. Names must also differ within the suite.
INSTANTIATE_TEST_SUITE_P(EveryLayout, Layouts, ::testing::ValuesIn(kLayouts),
                         [](const ::testing::TestParamInfo<LayoutCase>& paramInfo) {
                           std::string name = paramInfo.param.file;
                           name = name.substr(0, name.find('.'));
                           return name;
                         });

// --- Header, diagnostics and summary lines ----------------------------------------------------

TEST(ParseResults, ReadsHeaderDiagnosticsAndContingencySummary) {
  const Results r = parse_fixture("method1_diagnostics.txt");
  EXPECT_EQ(r.file_a, "habitat-classes.txt");  // the 32-column padding is not part of the name
  EXPECT_EQ(r.file_b, "traits.txt");
  EXPECT_EQ(r.file_c, "stations.txt");
  EXPECT_FALSE(r.classes_b);
  EXPECT_FALSE(r.classes_c);
  EXPECT_EQ(r.preamble.size(), 2u);
  EXPECT_EQ(*r.total_observations.value, 20);
  ASSERT_EQ(r.warnings.size(), 1u);
  // The warning is kept as the whole line, with the blanks inside it, not taken apart into its two
  // totals.
  EXPECT_EQ(r.warnings[0], "*** Warning: Tot =    20. while Dtot =    19.");
  ASSERT_TRUE(r.empty_cells);
  EXPECT_EQ(*r.empty_cells->value, 2);
  // Both summaries are optional; this stops the test before the lines below dereference them.
  ASSERT_TRUE(r.g && r.chi2);
  EXPECT_EQ(r.g->value.text, "27.72589");
  EXPECT_EQ(*r.g->df.value, 1);
  ASSERT_TRUE(r.g->prob && r.g->permutations);
  EXPECT_EQ(*r.g->permutations->value, 99);
  EXPECT_EQ(*r.g->prob->value, 0.01);
  EXPECT_EQ(*r.chi2->value.value, 20);
  // The F summary belongs to other methods; a contingency table carries G and Chi2 instead.
  EXPECT_FALSE(r.f);
  ASSERT_TRUE(r.elapsed_seconds);
  EXPECT_EQ(r.elapsed_seconds->text, "0.01");
}

// With 0 permutations prob and permutations stay empty, not zero, so a caller can tell a
// probability that was not computed from one that is 0. The F summary differs: its lines carry a
// probability even then, as ReadsFSummary shows.
TEST(ParseResults, ContingencySummaryWithoutPermutationsHasNoProbability) {
  const Results r = parse_fixture("method1_no_permutations.txt");
  ASSERT_TRUE(r.g && r.chi2);
  EXPECT_EQ(r.g->value.text, "3.45678");
  EXPECT_EQ(*r.g->df.value, 2);
  EXPECT_FALSE(r.g->prob);
  EXPECT_FALSE(r.g->permutations);
  EXPECT_FALSE(r.chi2->prob);
  EXPECT_FALSE(r.empty_cells);
}

// The expected values are the printed texts, so 0.02000 must keep its last zeros. The number of
// permutations is read from the F line itself, apart from the one in the settings line.
TEST(ParseResults, ReadsFSummary) {
  struct Case {
    const char* file;
    const char* f, *perms, *prob, *lt, *eq;
  };
  const Case cases[] = {
      {"method3_groups.txt", "2.50000", "999", "0.02000", "980", "1"},
      // Without permutations the F lines still carry their probability.
      {"method4_no_permutations.txt", "1.75000", "0", "1.00000", "0", "1"},
      {"method6_no_class.txt", "0.00000", "9", "1.00000", "0", "10"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    const Results r = parse_fixture(c.file);
    ASSERT_TRUE(r.f);
    EXPECT_FALSE(r.g);
    EXPECT_EQ(r.f->value.text, c.f);
    EXPECT_EQ(r.f->permutations.text, c.perms);
    EXPECT_EQ(r.f->prob.text, c.prob);
    EXPECT_EQ(r.f->lt.text, c.lt);
    EXPECT_EQ(r.f->eq.text, c.eq);
    EXPECT_EQ(r.preamble.size(), 5u);
  }
}

TEST(ParseResults, ReadsClassLinesOfBothMatrices) {
  const Results five = parse_fixture("method5_eight_classes.txt");
  ASSERT_TRUE(five.classes_b);
  EXPECT_EQ(*five.classes_b->value, 8);
  EXPECT_FALSE(five.classes_c);
  EXPECT_EQ(five.file_b, "b-classes.txt");
  EXPECT_EQ(five.file_c, "c.txt");  // the class line sits between B and C

  // For C the class line follows the empty line after the header.
  const Results six = parse_fixture("method6_french.txt");
  ASSERT_TRUE(six.classes_c);
  EXPECT_EQ(*six.classes_c->value, 3);
  EXPECT_FALSE(six.classes_b);
}

// The parser has to recognise the French wording by itself, as no language is passed in. The total
// and the time are checked because a label missed in one language would leave them unset.
TEST(ParseResults, ReadsFrenchTexts) {
  const Results r = parse_fixture("method6_french.txt");
  EXPECT_EQ(r.language, Language::French);
  EXPECT_EQ(r.file_a, "a.txt");
  EXPECT_EQ(r.file_c, "c-classes.txt");
  EXPECT_EQ(*r.total_observations.value, 12);
  ASSERT_TRUE(r.elapsed_seconds);
  EXPECT_EQ(r.elapsed_seconds->text, "0.03");
  ASSERT_FALSE(r.preamble.empty());
  EXPECT_EQ(r.preamble.back(), "Probabilites incluent la correction de Hope (la vraie dans EQ)");
}

// A number too wide for its field is printed as asterisks. It leaves that one field unknown and
// does not spoil the rest: the probability on the same summary line, the total and the time are
// still read.
TEST(ParseResults, PermutationFieldsOfAsterisksAreUnknown) {
  const Results r = parse_fixture("method1_asterisks.txt");
  EXPECT_FALSE(r.permutations.known());
  ASSERT_TRUE(r.g && r.g->permutations);
  EXPECT_FALSE(r.g->permutations->known());
  EXPECT_EQ(*r.g->prob->value, 1.0);
  EXPECT_EQ(*r.total_observations.value, 21000);
  EXPECT_EQ(r.elapsed_seconds->text, "123.45");
}

TEST(ParseResults, WindowsLineEndsReadTheSame) {
  std::string text = testing::read_text(testing::fixture_path("method2_seven_columns.txt"));
  std::string crlf;
  // Doubles the line ends of the fixture, so that each newline becomes a carriage return and a
  // newline. Fields are counted back from the end of the line, so a carriage return left in place
  // would shift them all by one column.
  for (char c : text) crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
  const Results a = parse_text(text);
  const Results b = parse_text(crlf);
  ASSERT_EQ(b.rows.size(), a.rows.size());
  ASSERT_EQ(b.columns(), a.columns());
  for (std::size_t i = 0; i < a.rows.size(); ++i)
    for (std::size_t k = 0; k < a.rows[i].lines.size(); ++k)
      for (std::size_t j = 0; j < a.columns(); ++j)
        EXPECT_EQ(b.rows[i].lines[k].values[j].text, a.rows[i].lines[k].values[j].text);
}

TEST(ParseResults, ContinuationMayStartWithEightBlanks) {
  // The leading blank plus seven: values then sit one column to the right, still in 10-column
  // fields counted from the line's end.
  const std::string text =
      " Computing method 2.  Permutation method 1.  N. permutations =    0.\n"
      " One-tailed test in tail of statistic D(i,j).\n"
      " Total number of observations =    10.\n"
      "\n"
      " r(i,j)   0.10000   0.20000   0.30000   0.40000   0.50000   0.60000   0.70000\n"
      "           0.80000\n"
      " Real time spent:      0.01 seconds\n";
  const Results r = parse_text(text);
  // The continuation line has 18 characters, 8 blanks and one field of 10, where the usual one has
  // 7 + 10 = 17. Counted from the end, the last 10 characters still hold 0.80000, the eighth
  // value.
  ASSERT_EQ(r.columns(), 8u);
  EXPECT_EQ(r.rows[0].statistic().values[7].text, "0.80000");
}

// --- Files of lindqvar-max: the adjustment and the summaries of two models ------------------

TEST(ParseTwoModels, ReadsTheAdjustmentLine) {
  // The number of cells is rows times columns of the same fixtures in kLayouts: 2 x 3 = 6 for
  // max_method2_basic.txt, 1 x 8 = 8 for the eight classes and 0 for the table without a class.
  const struct {
    const char* file;
    const char* adjustment;
    double cells;
  } cases[] = {
      {"max_method2_basic.txt", "holm", 6},        {"max_method1_diagnostics.txt", "bonferroni", 4},
      {"max_method5_eight_classes.txt", "bh", 8},  {"max_method2_seven_columns.txt", "none", 7},
      {"max_method6_no_class.txt", "holm", 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    const Results r = parse_fixture(c.file);
    ASSERT_TRUE(r.two_models);
    EXPECT_EQ(r.model, 0);
    EXPECT_EQ(r.two_models->adjustment, c.adjustment);
    // Compares an optional with a plain number: an empty optional is unequal to any number, so an
    // unread count fails here without being dereferenced.
    EXPECT_EQ(r.two_models->cells.value, c.cells);
    EXPECT_EQ(r.probability_label(), "Padj");
    ASSERT_FALSE(r.preamble.empty());
    EXPECT_EQ(r.preamble.back().rfind("Pmax = max(P(m2), P(m4));", 0), 0u) << "kept as the last preamble line";
  }
  // A file of one model is not one of two.
  const Results one = parse_fixture("method2_basic.txt");
  EXPECT_FALSE(one.two_models);
  EXPECT_EQ(one.probability_label(), "Prob");
}

// The newer fields must be optional for the reader. An older file leaves the tail text empty, the
// smallest Padj unset and signs false, and is still accepted.
TEST(ParseTwoModels, ReadsTheTailTheSmallestPadjAndWhetherCountsHaveSigns) {
  const Results now = parse_fixture("max_method1_signs.txt");
  ASSERT_TRUE(now.two_models);
  EXPECT_EQ(now.two_models->tail, "two-sided");
  ASSERT_TRUE(now.two_models->smallest_padj);
  EXPECT_EQ(now.two_models->smallest_padj->text, "0.00120");
  EXPECT_TRUE(now.two_models->signs);
  // Files of the version before: no tail named, no Sign row.
  const Results before = parse_fixture("max_method1_diagnostics.txt");
  EXPECT_TRUE(before.two_models->tail.empty());
  EXPECT_FALSE(before.two_models->smallest_padj);
  EXPECT_FALSE(before.two_models->signs);
}

TEST(ParseTwoModels, ReadsTheHeaderAndDiagnosticsAsForOneModel) {
  const Results r = parse_fixture("max_method1_diagnostics.txt");
  EXPECT_EQ(r.file_a, "a.txt");
  EXPECT_EQ(r.file_c, "c-classes.txt");
  EXPECT_EQ(*r.total_observations.value, 13);
  ASSERT_EQ(r.warnings.size(), 1u);
  EXPECT_EQ(r.warnings[0], "*** Warning: Tot =    13. while Dtot =    12.");
  ASSERT_TRUE(r.empty_cells);
  EXPECT_EQ(*r.empty_cells->value, 1);
  // A file of two models may lack the line with the time spent, whereas for a file of one model
  // the CutBetweenBlocks case below expects a refusal when that line is absent.
  EXPECT_FALSE(r.elapsed_seconds);

  const Results five = parse_fixture("max_method5_eight_classes.txt");
  ASSERT_TRUE(five.classes_b);
  EXPECT_EQ(*five.classes_b->value, 8);
  EXPECT_EQ(five.file_c, "c.txt");
  const Results six = parse_fixture("max_method6_no_class.txt");
  ASSERT_TRUE(six.classes_c);
  EXPECT_EQ(*six.classes_c->value, 0);
}

// Each fixture lists the summaries it must have; nullopt means that the parser must leave that
// summary unset. Pmax is the larger of the two probabilities: 0.01 and 0.03 give 0.03 for the
// eight classes.
TEST(ParseTwoModels, SummariesCarryTheProbabilitiesOfBothModels) {
  struct Expect {
    const char* value;
    const char* df;  // empty for F
    const char* p2, *p4, *pmax;
  };
  const struct {
    const char* file;
    std::optional<Expect> g, chi2, f;
  } cases[] = {
      {"max_method1_diagnostics.txt", Expect{"9.12345", "1", "0.01000", "0.02000", "0.02000"},
       Expect{"7.20000", "1", "0.02000", "0.01000", "0.02000"}, std::nullopt},
      {"max_method5_eight_classes.txt", std::nullopt, std::nullopt,
       Expect{"3.25000", "", "0.01000", "0.03000", "0.03000"}},
      // An F that is not a finite number prints as asterisks: unknown, the probabilities read.
      {"max_method3_asterisks.txt", std::nullopt, std::nullopt,
       Expect{"**********", "", "0.04000", "0.06000", "0.06000"}},
      {"max_method6_no_class.txt", std::nullopt, std::nullopt, Expect{"0.00000", "", "1.00000", "1.00000", "1.00000"}},
      // Method 2 has no summary line.
      {"max_method2_basic.txt", std::nullopt, std::nullopt, std::nullopt},
  };
  // The ASSERT inside returns from this lambda only, so a summary without its model probabilities
  // is reported and the test goes on to the next one.
  auto check = [](const char* what, const Field& value, const std::optional<ModelProbabilities>& m, const Expect& e) {
    SCOPED_TRACE(what);
    EXPECT_EQ(value.text, e.value);
    EXPECT_EQ(value.known(), e.value[0] != '*');
    ASSERT_TRUE(m);
    EXPECT_EQ(m->p2.text, e.p2);
    EXPECT_EQ(m->p4.text, e.p4);
    EXPECT_EQ(m->pmax.text, e.pmax);
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    const Results r = parse_fixture(c.file);
    // These three make the dereferences below valid: once the presence agrees, c.g being set means
    // that r.g is set too. The block for G also reads chi2, so a case must give both or neither.
    ASSERT_EQ(r.g.has_value(), c.g.has_value());
    ASSERT_EQ(r.chi2.has_value(), c.chi2.has_value());
    ASSERT_EQ(r.f.has_value(), c.f.has_value());
    if (c.g) {
      check("G", r.g->value, r.g->models, *c.g);
      EXPECT_EQ(r.g->df.text, c.g->df);
      EXPECT_FALSE(r.g->prob) << "no probability of one model";
      check("Chi2", r.chi2->value, r.chi2->models, *c.chi2);
      EXPECT_EQ(r.chi2->df.text, c.chi2->df);
    }
    if (c.f) {
      check("F", r.f->value, r.f->models, *c.f);
      // lt and prob are plain fields in the F summary, not optional ones, so for two models their
      // absence shows as an empty text.
      EXPECT_TRUE(r.f->lt.text.empty()) << "no lt(F) line";
      EXPECT_TRUE(r.f->prob.text.empty());
    }
  }
}

// --- Files that are not complete results files ------------------------------------------------

const std::string kSettings2 = " Computing method 2.  Permutation method 1.  N. permutations =    9.\n";
// Three lines, also put behind other settings lines below. The wording about D(i,j) stays the same
// for all methods used here.
const std::string kPreamble2 =
    " One-tailed test in tail of statistic D(i,j).\n"
    " Probabilities include the Hope correction (true value in EQ).\n"
    " Total number of observations =    10.\n";
const std::string kHead2 = kSettings2 + kPreamble2;  // lines 1 to 4
const std::string kBlock2 =
    "\n"
    " r(i,j)   0.50000  -0.50000\n"
    " Min     -0.90000  -0.90000\n"
    " Moy      0.00000   0.00000\n"
    " Max      0.90000   0.90000\n"
    " N. LT          9         0\n"
    " N. EQ          1         1\n"
    " Prob     0.10000   0.10000\n";

const std::string kMaxSettings2 = " Computing method 2.  Permutation models 2 and 4.  N. permutations =    9.\n";
// Counts 4 cells, which takes two of the two-column blocks of kMaxBlock2. A case with one block
// alone is therefore a table that has lost a row.
const std::string kMaxHead2 =
    kMaxSettings2 + " Pmax = max(P(m2), P(m4)); Padj = Pmax adjusted over the   4 cells: holm.\n" + kPreamble2;  // lines 1 to 5
const std::string kMaxAdjustment1 = " Pmax = max(P(m2), P(m4)); Padj = Pmax adjusted over the   1 cells: holm.\n";
const std::string kMaxBlock2 =
    "\n"
    " r(i,j)   0.50000  -0.50000\n"
    " P(m2)    0.10000   0.20000\n"
    " P(m4)    0.30000   0.10000\n"
    " Pmax     0.30000   0.20000\n"
    " Padj     0.60000   0.60000\n";

struct BadCase {
  // Used as the test name as it stands, so it must be unique and made of letters, digits and
  // underscores.
  const char* name;
  std::string text;
  const char* message;  // part of the error text
  // Counted from 1, empty lines included; 0 when the text is not recognised as a results file, so
  // that there is no line to name.
  int line;
};

const BadCase kBad[] = {
    {"Empty", "", "not a lindqvar results file", 0},
    {"Prose", "Field notes, June.\nThree plots visited.\n", "not a lindqvar results file", 0},
    // A run that ended at the model question keeps only the header.
    {"HeaderOnly", " Matrix A = a.txt\n Matrix B = b.txt\n Matrix C = c.txt\n\n", "stopped before its analysis", 4},
    {"NoTotal", kSettings2 + " One-tailed test in tail of statistic D(i,j).\n", "ends before the number of observations",
     2},
    // A wrong shape of B or C stops the run after the number of observations.
    {"StoppedBeforeTable", kHead2, "no result table", 4},
    {"MethodOutOfRange", " Computing method 7.  Permutation method 1.  N. permutations =    9.\n" + kPreamble2,
     "unreadable method", 1},
    {"ModelOutOfRange", " Computing method 2.  Permutation method 0.  N. permutations =    9.\n" + kPreamble2,
     "unreadable permutation model", 1},
    {"LetterInField", kHead2 + "\n r(i,j)   0.5000x\n", "unreadable table value", 6},
    {"FieldTooNarrow", kHead2 + "\n r(i,j)  0.50000\n", "10-column fields", 6},
    {"ContinuationFirst", kHead2 + "\n          0.50000\n", "continuation line without its table row", 6},
    {"ContinuationAfterEmptyLine", kHead2 + "\n r(i,j)   0.50000\n\n          0.50000\n",
     "continuation line without its table row", 8},
    {"RowBeforeStatistic", kHead2 + "\n Min      0.50000\n", "before the first statistic row", 6},
    {"ShortRow",
     kHead2 + kBlock2 + "\n r(i,j)   0.50000  -0.50000\n Min     -0.90000\n",
     "has 1 value, the table has 2 columns", 15},
    {"LabelOfOtherMethod", kHead2 + "\n D(i,j)   0.50000\n", "does not fit method 2", 6},
    {"CutInsideABlock", kHead2 + kBlock2 + "\n r(i,j)   0.50000  -0.50000\n Min     -0.90000  -0.90000\n",
     "the file ends inside table row 2, before its 'Moy' line", 15},
    {"MissingContingencySummary",
     " Computing method 1.  Permutation method 1.  N. permutations =    0.\n" + kPreamble2 +
         "\n D(i,j)   3.00000\n",
     "ends before the G and Chi2 lines", 6},
    {"MissingSecondFLine",
     " Computing method 3.  Permutation method 1.  N. permutations =    0.\n" + kPreamble2 +
         "\n D(i,j)   0.30000\n\n F =    1.75000   Prob. (    0 perm.) =  1.00000\n",
     "ends before the F lines", 8},
    {"TableAfterSummary",
     " Computing method 3.  Permutation method 1.  N. permutations =    0.\n" + kPreamble2 +
         "\n F =    1.75000   Prob. (    0 perm.) =  1.00000\n lt(F) =    0   eq(F) =    1\n D(i,j)   0.30000\n",
     "after the summary lines", 8},
    {"StrayText", kHead2 + kBlock2 + "Thanks for reading.\n", "unexpected line", 13},
    // Files cut short. A file of 9 permutations cut after its first statistic row is not a run
    // without permutations; a method 2 file cut between blocks has no summary to miss, only the
    // time spent.
    {"CutAfterFirstStatistic", kHead2 + kBlock2.substr(0, kBlock2.find(" Min")),
     "the file ends inside table row 1, before its 'Min' line", 6},
    {"CutBetweenBlocks", kHead2 + kBlock2 + kBlock2, "the file ends before the 'Real time spent:' line", 20},
    {"CutInsideAContinuation",
     kHead2 + "\n r(i,j)   0.10000   0.20000   0.30000   0.40000   0.50000   0.60000   0.70000\n"
              "           0.80000\n Min      0.10000   0.20000   0.30000   0.40000   0.50000   0.60000   0.70000\n",
     "table line 'Min' has 7 values, the table has 8 columns", 8},
    {"TwoFilesInOne", kHead2 + kBlock2 + " Real time spent:      0.01 seconds\n" + kHead2,
     "unexpected line after the time spent", 14},
    {"RowsMissingUnderTheirClasses",
     " Matrix C = c.txt\n Variable C:  3 classes\n"
     " Computing method 6.  Permutation method 1.  N. permutations =    0.\n" + kPreamble2 +
         "\n D(i,j)   0.30000\n\n D(i,j)   0.40000\n\n F =    1.75000   Prob. (    0 perm.) =  1.00000\n"
         " lt(F) =    0   eq(F) =    1\n Real time spent:      0.01 seconds\n",
     "the table has 2 rows where the header counts 3 classes", 14},
    {"TwoModelsCutInsideTheLastNumber",
     " Computing method 3.  Permutation models 2 and 4.  N. permutations =    9.\n" + kMaxAdjustment1 + kPreamble2 +
         "\n D(i,j)   0.30000\n P(m2)    0.10000\n P(m4)    0.10000\n Pmax     0.10000\n Padj     0.10000\n"
         "\n F =    1.75000 P(m2) =   0.10000 P(m4) =   0.10000 Pmax =   0.1\n",
     "Pmax field cut short: '0.1'", 13},
    // Files of models 2 and 4.
    {"TwoModelsWithoutAdjustment", kMaxSettings2 + kPreamble2 + kMaxBlock2, "no adjustment line", 4},
    {"TwoModelsUnreadableAdjustment",
     kMaxSettings2 + " Pmax = max(P(m2), P(m4)); Padj = Pmax adjusted over the   2 cells: holm\n" + kPreamble2 +
         kMaxBlock2,
     "unreadable adjustment 'holm'", 2},
    // One block of two values where the adjustment counts four cells: a second block lost.
    {"TwoModelsBlockLost", kMaxHead2 + kMaxBlock2,
     "the adjustment counts 4 cells, the table has 2", 2},
    // A count no table can have (it once overflowed its conversion).
    {"TwoModelsCellCountBeyondRange",
     kMaxSettings2 + " Pmax = max(P(m2), P(m4)); Padj = Pmax adjusted over the 20000000000000000000000000000000000000000 cells: holm.\n" +
         kPreamble2 + kMaxBlock2,
     "the adjustment counts 20000000000000000000000000000000000000000 cells, the table has 2", 2},
    {"TwoModelsBlockWithoutPadj",
     kMaxHead2 + kMaxBlock2.substr(0, kMaxBlock2.find(" Padj")) + kMaxBlock2,
     "table row 1 ends before its 'Padj' line", 10},
    {"TwoModelsLinesSwapped",
     kMaxHead2 + "\n r(i,j)   0.50000  -0.50000\n P(m4)    0.10000   0.10000\n P(m2)    0.10000   0.10000\n",
     "table line 'P(m4)' where table row 1 should have 'P(m2)'", 8},
    {"TwoModelsLineAfterPadj", kMaxHead2 + kMaxBlock2 + " Prob     0.10000   0.10000\n" + kMaxBlock2,
     "table line 'Prob' after 'Padj'", 12},
    // Method 1 of lindqvar-max: a Sign row in the first block is wanted in every block.
    {"TwoModelsSignRowMissing",
     " Computing method 1.  Permutation models 2 and 4.  N. permutations =    9.\n"
     " Pmax = max(P(m2), P(m4)); Padj = Pmax adjusted over the   2 cells: holm.\n" + kPreamble2 +
         "\n D(i,j)   3.00000\n Sign           1\n P(m2)    0.10000\n P(m4)    0.10000\n Pmax     0.10000\n"
         " Padj     0.20000\n\n D(i,j)   1.00000\n P(m2)    0.10000\n P(m4)    0.10000\n Pmax     0.10000\n"
         " Padj     0.20000\n",
     "table line 'P(m2)' where table row 2 should have 'Sign'", 15},
    // lindqvar's summary lines in a file of two models.
    {"TwoModelsOneModelSummary",
     " Computing method 3.  Permutation models 2 and 4.  N. permutations =    9.\n" + kMaxAdjustment1 + kPreamble2 +
         "\n F =    1.75000   Prob. (    9 perm.) =  1.00000\n",
     "unreadable F line of models 2 and 4", 7},
    {"TwoModelsLtLine",
     " Computing method 3.  Permutation models 2 and 4.  N. permutations =    9.\n" + kMaxAdjustment1 + kPreamble2 +
         "\n F =    1.75000 P(m2) =   1.00000 P(m4) =   1.00000 Pmax =   1.00000\n lt(F) =    0   eq(F) =    1\n",
     "lt(F) line in a file of models 2 and 4", 8},
    {"TwoModelsGOfOneModel",
     " Computing method 1.  Permutation models 2 and 4.  N. permutations =    9.\n" + kMaxAdjustment1 + kPreamble2 +
         "\n G    =    3.00000 DF =    1 Prob.(    9 perm.) =  0.10000\n",
     "unreadable summary line of models 2 and 4", 7},
    {"TwoModelsMissingFLine",
     " Computing method 3.  Permutation models 2 and 4.  N. permutations =    9.\n" + kMaxAdjustment1 + kPreamble2 +
         "\n D(i,j)   0.30000\n P(m2)    0.10000\n P(m4)    0.10000\n Pmax     0.10000\n Padj     0.10000\n",
     "ends before the F line", 11},
};

// Prints the name alone; the text of a case runs over many lines and would bury the failure
// message.
void PrintTo(const BadCase& c, std::ostream* os) { *os << c.name; }

class BadFiles : public ::testing::TestWithParam<BadCase> {};

// The three checks belong together: the right message, the right line, and a text without a
// newline, which the program can print as one error line.
TEST_P(BadFiles, AreRefusedWithTheLineAtFault) {
  const BadCase& c = GetParam();
  try {
    parse_text(c.text);
    // Reached only when parse_text returns. An exception of another type passes the handler below
    // and is reported by gtest as a failure of this case.
    FAIL() << "accepted";
  } catch (const ParseError& e) {
    EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << e.what();
    EXPECT_EQ(e.line(), c.line) << e.what();
    EXPECT_EQ(std::string(e.what()).find('\n'), std::string::npos) << "one line";
  }
}

INSTANTIATE_TEST_SUITE_P(EveryFault, BadFiles, ::testing::ValuesIn(kBad),
                         [](const ::testing::TestParamInfo<BadCase>& paramInfo) { return std::string(paramInfo.param.name); });

// Files that the programs wrote, cut at every byte: each cut that loses more than blanks at
// the end is refused with the line it ends at, never read as a smaller table or another number.
TEST(CutFiles, EveryCutOfARealFileIsRefused) {
  // Counts the files that were really cut, for the check at the end.
  std::size_t files = 0;
  // An empty name gives the directory of the fixtures itself, so a new file whose name starts with
  // real is covered without being listed here.
  for (const auto& entry : std::filesystem::directory_iterator(testing::fixture_path(""))) {
    const std::string name = entry.path().filename().string();
    if (name.rfind("real", 0) != 0 || entry.path().extension() != ".txt") continue;
    ++files;
    SCOPED_TRACE(name);
    const std::string whole = testing::read_text(entry.path().string());
    // Picks the parser from the text it is given, not from the whole file. A cut may remove what
    // marks a file of labelled tables and so send it to the other parser, which must refuse it as
    // well.
    const auto parse = [](const std::string& text) {
      std::istringstream in(text);
      if (is_table_results(text)) parse_table_results(in);
      else parse_results(in);
    };
    // The whole file must be accepted first; otherwise the refusals below would prove nothing
    // about the cuts.
    ASSERT_NO_THROW(parse(whole));
    // One past the last character that is not a blank or a line end. Cuts from there on lose no
    // content and may be accepted, so the loop stops before them; its last cut, at content - 1,
    // takes away exactly one visible character.
    const std::size_t content = whole.find_last_not_of(" \r\n") + 1;
    for (std::size_t cut = 0; cut < content; ++cut) {
      try {
        parse(whole.substr(0, cut));
        ADD_FAILURE() << "cut after byte " << cut << " accepted";
        // One report per file is enough: a parser that accepts one cut may accept thousands of its
        // neighbours.
        break;
      } catch (const ParseError& e) {
        // Only a file without a single line of results has no line to name.
        if (e.line() == 0 && cut > whole.find("Computing method")) {
          ADD_FAILURE() << "cut after byte " << cut << ": no line named: " << e.what();
          break;
        }
      }
    }
  }
  // Without this the test would pass with nothing checked if the files were renamed or moved; it
  // needs at least 21 of them.
  EXPECT_GT(files, 20u);
}

}  // namespace
}  // namespace lqplot
