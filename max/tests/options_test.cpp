// The command line: what it accepts and how it refuses the rest.
#include "max/options.h"

#include <gtest/gtest.h>

#include "base/errors.h"

namespace lqmax {
namespace {

using Args = std::vector<std::string>;

// Only the two required options and the three files are given, so each remaining field must hold
// its default. A default changed in parseOptions has to be changed here as well.
TEST(Options, DefaultsAroundTheRequiredOnes) {
  const Options o = parseOptions({"--method", "2", "--permutations", "999", "a.txt", "b.txt",
                                  "c.txt"});
  EXPECT_EQ(o.method, 2);
  EXPECT_EQ(o.permutations, 999);
  EXPECT_EQ(o.adjustment, Adjustment::Holm);
  EXPECT_EQ(o.tail, lq::Tail::Two);
  EXPECT_EQ(o.output, "results.txt");
  EXPECT_EQ(o.csv, "");
  EXPECT_FALSE(o.dims.has_value());
  // Position alone gives a file its letter: the first is A, the second B, the third C. The refusal
  // table below relies on the same order when it expects "input file B" for the second name.
  EXPECT_EQ(o.files, (std::array<std::string, 3>{"a.txt", "b.txt", "c.txt"}));
}

// Both argument lists must give the same Options. The first puts each value in its own argument
// and the files last; the second joins values with "=" and scatters the files among the options,
// so it also shows that files keep their relative order wherever they stand. The "+99" in the
// first list shows that a leading plus sign is accepted in a number.
TEST(Options, EveryOptionInBothForms) {
  for (const Args& args :
       {Args{"--method", "5", "--permutations", "+99", "--adjust", "bh", "--output", "r.txt",
             "--csv", "t.csv", "--dims", "12,8,1,1", "--tail", "observed", "a", "b", "c"},
        Args{"a", "--method=5", "b", "--permutations=99", "--adjust=bh", "--output=r.txt",
             "--csv=t.csv", "--dims=12,8,1,1", "--tail=observed", "c"}}) {
    const Options o = parseOptions(args);
    EXPECT_EQ(o.method, 5);
    EXPECT_EQ(o.permutations, 99);
    EXPECT_EQ(o.adjustment, Adjustment::BenjaminiHochberg);
    EXPECT_EQ(o.tail, lq::Tail::Observed);
    EXPECT_EQ(o.output, "r.txt");
    EXPECT_EQ(o.csv, "t.csv");
    // This has to be an ASSERT: the lines below dereference the optional, which is undefined when
    // it is empty, so the test must stop here.
    ASSERT_TRUE(o.dims.has_value());
    EXPECT_EQ(o.dims->n1, 12);
    EXPECT_EQ(o.dims->n2, 8);
    EXPECT_EQ(o.dims->n3, 1);
    EXPECT_EQ(o.dims->n4, 1);
    EXPECT_EQ(o.files, (std::array<std::string, 3>{"a", "b", "c"}));
  }
}

TEST(Options, DoubleDashLetsFileNamesBeginWithADash) {
  // A lone "-" is a file name here too, and the "--" itself must not be counted among the three
  // files.
  const Options o = parseOptions({"--method", "1", "--permutations", "9", "--", "-a", "--b", "-"});
  EXPECT_EQ(o.files, (std::array<std::string, 3>{"-a", "--b", "-"}));
}

// Joined to its option, a value is a value whatever it looks like.
TEST(Options, AFileNamedLikeAnOptionInTheJoinedForm) {
  const Options o = parseOptions({"--method", "2", "--permutations", "9", "--output=--csv",
                                  "a", "b", "c"});
  EXPECT_EQ(o.output, "--csv");
  // An empty csv shows that the joined value was not read a second time as an option. The same
  // words as two separate arguments are refused in the table below.
  EXPECT_EQ(o.csv, "");
}

// The mistakes stand before the help or version option, as "--bogus" does, so a parser that threw
// at the first mistake would fail here. The required options and files are missing as well, and
// that must not matter either.
TEST(Options, HelpAndVersionWinOverMistakes) {
  EXPECT_TRUE(parseOptions({"--method", "9", "--help"}).help);
  EXPECT_TRUE(parseOptions({"-h"}).help);
  EXPECT_TRUE(parseOptions({"--bogus", "--version"}).version);
  // After "--" they are file names.
  EXPECT_THROW(parseOptions({"--method", "1", "--permutations", "9", "--", "--help"}),
               lq::Failure);
}

// One command line that must be refused, with a part of the message that the failure has to carry.
struct Refusal {
  Args args;
  const char* says;
};

TEST(Options, RefusedWithWhatIsWrong) {
  const Args files = {"a", "b", "c"};
  // Appends three good files to a copy of the arguments, so that the case fails for its option and
  // not for its files. The case ending in "--permutations" can't use it: the first file would be
  // taken as the missing value.
  const auto with = [&](Args a) {
    a.insert(a.end(), files.begin(), files.end());
    return a;
  };
  // The first case lacks both required options, so it also fixes that --method is reported first.
  // A number is checked for form before range: -5 is a whole number and fails the range, while 1e3
  // fails the form. 2147483648 is one more than a 32-bit int holds and must be refused, not
  // wrapped to a negative count.
  const Refusal cases[] = {
      {files, "--method is missing"},
      {{"--method", "2", "a", "b", "c"}, "--permutations is missing"},
      {with({"--method", "0", "--permutations", "9"}), "--method must be 1 to 6, not 0"},
      {with({"--method", "7", "--permutations", "9"}), "--method must be 1 to 6, not 7"},
      {with({"--method", "2.5", "--permutations", "9"}), "--method needs a whole number"},
      {with({"--method", "two", "--permutations", "9"}), "--method needs a whole number"},
      {with({"--method", "", "--permutations", "9"}), "--method needs a whole number"},
      {with({"--method", "2", "--permutations", "0"}), "--permutations must be 1 or more"},
      {with({"--method", "2", "--permutations", "-5"}), "--permutations must be 1 or more"},
      {with({"--method", "2", "--permutations", "1e3"}), "--permutations needs a whole number"},
      {with({"--method", "2", "--permutations", "2147483648"}),
       "--permutations needs a whole number"},
      {with({"--method", "2", "--permutations", "9", "--adjust", "fdr"}),
       "--adjust must be holm, bonferroni, bh or none, not \"fdr\""},
      {with({"--method", "2", "--permutations", "9", "--tail", "both"}),
       "--tail must be two or observed, not \"both\""},
      {with({"--method", "2", "--permutations", "9", "--tail", "two", "--tail=two"}),
       "--tail is given twice"},
      {with({"--method", "2", "--permutations", "9", "--model", "4"}),
       "unknown option \"--model\""},
      {with({"--method", "2", "--method", "3", "--permutations", "9"}), "--method is given twice"},
      {{"a", "b", "c", "--method", "2", "--permutations"}, "--permutations needs a value"},
      {with({"--method", "2", "--permutations", "9", "--output="}), "--output needs a file name"},
      {with({"--method", "2", "--permutations", "9", "--csv", ""}), "--csv needs a file name"},
      {with({"--method", "2", "--permutations", "9", "--dims", "4,3,1"}),
       "--dims needs four whole numbers"},
      {with({"--method", "2", "--permutations", "9", "--dims", "4,3,1,2,5"}),
       "--dims needs four whole numbers"},
      {with({"--method", "2", "--permutations", "9", "--dims", "4,3,,2"}),
       "--dims needs four whole numbers"},
      {with({"--method", "2", "--permutations", "9", "--dims", "4,3,0,2"}),
       "every dimension must be 1 or more, not 0"},
      {{"--method", "2", "--permutations", "9", "a", "b"}, "three input files are needed"},
      {{"--method", "2", "--permutations", "9", "a", "b", "c", "d"},
       "three input files are needed"},
      {{"--method", "2", "--permutations", "9", "a", "", "c"}, "input file B is empty"},
      // A file value that looks like an option is taken for a forgotten value, not a name.
      {{"--method", "2", "--permutations", "9", "--output", "--csv", "a", "b", "c"},
       "--output needs a file name, not \"--csv\", which looks like an option"},
      {with({"--method", "2", "--permutations", "9", "--csv", "-x"}),
       "--csv needs a file name, not \"-x\""},
  };
  for (const Refusal& c : cases) {
    std::string joined;
    // The brackets keep an empty argument visible in the failure text, as "[]".
    for (const auto& a : c.args) joined += "[" + a + "] ";
    try {
      parseOptions(c.args);
      // Reached only when nothing was thrown. It doesn't end the test, so the remaining cases
      // still run.
      ADD_FAILURE() << "accepted: " << joined;
    } catch (const lq::Failure& f) {
      EXPECT_NE(f.what.find(c.says), std::string::npos) << joined << "\n  said: " << f.what;
    }
  }
}

}  // namespace
}  // namespace lqmax
