/*
 * Asks for all that a run needs before the model is chosen and fills Observed with it: method,
 * dimensions, then the matrices A, B and C, with the results file named just before them. That
 * file is opened early but begun only when all three matrices are in, so an input that turns out
 * to be the same file can still be refused with its contents intact. Limits and refusals leave as
 * StopMessage or Failure for runProgram to report.
 */
#include "dialogue/readdata.h"

#include "base/errors.h"
#include "base/fields.h"
#include "base/methods.h"
#include "base/results_header.h"
#include "base/run_stages.h"
#include "base/texts.h"
#include "dialogue/interruption.h"
#include "dialogue/menu.h"
#include "input/matrix_reader.h"
#include "stats/data_warnings.h"

namespace lq {

namespace {

// The count is shown and recorded before it is checked, so a run stopped here has already told the
// user how many classes were found. It stays a double until it has passed the limit, because
// converting a value too large for int would be undefined. If a method has classes in both B and
// C, the later call, for C, leaves its count in nclass.
void showClasses(RunContext& run, char letter, double classes, Text tooMany) {
  const std::string text = classLine(letter, classes);
  run.console.line(text);
  run.results.line(text);
  if (classes > kMaxClasses) throw StopMessage{tr(tooMany, run.ws.obs.lang)};
  run.ws.obs.nclass = static_cast<int>(classes);
}

// Writing the results would empty the file before it is read: refused while nothing has
// been written, so that every file stays as it was.
void refuseTheResultsFile(const RunContext& run, const FileIdentity& input,
                          const std::string& inputRole) {
  // Results on the terminal the answers are typed on are only shown there.
  if (run.results.isDevice() || !(input == run.results.identity())) return;
  // The closing `true` makes runProgram abandon the results file before closing it.
  throw Failure{"the results file \"" + printable(run.results.name(), 80) + "\" and " +
                    inputRole + " are the same file; give the results another name (no file "
                    "was changed)",
                true};
}

// `cols` is how many values to read per row, while `rowStride` is the distance between row starts
// in the storage at `first`. The identity check comes before the header line is recorded, and is
// skipped when the reader can give no identity.
void readMatrix(RunContext& run, const char* question, char letter, double* first, int rows,
                int cols, int rowStride) {
  const Language lang = run.ws.obs.lang;
  run.console.line(lineOf(question));
  const std::string name = askFileName(run, question);
  MatrixReader reader(name);
  FileIdentity input;
  if (reader.identity(input))
    refuseTheResultsFile(run, input,
                         std::string("input file ") + letter + " \"" + printable(name, 80) + "\"");
  run.results.line(headerLine(lang, letter, name));
  if (letter == 'C') run.results.line("");
  reader.readMatrix(first, rows, cols, rowStride);
}

}  // namespace

// The name returned is never empty and holds no NUL byte. The caller has already shown the
// question, so it is repeated here only after an empty name, on builds that allow it; the flush
// makes it visible before the wait for an answer.
std::string askFileName(RunContext& run, const char* question) {
  for (;;) {
    run.console.flush();
    bool cut = false;
    std::string name = run.answers.fileName(question, &cut);
    if (cut)
      warn(run, "the name typed at the question \"" + std::string(question) + "\" is longer than " +
                    std::to_string(kMaxNameBytes) + " bytes; only its first " +
                    std::to_string(kMaxNameBytes) + " are used: \"" + printable(name, 80) + "\"");
    // The system would take the name only up to the NUL and open another file than typed.
    if (name.find('\0') != std::string::npos)
      throw Failure{"the file name \"" + printable(name, 80) + "\" typed at the question \"" +
                    question + "\" holds a NUL byte"};
    if (!name.empty()) return name;
    if (!kBuild.askEmptyNameAgain)
      throw Failure{std::string("an empty file name was given at the question \"") + question +
                    "\""};
    run.console.line(lineOf(question));
  }
}

void readdata(RunContext& run) {
  Observed& obs = run.ws.obs;
  const Language lang = obs.lang;
  // Stays 0 for a method that has classes in neither B nor C.
  obs.nclass = 0;

  // Text::kCount is no text here: it marks the places where a blank line goes.
  for (Text t : {Text::BannerTitle, Text::kCount, Text::DataFormat, Text::kCount,
                 Text::MatrixAFormat, Text::MatrixBFormat, Text::MatrixCFormat, Text::kCount})
    run.console.line(t == Text::kCount ? "" : lineOf(tr(t, lang)));

  obs.method = menuChoice(run,
                          {Text::MethodMenu, Text::Method1, Text::Method2, Text::Method3,
                           Text::Method4, Text::Method5, Text::Method6, Text::QuitProgram},
                          6);

  for (;;) {
    if (lang == Language::French) run.console.line("");
    run.console.line(lineOf(tr(Text::TypeDimensions, lang)));
    run.console.flush();
    // In order: species, stations, habitat variables, behaviours. Answers of 10, 5, 3 and 4 make A
    // 10 by 5, B 10 by 4 and C 3 by 5.
    int n[4];
    run.answers.wholeNumbers(4, n, tr(Text::TypeDimensions, lang));
    run.console.line("");
    // The limits come first: one dimension too large stops the run even if another is <= 0.
    if (n[0] > kMaxSpecies || n[1] > kMaxStations || n[2] > kMaxHabitat || n[3] > kMaxBehaviours)
      throw StopMessage{tr(Text::MatrixTooLarge, lang)};
    if (n[0] > 0 && n[1] > 0 && n[2] > 0 && n[3] > 0) {
      obs.n1 = n[0], obs.n2 = n[1], obs.n3 = n[2], obs.n4 = n[3];
      // Comes after the four sizes are stored and before readMatrix is handed pointers into the
      // matrices.
      obs.resizeData();
      break;
    }
    run.console.line(lineOf(tr(Text::DimensionNotPositive, lang)));
  }

  run.console.line(lineOf(tr(Text::ResultsName, lang)));
  run.results.open(askFileName(run, tr(Text::ResultsName, lang)));
  // Must follow open(), since it copies the file's name and whether the run created it, for use by
  // the signal handler.
  noteResultsOpened(run.results);
  // With `< answers.txt`, the user could also name answers.txt as the results file; that is
  // refused before any matrix is asked for.
  FileIdentity answers;
  if (identityOf(run.answers.descriptor(), answers))
    refuseTheResultsFile(run, answers, "standard input (the answers)");

  readMatrix(run, tr(Text::InputAName, lang), 'A', obs.A.data(), obs.n1, obs.n2, obs.A.cols());
  readMatrix(run, tr(Text::InputBName, lang), 'B', obs.B.data(), obs.n1, obs.n4, obs.B.cols());
  // Checked as soon as B is read, so too many classes stop the run before C is asked for.
  if (classesInB(obs.method))
    showClasses(run, 'B', largestClassCode(obs, 'B'), Text::TooManyClassesB);
  readMatrix(run, tr(Text::InputCName, lang), 'C', obs.C.data(), obs.n3, obs.n2, obs.C.cols());
  if (classesInC(obs.method))
    showClasses(run, 'C', largestClassCode(obs, 'C'), Text::TooManyClassesC);

  for (const std::string& warning : dataWarnings(obs)) warn(run, warning);
  // Every input has been read: from here on the results go to the file line by line.
  endStage("dialogue and reading");
  // The handler is told first: a signal arriving during begin() then keeps the file and writes out
  // the gathered lines, instead of removing it or reporting it untouched.
  noteResultsBegun();
  run.results.begin();
  endStage("emptying the results file");

  run.console.line(lineOf(tr(Text::MatricesRead, lang)));
  run.console.line("");
}

}  // namespace lq
