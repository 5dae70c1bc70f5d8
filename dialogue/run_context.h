// What one run of the program works with: the workspace and its console and files.
#pragma once

#include "dialogue/answers.h"
#include "dialogue/clock.h"
#include "dialogue/console.h"
#include "dialogue/results_file.h"
#include "dialogue/workspace.h"

namespace lq {

struct RunContext {
  Workspace& ws;
  Console& console;
  Answers& answers;
  ResultsFile& results;
  int threads = 1;  // permutation workers; 1 is the plain sequential loop
};

// Shows `text` after the line's blank on the console; writes the same line to the results file.
inline std::string lineOf(const std::string& text) { return " " + text; }

// A file name typed at `question` (already shown). An empty name ends the run, except on the
// 16-bit build, which shows the question again.
std::string askFileName(RunContext& run, const char* question);

}  // namespace lq
