// Counting n1..n4 from the files, and the checks on the counts.
#include "max/shape.h"

#include <gtest/gtest.h>

#include "base/build_config.h"
#include "base/errors.h"

namespace lqmax {
namespace {

// A file's text and the shape expected of it. The values field counts one row, not the whole file:
// two rows of "1 0 1" give rows 2 and values 3.
struct Counted {
  const char* name;
  const char* text;
  int rows, values;
};

TEST(CountShape, EveryFormOfARow) {
  // A repeat counts as the values it stands for: "3*1 0" is three ones and a zero, four values,
  // matching "4*0" and "2*0,2*1" in the rows below it. In "1 0 3*x" no number follows the star, so
  // it is a label and the row has two values. A label ends the row for good: in "1 0 1a 1" the
  // last 1 is not counted. A comma with blanks around it is one separator, so "1 ,\t1" holds two
  // values.
  const Counted cases[] = {
      {"plain", "1 0 1\n0 1 1\n", 2, 3},
      {"labels after the values", "1 0 1   sp1 grazer\n0 1 1   sp2\n", 2, 3},
      {"commas, tabs and CR LF", "1,0,1\r\n0\t1 ,\t1\r\n", 2, 3},
      {"blank lines anywhere", "\n1 0\n\n  \t\n0 1\n\n", 2, 2},
      {"no line end at the end", "1 0\n0 1", 2, 2},
      {"repeat form", "3*1 0\n4*0\n2*0,2*1 x\n", 3, 4},
      {"exponents and signs", "1D0 -2.5e-1 +3.E2\n", 1, 3},
      {"a label that looks like a repeat", "1 0 3*x\n", 1, 2},
      // Counted as lindqvar's reader reads them: leading zeros do not make a count too long.
      {"a repeat count with leading zeros", "00000000002*1 0\n", 1, 3},
      {"a repeat count of ten digits is a label", "1 1000000000*1 0\n", 1, 1},
      {"a value that is not a number ends the row", "1 0 1a 1\n", 1, 2},
  };
  for (const Counted& c : cases) {
    // The third argument is the contents to count, so no file named a.txt has to exist.
    const FileShape s = countShape('A', "a.txt", c.text);
    EXPECT_EQ(s.rows, c.rows) << c.name;
    EXPECT_EQ(s.values, c.values) << c.name;
  }
}

// A text that can't be counted, with a part of the message expected for it.
struct Refused {
  const char* name;
  const char* text;
  const char* says;
};

TEST(CountShape, RefusesWhatItCannotCount) {
  const Refused cases[] = {
      {"rows of two lengths", "1 0 1\n0 1 1\n0 1\n",
       "file C \"c.txt\": line 1 holds 3 values but line 3 holds 2"},
      {"a row over two lines", "1 0\n1\n", "line 1 holds 2 values but line 2 holds 1"},
      {"a slash", "1 0 1\n1 /\n", "file C \"c.txt\", line 2: a slash ends the row early"},
      {"a slash right after a value", "1 0 1\n1 0/\n", "line 2: a slash"},
      {"a header line", "st1 st2\n1 0\n", "line 1: no value before \"st1 st2\""},
      {"an empty file", "", "file C \"c.txt\" holds no values"},
      {"only blank lines", "\n \t\n\r\n", "holds no values"},
  };
  for (const Refused& c : cases) {
    try {
      const FileShape s = countShape('C', "c.txt", c.text);
      ADD_FAILURE() << c.name << ": counted " << s.rows << " x " << s.values;
    } catch (const lq::Failure& f) {
      EXPECT_NE(f.what.find(c.says), std::string::npos) << c.name << "\n  said: " << f.what;
    }
  }
}

// Without a text argument countShape opens the path itself. The whole message is compared,
// including the system's own wording for a missing file, so the test depends on a platform that
// words it this way.
TEST(CountShape, MissingFile) {
  try {
    countShape('B', "/nonexistent/b.txt");
    ADD_FAILURE();
  } catch (const lq::Failure& f) {
    // The reason comes with it.
    EXPECT_EQ(f.what, "file B \"/nonexistent/b.txt\" cannot be opened: No such file or directory");
  }
}

// The arguments come in the order A, B, C, but n3 is taken from C and n4 from B. The four sizes
// all differ, so a swap of any two would show.
TEST(DimensionsOf, TakesEachDimensionFromItsFile) {
  // A: 12 species x 8 stations, B: 12 x 3 behaviours, C: 2 habitat variables x 8.
  const Dimensions d = dimensionsOf({12, 8}, {12, 3}, {2, 8});
  EXPECT_EQ(d.n1, 12);
  EXPECT_EQ(d.n2, 8);
  EXPECT_EQ(d.n3, 2);
  EXPECT_EQ(d.n4, 3);
}

TEST(DimensionsOf, FilesThatDoNotFit) {
  // A stays at 12 x 8, and each case breaks one of the two rules that tie B and C to it.
  const struct {
    FileShape b, c;
    const char* says;
  } cases[] = {
      {{11, 3}, {2, 8}, "B has 11 rows but A has 12 (one row per species in both)"},
      {{12, 3}, {2, 7}, "C has 7 values per row but A has 8 (one value per station in both)"},
  };
  for (const auto& c : cases) {
    try {
      dimensionsOf({12, 8}, c.b, c.c);
      ADD_FAILURE() << c.says;
    } catch (const lq::Failure& f) {
      EXPECT_EQ(f.what, c.says);
    }
  }
}

TEST(CheckDimensions, TheLimitsOfTheBuildAreReachable) {
  // The limits are inclusive: a size equal to its maximum must pass. Method 5 gets its own check
  // below because it needs n3 and n4 to be 1.
  EXPECT_NO_THROW(checkDimensions({lq::kMaxSpecies, lq::kMaxStations, lq::kMaxHabitat,
                                   lq::kMaxBehaviours}, 2));
  EXPECT_NO_THROW(checkDimensions({lq::kMaxSpecies, lq::kMaxStations, 1, 1}, 5));
}

struct Beyond {
  Dimensions d;
  int method;
  const char* says;
};

TEST(CheckDimensions, BeyondTheLimitsOrTheMethodsShape) {
  // Taking the limits from the build keeps the first four cases exactly one past them. The literal
  // sizes further down must stay within the limits, or a limit would be at fault instead of the
  // method's shape.
  const int s = lq::kMaxSpecies, t = lq::kMaxStations, h = lq::kMaxHabitat,
            b = lq::kMaxBehaviours;
  const Beyond cases[] = {
      {{s + 1, 8, 2, 2}, 2, "species (rows of A)"},
      {{12, t + 1, 2, 2}, 2, "stations (values per row of A)"},
      {{12, 8, h + 1, 2}, 1, "habitat variables (rows of C)"},
      {{12, 8, 2, b + 1}, 1, "behaviours (values per row of B)"},
      {{12, 8, 2, 3}, 3, "method 3 needs one habitat variable (C with one row); C has 2 rows"},
      {{12, 8, 3, 2}, 4, "method 4 needs one behaviour (B with one column); B has 2 values"},
      {{12, 8, 2, 1}, 5, "method 5 needs one habitat variable"},
      {{12, 8, 1, 2}, 5, "method 5 needs one behaviour"},
      {{12, 8, 2, 1}, 6, "method 6 needs one habitat variable"},
      {{12, 8, 1, 2}, 6, "method 6 needs one behaviour"},
  };
  for (const Beyond& c : cases) {
    try {
      checkDimensions(c.d, c.method);
      ADD_FAILURE() << c.says;
    } catch (const lq::Failure& f) {
      EXPECT_NE(f.what.find(c.says), std::string::npos) << f.what;
    }
  }
  // Method 3 allows several behaviours, method 4 several habitat variables.
  EXPECT_NO_THROW(checkDimensions({12, 8, 1, 3}, 3));
  EXPECT_NO_THROW(checkDimensions({12, 8, 3, 1}, 4));
}

}  // namespace
}  // namespace lqmax
