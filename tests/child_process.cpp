/*
 * Runs a program with pipes on its standard input and output and a file for its standard error, so
 * that a test can exchange text with it while it runs. The constructor forks, and the parent keeps
 * one end of each pipe. A value of -1 in in_, out_ or status_ marks an end already closed or a
 * child not yet waited for, which wait() and the destructor check before they act.
 */
#include "tests/child_process.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <stdexcept>

namespace lqtest {

ChildProcess::ChildProcess(const TempDir& dir, const std::vector<std::string>& argv)
    : errFile_(scratch_.file("stderr")) {
  int toChild[2], fromChild[2];
  if (pipe(toChild) != 0 || pipe(fromChild) != 0) throw std::runtime_error("pipe failed");
  pid_ = fork();
  if (pid_ < 0) throw std::runtime_error("fork failed");
  if (pid_ == 0) {
    dup2(toChild[0], 0);
    dup2(fromChild[1], 1);
    const int err = ::open(errFile_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    dup2(err, 2);
    // A copy of toChild[1] left open here would keep the child from ever seeing the end of its own
    // input.
    for (int fd : {toChild[0], toChild[1], fromChild[0], fromChild[1], err}) ::close(fd);
    // The test's own handling of SIGPIPE must not carry over to the program.
    ::signal(SIGPIPE, SIG_DFL);
    // _exit ends the child without running the exit handlers it inherited from the test.
    if (chdir(dir.path().c_str()) != 0) _exit(127);
    std::vector<char*> args;
    for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    execv(args[0], args.data());
    _exit(127);
  }
  ::close(toChild[0]);
  ::close(fromChild[1]);
  in_ = toChild[1];
  out_ = fromChild[0];
  // A child that ends while the test still writes to it must not end the test.
  ::signal(SIGPIPE, SIG_IGN);
}

ChildProcess::~ChildProcess() {
  if (in_ >= 0) ::close(in_);
  if (out_ >= 0) ::close(out_);
  if (status_ == -1 && pid_ > 0) {
    ::kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
  }
}

void ChildProcess::send(const std::string& text) {
  std::size_t done = 0;
  while (done < text.size()) {
    const ssize_t n = ::write(in_, text.data() + done, text.size() - done);
    // A child that has ended makes the write fail, and the rest of the text is dropped silently.
    if (n <= 0) return;
    done += static_cast<std::size_t>(n);
  }
}

std::string ChildProcess::readUntil(const std::string& text) {
  char buf[4096];
  // read_ lasts between calls, so a text that arrived earlier returns at once.
  while (out_ >= 0 && read_.find(text) == std::string::npos) {
    const ssize_t n = ::read(out_, buf, sizeof buf);
    if (n <= 0) break;
    read_.append(buf, static_cast<std::size_t>(n));
  }
  return read_;
}

void ChildProcess::closeOutput() {
  if (out_ >= 0) ::close(out_);
  out_ = -1;
}

void ChildProcess::signal(int sig) { ::kill(pid_, sig); }

int ChildProcess::wait() {
  // Closing the input first lets a child that waits for more answers see the end and finish.
  if (in_ >= 0) ::close(in_);
  in_ = -1;
  if (status_ == -1) waitpid(pid_, &status_, 0);
  return status_;
}

std::string ChildProcess::err() const {
  std::ifstream f(errFile_, std::ios::binary);
  std::ostringstream s;
  s << f.rdbuf();
  return s.str();
}

}  // namespace lqtest
