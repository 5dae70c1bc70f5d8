// Helpers of the lindqvar-max tests: scratch directories and runs of the two executables.
#pragma once

#include <string>
#include <vector>

namespace maxtest {

// A fresh directory, removed with its contents at the end of the test.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::string& path() const { return path_; }
  std::string file(const std::string& name) const { return path_ + "/" + name; }
  void write(const std::string& name, const std::string& contents) const;
  std::string read(const std::string& name) const;
  bool exists(const std::string& name) const;
  // Copies fixture files (max/tests/fixtures) into the directory.
  void copyFixtures(const std::vector<std::string>& names) const;

 private:
  std::string path_;
};

struct Run {
  int status = -1;
  std::string out, err;
};

// Runs `program` with `args` in `dir`, `input` on standard input; `env` holds NAME=VALUE.
Run runIn(const TempDir& dir, const std::string& program, const std::vector<std::string>& args,
          const std::string& input = "", const std::vector<std::string>& env = {});

Run runMax(const TempDir& dir, const std::vector<std::string>& args,
           const std::vector<std::string>& env = {});
// lindqvar's dialogue with these answers, one a line.
Run runLindqvar(const TempDir& dir, const std::vector<std::string>& answers,
                const std::vector<std::string>& env = {});

std::vector<std::string> lines(const std::string& text);

// The rows of a results table with this label, each as the text of its fields (its
// continuation lines joined), in the order of the file.
std::vector<std::string> tableRows(const std::string& results, const std::string& label);
// The 10-column fields of a row's text, blanks around them dropped.
std::vector<std::string> fields(const std::string& rowText);

}  // namespace maxtest
