// Ctrl-C, SIGTERM, SIGHUP and a closed console pipe (SIGPIPE) end the run with one line on
// standard error saying so, then the signal's usual end (so a calling shell sees it).
//
// The results file is written line by line as it is made, so an interrupted run keeps every
// line it wrote. Before the inputs are read nothing has been written to it: an existing file
// is left as it was, and one the run created is removed.
#pragma once

#include <string>

namespace lq {

// Installs the handlers; `program` names the program in the line.
void installInterruptionHandlers(const char* program);

// What the handler says and does about the results file, as the run goes.
void noteResultsOpened(const std::string& name, bool created);
void noteResultsBegun();
void noteResultsClosed();

}  // namespace lq
