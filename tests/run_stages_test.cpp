// LINDQVAR_PROFILE: a run names its stages on standard error, each with its time, in the
// order they ran; without it nothing is added, and either way the results are the same.
#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <vector>

#include "tests/test_support.h"

namespace {

using lqtest::TempDir;
using lqtest::withoutTimes;

const std::string kAnswers = "2\n4 5 2 2\nres.txt\na.txt\nb.txt\nc.txt\n1\n99\n0\n";

// The lines of `text` that hold `part`.
std::vector<std::string> linesWith(const std::string& text, const std::string& part) {
  std::vector<std::string> found;
  for (const std::string& line : lqtest::lines(text))
    if (line.find(part) != std::string::npos) found.push_back(line);
  return found;
}

TEST(RunStages, AProfiledRunNamesEveryStageInOrderAndChangesNothingElse) {
  TempDir plainDir, profiledDir;
  lqtest::writeSmallData(plainDir);
  lqtest::writeSmallData(profiledDir);
  for (const char* threads : {"LINDQVAR_THREADS=1", "LINDQVAR_THREADS=4"}) {
    SCOPED_TRACE(threads);
    const auto plain = lqtest::runExecutable(plainDir, kAnswers, {threads});
    const auto profiled =
        lqtest::runExecutable(profiledDir, kAnswers, {threads, "LINDQVAR_PROFILE=1"});
    ASSERT_EQ(plain.status, 0) << plain.err;
    ASSERT_EQ(profiled.status, 0) << profiled.err;
    EXPECT_EQ(plain.err, "");
    const std::string number = R"( \d+\.\d{3})";
    const std::regex expected(
        "lindqvar: stages, ms: start" + number + ", dialogue and reading" + number +
        ", emptying the results file" + number + ", questions and observed statistics" +
        number + ", permutations" + number + ", report" + number + ", end of the dialogue" +
        number + ", writing out and making the results file safe" + number);
    const auto stages = linesWith(profiled.err, "stages, ms:");
    ASSERT_EQ(stages.size(), 1u) << profiled.err;
    EXPECT_TRUE(std::regex_match(stages[0], expected)) << stages[0];
    EXPECT_EQ(withoutTimes(profiledDir.read("res.txt")), withoutTimes(plainDir.read("res.txt")));
    EXPECT_EQ(withoutTimes(profiled.out), withoutTimes(plain.out));
  }
}

// A run stopped by its input still names the stages it went through.
TEST(RunStages, AFailedRunNamesTheStagesItReached) {
  TempDir dir;
  lqtest::writeSmallData(dir);
  const auto run = lqtest::runExecutable(dir, "2\n4 5 2 2\nres.txt\nmissing.txt\n",
                                         {"LINDQVAR_PROFILE=1"});
  EXPECT_EQ(run.status, 1);
  EXPECT_NE(run.err.find("missing.txt"), std::string::npos) << run.err;
  const auto stages = linesWith(run.err, "stages, ms:");
  ASSERT_EQ(stages.size(), 1u) << run.err;
  EXPECT_TRUE(std::regex_match(
      stages[0], std::regex(R"(lindqvar: stages, ms: start \d+\.\d{3}, end of the dialogue \d+\.\d{3}, )"
                            R"(writing out and making the results file safe \d+\.\d{3})")))
      << stages[0];
}

}  // namespace
