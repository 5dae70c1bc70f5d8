// The command as a user meets it: exit status, the one-line error report, the files written.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>

#include <algorithm>

#include "max/tests/support.h"

namespace {

using Args = std::vector<std::string>;

// Copied into a new directory for a run. b_traits and c_habitat go with method 2, b_code and
// c_moisture with method 5, so a case can pair A with either set without writing files of its own.
const Args kFixtures = {"a.txt", "b_traits.txt", "c_habitat.txt", "b_code.txt", "c_moisture.txt"};

// Puts the caller's options and files after a fixed method and a count of 19, which makes the
// denominator of the probabilities 19 + 1 = 20. Tests that need another count build their own Args
// instead of calling this.
Args method2(Args more = {}) {
  Args a = {"--method", "2", "--permutations", "19"};
  a.insert(a.end(), more.begin(), more.end());
  return a;
}

// One refused command line. The files are written after the fixtures are copied, and says is a
// piece of the expected message, looked up anywhere in the line, so a case need not spell out the
// whole text.
struct BadRun {
  const char* name;
  Args args;
  std::vector<std::pair<std::string, std::string>> files;  // written before the run
  const char* says;
};

// Each refusal is one line "lindqvar-max: error: ..." on standard error, exit status 1, and
// no results file.
TEST(Command, RefusalsAreOneLineAndWriteNothing) {
  // The method 2 fixtures are 12 species by 8 stations with 2 habitat variables and 8 traits, and
  // a bad file breaks one agreement among them: b_short.txt has 2 rows against the 12 of A, and
  // c_short.txt has 7 values against its 8. A change to the size of a fixture therefore changes
  // the messages expected here.
  const BadRun cases[] = {
      {"no arguments", {}, {}, "--method is missing (see --help)"},
      {"unknown option", method2({"--model", "2", "a.txt", "b_traits.txt", "c_habitat.txt"}), {},
       "unknown option \"--model\""},
      {"bad adjustment", method2({"--adjust", "sidak", "a.txt", "b_traits.txt", "c_habitat.txt"}),
       {}, "--adjust must be holm, bonferroni, bh or none"},
      {"missing file", method2({"a.txt", "b_traits.txt", "nothere.txt"}), {},
       "file C \"nothere.txt\" cannot be opened"},
      {"a directory", method2({"a.txt", "b_traits.txt", "."}), {},
       "file C \".\" is a directory, not a file"},
      {"B with a species too few", method2({"a.txt", "b_short.txt", "c_habitat.txt"}),
       {{"b_short.txt", "1 2\n3 4\n"}}, "B has 2 rows but A has 12 (one row per species in both)"},
      {"C with a station too few", method2({"a.txt", "b_traits.txt", "c_short.txt"}),
       {{"c_short.txt", "1 2 3 4 5 6 7\n"}},
       "C has 7 values per row but A has 8 (one value per station in both)"},
      {"ragged A", method2({"a_ragged.txt", "b_traits.txt", "c_habitat.txt"}),
       {{"a_ragged.txt", "1 0 1\n0 1 1\n1 1\n"}},
       "file A \"a_ragged.txt\": line 1 holds 3 values but line 3 holds 2"},
      {"a slash needs --dims", method2({"a_slash.txt", "b_traits.txt", "c_habitat.txt"}),
       {{"a_slash.txt", "1 0 1 /\n"}}, "give the dimensions with --dims"},
      {"too many stations", method2({"a_wide.txt", "b_wide.txt", "c_wide.txt"}),
       {{"a_wide.txt", "31*1\n31*0\n"}, {"b_wide.txt", "1\n2\n"}, {"c_wide.txt", "31*1\n"}},
       "the data have 31 stations (values per row of A); this build allows at most 30"},
      {"method 5 with two habitat variables",
       {"--method", "5", "--permutations", "19", "a.txt", "b_code.txt", "c_habitat.txt"}, {},
       "method 5 needs one habitat variable (C with one row); C has 2 rows"},
      {"too many classes",
       {"--method", "5", "--permutations", "19", "a.txt", "b_31.txt", "c_moisture.txt"},
       {{"b_31.txt", "1\n2\n3\n1\n2\n3\n31\n1\n2\n3\n1\n2\n"}},
       "too many classes in B: a class code above 30"},
      {"a value that is not a number, read with --dims",
       method2({"--dims", "2,3,1,1", "a_bad.txt", "b_one.txt", "c_one.txt"}),
       {{"a_bad.txt", "1 0 1\n0 x 1\n"}, {"b_one.txt", "1\n2\n"}, {"c_one.txt", "1 2 3\n"}},
       "file \"a_bad.txt\", line 2: \"x\" in row 2 is not a number"},
      {"--dims beyond the file", method2({"--dims", "13,8,2,8", "a.txt", "b_traits.txt",
                                          "c_habitat.txt"}),
       {}, "the file ends in row 13"},
      {"results over an input", method2({"--output", "a.txt", "a.txt", "b_traits.txt",
                                         "c_habitat.txt"}),
       {}, "--output \"a.txt\" is input file A; choose another name"},
      {"CSV over an input", method2({"--csv", "./c_habitat.txt", "a.txt", "b_traits.txt",
                                     "c_habitat.txt"}),
       {}, "--csv \"./c_habitat.txt\" is input file C"},
      {"CSV over the results", method2({"--csv", "results.txt", "a.txt", "b_traits.txt",
                                        "c_habitat.txt"}),
       {}, "--output and --csv name the same file"},
      {"CSV over the results, spelled otherwise",
       method2({"--output", "r.txt", "--csv", "./r.txt", "a.txt", "b_traits.txt",
                "c_habitat.txt"}),
       {}, "--output and --csv name the same file"},
      {"results in a missing folder", method2({"--output", "no/such/r.txt", "a.txt",
                                               "b_traits.txt", "c_habitat.txt"}),
       {}, "cannot create the results file \"no/such/r.txt\""},
  };
  // A new directory per case keeps a results file left by one run from failing the check of the
  // next.
  for (const BadRun& c : cases) {
    maxtest::TempDir dir;
    maxtest::copyFixtures(dir, kFixtures);
    for (const auto& [name, text] : c.files) dir.write(name, text);
    const maxtest::Run r = maxtest::runMax(dir, c.args);
    EXPECT_EQ(r.status, 1) << c.name;
    EXPECT_EQ(r.out, "") << c.name;
    // rfind with position 0 can match only at the start of the text, so this is a "begins with"
    // test.
    EXPECT_EQ(r.err.rfind("lindqvar-max: error: ", 0), 0u) << c.name << ": " << r.err;
    EXPECT_EQ(maxtest::lines(r.err).size(), 1u) << c.name << ": " << r.err;
    EXPECT_NE(r.err.find(c.says), std::string::npos) << c.name << "\n  said: " << r.err;
    EXPECT_FALSE(dir.exists("results.txt")) << c.name;
  }
}

// Holds the CSV against the printed table as text, cell by cell, so the two must agree in their
// digits and not just within a rounding error.
TEST(Command, WritesTheResultsAndTheCsvAndSaysWhere) {
  maxtest::TempDir dir;
  maxtest::copyFixtures(dir, kFixtures);
  const maxtest::Run r = maxtest::runMax(
      dir, method2({"--csv", "t.csv", "a.txt", "b_traits.txt", "c_habitat.txt"}));
  ASSERT_EQ(r.status, 0) << r.err;
  // 16 cells, two-sided, Holm: no Padj below 16 x 2 / 20.
  EXPECT_EQ(r.err, "lindqvar-max: warning: no Padj can reach 0.05 with 19 permutations; 639 or "
                   "more would allow it\n");
  EXPECT_EQ(r.out,
            "lindqvar-max: 2 x 8 cells (n1 12, n2 8, n3 2, n4 8), results in results.txt, "
            "CSV in t.csv\n");
  // One CSV line per cell, its numbers those of the table.
  const auto csv = maxtest::lines(dir.read("t.csv"));
  // A header line, then 2 habitat variables times 8 traits: 17 lines. The check is fatal because
  // the loop below indexes csv up to 16.
  ASSERT_EQ(csv.size(), 1u + 2 * 8);
  const std::string results = dir.read("results.txt");
  const auto padj = maxtest::tableRows(results, "Padj");
  const auto stat = maxtest::tableRows(results, "r(i,j)");
  ASSERT_EQ(padj.size(), 2u);
  for (int i = 0; i < 2; ++i)
    for (int j = 0; j < 8; ++j) {
      // Cells run row by row after the header. For i = 1, j = 3 the index is 1 + 8 + 3 = 12, and
      // that line must begin with "2,4," because the CSV numbers rows and columns from 1.
      const std::string& line = csv[1 + i * 8 + j];
      // The comma at the end of the lead makes the statistic match in full; without it a longer
      // number with the same first digits would pass.
      const std::string lead = std::to_string(i + 1) + "," + std::to_string(j + 1) + "," +
                               maxtest::fields(stat[i])[j] + ",";
      EXPECT_EQ(line.rfind(lead, 0), 0u) << line;
      std::vector<std::string> cols;
      // Splits at commas. At the last field find gives npos, min turns that into the line's
      // length, and at then moves past the end and stops the loop. The test is <= so that an empty
      // field after a final comma still counts: "a," has length 2 and gives "a" and "".
      for (std::size_t at = 0; at <= line.size();) {
        const std::size_t comma = std::min(line.find(',', at), line.size());
        cols.push_back(line.substr(at, comma - at));
        at = comma + 1;
      }
      ASSERT_EQ(cols.size(), 9u) << line;
      EXPECT_EQ(cols[6], maxtest::fields(padj[i])[j]) << line;
      // The expected direction comes from the first character of the printed r(i,j): a minus sign
      // means -1, anything else 1.
      EXPECT_EQ(cols[7], maxtest::fields(stat[i])[j][0] == '-' ? "-1" : "1") << line;
      EXPECT_EQ(cols[8], "two") << line;
    }
}

// The smallest Padj a table can show is m x 2/(N + 1) for m cells two-sided under Holm or
// Bonferroni, m x 1/(N + 1) in one tail, and 1/(N + 1) or 2/(N + 1) under BH and none. When
// it is above 0.05 the results file and standard error say so, with the permutations that
// would reach it.
TEST(Command, SaysWhenNoCellCanReachFivePercent) {
  // The counts sit on both sides of the limit: 16 x 2/639 prints as 0.05008 and warns, while 16 x
  // 2/640 is 0.05 itself, which counts as reached. In one tail 16/320 = 0.05 gives 319, and
  // without adjustment 2/40 = 0.05 gives 39.
  const struct {
    Args options;
    const char* smallest;
    const char* warning;  // empty: none
  } cases[] = {
      // 16 cells: 16 x 2/100, 0.05 from 16 x 2/640 on.
      {{"--permutations", "99"}, "0.32000",
       "no Padj can reach 0.05 with 99 permutations; 639 or more"},
      {{"--permutations", "638"}, "0.05008",
       "no Padj can reach 0.05 with 638 permutations; 639 or more"},
      {{"--permutations", "639"}, "0.05000", ""},
      {{"--permutations", "99", "--tail", "observed"}, "0.16000",
       "no Padj can reach 0.05 with 99 permutations; 319 or more"},
      {{"--permutations", "99", "--adjust", "bonferroni"}, "0.32000",
       "no Padj can reach 0.05 with 99 permutations; 639 or more"},
      {{"--permutations", "99", "--adjust", "bh"}, "0.02000", ""},
      {{"--permutations", "19", "--adjust", "none"}, "0.10000",
       "no Padj can reach 0.05 with 19 permutations; 39 or more"},
  };
  for (const auto& c : cases) {
    maxtest::TempDir dir;
    maxtest::copyFixtures(dir, kFixtures);
    // Built from scratch because method2() would already set --permutations to 19.
    Args args = {"--method", "2"};
    args.insert(args.end(), c.options.begin(), c.options.end());
    args.insert(args.end(), {"a.txt", "b_traits.txt", "c_habitat.txt"});
    const maxtest::Run r = maxtest::runMax(dir, args);
    ASSERT_EQ(r.status, 0) << r.err;
    const std::string results = dir.read("results.txt");
    // The full stop and line end are part of the text sought, so the number has to match to its
    // last digit.
    const std::string line = std::string(" Smallest possible Padj =   ") + c.smallest + ".\n";
    EXPECT_NE(results.find(line), std::string::npos) << c.smallest << "\n" << results;
    if (*c.warning == '\0') {
      EXPECT_EQ(r.err, "") << c.smallest;
      EXPECT_EQ(results.find("*** Warning"), std::string::npos) << c.smallest;
    } else {
      // Both places carry the same sentence; the results file adds a full stop, standard error
      // does not. The comparison with r.err is exact, so a second warning would fail it too.
      const std::string said = std::string(c.warning) + " would allow it";
      EXPECT_EQ(r.err, "lindqvar-max: warning: " + said + "\n");
      EXPECT_NE(results.find(" *** Warning: " + said + ".\n"), std::string::npos) << results;
    }
  }
}

// With --dims the files are read as lindqvar reads them: a row over several lines, a slash
// that leaves the rest of a row 0.
TEST(Command, DimsReadRowsOverSeveralLines) {
  maxtest::TempDir dir;
  // With 4 values to a row, row 1 takes 1 1 0 and then 0 from the next line. Row 2 takes 1 1 0 1
  // and the 0 1 left on its line is dropped, so row 3 starts on a new line. If the leftover were
  // carried on, row 3 would be 0 1 1 0 and the total 7 instead of 8.
  dir.write("a.txt", "1 1 0\n0\n1 1 0 1 0 1\n1 0 1 1\n");
  // One trait is read per row, so the word after the 1 is passed over and does not count as a bad
  // number.
  dir.write("b.txt", "1 ignored\n2\n3\n");
  dir.write("c.txt", "1 2 3 /\n");
  const maxtest::Run r =
      maxtest::runMax(dir, method2({"--dims", "3,4,1,1", "a.txt", "b.txt", "c.txt"}));
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find("(n1 3, n2 4, n3 1, n4 1)"), std::string::npos) << r.out;
  // A: rows 1 1 0 0 / 1 1 0 1 / 1 0 1 1, 8 presences.
  EXPECT_NE(dir.read("results.txt").find(" Total number of observations =     8.\n"),
            std::string::npos);
}

