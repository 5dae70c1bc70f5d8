/*
 * Collects a file's bytes in blocks and hands back trouble as a `FileProblem` in the result
 * instead of throwing. After a successful open, a later problem drops the text gathered so far, so
 * the caller gets all the bytes or none.
 */
#include "input/whole_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <new>

namespace lq {

WholeFile readWholeFile(const std::string& path, std::size_t most) {
  WholeFile file;
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    file.problem = FileProblem::CannotOpen;
    file.error = errno;
    return file;
  }
  struct stat st {};
  if (fstat(fd, &st) == 0 && S_ISDIR(st.st_mode)) {
    ::close(fd);
    file.problem = FileProblem::Directory;
    return file;
  }
  try {
    char block[65536];
    for (;;) {
      const ssize_t got = ::read(fd, block, sizeof block);
      if (got < 0 && errno == EINTR) continue;
      if (got < 0) {
        file.problem = FileProblem::CannotRead;
        file.error = errno;
        break;
      }
      if (got == 0) break;
      // Tested before the append, so the text never grows past `most`; exactly `most` bytes are
      // still accepted.
      if (file.text.size() + static_cast<std::size_t>(got) > most) {
        file.problem = FileProblem::TooLarge;
        break;
      }
      file.text.append(block, static_cast<std::size_t>(got));
    }
  } catch (const std::bad_alloc&) {
    file.problem = FileProblem::OutOfMemory;
  }
  ::close(fd);
  if (file.problem != FileProblem::None) file.text.clear();
  return file;
}

}  // namespace lq
