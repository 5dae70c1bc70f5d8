// The results file: created by the data input, written line by line until the program ends.
#pragma once

#include <cstdio>
#include <string>

namespace lq {

// A line of the console or of the results file: `text` after the line's blank.
inline std::string lineOf(const std::string& text) { return " " + text; }

class ResultsFile {
 public:
  ResultsFile() = default;
  ResultsFile(const ResultsFile&) = delete;
  ResultsFile& operator=(const ResultsFile&) = delete;
  ~ResultsFile();

  // Creates or overwrites the file; a Failure when it cannot.
  void open(const std::string& name);
  bool isOpen() const { return file_ != nullptr; }
  // `text` is the whole line, its leading blank included; "" is an empty line.
  void line(const std::string& text);
  // Writes everything out to the disk and closes; a Failure when the data could not be written.
  void close();

 private:
  std::FILE* file_ = nullptr;
  std::string name_;
};

}  // namespace lq
