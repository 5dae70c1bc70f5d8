// lindqvar: fourth-corner statistics, one analysis per run, driven by the console dialogue.
//
// With no argument the program runs its dialogue in English; --lang fr runs it in French.
// --help and --version only print and exit; any other argument is refused, so a script can
// never start a run it did not mean.
#include <csignal>
#include <cstdio>
#include <cstring>
#include <new>
#include <optional>
#include <string>

#include "base/build_config.h"
#include "base/errors.h"
#include "base/run_stages.h"
#include "dialogue/interruption.h"
#include "dialogue/main_program.h"
#include "base/standard_streams.h"
#include "stats/parallel_engine.h"

namespace {

void usage(std::FILE* out) {
  std::fprintf(out,
               "usage: %s [--lang en|fr] | --help | --version\n"
               "\n"
               "Fourth-corner statistics: links species traits (B) to habitat variables (C)\n"
               "through the presences of species at stations (A), tested by permuting A.\n"
               "The program asks its questions on the console; answers may come from a file:\n"
               "  %s < answers.txt\n"
               "Limits of this build: %d species, %d stations, %d habitat variables,\n"
               "%d behaviours, %d classes.\n"
               "--lang fr shows the questions and writes the results file in French\n"
               "(default: en, English).\n"
               "LINDQVAR_THREADS sets the number of permutation workers (default: all\n"
               "cores; the results are the same for every number).\n",
               lq::kBuild.program, lq::kBuild.program, lq::kMaxSpecies, lq::kMaxStations,
               lq::kMaxHabitat, lq::kMaxBehaviours, lq::kMaxClasses);
}

// The language named after --lang (`value`, null when nothing follows), or an error report.
std::optional<lq::Language> languageOf(const char* value) {
  if (value != nullptr && std::strcmp(value, "en") == 0) return lq::Language::English;
  if (value != nullptr && std::strcmp(value, "fr") == 0) return lq::Language::French;
  if (value == nullptr)
    std::fprintf(stderr, "%s: error: --lang needs a language, en or fr (see --help)\n",
                 lq::kBuild.program);
  else
    std::fprintf(stderr, "%s: error: unknown language \"%s\" after --lang (en or fr; see --help)\n",
                 lq::kBuild.program, lq::printable(value, 80).c_str());
  return std::nullopt;
}

}  // namespace

int main(int argc, char** argv) {
  lq::startStages();
  lq::reopenClosedStandardStreams();
  lq::Language language = lq::Language::English;
  if (argc > 1 && std::strcmp(argv[1], "--lang") == 0) {
    const std::optional<lq::Language> chosen = languageOf(argc > 2 ? argv[2] : nullptr);
    if (!chosen) return 1;
    language = *chosen;
    argv += 2, argc -= 2;  // what follows is checked as if it came first
  }
  if (argc > 1) {
    const bool help = std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0;
    const bool version = std::strcmp(argv[1], "--version") == 0;
    if (argc > 2 && (help || version)) {
      std::fprintf(stderr, "%s: error: unexpected argument \"%s\" after %s (see --help)\n",
                   lq::kBuild.program, lq::printable(argv[2], 80).c_str(), argv[1]);
      return 1;
    }
    if (help) {
      usage(stdout);
      return 0;
    }
    if (version) {
      std::printf("%s %s\n", lq::kBuild.program, LQ_VERSION);
      return 0;
    }
    std::fprintf(stderr, "%s: error: unknown argument \"%s\" (see --help)\n",
                 lq::kBuild.program, lq::printable(argv[1], 80).c_str());
    return 1;
  }
  lq::installInterruptionHandlers(lq::kBuild.program);
  // A file size limit (ulimit -f) makes a write fail with its reason instead of ending the run.
  std::signal(SIGXFSZ, SIG_IGN);
  try {
    lq::ProgramIO io;
    const lq::WorkerChoice workers = lq::chooseWorkers();
    if (!workers.warning.empty())
      std::fprintf(stderr, "%s: warning: %s\n", lq::kBuild.program, workers.warning.c_str());
    io.threads = workers.count;
    lq::startWorkers(io.threads);  // made while the input is read
    lq::endStage("start");
    io.lang = language;
    const int status = lq::runProgram(io);
    if (const std::string stages = lq::stagesLine(); !stages.empty())
      std::fprintf(stderr, "%s: %s\n", lq::kBuild.program, stages.c_str());
    return status;
  } catch (const std::bad_alloc&) {
    std::fprintf(stderr, "%s: error: out of memory\n", lq::kBuild.program);
    return 1;
  }
}
