// lindqvar-max: a fourth-corner analysis tested under permutation models 2 and 4, each cell
// kept at the larger of its two probabilities and adjusted for the number of cells.
//
// Non-interactive: everything comes from the command line (see options.h). Errors are one
// line on standard error, "lindqvar-max: error: ...", and exit status 1. Every output is
// checked before the analysis and none is written unless all can be.
#include <csignal>
#include <cstdio>
#include <exception>
#include <new>
#include <string>
#include <vector>

#include "base/build_config.h"
#include "base/errors.h"
#include "base/results_file.h"
#include "base/standard_streams.h"
#include "max/analysis.h"
#include "max/max_report.h"
#include "max/options.h"
#include "max/read_once.h"
#include "max/same_file.h"
#include "max/shape.h"
#include "max/table_mode.h"
#include "stats/parallel_engine.h"

namespace {

// An output must not replace an input, nor the other output.
void checkOutputs(const lqmax::Options& o) {
  const std::vector<std::pair<std::string, const char*>> outputs = {{o.output, "--output"},
                                                                    {o.csv, "--csv"}};
  for (const auto& [name, option] : outputs) {
    if (name.empty()) continue;
    for (int k = 0; k < 3; ++k)
      if (lqmax::sameFile(name, o.files[k]))
        throw lq::Failure{std::string(option) + " \"" + lq::printable(name, 80) +
                          "\" is input file " + "ABC"[k] + "; choose another name"};
  }
  if (!o.csv.empty() && lqmax::sameFile(o.output, o.csv))
    throw lq::Failure{"--output and --csv name the same file"};
}

// Removes the outputs a failed run created; outputs that existed are still as they were, or
// keep what was written when the failure came while writing them.
struct Outputs {
  lq::ResultsFile results{"results file"};
  lq::ResultsFile csv{"CSV file"};
  bool done = false;
  ~Outputs() {
    if (done) return;
    results.abandon();
    csv.abandon();
  }
};

int run(const lqmax::Options& o) {
  // Every output is opened before anything is read or computed, and left as it is until the
  // table is ready: a name that cannot be written is known at once, and then none is written.
  // Opened, an output is also recognised under any other name of an input (a hard link).
  Outputs out;
  out.results.open(o.output);
  if (!o.csv.empty()) out.csv.open(o.csv);
  checkOutputs(o);

  // Each input is read once, from its first byte to its last.
  lqmax::Request request;
  for (int k = 0; k < 3; ++k) {
    const std::string* stream = lqmax::streamText(o.files[k]);
    request.contents[k] = stream ? *stream : lqmax::readInputFile("ABC"[k], o.files[k]);
  }
  lqmax::Dimensions dims;
  if (o.dims) {
    dims = *o.dims;
  } else {
    dims = lqmax::dimensionsOf(lqmax::countShape('A', o.files[0], *request.contents[0]),
                               lqmax::countShape('B', o.files[1], *request.contents[1]),
                               lqmax::countShape('C', o.files[2], *request.contents[2]));
  }
  lqmax::checkDimensions(dims, o.method);

  request.method = o.method;
  request.permutations = o.permutations;
  request.adjustment = o.adjustment;
  request.tail = o.tail;
  request.files = o.files;
  request.dims = dims;
  const lq::WorkerChoice workers = lq::chooseWorkers();
  if (!workers.warning.empty())
    std::fprintf(stderr, "%s: warning: %s\n", lq::kBuild.program, workers.warning.c_str());
  request.threads = workers.count;
  const lqmax::MaxTable table = lqmax::runMaxAnalysis(request);
  for (const std::string& warning : table.warnings)
    std::fprintf(stderr, "lindqvar-max: warning: %s\n", warning.c_str());

  lqmax::writeResults(table, out.results);
  if (!o.csv.empty()) lqmax::writeCsv(table, out.csv);
  try {
    out.results.close();
    out.csv.close();
  } catch (const lq::Failure&) {
    // A part of an output the run created is no result: it goes.
    for (const lq::ResultsFile* f : {&out.results, &out.csv})
      if (f->created()) std::remove(f->name().c_str());
    out.done = true;
    throw;
  }
  out.done = true;
  if (const std::string warning = lqmax::unreachableLevel(table); !warning.empty())
    std::fprintf(stderr, "lindqvar-max: warning: %s\n", warning.c_str());
  std::printf("lindqvar-max: %d x %d cells (n1 %d, n2 %d, n3 %d, n4 %d), results in %s%s%s\n",
              table.nrow, table.ncol, dims.n1, dims.n2, dims.n3, dims.n4, o.output.c_str(),
              o.csv.empty() ? "" : ", CSV in ", o.csv.c_str());
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  lq::reopenClosedStandardStreams();
  std::signal(SIGXFSZ, SIG_IGN);
  try {
    const std::vector<std::string> args(argv + 1, argv + argc);
    if (lqmax::labelledTablesGiven(args)) return lqmax::runTableMode(args);
    const lqmax::Options o = lqmax::parseOptions(std::vector<std::string>(argv + 1, argv + argc));
    if (o.help) {
      std::fputs(lqmax::kUsage, stdout);
      std::fputs("\nOr, on labelled tables:\n\n", stdout);
      std::fputs(lqmax::kTableUsage, stdout);
      std::printf("Limits of this build: %d species, %d stations, %d habitat variables,\n"
                  "%d behaviours, %d classes.\n",
                  lq::kMaxSpecies, lq::kMaxStations, lq::kMaxHabitat, lq::kMaxBehaviours,
                  lq::kMaxClasses);
      return 0;
    }
    if (o.version) {
      std::printf("lindqvar-max %s\n", LQ_VERSION);
      return 0;
    }
    return run(o);
  } catch (const lq::Failure& f) {
    std::fprintf(stderr, "lindqvar-max: error: %s\n", f.what.c_str());
    return 1;
  } catch (const std::bad_alloc&) {
    std::fprintf(stderr, "lindqvar-max: error: out of memory\n");
    return 1;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "lindqvar-max: error: %s\n", e.what());
    return 1;
  }
}
