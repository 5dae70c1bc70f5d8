// Inputs that can be read only once: a pipe, /dev/stdin, a FIFO, a device.
//
// lindqvar-max looks at the beginning of its files to tell labelled tables from plain
// matrices, then reads them in the mode chosen. A plain file can be opened again; a stream
// gives its bytes once, so its whole text is kept here from the first look on.
#pragma once

#include <string>

namespace lqmax {

// The whole text of `path` when it is not a plain file, read at the first call and kept;
// nullptr for a plain file, or when it cannot be read (the reading proper then says why).
const std::string* streamText(const std::string& path);

}  // namespace lqmax
