// Reader of the results files that lindqvar and lindqvar-max write.
//
// The file is line oriented and machine written: header lines naming the input files, the
// settings line, a preamble, the number of observations, the contingency diagnostics, then
// the result table (one block of labelled rows per habitat-side row) and the summary lines.
// Table rows are fixed-width: a blank, a 6-column label, then 10-column fields, 7 per line,
// the rest on continuation lines that start with blanks. Fields can touch each other (a
// field that does not fit is all asterisks), so fields are cut by position, never split on
// blanks. English and French files differ only in the header, settings and preamble texts.
//
// Every block must hold the rows its settings announce, in order: a file cut short is refused
// at the line it ends at, never read as a smaller table.
//
// lindqvar-max writes the same layout for two models at once: its settings line names
// "Permutation models 2 and 4", the preamble ends with the line of the adjustment, each block
// holds the rows "D(i,j)" (or "r(i,j)"), for method 1 "Sign", then "P(m2)", "P(m4)", "Pmax" and
// "Padj"; the preamble names the tail of the cell tests and the smallest possible Padj; the G, Chi2
// and F lines carry P(m2), P(m4) and Pmax in place of one probability (F has no lt(F) line).
// Such a file reads into the same Results, with `two_models` set.
#pragma once

#include <istream>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace lqplot {

// One number field as printed. A field of asterisks did not fit its width: it has no value.
struct Field {
  std::string text;  // without the padding blanks
  std::optional<double> value;

  bool known() const { return value.has_value(); }
};

// Reads a field: blanks around it are dropped; all asterisks is an unknown value. Returns
// nothing when the text is neither a number nor asterisks.
std::optional<Field> parse_field(std::string_view text);

// One labelled row of the table ("D(i,j)", "Min", "N. LT", ...), its continuation lines joined.
struct TableLine {
  std::string label;
  std::vector<Field> values;  // one per column
  int line_number = 0;        // of its first line in the file
};

// The block of one habitat-side row: the statistic row first, then the permutation rows.
struct TableRow {
  std::vector<TableLine> lines;

  const TableLine& statistic() const { return lines.front(); }
  // The line with this label, or nullptr.
  const TableLine* find(std::string_view label) const;
  // Value of column `col` in the line with this label, or nullptr when the line is absent.
  const Field* cell(std::string_view label, std::size_t col) const;
};

// The probabilities of a summary statistic in a file of models 2 and 4.
struct ModelProbabilities {
  Field p2, p4, pmax;
};

// "G    = ..." or "Chi2 = ...": the probability part is absent with 0 permutations. In a file
// of models 2 and 4 there is no single probability: `models` holds them instead.
struct ContingencySummary {
  Field value;
  Field df;
  std::optional<Field> permutations;
  std::optional<Field> prob;
  std::optional<ModelProbabilities> models;
};

// The two F lines. A file of models 2 and 4 has one F line: `value` and `models` are read,
// the other fields stay empty.
struct FSummary {
  Field value;
  Field permutations;
  Field prob;
  Field lt;
  Field eq;
  std::optional<ModelProbabilities> models;
};

// What a file of models 2 and 4 says about its adjustment.
struct TwoModels {
  std::string adjustment;  // as written: "holm", "bonferroni", "bh" or "none"
  Field cells;             // the number of cells adjusted over
  // "two-sided", "observed direction (one-tailed)" or "lower (one-tailed)"; empty in files of
  // versions that tested every cell in its observed direction and did not say so.
  std::string tail;
  std::optional<Field> smallest_padj;  // the smallest Padj the permutations allow
  // Method 1: each block has a "Sign" row after D(i,j): 1 when the count lies above its
  // permutation mean under both models, -1 below under both, 0 otherwise.
  bool signs = false;
};

enum class Language { English, French };

struct Results {
  Language language = Language::English;
  std::string file_a, file_b, file_c;     // as echoed in the header, trailing blanks dropped
  std::optional<Field> classes_b, classes_c;  // class lines (methods 5 and 6)
  int method = 0;                         // 1 to 6
  int model = 0;                          // 1 to 4; 0 in a file of models 2 and 4
  std::optional<TwoModels> two_models;    // a file of lindqvar-max
  Field permutations;                     // asterisks above 99999
  std::vector<std::string> preamble;      // lines between the settings and the total, as written
                                          // (with the adjustment line of two models)
  Field total_observations;
  std::optional<Field> empty_cells;       // "Number of empty cells (Obs=0) in D ="
  std::vector<std::string> warnings;      // "*** Warning" lines, without the leading blank
  std::vector<TableRow> rows;
  std::optional<ContingencySummary> g, chi2;  // method 1
  std::optional<FSummary> f;                  // methods 3 to 6
  std::optional<Field> elapsed_seconds;

  // Number of columns of the table (0 when it has no rows or rows of labels alone).
  std::size_t columns() const { return rows.empty() ? 0 : rows.front().statistic().values.size(); }
  // Statistic label of the table: "r(i,j)" for method 2, "D(i,j)" otherwise.
  std::string_view statistic_label() const { return method == 2 ? "r(i,j)" : "D(i,j)"; }
  // Label of the probability each cell is judged by: "Padj" for two models, else "Prob".
  std::string_view probability_label() const { return two_models ? "Padj" : "Prob"; }
};

// What is wrong with a file, in one line. `line` is 0 when the fault is not at one line.
class ParseError : public std::runtime_error {
 public:
  ParseError(const std::string& what, int line) : std::runtime_error(what), line_(line) {}
  int line() const { return line_; }

 private:
  int line_;
};

// Reads a whole results file. Throws ParseError when the text is not a complete results file.
Results parse_results(std::istream& in);

}  // namespace lqplot
