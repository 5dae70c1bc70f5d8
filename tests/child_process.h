// A program run as a child process that a test talks to while it runs: answers written to its
// standard input a piece at a time, its standard output read until a text appears, signals
// sent, its output pipe closed under it.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

#include "tests/temp_dir.h"

namespace lqtest {

class ChildProcess {
 public:
  // Starts `argv` (argv[0] the path of the program) in `dir`; standard error goes to a file.
  ChildProcess(const TempDir& dir, const std::vector<std::string>& argv);
  ~ChildProcess();
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;

  void send(const std::string& text);
  // Reads standard output until what was read holds `text` or the child closes it; returns
  // everything read so far.
  std::string readUntil(const std::string& text);
  // Closes the test's end of the child's standard output: its next write breaks the pipe.
  void closeOutput();
  void signal(int sig);
  // Waits for the end; the status as waitpid gives it.
  int wait();
  std::string err() const;

 private:
  pid_t pid_ = -1;
  int in_ = -1, out_ = -1;
  std::string read_;
  TempDir scratch_;  // holds the file of standard error, out of the test's directory
  std::string errFile_;
  int status_ = -1;
};

}  // namespace lqtest
