// A whole input file read into memory, for the readers that look at a file more than once
// (lindqvar-max counts a matrix file's values before reading them; the labelled tables are
// parsed from their text). The callers word the problems for their own messages.
#pragma once

#include <cstddef>
#include <string>

namespace lq {

enum class FileProblem { None, CannotOpen, Directory, CannotRead, TooLarge, OutOfMemory };

struct WholeFile {
  std::string text;
  FileProblem problem = FileProblem::None;
  int error = 0;  // errno of CannotOpen and CannotRead
};

// The bytes of the file at `path`, at most `most` of them (more is TooLarge). A directory is
// refused once opened, so the check is of the file actually read; a pipe or FIFO is read to
// its end.
WholeFile readWholeFile(const std::string& path, std::size_t most);

}  // namespace lq
