/*
 * Asks fstat for device and inode; on failure the caller's identity stays unchanged.
 */
#include "base/file_identity.h"

#include <sys/stat.h>

namespace lq {

bool identityOf(int fd, FileIdentity& identity) {
  struct stat st {};
  if (fstat(fd, &st) != 0) return false;
  identity = FileIdentity{st.st_dev, st.st_ino};
  return true;
}

}  // namespace lq
