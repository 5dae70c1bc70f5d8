/*
 * Runs the program under test and supplies the small data sets and largest-size buffers the tests
 * share. A run takes its answers as one text and hands back exit status, output and errors, either
 * inside the test process through temporary streams or as the separate executable. Data files are
 * written into the test's directory first, since the answers name them relative to it.
 */
#include "tests/test_support.h"

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "dialogue/main_program.h"

namespace lqtest {

namespace fs = std::filesystem;

namespace {
std::string slurp(std::FILE* f) {
  std::string s;
  std::rewind(f);
  char buf[4096];
  std::size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) s.append(buf, n);
  return s;
}
}  // namespace

RunResult runInProcess(const TempDir& dir, const std::string& answers, int threads,
                       lq::TimeOfDay start, lq::TimeOfDay end) {
  const fs::path here = fs::current_path();
  // The working directory belongs to the whole process, so it is put back after the run.
  fs::current_path(dir.path());
  std::FILE* in = std::tmpfile();
  std::FILE* out = std::tmpfile();
  std::FILE* err = std::tmpfile();
  std::fwrite(answers.data(), 1, answers.size(), in);
  // Writing left the position at the end; without the rewind the program would find no answers.
  std::rewind(in);
  int reading = 0;
  lq::ProgramIO io;
  io.in = in, io.out = out, io.err = err, io.threads = threads;
  // The first reading gives the start and every later one the end, so reported times don't depend
  // on the real clock.
  io.clock = [&] { return reading++ == 0 ? start : end; };
  RunResult r;
  r.status = lq::runProgram(io);
  std::fflush(out);
  std::fflush(err);
  r.out = slurp(out);
  r.err = slurp(err);
  std::fclose(in), std::fclose(out), std::fclose(err);
  fs::current_path(here);
  return r;
}

RunResult runExecutable(const TempDir& dir, const std::string& answers,
                        const std::vector<std::string>& env, const std::vector<std::string>& args) {
  return runProgram(dir, LQ_PROGRAM_PATH, args, answers, env);
}

// Four rows of five, matched by four rows of two in B and two rows of five in C: the sizes
// answered as "4 5 2 2".
const std::string kSmallA = "1 1 0 1 0\n0 1 1 0 1\n1 0 1 1 0\n0 1 0 1 1\n";
const std::string kSmallB = "2 3.5\n4 1\n1 30\n5 -1\n";
const std::string kSmallC = "1 2 3 4 5\n0.5,0.1,0.9,0.2,0.7\n";

std::string withoutTimes(const std::string& text) {
  std::string out;
  for (const auto& line : lines(text)) {
    // A search from the back limited to position 0 matches only a line that begins with the label.
    if (line.rfind(" Time:", 0) == 0 || line.rfind(" Real time spent:", 0) == 0) continue;
    out += line + "\n";
  }
  return out;
}

void writeSmallData(const TempDir& dir) {
  dir.write("a.txt", kSmallA);
  dir.write("b.txt", kSmallB);
  dir.write("c.txt", kSmallC);
}

ObservedBox::ObservedBox() {
  const lq::Shape largest{lq::kMaxSpecies, lq::kMaxStations, lq::kMaxHabitat, lq::kMaxBehaviours,
                          lq::kMaxClasses};
  obs.A.resize(largest.n1, largest.n2);
  obs.B.resize(largest.n1, largest.n4);
  obs.C.resize(largest.n3, largest.n2);
  obs.D.resize(largest.rows(), largest.cols());
  scratch.fit(largest);
}

std::unique_ptr<lq::Tallies> largestTallies() {
  auto t = std::make_unique<lq::Tallies>();
  t->fit(lq::kMaxRows, lq::kMaxCols);
  return t;
}

}  // namespace lqtest
