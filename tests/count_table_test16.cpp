// The counted table of method 1 in the 16-bit build, whose sums are in extended precision:
// whole runs write the same file with the count and without it.
#include <gtest/gtest.h>

#include "tests/counted_runs.h"

namespace {

// Stations past 30 and within one word; this build's five habitat variables and behaviours.
TEST(CountedTables16, WholeRunsWriteTheSameFileEitherWay) {
  lqtest::expectSameRunsCounted(47, 40, 5, 5);
}

}  // namespace
