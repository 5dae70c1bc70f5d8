/*
 * Answers 0 at the first question and expects status 0, the closing message and an empty
 * directory.
 */
#include <gtest/gtest.h>

#include "tests/test_support.h"

namespace {

TEST(Program, QuitAtTheMethodQuestionEndsAndCreatesNoFile) {
  lqtest::TempDir dir;
  const auto r = lqtest::runInProcess(dir, "0\n");
  EXPECT_EQ(r.status, 0);
  EXPECT_NE(r.out.find(" End of the program.\n"), std::string::npos);
  EXPECT_TRUE(dir.files().empty());
}

}  // namespace
