// The two ways a run ends early.
//
// A `Failure` is an error report of the file or reading layer: one line on standard error and
// exit status 1. A `StopMessage` is one of the program's fixed stop messages: shown as an
// ordinary console line, exit status 0. Both unwind to the main program, which closes every
// file with all that was written to it.
#pragma once

#include <string>

namespace lq {

struct Failure {
  std::string what;
  // The run found that it was about to overwrite one of its own inputs: the files are left as
  // they were (a results file the run created is removed) instead of keeping what was written.
  bool leaveFilesAsTheyWere = false;
};

struct StopMessage {
  std::string text;
};

// Bytes of outside input shown in an error report: printable ASCII as is, the rest as \xNN.
std::string printable(const std::string& bytes, std::size_t most = 40);

}  // namespace lq
