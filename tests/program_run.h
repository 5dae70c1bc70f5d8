// Whole runs of a built program as a child process, for the end-to-end tests of every program.
#pragma once

#include <string>
#include <vector>

#include "tests/temp_dir.h"

namespace lqtest {

struct RunResult {
  int status = -1;  // exit status; -1 when the program did not exit (a signal)
  std::string out;  // standard output
  std::string err;  // standard error
};

// Runs `program` with `args` in `dir`, `input` on its standard input; `env` entries are
// NAME=VALUE added to its environment. Every word reaches the program as written.
RunResult runProgram(const TempDir& dir, const std::string& program,
                     const std::vector<std::string>& args, const std::string& input = "",
                     const std::vector<std::string>& env = {});

// `word` quoted as one word of the shell.
std::string shellQuoted(const std::string& word);

}  // namespace lqtest
