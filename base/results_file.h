// The results file: created by the data input, written until the program ends.
//
// Opening a file changes nothing in it: the lines given before `begin()` wait in memory, so
// that a run which finds out, while it reads its inputs, that one of them is this very file
// can still leave it as it was. `begin()` empties the file and writes them out.
//
// From then on a plain file gathers whole lines in memory and takes them in large pieces
// (`flush()`, a full buffer, `close()`); a device or a pipe takes every line as it is made.
// What is gathered is always whole lines: `writeGathered()`, which a signal handler may call
// when it interrupts the thread that gives the lines, writes them out, so that a run stopped
// by a signal keeps every line it made and no part of one.
#pragma once

#include <sys/types.h>

#include <atomic>
#include <cstddef>
#include <memory>
#include <string>

#include "base/file_identity.h"

namespace lq {

// A line of the console or of the results file: `text` after the line's blank.
inline std::string lineOf(const std::string& text) { return " " + text; }

class ResultsFile {
 public:
  // `role` names the file in error reports: "results file", "CSV file", ...
  explicit ResultsFile(std::string role = "results file") : role_(std::move(role)) {}
  ResultsFile(const ResultsFile&) = delete;
  ResultsFile& operator=(const ResultsFile&) = delete;
  ~ResultsFile();

  // Opens the file, creating it when missing; an existing file keeps its content until
  // begin(). A Failure when it cannot be opened for writing.
  void open(const std::string& name);
  bool isOpen() const { return fd_ >= 0; }
  const std::string& name() const { return name_; }
  const std::string& role() const { return role_; }
  // The run made the file (it did not exist before open()).
  bool created() const { return created_; }
  const FileIdentity& identity() const { return identity_; }
  // A terminal or another character device: nothing in it to lose.
  bool isDevice() const { return device_; }

  // Empties the file and writes the lines given so far.
  void begin();
  bool begun() const { return begun_; }
  // `text` is the whole line, its leading blank included; "" is an empty line.
  void line(const std::string& text);
  // Writes out the lines gathered so far (before a long computation, say).
  void flush();
  // begin() when not yet done, then writes everything out to the disk and closes; a Failure
  // naming the reason when some line could not be written.
  void close();
  // Closes without writing: the file stays as it was, or is removed when open() created it.
  void abandon();

  // Writes the whole lines gathered and not yet written, nothing else. Safe in a signal
  // handler (it reads atomics and calls pwrite only) that runs on the thread which gives the
  // lines: it writes each byte at its own place in the file, so that bytes the interrupted
  // thread had already written are only written again, never twice.
  void writeGathered() const noexcept;

 private:
  void writeOut(const char* bytes, std::size_t size);
  // Makes room for `size` more bytes in the buffer (writing out what it holds).
  void reserve(std::size_t size);
  void writeBuffer();

  std::string role_;
  std::string name_;
  int fd_ = -1;
  bool created_ = false;
  bool begun_ = false;
  bool regular_ = false;
  bool device_ = false;
  int writeError_ = 0;  // errno of the first write that failed
  FileIdentity identity_;
  std::string waiting_;  // lines given before begin()

  // A plain file once begun: buffer_ holds gathered_ bytes of whole lines, which go to the
  // file from offset at_. What a signal handler reads is atomic, and changed in an order that
  // leaves it right at every point: the bytes before their count, the count set to 0 before
  // the offset moves on, a larger buffer filled before it replaces the old one.
  std::unique_ptr<char[]> storage_;
  std::size_t capacity_ = 0;
  std::atomic<char*> buffer_{nullptr};
  std::atomic<std::size_t> gathered_{0};
  std::atomic<off_t> at_{0};
  std::atomic<int> gatherFd_{-1};
};

}  // namespace lq
