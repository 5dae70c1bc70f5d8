// The program as a user runs it: arguments, output files and one-line errors.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "plot/tests/test_support.h"
#include "tests/program_run.h"
#include "tests/temp_dir.h"

namespace lqplot {
namespace {

namespace fs = std::filesystem;

using Outcome = lqtest::RunResult;

// gtest builds a new Cli object for each test, so each has a TempDir of its own. Tests write their
// input through dir_, while the program runs inside that directory and can be given bare names
// such as cut.txt.
class Cli : public ::testing::Test {
 protected:
  // The words of `args` (split at blanks, as the names here hold none), run from the
  // temporary directory, so that relative names stay inside it.
  Outcome run(const std::string& args) {
    // Blanks only separate, so an empty args gives no words at all, which is how the case without
    // a results file runs. The leading blank that an empty option string leaves in
    // LevelChoosesTheSignificantCells does no harm either.
    std::vector<std::string> words;
    std::istringstream in(args);
    for (std::string word; in >> word;) words.push_back(word);
    return lqtest::runProgram(scratch_, LQPLOT_EXE, words);
  }

  // Must stay above dir_: members are initialised in the order they are declared, and the
  // initialiser of dir_ calls scratch_.path().
  lqtest::TempDir scratch_;
  fs::path dir_ = scratch_.path();
};

// Inside lqplot the plain name testing finds lqplot::testing, so gtest's own namespace has to be
// written ::testing here.
std::string fixture(const char* name) { return testing::fixture_path(name); }

TEST_F(Cli, RefusesWithOneLineErrors) {
  // The unnamed stream is destroyed at the end of the statement, which closes the file before the
  // program reads it.
  std::ofstream(dir_ / "notes.txt") << "Field notes, June.\nThree plots visited.\n";
  std::ofstream(dir_ / "stopped.txt") << " Matrix A = a.txt\n Matrix B = b.txt\n Matrix C = c.txt\n\n";
  const std::string notes = (dir_ / "notes.txt").string();
  const struct {
    std::string args;
    std::string message;
  } cases[] = {
      {"", "no results file given"},
      {fixture("method2_basic.txt") + " a.svg b.svg", "too many arguments"},
      {"--colour " + fixture("method2_basic.txt"), "unknown option '--colour'"},
      {"/nonexistent/results.txt", "cannot open '/nonexistent/results.txt': No such file or directory"},
      {dir_.string(), "is a directory"},
      {notes, notes + ": not a lindqvar results file"},
      {(dir_ / "stopped.txt").string(), "the run stopped before its analysis"},
      {fixture("method2_basic.txt") + " " + (dir_ / "table.png").string(), "must end in .svg or .html"},
      {fixture("method2_basic.txt") + " /nonexistent/table.svg", "cannot create '/nonexistent/table.svg'"},
      // Endless input: refused once past the size of any results file.
      {"/dev/zero", "'/dev/zero' is larger than 64 MiB: not a results file"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE("lindqvar-plot " + c.args);
    const Outcome r = run(c.args);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err.rfind("lindqvar-plot: error: ", 0), 0u) << r.err;
    EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
    // The first newline has to be the last character. On an empty text both sides would be npos,
    // so it is the prefix check above that demands a message at all.
    EXPECT_EQ(r.err.find('\n'), r.err.size() - 1) << "one line: " << r.err;
    EXPECT_TRUE(r.out.empty());
  }
}

TEST_F(Cli, ErrorNamesTheLineOfAFaultyTable) {
  std::ofstream(dir_ / "bad.txt") << " Computing method 2.  Permutation method 1.  N. permutations =    0.\n"
                                     " Total number of observations =    10.\n"
                                     "\n"
                                     " r(i,j)   0.5000x\n";
  const Outcome r = run((dir_ / "bad.txt").string());
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("bad.txt:4: unreadable table value '0.5000x'"), std::string::npos) << r.err;
}

TEST_F(Cli, WritesSvgHtmlOrStandardOutput) {
  const std::string in = fixture("method3_groups.txt");
  const struct {
    std::string output;  // empty: standard output
    std::string start;
  } cases[] = {{"table.svg", "<?xml"}, {"table.html", "<!DOCTYPE html>"}, {"TABLE.HTM", "<!DOCTYPE html>"},
               {"", "<?xml"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.output.empty() ? "standard output" : c.output);
    const std::string out = (dir_ / c.output).string();
    const Outcome r = run(in + (c.output.empty() ? "" : " " + out));
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(r.err.empty()) << r.err;
    const std::string text = c.output.empty() ? r.out : testing::read_text(out);
    EXPECT_EQ(text.rfind(c.start, 0), 0u);
    EXPECT_NE(text.find("p = 0.03100"), std::string::npos);
    if (!c.output.empty()) {
      EXPECT_TRUE(r.out.empty());
    }
  }
}

TEST_F(Cli, DrawsAFileOfLindqvarMax) {
  const Outcome r = run(fixture("real_max_method1.txt"));
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_TRUE(r.err.empty()) << r.err;
  const Results parsed = testing::parse_fixture("real_max_method1.txt");
  // The expected Padj comes from the parser, not from a literal, so drawing and parser are
  // compared on the same file. The tag ends in the search text make sure that the value is not
  // followed by further digits.
  EXPECT_NE(r.out.find(">Padj = " + parsed.rows[0].cell("Padj", 0)->text + "</text>"), std::string::npos);
  EXPECT_NE(r.out.find("Permutation models 2"), std::string::npos);
}

// The drawing never replaces the results it is drawn from, under any name of that file.
TEST_F(Cli, RefusesToWriteOverItsInput) {
  const std::string results = testing::read_text(fixture("method3_groups.txt"));
  const struct {
    const char* input;
    const char* output;
  } cases[] = {{"res.svg", "res.svg"}, {"res.html", "./res.html"}, {"res.svg", "../plotdir/res.svg"},
               {"res.svg", "link.svg"}, {"res.svg", "hard.svg"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.input) + " " + c.output);
    // Rebuilt for each case: creating the links throws when their names exist already, and they
    // must point at the input of this case.
    fs::remove_all(dir_ / "plotdir");
    fs::create_directory(dir_ / "plotdir");
    const fs::path in = dir_ / "plotdir" / c.input;
    std::ofstream(in, std::ios::binary) << results;
    fs::create_symlink(in, dir_ / "plotdir" / "link.svg");
    fs::create_hard_link(in, dir_ / "plotdir" / "hard.svg");
    // The third case becomes plotdir/../plotdir/res.svg, which differs from plotdir/res.svg as a
    // string but names the same file. The hard link keeps a path of its own even after symbolic
    // links are resolved, so comparing paths cannot find it.
    const Outcome r = run("plotdir/" + std::string(c.input) + " plotdir/" + c.output);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err.rfind("lindqvar-plot: error: the output 'plotdir/" + std::string(c.output) +
                              "' is the results file 'plotdir/" + c.input + "' itself",
                          0),
              0u)
        << r.err;
    EXPECT_EQ(testing::read_text(in.string()), results) << "input changed";
  }
}

