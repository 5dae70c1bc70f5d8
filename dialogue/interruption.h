// Ctrl-C, SIGTERM, SIGHUP and a closed console pipe (SIGPIPE) end the run with one line on
// standard error saying so, then the signal's usual end (so a calling shell sees it).
//
// An interrupted run keeps every line it made in the results file: the handler writes out the
// whole lines the file has gathered and not yet written before it reports. Before the inputs
// are read nothing has been written to it: an existing file is left as it was, and one the
// run created is removed. A signal that reaches another thread (a permutation worker) is
// passed on to the thread that installed the handlers, the one that writes the results, so
// the handler never runs beside the writing.
#pragma once

#include <string>

#include "base/results_file.h"

namespace lq {

// Installs the handlers, from the thread that runs the dialogue; `program` names the program in
// the line.
void installInterruptionHandlers(const char* program);

// What the handler says and does about the results file, as the run goes.
// `results`, open, stays where it is until noteResultsClosed().
void noteResultsOpened(const ResultsFile& results);
void noteResultsBegun();
void noteResultsClosed();

}  // namespace lq
