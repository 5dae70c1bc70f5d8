#include "base/results_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "base/errors.h"

namespace lq {

// What a signal handler reads must be atomic without a lock.
static_assert(std::atomic<char*>::is_always_lock_free &&
              std::atomic<std::size_t>::is_always_lock_free &&
              std::atomic<off_t>::is_always_lock_free && std::atomic<int>::is_always_lock_free);

namespace {
// The size of the pieces a plain file is written in.
constexpr std::size_t kPieceBytes = std::size_t{1} << 16;
}  // namespace

ResultsFile::~ResultsFile() {
  if (fd_ < 0) return;
  writeBuffer();
  gatherFd_.store(-1);
  ::close(fd_);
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

void ResultsFile::writeOut(const char* bytes, std::size_t size) {
  while (size > 0 && writeError_ == 0) {
    const ssize_t n = ::write(fd_, bytes, size);
    if (n < 0) {
      if (errno == EINTR) continue;
      writeError_ = errno;
      break;
    }
    bytes += n;
    size -= static_cast<std::size_t>(n);
  }
}

void ResultsFile::writeBuffer() {
  const std::size_t size = gathered_.load();
  if (size == 0) return;
  const char* bytes = buffer_.load();
  const off_t at = at_.load();
  std::size_t done = 0;
  while (done < size && writeError_ == 0) {
    const ssize_t n = ::pwrite(fd_, bytes + done, size - done, at + static_cast<off_t>(done));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      writeError_ = n < 0 ? errno : EIO;
      break;
    }
    done += static_cast<std::size_t>(n);
  }
  // After a failure nothing more is written, by the handler either.
  if (writeError_ != 0) gatherFd_.store(-1);
  gathered_.store(0);
  at_.store(at + static_cast<off_t>(size));
}

void ResultsFile::reserve(std::size_t size) {
  if (gathered_.load() + size <= capacity_) return;
  writeBuffer();
  if (size <= capacity_) return;
  // A line longer than a piece: a buffer of its size. The old one holds nothing more to write
  // and goes only once the new one has taken its place, so a handler reads either.
  std::unique_ptr<char[]> larger(new char[size]);
  buffer_.store(larger.get());
  storage_.swap(larger);
  capacity_ = size;
}

void ResultsFile::begin() {
  if (fd_ < 0 || begun_) return;
  begun_ = true;
  std::string waiting;
  waiting.swap(waiting_);
  // A device or a pipe takes the lines as they come; only a plain file has content to replace.
  if (!regular_) {
    writeOut(waiting.data(), waiting.size());
    return;
  }
  if (ftruncate(fd_, 0) != 0 && writeError_ == 0) writeError_ = errno;
  if (writeError_ != 0) return;
  capacity_ = std::max(kPieceBytes, waiting.size());
  storage_.reset(new char[capacity_]);
  std::memcpy(storage_.get(), waiting.data(), waiting.size());
  buffer_.store(storage_.get());
  gathered_.store(waiting.size());
  at_.store(0);
  gatherFd_.store(fd_);
  writeBuffer();
}

void ResultsFile::line(const std::string& text) {
  if (fd_ < 0) return;
  const std::size_t size = text.size() + 1;
  if (!begun_) {
    waiting_ += text;
    waiting_ += '\n';
    return;
  }
  if (gatherFd_.load() < 0) {
    if (regular_) return;  // a plain file that failed: nothing more goes to it
    // The whole line in one call, so that an interrupted run never keeps half of one.
    std::string whole = text;
    whole += '\n';
    writeOut(whole.data(), whole.size());
    return;
  }
  reserve(size);
  char* buffer = buffer_.load();
  const std::size_t at = gathered_.load();
  std::memcpy(buffer + at, text.data(), text.size());
  buffer[at + size - 1] = '\n';
  // The line's bytes are in place before the count that takes them in.
  std::atomic_signal_fence(std::memory_order_release);
  gathered_.store(at + size);
}

void ResultsFile::flush() {
  if (gatherFd_.load() >= 0) writeBuffer();
}

void ResultsFile::writeGathered() const noexcept {
  const int fd = gatherFd_.load();
  if (fd < 0) return;
  const std::size_t size = gathered_.load();
  std::atomic_signal_fence(std::memory_order_acquire);
  const char* bytes = buffer_.load();
  const off_t at = at_.load();
  std::size_t done = 0;
  while (done < size) {
    const ssize_t n = ::pwrite(fd, bytes + done, size - done, at + static_cast<off_t>(done));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    done += static_cast<std::size_t>(n);
  }
}

void ResultsFile::close() {
  if (fd_ < 0) return;
  begin();
  writeBuffer();
  gatherFd_.store(-1);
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
  gatherFd_.store(-1);
  gathered_.store(0);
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
