/*
 * Writes an analysis as plain text: the settings and variables first, then three aligned tables.
 * Each table is gathered row by row in a Columns and written once complete, because the widths
 * depend on its longest tokens. Names pass through resultsToken, so a blank inside one cannot
 * split a column, and the probabilities share one number of decimals derived from the permutation
 * count. The row of S is met while the pairs are gathered and is held back for the last table.
 */
#include "tables/table_results_file.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <ostream>
#include <vector>

#include "stats/adjust.h"
#include "tables/table_analysis.h"

namespace lq::tables {

// The name wet "A" holds a blank and quotes, so it becomes "wet ""A""". A plain name such as pH is
// returned unchanged.
std::string resultsToken(const std::string& name) {
  const bool plain = !name.empty() && name != "-" && name[0] != '"' &&
                     name.find_first_of(" \t\"\r\n") == std::string::npos;
  if (plain) return name;
  std::string q = "\"";
  for (char c : name) {
    if (c == '"') q += '"';
    // A line end inside a name would end the row: shown as a blank.
    q += c == '\r' || c == '\n' ? ' ' : c;
  }
  return q + '"';
}

// For 999999 permutations N is 1000000, which has 7 digits, so the smallest probability shows as
// 0.0000010. With 999 permutations the 4 digits give way to the minimum of 5.
int probabilityDecimals(long long permutations) {
  int digits = 1;
  for (long long n = permutations + 1; n >= 10; n /= 10) ++digits;
  return std::max(5, digits);
}

namespace {

// NaN and infinities are spelled out here because the text printf gives them varies by platform.
// An infinite value can occur: F is infinite when the groups have no variation within them.
std::string fixed(double value, int decimals) {
  if (std::isnan(value)) return "NaN";
  if (std::isinf(value)) return value > 0 ? "Inf" : "-Inf";
  // The largest double has 309 digits before the point; with a sign, the point and at most 19
  // decimals from probabilityDecimals that is 330 characters, which fits.
  char text[400];
  std::snprintf(text, sizeof text, "%.*f", decimals, value);
  return text;
}

// Seventeen significant digits are enough to read the same double back, and %g drops trailing
// zeros, so a total of 120 is written as 120.
std::string count(double value) {
  char text[64];
  std::snprintf(text, sizeof text, "%.17g", value);
  return text;
}

// Rows of tokens written as columns: names left-aligned, numbers right-aligned, two blanks
// between columns.
class Columns {
 public:
  explicit Columns(std::vector<bool> rightAligned) : right_(std::move(rightAligned)) {}
  void add(std::vector<std::string> row) { rows_.push_back(std::move(row)); }
  void write(std::ostream& out) const {
    // The alignment flags fix the number of columns: a row may be shorter, but must not have more
    // tokens than there are flags, since width and right_ are indexed by its positions.
    std::vector<std::size_t> width(right_.size(), 0);
    for (const auto& row : rows_)
      for (std::size_t c = 0; c < row.size(); ++c) width[c] = std::max(width[c], row[c].size());
    for (const auto& row : rows_) {
      std::string line = " ";
      for (std::size_t c = 0; c < row.size(); ++c) {
        const std::string pad(width[c] - row[c].size(), ' ');
        if (c > 0) line += "  ";
        // The last token of a left-aligned row gets no padding, so the line does not end in
        // blanks.
        line += right_[c] ? pad + row[c] : row[c] + (c + 1 < row.size() ? pad : "");
      }
      out << line << '\n';
    }
  }

