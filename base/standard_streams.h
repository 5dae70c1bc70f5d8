// Standard input, output and error as the program expects to find them.
#pragma once

namespace lq {

// A standard stream that the caller closed (`prog >&-`) would be taken by the next file the
// program opens, which would then receive the console output: each closed one of descriptors
// 0, 1 and 2 is opened on /dev/null instead. Call first thing in main.
void reopenClosedStandardStreams();

}  // namespace lq
