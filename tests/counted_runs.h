// Whole runs of method 1 with the counted table (stats/count_table.h) and without it, for the
// tests of both builds.
#pragma once

#include <gtest/gtest.h>

#include <random>
#include <sstream>
#include <string>

#include "stats/count_table.h"
#include "tests/test_support.h"

namespace lqtest {

// Runs of n1 species at n2 stations, n3 habitat variables and n4 behaviours, under every
// model, must write the same file and console with the count and without it, on one worker
// and on several. The data has a total that differs from the table's (species with several
// behaviours and with none), an empty first cell (behaviour 1 is species 1's alone, present
// at station 1 only, which habitat variable 1 lacks and habitat variable 2 has) and a
// habitat variable without a station, the last.
inline void expectSameRunsCounted(int n1, int n2, int n3, int n4) {
  std::mt19937 gen(808);
  std::ostringstream a, b, c;
  for (int i = 0; i < n1; ++i) {
    for (int j = 0; j < n2; ++j) a << (i == 0 ? j == 0 : gen() % 3 == 0 ? 1 : 0) << ' ';
    a << '\n';
  }
  for (int i = 0; i < n1; ++i) {
    for (int k = 0; k < n4; ++k)
      b << (k == 0 || i == 0 ? i == 0 && k == 0 : i % 5 == 4 ? 0 : gen() % 3 == 0 ? 1 : 0) << ' ';
    b << '\n';
  }
  for (int i = 0; i < n3; ++i) {
    for (int j = 0; j < n2; ++j)
      c << (j == 0 && i <= 1 ? i == 1 : i == n3 - 1 ? 0 : gen() % 6 == 0 ? 1 : 0) << ' ';
    c << '\n';
  }
  for (int model = 1; model <= 4; ++model) {
    SCOPED_TRACE("model " + std::to_string(model));
    TempDir dir;
    dir.write("a.txt", a.str());
    dir.write("b.txt", b.str());
    dir.write("c.txt", c.str());
    std::ostringstream answers;
    answers << "1\n"
            << n1 << ' ' << n2 << ' ' << n3 << ' ' << n4 << '\n'
            << "res.txt\na.txt\nb.txt\nc.txt\n"
            << model << "\n999\n0\n";
    lq::useCountedTables(false);
    const auto plain = runInProcess(dir, answers.str(), 1);
    lq::useCountedTables(true);
    ASSERT_EQ(plain.status, 0) << plain.err;
    const std::string summed = dir.read("res.txt");
    // The data shows what it is made for.
    EXPECT_NE(summed.find(" *** Warning: Tot = "), std::string::npos);
    EXPECT_NE(summed.find(" Number of empty cells (Obs=0) in D ="), std::string::npos);
    for (int threads : {1, 3, 8}) {
      const auto run = runInProcess(dir, answers.str(), threads);
      ASSERT_EQ(run.status, 0) << run.err;
      EXPECT_EQ(dir.read("res.txt"), summed) << threads << " threads";
      EXPECT_EQ(run.out, plain.out) << threads << " threads";
    }
  }
}

}  // namespace lqtest
