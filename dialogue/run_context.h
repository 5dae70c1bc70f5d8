// What one run of the program works with: the workspace and its console and files.
#pragma once

#include "base/results_file.h"
#include "base/workspace.h"
#include "dialogue/clock.h"
#include "dialogue/console.h"
#include "input/answers.h"
#include "stats/tallies.h"

namespace lq {

// The whole shared state of one run.
struct Workspace {
  Observed obs;
  Scratch scratch;
  Tallies tallies;
};

struct RunContext {
  Workspace& ws;
  Console& console;
  Answers& answers;
  ResultsFile& results;
  int threads = 1;  // permutation workers; 1 is the plain sequential loop
};

// A file name typed at `question` (already shown). An empty name ends the run, except on the
// 16-bit build, which shows the question again.
std::string askFileName(RunContext& run, const char* question);

}  // namespace lq
