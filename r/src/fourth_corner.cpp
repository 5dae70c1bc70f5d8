// The one entry point of the package: three tables of texts in, the rows of the analysis out.
//
// The R side has already decided the type of every column and written numbers as "%.17g"
// texts (which read back as the very same doubles); here the tables become the engine's
// labelled tables, are matched exactly as the command matches its files, and analysed.
// Engine failures become R errors with the engine's message.
#include <Rcpp.h>

#include <cmath>
#include <string>
#include <vector>

#include "base/errors.h"
#include "stats/adjust.h"
#include "tables/table_analysis.h"
#include "tables/table_data.h"
#include "progress_line.h"
#include "watched_run.h"

namespace {

using lq::tables::LabelledTable;

std::string utf8(SEXP text) { return Rf_translateCharUTF8(text); }

std::vector<std::string> texts(SEXP vector) {
  std::vector<std::string> out;
  out.reserve(static_cast<std::size_t>(Rf_xlength(vector)));
  for (R_xlen_t i = 0; i < Rf_xlength(vector); ++i) out.push_back(utf8(STRING_ELT(vector, i)));
  return out;
}

// `table`: list(file =, rows =, columns =, cells = list of one character vector per column).
LabelledTable labelledTable(const Rcpp::List& table) {
  LabelledTable out;
  out.file = Rcpp::as<std::string>(table["file"]);
  out.rowNames = texts(table["rows"]);
  out.columnNames = texts(table["columns"]);
  const Rcpp::List columns = table["cells"];
  out.cells.assign(out.rowNames.size(), std::vector<std::string>(out.columnNames.size()));
  for (std::size_t c = 0; c < out.columnNames.size(); ++c) {
    const std::vector<std::string> column = texts(columns[static_cast<R_xlen_t>(c)]);
    for (std::size_t r = 0; r < out.rowNames.size(); ++r) out.cells[r][c] = column[r];
  }
  return out;
}

lq::tables::AnalysisSettings analysisSettings(const Rcpp::List& settings) {
  lq::tables::AnalysisSettings out;
  out.permutations = static_cast<long long>(Rcpp::as<double>(settings["permutations"]));
  const std::string model = Rcpp::as<std::string>(settings["model"]);
  using lq::tables::ModelChoice;
  out.model = model == "1"   ? ModelChoice::Model1
              : model == "2" ? ModelChoice::Model2
              : model == "3" ? ModelChoice::Model3
              : model == "4" ? ModelChoice::Model4
                             : ModelChoice::Max;
  out.tail = Rcpp::as<std::string>(settings["tail"]) == "observed" ? lq::tables::Tail::Observed
                                                                     : lq::tables::Tail::Two;
  // The R side has checked the name against the same four.
  out.adjustment = lq::adjustmentNamed(Rcpp::as<std::string>(settings["adjust"]))
                       .value_or(lq::Adjustment::Holm);
  out.threads = Rcpp::as<int>(settings["threads"]);
  return out;
}

Rcpp::CharacterVector utf8Vector(const std::vector<std::string>& values) {
  Rcpp::CharacterVector out(static_cast<R_xlen_t>(values.size()));
  for (std::size_t i = 0; i < values.size(); ++i)
    SET_STRING_ELT(out, static_cast<R_xlen_t>(i), Rf_mkCharCE(values[i].c_str(), CE_UTF8));
  return out;
}

// The rows as columns named like the command's CSV; NaN (an empty CSV field) becomes NA.
Rcpp::List resultColumns(const lq::tables::AnalysisResult& result) {
  const std::size_t n = result.rows.size();
  std::vector<std::string> habitat(n), habitatLevel(n), trait(n), traitLevel(n), statistic(n);
  Rcpp::NumericVector observed(n), p2(n), p4(n), pMax(n), pAdjusted(n);
  Rcpp::LogicalVector isCell(n);
  Rcpp::IntegerVector direction(n);
  const auto na = [](double x) { return std::isnan(x) ? NA_REAL : x; };
  for (std::size_t i = 0; i < n; ++i) {
    const auto& row = result.rows[i];
    habitat[i] = row.habitat;
    habitatLevel[i] = row.habitatLevel;
    trait[i] = row.trait;
    traitLevel[i] = row.traitLevel;
    statistic[i] = row.statistic;
    observed[i] = row.observed;
    p2[i] = na(row.pModel2);
    p4[i] = na(row.pModel4);
    pMax[i] = na(row.pMax);
    pAdjusted[i] = na(row.pAdjusted);
    isCell[i] = row.isCell;
    direction[i] = row.direction;
  }
  Rcpp::List rows = Rcpp::List::create(
      Rcpp::Named("habitat") = utf8Vector(habitat),
      Rcpp::Named("habitat_level") = utf8Vector(habitatLevel),
      Rcpp::Named("trait") = utf8Vector(trait),
      Rcpp::Named("trait_level") = utf8Vector(traitLevel),
      Rcpp::Named("statistic") = utf8Vector(statistic), Rcpp::Named("observed") = observed,
      Rcpp::Named("p_model2") = p2, Rcpp::Named("p_model4") = p4, Rcpp::Named("p_max") = pMax,
      Rcpp::Named("p_adjusted") = pAdjusted, Rcpp::Named("is_cell") = isCell,
      Rcpp::Named("direction") = direction);
  return Rcpp::List::create(
      Rcpp::Named("rows") = rows,
      Rcpp::Named("species") = static_cast<double>(result.species),
      Rcpp::Named("sites") = static_cast<double>(result.sites),
      Rcpp::Named("presences") = static_cast<double>(result.presences),
      Rcpp::Named("total_abundance") = result.totalAbundance);
}

}  // namespace

// community, traits, habitat: tables as described at labelledTable; categoricalTraits,
// categoricalHabitat: the columns that R's types make categorical, whatever their texts look
// like; settings: list(permutations, model, tail, adjust, threads, progress).
extern "C" SEXP lq_fourth_corner(SEXP community, SEXP traits, SEXP habitat,
                                 SEXP categoricalTraits, SEXP categoricalHabitat,
                                 SEXP settings) {
  BEGIN_RCPP
  lq::tables::MatchOptions options;
  options.categoricalTraits = texts(categoricalTraits);
  options.categoricalHabitat = texts(categoricalHabitat);
  const LabelledTable tables[3] = {labelledTable(community), labelledTable(traits),
                                   labelledTable(habitat)};
  lq::tables::AnalysisSettings analysis = analysisSettings(Rcpp::List(settings));
  lq::tables::AnalysisResult result;
  std::string failure, warning;
  lqr::ProgressLine progress(Rcpp::as<bool>(Rcpp::List(settings)["progress"]));
  analysis.progress = [&progress](long long done, long long total) {
    progress.record(done, total);
  };
  try {
    lqr::runWatched(
        [&](const std::function<bool()>& interrupted) {
          try {
            const lq::tables::TableData data =
                lq::tables::matchTables(tables[0], tables[1], tables[2], options);
            analysis.interrupted = interrupted;
            // Shown on R's thread once the run has ended.
            analysis.warning = [&warning](const std::string& text) { warning = text; };
            result = lq::tables::analyseTables(data, analysis);
          } catch (const lq::Failure& f) {
            failure = f.what;
          }
        },
        [&progress] { progress.show(); });
  } catch (...) {
    progress.clear();
    throw;
  }
  progress.clear();
  if (!warning.empty()) Rcpp::warning("%s", warning.c_str());
  if (!failure.empty()) Rcpp::stop(failure);
  return resultColumns(result);
  END_RCPP
}