TEST(Command, HelpStatesHowTheDimensionsAreFound) {
  maxtest::TempDir dir;
  const maxtest::Run r = maxtest::runMax(dir, {"--help"});
  EXPECT_EQ(r.status, 0);
  for (const char* says : {"usage: lindqvar-max --method M --permutations N",
                           "n1 = rows of A", "values per row of A (stations)",
                           "n4 = values per row of B", "n3 = rows of C", "--dims",
                           "holm (default)"})
    EXPECT_NE(r.out.find(says), std::string::npos) << says;
  // Only the lead is compared, so a new version number does not break the test.
  const maxtest::Run v = maxtest::runMax(dir, {"--version"});
  EXPECT_EQ(v.status, 0);
  EXPECT_EQ(v.out.rfind("lindqvar-max ", 0), 0u);
}

// The worker count changes nothing in the output.
TEST(Command, SameOutputForOneWorkerAndMany) {
  maxtest::TempDir dir;
  maxtest::copyFixtures(dir, kFixtures);
  const Args args = {"--method", "5", "--permutations", "250", "a.txt", "b_code.txt",
                     "c_moisture.txt"};
  ASSERT_EQ(maxtest::runMax(dir, args, {"LINDQVAR_THREADS=1"}).status, 0);
  // Kept in memory because the second run writes the same results.txt.
  const std::string one = dir.read("results.txt");
  ASSERT_EQ(maxtest::runMax(dir, args, {"LINDQVAR_THREADS=4"}).status, 0);
  EXPECT_EQ(dir.read("results.txt"), one);
}