// A results file cut short is refused at the line it ends at: a 999-permutation file cut after
// its first statistic row is not drawn as a run without permutations.
TEST_F(Cli, RefusesACutFileNamingItsLastLine) {
  const std::string whole = testing::read_text(fixture("real_method1.txt"));
  // The inner find stops at the newline before the first D(i,j) row and + 1 steps onto the row;
  // the outer find reaches the newline that ends it and the last + 1 keeps that newline. The cut
  // thus falls between two lines, not inside a number.
  const std::size_t first_row_end = whole.find('\n', whole.find("\n D(i,j)") + 1) + 1;
  std::ofstream(dir_ / "cut.txt", std::ios::binary) << whole.substr(0, first_row_end);
  const Outcome r = run("cut.txt");
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "lindqvar-plot: error: cut.txt:10: the file ends inside table row 1, before its 'Min' line\n");
  EXPECT_TRUE(r.out.empty());
}

TEST_F(Cli, DoubleDashEndsTheOptions) {
  std::ofstream(dir_ / "-res.txt", std::ios::binary) << testing::read_text(fixture("method3_groups.txt"));
  const Outcome r = run("-- -res.txt -out.svg");
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(testing::read_text((dir_ / "-out.svg").string()).rfind("<?xml", 0), 0u);
  const Outcome refused = run("-res.txt");
  EXPECT_EQ(refused.status, 1);
  EXPECT_NE(refused.err.find("unknown option '-res.txt'"), std::string::npos) << refused.err;
}

// The level decides which cells are coloured; anything but a probability is refused.
TEST_F(Cli, LevelChoosesTheSignificantCells) {
  const std::string in = fixture("method2_basic.txt");
  const struct {
    std::string options;
    std::size_t coloured;  // cells of the six whose fill is not white
  } cases[] = {{"", 4}, {"--level 0.01", 3}, {"--level=0.001", 1}, {"--level 0.2", 5}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.options);
    const Outcome r = run(c.options + " " + in);
    EXPECT_EQ(r.status, 0) << r.err;
    std::size_t white = 0;
    // Counts the white cells by the attributes they share. The fixture has 2 rows of 3 cells, so
    // with no option 2 matches leave 6 - 2 = 4 coloured.
    for (std::size_t at = r.out.find("fill=\"#ffffff\" stroke=\"#bdbdbd\" stroke-width"); at != std::string::npos;
         at = r.out.find("fill=\"#ffffff\" stroke=\"#bdbdbd\" stroke-width", at + 1))
      ++white;
    EXPECT_EQ(6 - white, c.coloured);
  }
  // The bare --level gets no file name after it: the name would stand where the value belongs, and
  // a missing value would not be tested.
  for (const char* bad : {"--level 0", "--level 1", "--level -0.1", "--level 5%", "--level nan", "--level=", "--level"}) {
    SCOPED_TRACE(bad);
    const Outcome r = run(std::string(bad) + (std::string(bad) == "--level" ? "" : " " + in));
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err.rfind("lindqvar-plot: error: --level ", 0), 0u) << r.err;
    EXPECT_TRUE(r.out.empty());
  }
}

