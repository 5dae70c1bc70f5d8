// Shared helpers of lindqvar's tests: whole runs of the dialogue, in-process or as the built
// program, and workspaces for the kernels. The helpers that know no engine (temporary
// directories, runs of any program, looking into texts) are in temp_dir.h, program_run.h and
// text.h, for the tests of every program.
#pragma once

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "dialogue/clock.h"
#include "tests/program_run.h"
#include "tests/temp_dir.h"
#include "tests/text.h"
#include "base/workspace.h"
#include "stats/tallies.h"

namespace lqtest {

// Runs the dialogue in-process in `dir` with `answers` as standard input; the clock gives
// `start` then `end`. The process's working directory is restored afterwards.
RunResult runInProcess(const TempDir& dir, const std::string& answers, int threads = 1,
                       lq::TimeOfDay start = {10, 0, 0, 0}, lq::TimeOfDay end = {10, 0, 1, 50});

// Runs the built executable (the one of this test binary's build) in `dir` as a child process.
// `env` entries are NAME=VALUE added to the environment; `args` are its arguments.
RunResult runExecutable(const TempDir& dir, const std::string& answers,
                        const std::vector<std::string>& env = {},
                        const std::vector<std::string>& args = {});

// A small method-2 data set for whole runs: four species at five stations, two habitat
// variables, two behaviours (answers "2", "4 5 2 2"), as a.txt, b.txt and c.txt.
extern const std::string kSmallA, kSmallB, kSmallC;
void writeSmallData(const TempDir& dir);

// `text` without the lines that hold the time of day (" Time:", " Real time spent:"), which
// differ between runs.
std::string withoutTimes(const std::string& text);

// Whether two tables or vectors hold the same values to the bit (sizes included).
template <class T>
bool sameBits(const lq::Grid<T>& a, const lq::Grid<T>& b) {
  return a.rows() == b.rows() && a.cols() == b.cols() &&
         (a.size() == 0 || std::memcmp(a.data(), b.data(), a.size() * sizeof(T)) == 0);
}
template <class T>
bool sameBits(const std::vector<T>& a, const std::vector<T>& b) {
  return a.size() == b.size() && (a.empty() || std::memcmp(a.data(), b.data(), a.size() * sizeof(T)) == 0);
}

// A zeroed Observed and Scratch with room for the build's largest data, so that a test may set
// any dimensions within the limits and fill the arrays.
struct ObservedBox {
  ObservedBox();
  std::unique_ptr<lq::Observed> observed = std::make_unique<lq::Observed>();
  std::unique_ptr<lq::Scratch> work = std::make_unique<lq::Scratch>();
  lq::Observed& obs = *observed;
  lq::Scratch& scratch = *work;
};

// Zeroed tallies with room for the build's largest table.
std::unique_ptr<lq::Tallies> largestTallies();

}  // namespace lqtest
