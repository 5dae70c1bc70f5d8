/*
 * Renders a finished `MaxTable` as a fixed-width results listing and as CSV. Both writers walk the
 * row-major vectors through `t.cell` and send whole lines to a `ResultsFile`; the overloads that
 * take a name open and close the file themselves, while the others leave both to the caller. Apart
 * from the smallest reachable Padj and its warning, the figures come straight from the table, so
 * `combineModels` must have filled `pmax` and `padj` before either writer runs.
 */
#include "max/max_report.h"

#include <cmath>
#include <memory>

#include "base/fields.h"
#include "base/results_file.h"
#include "base/results_header.h"
#include "base/texts.h"
#include "base/workspace.h"
#include "stats/compute.h"
#include "stats/report.h"
#include "base/methods.h"

namespace lqmax {

namespace {

constexpr lq::Language kLang = lq::Language::English;  // as lindqvar writes

std::string text(lq::Text t) { return lq::tr(t, kLang); }

// Picks row i out of a row-major vector, so `values` needs an entry for every cell of the table; a
// shorter one would be read past its end.
void tableRow(lq::ResultsFile& out, const char* label, const std::vector<double>& values,
              const MaxTable& t, int i) {
  std::vector<std::string> fields;
  for (int j = 0; j < t.ncol; ++j) fields.push_back(lq::realField(values[t.cell(i, j)], 10, 5));
  lq::writeTableRow(out, label, fields.data(), t.ncol);
}

void integerRow(lq::ResultsFile& out, const char* label, const std::vector<int>& values,
                const MaxTable& t, int i) {
  std::vector<std::string> fields;
  for (int j = 0; j < t.ncol; ++j) fields.push_back(lq::intField(values[t.cell(i, j)], 10));
  lq::writeTableRow(out, label, fields.data(), t.ncol);
}

std::string tailLine(const MaxTable& t) {
  const std::string lead = " Tail of the cell tests: ";
  if (lq::testsGroups(t.method)) return lead + "lower (one-tailed).";
  return lead + (t.tail == lq::Tail::Two ? "two-sided." : "observed direction (one-tailed).");
}

// Eleven columns hold any 32-bit int with its sign; the padding is then cut off, so 7 is written
// as 7 with no blanks before it.
std::string csvIndex(int v) {
  const std::string field = lq::intField(v, 11);
  return field.substr(field.find_first_not_of(' '));
}

// A CSV number: the field's digits without its padding; a value that is not finite by name.
std::string csvNumber(double v, int decimals) {
  if (std::isnan(v)) return "NaN";
  if (std::isinf(v)) return v > 0 ? "Inf" : "-Inf";
  // Wide enough for every finite double at these decimals.
  const std::string field = lq::realField(v, 340, decimals);
  return field.substr(field.find_first_not_of(' '));
}

}  // namespace

// An empty result means that 0.05 is within reach. With 100 cells under Holm and a smallest
// probability of 0.001, the limit is 0.1 and the warning is given.
std::string unreachableLevel(const MaxTable& t) {
  if (smallestAdjusted(t) <= 0.05) return "";
  return "no Padj can reach 0.05 with " + std::to_string(t.nperm) + " permutations; " +
         std::to_string(permutationsFor005(t)) + " or more would allow it";
}

// A probability from N permutations can be as small as about 1/(N + 1), so the decimals grow with
// N: 999 gives 5, while 999999 gives 6 and still shows 0.000001.
int csvProbabilityDecimals(int nperm) {
  const int digits = static_cast<int>(std::to_string(nperm).size());
  return digits > 5 ? digits : 5;
}

void writeResults(const MaxTable& t, const std::string& fileName) {
  lq::ResultsFile out;
  out.open(fileName);
  writeResults(t, out);
  out.close();
}

void writeResults(const MaxTable& t, lq::ResultsFile& out) {
  out.line(lq::headerLine(kLang, 'A', t.fileA));
  out.line(lq::headerLine(kLang, 'B', t.fileB));
  if (lq::classesInB(t.method)) out.line(lq::classLine('B', t.nclass));
  out.line(lq::headerLine(kLang, 'C', t.fileC));
  out.line("");
  if (lq::classesInC(t.method)) out.line(lq::classLine('C', t.nclass));

  out.line(lq::lineOf(text(lq::Text::SettingsMethod) + lq::intField(t.method, 2) +
                      ".  Permutation models 2 and 4" + text(lq::Text::SettingsPermutations) +
                      lq::intField(t.nperm, 5) + "."));
  // `t.tail` matters only for methods that pair variables; for the others a two-sided setting is
  // passed over and the usual preamble is written.
  if (lq::pairsVariables(t.method) && t.tail == lq::Tail::Two) {
    out.line(" Two-sided test of D(i,j): P = min(1, 2 x min(P_lower, P_upper)) in each model.");
    out.line(lq::lineOf(text(lq::Text::PreambleHope)));
  } else {
    lq::writePreamble(t.method, kLang, out);
  }
  out.line(lq::lineOf("Pmax = max(P(m2), P(m4)); Padj = Pmax adjusted over the" +
                      lq::intField(static_cast<long long>(t.pmax.size()), 4) +
                      " cells: " + adjustmentName(t.adjustment) + "."));
  out.line(tailLine(t));
  out.line(" Smallest possible Padj =" + lq::realField(smallestAdjusted(t), 10, 5) + ".");
  if (const std::string warning = unreachableLevel(t); !warning.empty())
    out.line(" *** Warning: " + warning + ".");
  out.line(lq::lineOf(text(lq::Text::TotalObservations) + lq::realField(t.total, 7, 0)));
  if (lq::isContingency(t.method)) {
    // The diagnostics read only the total and the language of the data.
    auto obs = std::make_unique<lq::Observed>();
    obs->lang = kLang;
    obs->total = t.total;
    lq::writeTestDiagnostics(*obs, t.diag, out);
  }

  for (int i = 0; i < t.nrow; ++i) {
    out.line("");
    tableRow(out, lq::isCorrelation(t.method) ? "r(i,j)" : "D(i,j)", t.statistic, t, i);
    // The size test keeps `integerRow` from indexing an empty vector when no directions were
    // computed.
    if (lq::isContingency(t.method) && t.direction.size() == t.statistic.size())
      integerRow(out, "Sign", t.direction, t, i);
    tableRow(out, "P(m2)", t.p2, t, i);
    tableRow(out, "P(m4)", t.p4, t, i);
    tableRow(out, "Pmax", t.pmax, t, i);
    tableRow(out, "Padj", t.padj, t, i);
  }
  out.line("");

  // Method 2 has no summaries, so nothing is written here for it. No Padj appears, because the
  // adjustment covers the cells alone.
  for (const Summary& s : t.summaries) {
    std::string line = " " + s.label;
    if (lq::isContingency(t.method)) {
      line.resize(5, ' ');  // "G" and "Chi2" in 4 columns, as lindqvar writes them
      line += " = " + lq::realField(s.value, 10, 5) + " DF = " + lq::intField(t.df, 4);
    } else {
      line += " = " + lq::realField(s.value, 10, 5);
    }
    line += " P(m2) =" + lq::realField(s.p2, 10, 5) + " P(m4) =" + lq::realField(s.p4, 10, 5) +
            " Pmax =" + lq::realField(s.pmax, 10, 5);
    out.line(line);
  }
  if (lq::isContingency(t.method)) out.line("");
}

void writeCsv(const MaxTable& t, const std::string& fileName) {
  lq::ResultsFile out("CSV file");
  out.open(fileName);
  writeCsv(t, out);
  out.close();
}

void writeCsv(const MaxTable& t, lq::ResultsFile& out) {
  out.line("row,column,statistic,p_model2,p_model4,p_max,p_adjusted,direction,tail");
  // Only the probabilities use these decimals; the statistic keeps five.
  const int d = csvProbabilityDecimals(t.nperm);
  const std::string tail = tailName(t);
  for (int i = 0; i < t.nrow; ++i)
    for (int j = 0; j < t.ncol; ++j) {
      const std::size_t k = t.cell(i, j);
      // Methods that test groups have no directions; the field is then left blank but its commas
      // stay, so each line keeps nine columns.
      const std::string direction =
          k < t.direction.size() ? std::to_string(t.direction[k]) : std::string();
      out.line(csvIndex(i + 1) + "," + csvIndex(j + 1) + "," +
               csvNumber(t.statistic[k], 5) + "," + csvNumber(t.p2[k], d) + "," +
               csvNumber(t.p4[k], d) + "," + csvNumber(t.pmax[k], d) + "," +
               csvNumber(t.padj[k], d) + "," + direction + "," + tail);
    }
}

}  // namespace lqmax
