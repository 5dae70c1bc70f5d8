// lindqvar: fourth-corner statistics, one analysis per run, driven by the console dialogue.
#include "dialogue/main_program.h"
#include "stats/permutation_loop.h"

int main() {
  lq::ProgramIO io;
  io.threads = lq::workerCount();
  return lq::runProgram(io);
}