// A worker count that cannot be taken is one warning on standard error, in either mode, and
// the run goes on with every core to the same results.
TEST(Command, AWorkerCountNotTakenIsOneWarningInBothModes) {
  maxtest::TempDir dir;
  maxtest::copyFixtures(dir, kFixtures);
  // The labels tie the three files together: columns s1 to s3 of the community are the rows of the
  // traits, and its rows p1 to p3 are the rows of the habitat.
  dir.write("community.csv", ",s1,s2,s3\np1,1,0,2\np2,0,3,1\np3,2,1,0\n");
  dir.write("traits.csv", ",size\ns1,1.5\ns2,2.5\ns3,4\n");
  dir.write("habitat.csv", ",moist\np1,10\np2,20\np3,35\n");
  // The first command gives --method and files of bare numbers; the second has no --method and
  // gives files with header lines, which leads to the table mode. Their first arguments differ, so
  // args[0] in a failure message tells which mode failed.
  const Args modes[] = {
      {"--method", "5", "--permutations", "250", "a.txt", "b_code.txt", "c_moisture.txt"},
      {"--permutations", "99", "community.csv", "traits.csv", "habitat.csv"}};
  for (const Args& args : modes) {
    const maxtest::Run one = maxtest::runMax(dir, args, {"LINDQVAR_THREADS=1"});
    ASSERT_EQ(one.status, 0) << one.err;
    EXPECT_EQ(one.err.find("LINDQVAR_THREADS"), std::string::npos) << one.err;
    const std::string expected = dir.read("results.txt");
    // Not a number, one below the range, one above it, and a number with something after it.
    for (const std::string bad : {"abc", "0", "257", "4x"}) {
      const maxtest::Run r = maxtest::runMax(dir, args, {"LINDQVAR_THREADS=" + bad});
      ASSERT_EQ(r.status, 0) << bad << ": " << r.err;
      // The expected text stops after "using " because what follows depends on the cores of the
      // machine.
      const std::string says = "lindqvar: warning: LINDQVAR_THREADS=\"" + bad +
                               "\" is not a number from 1 to 256; using ";
      EXPECT_EQ(r.err.rfind(says, 0), 0u) << r.err;
      // The search starts behind the expected text, which itself holds the variable's name, so a
      // hit here means the warning was given twice.
      EXPECT_EQ(r.err.find("LINDQVAR_THREADS", says.size()), std::string::npos) << r.err;
      EXPECT_EQ(dir.read("results.txt"), expected) << args[0] << " " << bad;
    }
  }
}

}  // namespace

