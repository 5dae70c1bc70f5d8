// Data that give defined but misleading statistics: the user is told on standard error, and
// nothing else changes (the results file, the console and the exit status are those of the
// same run without the warning).
#include "stats/data_warnings.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/test_support.h"

namespace {

using lqtest::RunResult;
using lqtest::TempDir;

const std::string& kA = lqtest::kSmallA;
const std::string& kB = lqtest::kSmallB;
const std::string& kC = lqtest::kSmallC;

struct WarningCase {
  const char* name;
  std::string method, dims, a, b, c;
  std::vector<std::string> warnings;  // a part of each expected line, one per line, in order
};

TEST(DataWarnings, EachIsOneLineAndChangesNothingElse) {
  const std::string abundance = "1 3 0 1 0\n0 1 1 0 1\n1 0 2 1 0\n0 1 0 1 1\n";
  const WarningCase cases[] = {
      {"plain data", "2", "4 5 2 2", kA, kB, kC, {}},
      {"abundances under method 2", "2", "4 5 2 2", abundance, kB, kC,
       {"A holds values other than 0 and 1 (the first is 3, in row 1, column 2); under method 2 "
        "only values of exactly 1 count as presences"}},
      {"abundances under method 4", "4", "4 5 2 1", abundance, "2\n4\n1\n5\n",
       "1 1 0 0 1\n0 0 1 1 0\n",
       {"A holds values other than 0 and 1 (the first is 3, in row 1, column 2); under method 4"}},
      // Method 1 counts in a contingency table: abundances are counts there.
      {"abundances under method 1", "1", "4 5 2 2", abundance, "1 0\n0 1\n1 0\n0 1\n",
       "1 1 0 0 1\n0 0 1 1 0\n", {}},
      // The variance of C's first row cancels to nothing: its correlations come out 0.
      {"codes near 1e8", "2", "4 5 2 2", kA, kB,
       "100000001 100000002 100000003 100000004 100000005\n0.5,0.1,0.9,0.2,0.7\n",
       {"the variance of habitat variable 1 (row 1 of C) loses most of its digits to "
        "cancellation, its values being large beside their spread, so its correlations may be "
        "wrong (a variance cancelled to 0 makes it count as constant); centre it"}},
      {"dates as YYYYMMDD", "2", "4 5 2 2", kA, "20240101 3.5\n20240315 1\n20240610 30\n20241231 -1\n",
       kC, {"behaviour 1 (column 1 of B)"}},
      {"a constant variable is no cancellation", "2", "4 5 2 2", kA, kB,
       "100000001 100000001 100000001 100000001 100000001\n0.5,0.1,0.9,0.2,0.7\n", {}},
      {"large values with a large spread", "2", "4 5 2 2", kA, kB,
       "1e8 3e8 -2e8 5e8 7e8\n0.5,0.1,0.9,0.2,0.7\n", {}},
      {"the quantitative variable of method 3", "3", "4 5 1 2", kA, "1 0\n0 1\n1 0\n0 1\n",
       "100000001 100000002 100000003 100000004 100000005\n",
       {"habitat variable 1 (row 1 of C) loses most of its digits to cancellation, its values "
        "being large beside their spread, so the F statistics may be wrong"}},
      // All the variables of a side are checked in one pass: each keeps its own place.
      {"the second variable of each side", "2", "4 5 2 2", kA,
       "3.5 20240101\n1 20240315\n30 20240610\n-1 20241231\n",
       "0.5,0.1,0.9,0.2,0.7\n100000001 100000002 100000003 100000004 100000005\n",
       {"the variance of habitat variable 2 (row 2 of C)",
        "the variance of behaviour 2 (column 2 of B)"}},
      {"five variables on each side", "2", "4 5 5 5", kA,
       "2 3.5 1 20240101 0.1\n4 1 2 20240315 0.2\n1 30 3 20240610 0.3\n5 -1 4 20241231 0.4\n",
       "1 2 3 4 5\n0.5,0.1,0.9,0.2,0.7\n100000001 100000002 100000003 100000004 100000005\n"
       "3 1 4 1 5\n2 7 1 8 2\n",
       {"the variance of habitat variable 3 (row 3 of C)",
        "the variance of behaviour 4 (column 4 of B)"}},
      {"the quantitative variable of method 4", "4", "4 5 2 1", kA,
       "20240101\n20240315\n20240610\n20241231\n", "1 1 0 0 1\n0 0 1 1 0\n",
       {"behaviour 1 (column 1 of B) loses most of its digits to cancellation, its values being "
        "large beside their spread, so the F statistics may be wrong"}},
  };
  for (const WarningCase& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    dir.write("a.txt", c.a);
    dir.write("b.txt", c.b);
    dir.write("c.txt", c.c);
    const RunResult r = lqtest::runInProcess(
        dir, c.method + "\n" + c.dims + "\nres.txt\na.txt\nb.txt\nc.txt\n1\n19\n0\n");
    EXPECT_EQ(r.status, 0);
    const auto lines = lqtest::lines(r.err);
    ASSERT_EQ(lines.size(), c.warnings.size()) << r.err;
    for (std::size_t k = 0; k < lines.size(); ++k) {
      EXPECT_EQ(lines[k].rfind("lindqvar: warning: ", 0), 0u) << lines[k];
      EXPECT_NE(lines[k].find(c.warnings[k]), std::string::npos) << lines[k];
    }
    EXPECT_EQ(r.out.find("warning"), std::string::npos);
    EXPECT_EQ(dir.read("res.txt").find("warning"), std::string::npos);
  }
}

// A typed name longer than 79 bytes loses its end; the user learns which name was used.
TEST(DataWarnings, AFileNameCutTo79BytesIsNamed) {
  TempDir dir;
  lqtest::writeSmallData(dir);
  const std::string name(100, 'r');
  const RunResult r =
      lqtest::runInProcess(dir, "2\n4 5 2 2\n" + name + "\na.txt\nb.txt\nc.txt\n1\n19\n0\n");
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.err, "lindqvar: warning: the name typed at the question \"Name to be given to the "
                   "file of results ?\" is longer than 79 bytes; only its first 79 are used: \"" +
                       name.substr(0, 79) + "\"\n");
  EXPECT_TRUE(dir.exists(name.substr(0, 79)));
}

}  // namespace