// Closed standard streams are not taken by the files the program opens: the drawing goes to
// its file, and an error is lost rather than written into another file.
TEST_F(Cli, ClosedStandardStreamsTakeNoFile) {
  const std::string exe = "cd '" + dir_.string() + "' && " + std::string(LQPLOT_EXE) + " ";
  // The shell closes descriptors 0, 1 and 2 before it starts the program. POSIX open hands out the
  // lowest free number, so the files opened first would take the places of the standard streams
  // unless the program prevents it.
  int raw = std::system((exe + fixture("method3_groups.txt") + " out.svg <&- >&- 2>&-").c_str());
  EXPECT_TRUE(WIFEXITED(raw) && WEXITSTATUS(raw) == 0);
  EXPECT_EQ(testing::read_text((dir_ / "out.svg").string()).rfind("<?xml", 0), 0u);
  raw = std::system((exe + "missing.txt other.svg >&- 2>&-").c_str());
  EXPECT_TRUE(WIFEXITED(raw) && WEXITSTATUS(raw) == 1);
  EXPECT_FALSE(fs::exists(dir_ / "other.svg"));
}

#if defined(__SANITIZE_ADDRESS__)
// GCC defines __SANITIZE_ADDRESS__, while Clang is asked through __has_feature. That question
// needs an #if of its own, since a preprocessor without __has_feature could not parse it even
// behind a defined() test on the same line.
#define LQPLOT_UNDER_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define LQPLOT_UNDER_ASAN 1
#endif
#endif

// Memory that runs out is one error line and exit status 1, not an abort.
TEST_F(Cli, ExhaustedMemoryIsOneErrorLine) {
#ifdef LQPLOT_UNDER_ASAN
  GTEST_SKIP() << "AddressSanitizer reserves more address space than the limit allows";
#endif
  {
    // 24 million short lines: far more memory as lines than the 48 MiB of the file.
    std::ofstream big(dir_ / "big.txt", std::ios::binary);
    // 48 blocks of 1 MiB make 50,331,648 empty lines. The 48 MiB stay under the 64 MiB limit on
    // the input, so it is memory and not the size check that ends the run.
    const std::string block(1 << 20, '\n');
    for (int k = 0; k < 48; ++k) big << block;
  }
  // ulimit -v counts in KiB, so the program gets about 488 MiB of address space. The limit is set
  // in the shell that std::system starts and leaves the test process alone.
  const std::string cmd = "cd '" + dir_.string() + "' && ulimit -v 500000 && " + std::string(LQPLOT_EXE) +
                          " big.txt >stdout 2>stderr";
  const int raw = std::system(cmd.c_str());
  EXPECT_TRUE(WIFEXITED(raw) && WEXITSTATUS(raw) == 1) << raw;
  EXPECT_EQ(testing::read_text((dir_ / "stderr").string()), "lindqvar-plot: error: out of memory\n");
}

TEST_F(Cli, VersionNamesTheProgram) {
  const Outcome r = run("--version");
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out.rfind("lindqvar-plot ", 0), 0u) << r.out;
  EXPECT_EQ(r.out.find('\n'), r.out.size() - 1);
  EXPECT_GT(r.out.size(), std::string("lindqvar-plot \n").size());
  EXPECT_TRUE(r.err.empty());
}

TEST_F(Cli, DrawsAFileOfLabelledTables) {
  const Outcome r = run(fixture("real_tables.txt") + " tables.html");
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_TRUE(r.err.empty()) << r.err;
  const std::string page = testing::read_text((dir_ / "tables.html").string());
  EXPECT_EQ(page.rfind("<!DOCTYPE html>", 0), 0u);
  EXPECT_NE(page.find("Fourth-corner analysis of labelled tables: S = "), std::string::npos);
  EXPECT_NE(page.find("class=\"variable-line\""), std::string::npos);
  // Cut after its cells, the file is refused at its last line.
  const std::string whole = testing::read_text(fixture("real_tables.txt"));
  // find gives the newline before the pairs heading, and + 1 keeps it, so the file ends with a
  // whole line and the error has to come from the missing part.
  std::ofstream(dir_ / "cut.txt", std::ios::binary) << whole.substr(0, whole.find("\n Pairs of variables") + 1);
  const Outcome cut = run("cut.txt");
  EXPECT_EQ(cut.status, 1);
  EXPECT_EQ(cut.err, "lindqvar-plot: error: cut.txt:32: the file ends before the pair statistics\n");
}

TEST_F(Cli, HelpDescribesTheUse) {
  for (const char* flag : {"--help", "-h"}) {
    const Outcome r = run(flag);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out.rfind("Usage: lindqvar-plot [--level P] [--] RESULTS_FILE [OUTPUT.svg|OUTPUT.html]", 0), 0u) << r.out;
    EXPECT_TRUE(r.err.empty());
  }
}

}  // namespace
}  // namespace lqplot
