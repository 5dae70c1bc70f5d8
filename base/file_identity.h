// Which file an open descriptor is: two names of one file have the same device and inode.
#pragma once

#include <sys/types.h>

namespace lq {

struct FileIdentity {
  dev_t device = 0;
  ino_t inode = 0;
  bool operator==(const FileIdentity&) const = default;
};

// False when the descriptor has no identity (fstat fails, e.g. it is closed).
bool identityOf(int fd, FileIdentity& identity);

}  // namespace lq
