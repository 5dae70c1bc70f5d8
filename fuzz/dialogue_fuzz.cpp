// Fuzz target for a whole run: the dialogue with typed answers and three small input files.
//
// The input is split at lines holding only "%%": the console answers, then the texts of the
// files "a", "b" and "c", written into an empty directory before the run. The answers name the
// files, so a run may also read a missing file, a directory (".") or the results file itself.
//
// Checked besides the sanitizers:
//   - the exit status is 0 or 1; status 1 comes with exactly one error line on standard error
//     ("<program>: error: ..."), status 0 with nothing there;
//   - no "nan" or "inf" text reaches the console or an output file (the header lines echo the
//     typed file names and are left out);
//   - every file the run creates bears a name typed whole at a question (at most 79 bytes,
//     trailing blanks dropped), so no name is silently cut short;
//   - a run with permutations gives the same console, error text and files with several
//     permutation workers as with one.
// Answers holding a '/' are refused, so that no file outside the directory is touched, and so
// are numbers above 400, so that no run is long (301 still reaches the dimension limit).
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "base/build_config.h"
#include "base/errors.h"
#include "dialogue/main_program.h"

namespace fs = std::filesystem;

namespace {

struct Outcome {
  int status = 0;
  std::string out, err;
  std::map<std::string, std::string> files;
};

[[noreturn]] void broken(const char* what, const std::string& detail) {
  std::fprintf(stderr, "dialogue_fuzz: %s\n%s\n", what, detail.c_str());
  std::abort();
}

std::vector<std::string> splitParts(const std::string& input) {
  std::vector<std::string> parts;
  std::string current, line;
  std::size_t pos = 0;
  while (pos < input.size()) {
    std::size_t end = input.find('\n', pos);
    const bool last = end == std::string::npos;
    if (last) end = input.size();
    line = input.substr(pos, end - pos);
    pos = last ? end : end + 1;
    if (line == "%%" && parts.size() < 3) {
      parts.push_back(current);
      current.clear();
    } else {
      current += line;
      if (!last) current += '\n';
    }
  }
  parts.push_back(current);
  parts.resize(4);
  return parts;
}

bool acceptableAnswers(const std::string& answers) {
  if (answers.find('/') != std::string::npos) return false;
  long value = 0;
  for (char c : answers) {
    if (c >= '0' && c <= '9') {
      value = value * 10 + (c - '0');
      if (value > 400) return false;
    } else {
      value = 0;
    }
  }
  return true;
}

std::string slurp(const fs::path& path) {
  std::ifstream f(path, std::ios::binary);
  std::ostringstream s;
  s << f.rdbuf();
  return s.str();
}

std::string readBack(std::FILE* f) {
  std::fflush(f);
  std::rewind(f);
  std::string s;
  char buf[4096];
  std::size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) s.append(buf, n);
  return s;
}

bool isLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// "nan" or "inf" standing as a word of its own (so "inflated" does not count).
bool hasNonFiniteText(const std::string& text) {
  for (const char* word : {"nan", "inf", "NAN", "INF"}) {
    for (std::size_t at = text.find(word); at != std::string::npos; at = text.find(word, at + 1)) {
      const bool before = at > 0 && isLetter(text[at - 1]);
      const bool after = at + 3 < text.size() && isLetter(text[at + 3]);
      if (!before && !after) return true;
    }
  }
  return false;
}

bool outputHasNonFiniteText(const std::string& text) {
  std::istringstream s(text);
  std::string line;
  while (std::getline(s, line))
    if (line.rfind(" Matrix ", 0) != 0 && hasNonFiniteText(line)) return true;
  return false;
}

