// The command line of lindqvar: --help and --version only print, --lang chooses the language,
// anything else is refused before a question is asked or a file is touched.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "base/build_config.h"
#include "tests/test_support.h"

namespace {

using lqtest::TempDir;

struct Outcome {
  int status = -1;
  std::string out, err;
};

// Runs the program with `args` (already quoted for the shell) in `dir`, `stdinFrom` on its
// standard input.
Outcome run(const TempDir& dir, const std::string& args, const std::string& stdinFrom = "/dev/null") {
  const std::string command = "cd '" + dir.path() + "' && '" LQ_PROGRAM_PATH "' " + args + " < " +
                              stdinFrom + " > .out 2> .err";
  const int raw = std::system(command.c_str());
  Outcome o;
  o.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
  o.out = dir.read(".out");
  o.err = dir.read(".err");
  return o;
}

TEST(CommandLine, HelpAndVersionPrintAndEnd) {
  TempDir dir;
  for (const char* help : {"--help", "-h"}) {
    const Outcome o = run(dir, help);
    EXPECT_EQ(o.status, 0) << help;
    EXPECT_EQ(o.err, "") << help;
    EXPECT_EQ(o.out.rfind("usage: lindqvar [--lang en|fr] | --help | --version\n", 0), 0u) << o.out;
    EXPECT_NE(o.out.find("Limits of this build: " + std::to_string(lq::kMaxSpecies) + " species, " +
                         std::to_string(lq::kMaxStations) + " stations"),
              std::string::npos)
        << o.out;
  }
  const Outcome v = run(dir, "--version");
  EXPECT_EQ(v.status, 0);
  EXPECT_EQ(v.out, std::string("lindqvar ") + LQ_VERSION + "\n");
  EXPECT_EQ(v.err, "");
}

TEST(CommandLine, AnyOtherArgumentIsRefusedAndNamed) {
  struct Case {
    const char* args;
    const char* says;
  };
  const Case cases[] = {
      {"extra", "lindqvar: error: unknown argument \"extra\" (see --help)\n"},
      {"-v", "lindqvar: error: unknown argument \"-v\" (see --help)\n"},
      {"answers.txt res.txt",
       "lindqvar: error: unknown argument \"answers.txt\" (see --help)\n"},
      // The extra argument is the one named, not --help.
      {"--help extra", "lindqvar: error: unexpected argument \"extra\" after --help (see --help)\n"},
      {"--version --help",
       "lindqvar: error: unexpected argument \"--help\" after --version (see --help)\n"},
      // --lang takes en or fr, and the rest of the line is checked as ever.
      {"--lang", "lindqvar: error: --lang needs a language, en or fr (see --help)\n"},
      {"--lang de",
       "lindqvar: error: unknown language \"de\" after --lang (en or fr; see --help)\n"},
      {"--lang fr extra", "lindqvar: error: unknown argument \"extra\" (see --help)\n"},
      {"--lang fr --lang en", "lindqvar: error: unknown argument \"--lang\" (see --help)\n"},
      {"\"$(printf '\\377')\"", "lindqvar: error: unknown argument \"\\xff\" (see --help)\n"},
  };
  for (const Case& c : cases) {
    TempDir dir;
    const Outcome o = run(dir, c.args);
    EXPECT_EQ(o.status, 1) << c.args;
    EXPECT_EQ(o.err, c.says) << c.args;
    EXPECT_EQ(o.out, "") << c.args;
    EXPECT_EQ(dir.files(), (std::vector<std::string>{".err", ".out"})) << c.args;
  }
}

TEST(CommandLine, ADirectoryOnStandardInputIsSaidToBeOne) {
  TempDir dir;
  const Outcome o = run(dir, "", ".");
  EXPECT_EQ(o.status, 1);
  EXPECT_EQ(o.err, "lindqvar: error: standard input is a directory, not the answers (at the "
                   "question \"Choose a computation method:\")\n");
}

}  // namespace
