// A numbered menu of the dialogue: the method menu of readdata and the model menu of the main
// program ask the same way.
#pragma once

#include <initializer_list>

#include "base/texts.h"
#include "dialogue/run_context.h"

namespace lq {

// Shows `lines` (the question first, the choices after it) and reads one whole number until it
// is from 0 to `largest`; any other number shows "Wrong answer. Try again..." and the lines
// again, without limit. 0 ends the run with the stop message "End of the program.".
// Returns the choice, 1 to `largest`.
int menuChoice(RunContext& run, std::initializer_list<Text> lines, int largest);

}  // namespace lq