Outcome runIn(const fs::path& dir, const std::vector<std::string>& parts, int threads) {
  for (const auto& entry : fs::directory_iterator(dir)) fs::remove_all(entry.path());
  const char* names[] = {"a", "b", "c"};
  for (int i = 0; i < 3; ++i) {
    std::ofstream f(dir / names[i], std::ios::binary);
    f << parts[i + 1];
  }
  const fs::path here = fs::current_path();
  fs::current_path(dir);

  std::FILE* in = std::tmpfile();
  std::FILE* out = std::tmpfile();
  std::FILE* err = std::tmpfile();
  if (in == nullptr || out == nullptr || err == nullptr) broken("no temporary file", "");
  std::fwrite(parts[0].data(), 1, parts[0].size(), in);
  std::rewind(in);
  int reading = 0;
  lq::ProgramIO io;
  io.in = in, io.out = out, io.err = err, io.threads = threads;
  io.clock = [&] {
    return reading++ == 0 ? lq::TimeOfDay{23, 59, 58, 10} : lq::TimeOfDay{0, 0, 1, 5};
  };
  Outcome o;
  o.status = lq::runProgram(io);
  o.out = readBack(out);
  o.err = readBack(err);
  std::fclose(in), std::fclose(out), std::fclose(err);
  fs::current_path(here);

  for (const auto& entry : fs::directory_iterator(dir))
    if (entry.is_regular_file()) o.files[entry.path().filename().string()] = slurp(entry.path());
  return o;
}

// The names the answers can give: each line, cut to 79 bytes, without trailing blanks.
std::vector<std::string> typedNames(const std::string& answers) {
  std::vector<std::string> names;
  std::istringstream s(answers);
  std::string line;
  while (std::getline(s, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.size() > 79) line.resize(79);
    while (!line.empty() && (line.back() == ' ' || line.back() == '\t')) line.pop_back();
    names.push_back(line);
  }
  return names;
}

void check(const Outcome& o, const std::vector<std::string>& parts) {
  const std::string prefix = std::string(lq::kBuild.program) + ": error: ";
  const std::string warning = std::string(lq::kBuild.program) + ": warning: ";
  if (o.status != 0 && o.status != 1) broken("exit status not 0 or 1", std::to_string(o.status));
  if (!o.err.empty() && o.err.back() != '\n') broken("standard error ends inside a line", o.err);
  // Warnings come first, each one whole line; then, after a failure, the one error report.
  std::size_t at = 0;
  while (at < o.err.size() && o.err.compare(at, warning.size(), warning) == 0)
    at = o.err.find('\n', at) + 1;
  const std::string report = o.err.substr(at);
  if (o.status == 0 && !report.empty()) broken("error text after a normal end", o.err);
  if (o.status == 1) {
    if (report.rfind(prefix, 0) != 0 || report.find('\n') != report.size() - 1)
      broken("the error report is not one line", o.err);
  }
  if (hasNonFiniteText(o.out)) broken("non-finite text on the console", o.out);
  const std::vector<std::string> typed = typedNames(parts[0]);
  for (const auto& [name, text] : o.files)
    if (name != "a" && name != "b" && name != "c" &&
        std::find(typed.begin(), typed.end(), name) == typed.end())
      broken("a file was created under a name not typed", lq::printable(name, 100));
  const char* names[] = {"a", "b", "c"};
  for (const auto& [name, text] : o.files) {
    bool input = false;
    for (int i = 0; i < 3; ++i) input = input || (name == names[i] && text == parts[i + 1]);
    if (!input && outputHasNonFiniteText(text)) broken("non-finite text in a file", name + "\n" + text);
  }
}

fs::path makeDir(const char* tag) {
  std::string pattern = (fs::temp_directory_path() / "lqfuzz-XXXXXX").string();
  if (mkdtemp(pattern.data()) == nullptr) broken("mkdtemp failed", tag);
  return pattern;
}

fs::path sequentialDir, parallelDir;

void removeDirs() {
  std::error_code ec;
  fs::remove_all(sequentialDir, ec);
  fs::remove_all(parallelDir, ec);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  sequentialDir = makeDir("sequential");
  parallelDir = makeDir("parallel");
  std::atexit(removeDirs);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::vector<std::string> parts =
      splitParts(std::string(reinterpret_cast<const char*>(data), size));
  if (!acceptableAnswers(parts[0])) return -1;

  const Outcome one = runIn(sequentialDir, parts, 1);
  check(one, parts);
  if (one.status == 0 && one.out.find("N. permutations =") != std::string::npos) {
    const Outcome several = runIn(parallelDir, parts, 3);
    if (several.status != one.status || several.out != one.out || several.err != one.err ||
        several.files != one.files)
      broken("several permutation workers give another run than one", parts[0]);
  }
  return 0;
}
