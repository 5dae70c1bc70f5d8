// Reading a whole input file: what comes back for each kind of path, and the size bound.
#include <gtest/gtest.h>

#include <cerrno>
#include <string>

#include "input/whole_file.h"
#include "tests/temp_dir.h"

namespace {

TEST(WholeFile, TheBytesOrWhatStoodInTheWay) {
  lqtest::TempDir dir;
  dir.write("five.txt", "1 2\n3");
  dir.write("empty.txt", "");
  struct Case {
    std::string path;
    std::size_t most;
    lq::FileProblem problem;
    std::string text;
  };
  const Case cases[] = {
      {dir.file("five.txt"), 5, lq::FileProblem::None, "1 2\n3"},  // exactly the bound
      {dir.file("five.txt"), 4, lq::FileProblem::TooLarge, ""},
      {dir.file("empty.txt"), 0, lq::FileProblem::None, ""},
      {dir.path(), 100, lq::FileProblem::Directory, ""},
      {dir.file("missing.txt"), 100, lq::FileProblem::CannotOpen, ""},
  };
  for (const Case& c : cases) {
    const lq::WholeFile f = lq::readWholeFile(c.path, c.most);
    EXPECT_EQ(f.problem, c.problem) << c.path << " at most " << c.most;
    EXPECT_EQ(f.text, c.text) << c.path;
  }
  EXPECT_EQ(lq::readWholeFile(dir.file("missing.txt"), 100).error, ENOENT);
}

}  // namespace
