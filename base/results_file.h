// The results file: created by the data input, written line by line until the program ends.
//
// Opening a file changes nothing in it: the lines given before `begin()` wait in memory, so
// that a run which finds out, while it reads its inputs, that one of them is this very file
// can still leave it as it was. `begin()` empties the file and writes them out; from then on
// every line goes to the file as it is made, so a run killed at any point keeps every line.
#pragma once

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

  // Empties the file and writes the lines given so far; later lines are written at once.
  void begin();
  bool begun() const { return begun_; }
  // `text` is the whole line, its leading blank included; "" is an empty line.
  void line(const std::string& text);
  // begin() when not yet done, then writes everything out to the disk and closes; a Failure
  // naming the reason when some line could not be written.
  void close();
  // Closes without writing: the file stays as it was, or is removed when open() created it.
  void abandon();

 private:
  void writeOut(const std::string& bytes);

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
};

}  // namespace lq
