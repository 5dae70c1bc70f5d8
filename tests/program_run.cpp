/*
 * Runs a program by composing one shell command that changes to the test directory, sets the
 * environment through env and redirects the three standard streams to files there, from which the
 * outputs are then read.
 */
#include "tests/program_run.h"

#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>

namespace lqtest {

std::string shellQuoted(const std::string& word) {
  std::string q = "'";
  // A quote cannot stand inside single quotes, so it closes them, adds an escaped quote and
  // reopens them: a'b becomes 'a'\''b'.
  for (char c : word) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return q + "'";
}

RunResult runProgram(const TempDir& dir, const std::string& program,
                     const std::vector<std::string>& args, const std::string& input,
                     const std::vector<std::string>& env) {
  dir.write(".stdin", input);
  std::string command = "cd " + shellQuoted(dir.path()) + " && env";
  for (const std::string& e : env) command += " " + shellQuoted(e);
  command += " " + shellQuoted(program);
  for (const std::string& a : args) command += " " + shellQuoted(a);
  command += " < .stdin > .stdout 2> .stderr";
  const int raw = std::system(command.c_str());
  RunResult r;
  r.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
  r.out = dir.read(".stdout");
  r.err = dir.read(".stderr");
  for (const char* name : {".stdin", ".stdout", ".stderr"})
    std::filesystem::remove(dir.file(name));
  return r;
}

}  // namespace lqtest