namespace {

// Every output is checked before the analysis, and none is written unless all can be: a bad
// --csv leaves --output as it was, and each file is named by its role.
TEST(Command, OutputsAreCheckedFirstAndNoneIsWrittenUnlessAllCanBe) {
  // Unlike BadRun this has no files of its own: the loop prepares the same directory for each
  // case, including the folder "sub" and the link "hard.txt" that two of them name.
  struct Case {
    const char* name;
    Args args;
    const char* says;
  };
  const Case cases[] = {
      {"a CSV in a missing folder",
       method2({"--csv", "no/such/t.csv", "a.txt", "b_traits.txt", "c_habitat.txt"}),
       "cannot create the CSV file \"no/such/t.csv\": No such file or directory"},
      {"a CSV that is a folder",
       method2({"--csv", "sub", "a.txt", "b_traits.txt", "c_habitat.txt"}),
       "cannot create the CSV file \"sub\": Is a directory"},
      // The outputs come before the inputs: no analysis runs for a name that cannot be written.
      {"an output in a missing folder and a missing input",
       method2({"--output", "no/r.txt", "a.txt", "b_traits.txt", "nothere.txt"}),
       "cannot create the results file \"no/r.txt\""},
      // Made by the run, then not needed: gone again.
      {"a new CSV and a missing input",
       method2({"--csv", "t.csv", "a.txt", "b_traits.txt", "nothere.txt"}),
       "file C \"nothere.txt\" cannot be opened: No such file or directory"},
      {"an output that is an input through a hard link",
       method2({"--output", "hard.txt", "a.txt", "b_traits.txt", "c_habitat.txt"}),
       "--output \"hard.txt\" is input file A"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    maxtest::TempDir dir;
    maxtest::copyFixtures(dir, kFixtures);
    // results.txt is the default output, so in the cases without --output this earlier text is
    // what a run that opened its results too soon would destroy.
    dir.write("results.txt", "an earlier table\n");
    ASSERT_EQ(mkdir(dir.file("sub").c_str(), 0755), 0);
    // A hard link is a second name for the same file. Comparing paths, even resolved ones, cannot
    // show that hard.txt is a.txt; the identity of the file itself has to be compared.
    ASSERT_EQ(link(dir.file("a.txt").c_str(), dir.file("hard.txt").c_str()), 0);
    const std::string a = dir.read("a.txt");
    // Taken once the directory is fully prepared, so the comparison at the end shows a file left
    // behind, such as the t.csv made before the missing input was noticed.
    const std::vector<std::string> before = dir.files();
    const maxtest::Run r = maxtest::runMax(dir, c.args);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(maxtest::lines(r.err).size(), 1u) << r.err;
    EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
    EXPECT_EQ(dir.read("results.txt"), "an earlier table\n");
    // Writing through hard.txt would change a.txt, which the list of names alone would not show.
    EXPECT_EQ(dir.read("a.txt"), a);
    EXPECT_EQ(dir.files(), before);
  }
}

// Each input is read once: a pipe, which gives its bytes only once, serves as a file does.
TEST(Command, AnInputFromAPipeIsReadOnce) {
  maxtest::TempDir dir;
  maxtest::copyFixtures(dir, kFixtures);
  const Args args = method2({"--csv", "t.csv", "a.txt", "b_traits.txt", "c_habitat.txt"});
  // A run on ordinary files gives the reference. The piped run uses other output names and must
  // give the same CSV, which also needs the permutations to repeat from run to run.
  ASSERT_EQ(maxtest::runMax(dir, args).status, 0);
  const std::string csv = dir.read("t.csv");
  // cat makes standard input a real pipe; a plain < would hand over the file itself, which can be
  // read again from the start. LQMAX_PROGRAM has to be a string literal, as it is joined to its
  // neighbours at compile time.
  const std::string command = "cd '" + dir.path() + "' && cat c_habitat.txt | '" LQMAX_PROGRAM
                              "' --method 2 --permutations 19 --output p.txt --csv p.csv a.txt "
                              "b_traits.txt /dev/stdin > out.txt 2> err.txt";
  // system returns a wait status, not the exit code, hence WEXITSTATUS. The shell reports the last
  // command of a pipeline, which here is the program and not cat.
  const int raw = std::system(command.c_str());
  EXPECT_EQ(WEXITSTATUS(raw), 0) << dir.read("err.txt");
  EXPECT_EQ(dir.read("p.csv"), csv);
}

}  // namespace

namespace {

// Data that make the statistics misleading are reported as lindqvar reports them; the files
// and the exit status stay those of the run.
TEST(Command, WarnsOfAbundancesInA) {
  maxtest::TempDir dir;
  maxtest::copyFixtures(dir, kFixtures);
  std::string a = dir.read("a.txt");
  // Overwrites the first character of the file, which must be the one-digit value of row 1, column
  // 1, the place the warning is expected to name.
  a[0] = '3';
  dir.write("a3.txt", a);
  const maxtest::Run r = maxtest::runMax(dir, method2({"a3.txt", "b_traits.txt", "c_habitat.txt"}));
  EXPECT_EQ(r.status, 0) << r.err;
  // (A second warning says that 19 permutations cannot reach a Padj of 0.05.)
  ASSERT_FALSE(maxtest::lines(r.err).empty());
  // Only the first line is compared, so this warning has to come before the one about Padj. The
  // line end is added back because lines() gives the text without it.
  EXPECT_EQ(maxtest::lines(r.err)[0] + "\n",
            "lindqvar-max: warning: A holds values other than 0 and 1 (the first is 3, in "
                   "row 1, column 1); under method 2 only values of exactly 1 count as presences "
                   "while the total number of observations is the plain sum of A, so the "
                   "statistics are not those of these values (give A as 0 and 1)\n");
  EXPECT_TRUE(dir.exists("results.txt"));
}

}  // namespace
