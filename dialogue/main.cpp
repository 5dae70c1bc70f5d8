// lindqvar: fourth-corner statistics, one analysis per run, driven by the console dialogue.
//
// With no argument the program runs its dialogue. --help and --version only print and exit;
// any other argument is refused, so a script can never start a run it did not mean.
#include <csignal>
#include <cstdio>
#include <cstring>
#include <new>

#include "base/build_config.h"
#include "base/errors.h"
#include "dialogue/interruption.h"
#include "dialogue/main_program.h"
#include "base/standard_streams.h"
#include "stats/permutation_loop.h"

namespace {

void usage(std::FILE* out) {
  std::fprintf(out,
               "usage: %s [--help | --version]\n"
               "\n"
               "Fourth-corner statistics: links species traits (B) to habitat variables (C)\n"
               "through the presences of species at stations (A), tested by permuting A.\n"
               "The program asks its questions on the console; answers may come from a file:\n"
               "  %s < answers.txt\n"
               "Limits of this build: %d species, %d stations, %d habitat variables,\n"
               "%d behaviours, %d classes.\n"
               "LINDQVAR_THREADS sets the number of permutation workers (default: all\n"
               "cores; the results are the same for every number).\n",
               lq::kBuild.program, lq::kBuild.program, lq::kMaxSpecies, lq::kMaxStations,
               lq::kMaxHabitat, lq::kMaxBehaviours, lq::kMaxClasses);
}

}  // namespace

int main(int argc, char** argv) {
  lq::reopenClosedStandardStreams();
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
    std::fprintf(stderr, "%s: error: unknown argument \"%s\" (the program takes none; see --help)\n",
                 lq::kBuild.program, lq::printable(argv[1], 80).c_str());
    return 1;
  }
  lq::installInterruptionHandlers(lq::kBuild.program);
  // A file size limit (ulimit -f) makes a write fail with its reason instead of ending the run.
  std::signal(SIGXFSZ, SIG_IGN);
  try {
    lq::ProgramIO io;
    io.threads = lq::workerCount();
    return lq::runProgram(io);
  } catch (const std::bad_alloc&) {
    std::fprintf(stderr, "%s: error: out of memory\n", lq::kBuild.program);
    return 1;
  }
}
