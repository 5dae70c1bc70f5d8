#include "base/results_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "base/errors.h"

namespace lq {

ResultsFile::~ResultsFile() {
  if (fd_ >= 0) ::close(fd_);
}

void ResultsFile::open(const std::string& name) {
  name_ = name;
  // First as a new file, so that the run knows whether it made it; then the existing one,
  // left as it is (no truncation here).
  int fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
  created_ = fd >= 0;
  if (fd < 0 && errno == EEXIST) {
    fd = ::open(name.c_str(), O_WRONLY | O_CLOEXEC);
    // A link to a missing file: made through the link, as a plain open for writing would.
    // Not counted as made by the run, so that the link itself is never removed.
    if (fd < 0 && errno == ENOENT) fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0666);
  }
  if (fd < 0)
    throw Failure{"cannot create the " + role_ + " \"" + printable(name, 80) +
                  "\": " + std::strerror(errno)};
  fd_ = fd;
  struct stat st {};
  regular_ = fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
  device_ = S_ISCHR(st.st_mode);
  identity_ = FileIdentity{st.st_dev, st.st_ino};
}

void ResultsFile::writeOut(const std::string& bytes) {
  const char* p = bytes.data();
  std::size_t left = bytes.size();
  while (left > 0 && writeError_ == 0) {
    const ssize_t n = ::write(fd_, p, left);
    if (n < 0) {
      if (errno == EINTR) continue;
      writeError_ = errno;
      break;
    }
    p += n;
    left -= static_cast<std::size_t>(n);
  }
}

void ResultsFile::begin() {
  if (fd_ < 0 || begun_) return;
  begun_ = true;
  // Only a plain file has content to replace; a device or a pipe takes the lines as they come.
  if (regular_ && ftruncate(fd_, 0) != 0 && writeError_ == 0) writeError_ = errno;
  std::string waiting;
  waiting.swap(waiting_);
  writeOut(waiting);
}

void ResultsFile::line(const std::string& text) {
  if (fd_ < 0) return;
  std::string whole = text;
  whole += '\n';
  if (!begun_) {
    waiting_ += whole;
    return;
  }
  // The whole line in one call, so that an interrupted run never keeps half of one.
  writeOut(whole);
}

void ResultsFile::close() {
  if (fd_ < 0) return;
  begin();
  const int fd = fd_;
  fd_ = -1;
  if (regular_ && writeError_ == 0 && fsync(fd) != 0 && errno != EINVAL) writeError_ = errno;
  if (::close(fd) != 0 && writeError_ == 0 && errno != EINTR) writeError_ = errno;
  if (writeError_ != 0)
    throw Failure{"could not write the " + role_ + " \"" + printable(name_, 80) +
                  "\": " + std::strerror(writeError_)};
}

void ResultsFile::abandon() {
  if (fd_ < 0) return;
  ::close(fd_);
  fd_ = -1;
  waiting_.clear();
  if (!created_) return;
  // Only the file this run made, should the name have been taken over since.
  struct stat st {};
  if (stat(name_.c_str(), &st) == 0 && FileIdentity{st.st_dev, st.st_ino} == identity_)
    ::unlink(name_.c_str());
}

}  // namespace lq
