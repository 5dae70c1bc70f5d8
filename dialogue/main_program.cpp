/*
 * Runs one analysis from the first question to the closing line and turns whatever stops it into
 * an exit status. runProgram owns the workspace, console, answers and results file and lends them
 * by reference, through a RunContext, to runDialogue, which reads the data, asks for the model and
 * the permutation count, computes and exports. Whether the dialogue returns or ends in a handled
 * exception, the results file is then closed and the interruption handler told so.
 */
#include "dialogue/main_program.h"

#include <memory>
#include <exception>
#include <new>

#include "base/errors.h"
#include "dialogue/export_inflated.h"
#include "base/fields.h"
#include "base/run_stages.h"
#include "dialogue/interruption.h"
#include "dialogue/menu.h"
#include "dialogue/readdata.h"
#include "base/texts.h"
#include "dialogue/compute.h"

namespace lq {

void warn(const RunContext& run, const std::string& text) {
  if (run.err != nullptr) std::fprintf(run.err, "%s: warning: %s\n", kBuild.program, text.c_str());
}

namespace {

std::string two(int v) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "%02d", v);
  return buf;
}

// Each part is padded to two digits: 9 h 5 min 3 s gives " Time:09:05:03".
std::string timeLine(const TimeOfDay& t) {
  return " Time:" + two(t.hour) + ":" + two(t.minute) + ":" + two(t.second);
}

void runDialogue(RunContext& run, const Clock& clock, Language language) {
  Observed& obs = run.ws.obs;
  obs.lang = language;
  run.ws.scratch.seed = 123457.0;
  const Language lang = obs.lang;

  readdata(run);

  obs.model = menuChoice(run,
                         {Text::ModelMenu, Text::Model1, Text::Model2, Text::Model3, Text::Model4,
                          Text::QuitProgram},
                         4);

  run.console.line("");
  run.console.line(lineOf(tr(Text::HowManyPermutations, lang)));
  run.console.flush();
  obs.nperm = run.answers.wholeNumber(tr(Text::HowManyPermutations, lang));
  // A negative count is not asked again: it becomes 0, and the settings line below shows that 0.
  if (obs.nperm < 0) obs.nperm = 0;

  run.results.line(lineOf(std::string(tr(Text::SettingsMethod, lang)) + intField(obs.method, 2) +
                          tr(Text::SettingsModel, lang) + intField(obs.model, 2) +
                          tr(Text::SettingsPermutations, lang) + intField(obs.nperm, 5) + "."));
  run.console.line("");

  // The clock is read just before and just after compute, so the time spent leaves out the
  // questions and the export.
  const TimeOfDay start = clock();
  run.console.line(timeLine(start));
  run.console.flush();
  compute(run);
  const TimeOfDay end = clock();
  run.console.line(timeLine(end));

  const std::string spent = lineOf(std::string(tr(Text::RealTimeSpent, lang)) +
                                   realField(elapsedSeconds(start, end), 10, 2) +
                                   tr(Text::Seconds, lang));
  run.console.line(spent);
  run.results.line(spent);
  // The results are all in the file while the next question waits for its answer.
  run.results.flush();
  run.console.line("");

  exportInflated(run);

  run.console.line("");
  run.console.line(lineOf(tr(Text::EndOfProgram, lang)));
  if (kBuild.stopLineAtEnd) run.console.line(" Stop - Program terminated.");
}

}  // namespace

int runProgram(const ProgramIO& io) {
  // The workspace is large and starts zeroed; it lives for the run.
  auto ws = std::make_unique<Workspace>();
  Console console(io.out);
  Answers answers(io.in);
  ResultsFile results;
  RunContext run{*ws, console, answers, results, io.threads, io.err};
  int status = 0;
  try {
    runDialogue(run, io.clock, io.lang);
  } catch (const StopMessage& stop) {
    // A stop message is a normal end: it goes to the console and the status stays 0.
    console.line(lineOf(stop.text));
  } catch (const Failure& failure) {
    // What the dialogue has shown so far goes out before the error report.
    console.flush();
    std::fprintf(io.err, "%s: error: %s\n", kBuild.program, failure.what.c_str());
    status = 1;
    if (failure.leaveFilesAsTheyWere) results.abandon();
  } catch (const std::bad_alloc&) {
    console.flush();
    std::fprintf(io.err, "%s: error: out of memory\n", kBuild.program);
    status = 1;
  } catch (const std::exception& e) {
    // What the system refused (a worker thread, say), still as one report.
    console.flush();
    std::fprintf(io.err, "%s: error: %s\n", kBuild.program, e.what());
    status = 1;
  }
  console.flush();
  endStage("end of the dialogue");
  try {
    // After a stop ahead of results.begin(), the handler would still remove a newly created file
    // as untouched; this ends that state before close(). With no file opened it changes nothing.
    noteResultsBegun();
    results.close();
    noteResultsClosed();
    endStage("writing out and making the results file safe");
  } catch (const Failure& failure) {
    // The handler holds a pointer to `results`, a local of this function, so it must be dropped
    // after a failed close too.
    noteResultsClosed();
    // One report per run: after an earlier one, the run has already failed for its cause.
    if (status == 0) std::fprintf(io.err, "%s: error: %s\n", kBuild.program, failure.what.c_str());
    status = 1;
  }
  return status;
}

}  // namespace lq