 private:
  std::vector<bool> right_;
  std::vector<std::vector<std::string>> rows_;
};

// The bare - cannot be mistaken for a level named -, because resultsToken puts that name in
// quotes.
std::string level(const std::string& name) { return name.empty() ? "-" : resultsToken(name); }

void describe(std::ostream& out, const char* label, const std::vector<Variable>& variables) {
  for (const Variable& v : variables) {
    out << ' ' << label << ' ' << resultsToken(v.name);
    if (!v.categorical) {
      out << " quantitative\n";
      continue;
    }
    out << " categorical " << v.levels.size() << (v.levels.size() == 1 ? " level:" : " levels:");
    for (const std::string& l : v.levels) out << ' ' << resultsToken(l);
    out << '\n';
  }
}

}  // namespace

void writeResultsFile(std::ostream& out, const AnalysisResult& result, const TableData& data) {
  const AnalysisSettings& s = result.settings;
  const bool both = s.model == ModelChoice::Max;
  // Printed only when a single model was run; for Max the header names both models instead.
  const int model = modelNumber(s.model);
  const int decimals = probabilityDecimals(s.permutations);
  const auto p = [&](double v) { return fixed(v, decimals); };

  out << " Fourth-corner analysis of labelled tables\n";
  out << " Community = " << result.files[0] << '\n';
  out << " Traits    = " << result.files[1] << '\n';
  out << " Habitat   = " << result.files[2] << '\n';
  out << " Matched: " << result.species << " species, " << result.sites << " sites, "
      << result.presences << " presences, total abundance " << count(result.totalAbundance)
      << '\n';
  describe(out, "Trait", data.traits);
  describe(out, "Habitat", data.habitat);
  out << " Permutations: " << s.permutations << " per model, ";
  if (both)
    out << "models 2 and 4; Pmax = max(P(m2), P(m4))\n";
  else
    out << "model " << model << '\n';
  out << " Tail: "
      << (s.tail == Tail::Two ? "two-sided" : "one-tailed in the observed direction")
      << " for r and counts; F, G, Chi2 and S in the upper tail\n";
  // The header precedes the table, so the cells are counted in a pass of their own. Rows that are
  // not cells stay out of the number, and their tables have no Padj column.
  std::size_t cells = 0;
  for (const ResultRow& r : result.rows) cells += r.isCell;
  out << " Adjustment: " << adjustmentName(s.adjustment) << " over the " << cells
      << (cells == 1 ? " cell" : " cells") << " (Padj)\n";

  out << "\n Cells\n";
  // Each title added to head needs its flag in right at the same step. The table has 9 columns for
  // one model and 11 for both.
  std::vector<bool> right = {false, false, false, false, false, true};
  std::vector<std::string> head = {"habitat", "level", "trait", "level", "statistic", "observed"};
  const std::vector<std::string> probHeads =
      both ? std::vector<std::string>{"P(m2)", "P(m4)", "Pmax"} : std::vector<std::string>{"P"};
  for (const auto& h : probHeads) head.push_back(h), right.push_back(true);
  head.push_back("Padj"), right.push_back(true);
  head.push_back("direction"), right.push_back(true);
  Columns table(right);
  table.add(head);
  // Adds the tokens in the order of probHeads, so the two must change together. With one model,
  // pMax alone fills the column headed P.
  const auto probabilities = [&](const ResultRow& r, std::vector<std::string>& row) {
    if (both) {
      row.push_back(p(r.pModel2));
      row.push_back(p(r.pModel4));
    }
    row.push_back(p(r.pMax));
  };
  for (const ResultRow& r : result.rows) {
    if (!r.isCell) continue;
    std::vector<std::string> row = {resultsToken(r.habitat), level(r.habitatLevel),
                                    resultsToken(r.trait),   level(r.traitLevel),
                                    r.statistic,             fixed(r.observed, 5)};
    probabilities(r, row);
    row.push_back(p(r.pAdjusted));
    row.push_back(r.direction > 0 ? "+" : r.direction < 0 ? "-" : "0");
    table.add(row);
  }
  table.write(out);

  out << "\n Pairs of variables\n";
  std::vector<bool> pairRight = {false, false, false, true};
  std::vector<std::string> pairHead = {"habitat", "trait", "statistic", "observed"};
  for (const auto& h : probHeads) pairHead.push_back(h), pairRight.push_back(true);
  Columns pairs(pairRight);
  pairs.add(pairHead);
  // Points into result.rows, which stays unchanged during the call, so no copy is needed.
  const ResultRow* global = nullptr;
  for (const ResultRow& r : result.rows) {
    if (r.isCell) continue;
    // The row of S is not a cell either, so without this test it would be listed among the pairs.
    if (r.statistic == "S") {
      global = &r;
      continue;
    }
    std::vector<std::string> row = {resultsToken(r.habitat), resultsToken(r.trait), r.statistic,
                                    fixed(r.observed, 5)};
    probabilities(r, row);
    pairs.add(row);
  }
  pairs.write(out);

  out << "\n Whole table: S = sum of r^2 over every habitat column x trait column\n";
  std::vector<bool> globalRight = {false, true};
  std::vector<std::string> globalHead = {"statistic", "observed"};
  for (const auto& h : probHeads) globalHead.push_back(h), globalRight.push_back(true);
  Columns whole(globalRight);
  whole.add(globalHead);
  // Without a row for S the table consists of its heading alone.
  if (global != nullptr) {
    std::vector<std::string> row = {"S", fixed(global->observed, 5)};
    probabilities(*global, row);
    whole.add(row);
  }
  whole.write(out);
}

}  // namespace lq::tables
