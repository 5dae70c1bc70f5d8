// What one run of the program works with: the workspace and its console and files.
#pragma once

#include <cstdio>
#include <string>

#include "base/results_file.h"
#include "base/workspace.h"
#include "dialogue/clock.h"
#include "dialogue/console.h"
#include "input/answers.h"
#include "stats/tallies.h"

namespace lq {

// The whole shared state of one run. Every worker of the permutations reads `obs` while one
// of them writes the tallies: each part on cache lines of its own, and no other block of the
// heap on theirs (a line written by one core is taken away from every core that reads it).
struct alignas(64) Workspace {
  alignas(64) Observed obs;
  alignas(64) Scratch scratch;
  alignas(64) Tallies tallies;
};

struct RunContext {
  Workspace& ws;
  Console& console;
  Answers& answers;
  ResultsFile& results;
  int threads = 1;  // permutation workers; 1 is the plain sequential loop
  std::FILE* err = nullptr;  // warnings; none when null
};

// One line "<program>: warning: <text>" on the run's standard error; the run goes on as before.
void warn(const RunContext& run, const std::string& text);

// A file name typed at `question` (already shown). An empty name ends the run, except on the
// 16-bit build, which shows the question again.
std::string askFileName(RunContext& run, const char* question);

}  // namespace lq
