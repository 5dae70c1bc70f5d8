// The main program: one analysis from the first question to the end message.
#pragma once

#include <cstdio>

#include "base/texts.h"
#include "dialogue/clock.h"

namespace lq {

struct ProgramIO {
  std::FILE* in = stdin;
  std::FILE* out = stdout;
  std::FILE* err = stderr;
  Clock clock = localTimeOfDay;
  int threads = 1;
  Language lang = Language::English;  // of every text (--lang)
};

// Returns the exit status: 0 at the end and at a stop message, 1 after an error report.
int runProgram(const ProgramIO& io);

}  // namespace lq
