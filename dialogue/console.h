// Console output: lines that begin with the program's blank, and the progress line.
//
// On the 16-bit build the first character of every line is carriage control and is not
// shown. The progress line is rewritten in place with a carriage return.
#pragma once

#include <cstdio>
#include <string>

namespace lq {

class Console {
 public:
  explicit Console(std::FILE* out) : out_(out) {}

  // `text` is the whole line, its leading blank included; "" is an empty line.
  void line(const std::string& text);
  void progressStart(const std::string& text);
  void progressRewrite(const std::string& text);
  void progressEnd();
  // Shows what was written before the program waits for an answer.
  void flush();

 private:
  void put(const std::string& text);
  std::FILE* out_;
};

}  // namespace lq
