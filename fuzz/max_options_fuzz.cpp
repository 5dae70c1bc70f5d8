// Fuzz target for lindqvar-max's command line and the counting of its files' shapes.
//
// The first byte chooses what is read:
//   0: a command line: the rest split at NUL bytes into arguments, given to parseOptions.
//   1: a matrix file: the rest is its text; its shape is counted, then the text is read with
//      lindqvar's reader under that shape, as the program does.
// Besides the sanitizers, every outcome is checked: a failure is one line; an accepted command
// line holds what the program needs (a method, permutations, three named files, dimensions
// of 1 or more, and no output named by what was meant as an option); a counted shape is read
// by the reader, row for row, or refused by it with one line of its own.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "base/errors.h"
#include "input/matrix_reader.h"
#include "max/options.h"
#include "max/shape.h"

namespace {

[[noreturn]] void broken(const char* what, const std::string& detail) {
  std::fprintf(stderr, "max_options_fuzz: %s: %s\n", what, lq::printable(detail, 200).c_str());
  std::abort();
}

void checkReport(const lq::Failure& f) {
  if (f.what.empty()) broken("empty error report", "");
  if (f.what.find('\n') != std::string::npos) broken("error report of more than one line", f.what);
}

bool given(const std::vector<std::string>& args, const std::string& arg) {
  for (const auto& a : args)
    if (a == arg) return true;
  return false;
}

void parseCommandLine(const std::string& text) {
  std::vector<std::string> args;
  std::string arg;
  for (char c : text) {
    if (c == '\0') {
      args.push_back(arg);
      arg.clear();
    } else {
      arg += c;
    }
  }
  if (!arg.empty()) args.push_back(arg);
  lqmax::Options o;
  try {
    o = lqmax::parseOptions(args);
  } catch (const lq::Failure& f) {
    checkReport(f);
    return;
  }
  if (o.help || o.version) return;
  if (o.method < 1 || o.method > 6) broken("method accepted out of 1 to 6", text);
  if (o.permutations < 1) broken("permutations accepted below 1", text);
  for (const auto& f : o.files)
    if (f.empty()) broken("an empty input name accepted", text);
  if (o.dims && (o.dims->n1 < 1 || o.dims->n2 < 1 || o.dims->n3 < 1 || o.dims->n4 < 1))
    broken("a dimension below 1 accepted", text);
  if (o.output.empty()) broken("an empty output name accepted", text);
  // A name that looks like an option is taken only when joined to its option.
  const auto optionLike = [](const std::string& s) { return s.size() >= 2 && s[0] == '-'; };
  if (optionLike(o.output) && !given(args, "--output=" + o.output))
    broken("an option taken as the --output name", text);
  if (optionLike(o.csv) && !given(args, "--csv=" + o.csv))
    broken("an option taken as the --csv name", text);
}

void countAndRead(char letter, const std::string& text) {
  lqmax::FileShape shape;
  try {
    shape = lqmax::countShape(letter, "m.txt", text);
  } catch (const lq::Failure& f) {
    checkReport(f);
    return;
  }
  if (shape.rows < 1 || shape.values < 1) broken("a shape without rows or values", text);
  if (shape.values > 4096) return;
  lq::MatrixReader reader("m.txt", text);
  std::vector<double> row(static_cast<std::size_t>(shape.values));
  try {
    for (int r = 0; r < shape.rows; ++r) reader.readRow(row.data(), shape.values);
  } catch (const lq::Failure& f) {
    // The reader may refuse what the counting let through (an empty value between commas),
    // with a report of its own; it may not run out of rows that were counted.
    checkReport(f);
    if (f.what.find("the file ends") != std::string::npos) broken("a counted row is missing", text);
    return;
  }
  // Every row was counted: after the last there is none the reader could take (the end of
  // the file, or what the counting skipped as blank and the reader refuses, such as ",").
  try {
    reader.readRow(row.data(), shape.values);
  } catch (const lq::Failure& f) {
    checkReport(f);
    return;
  }
  broken("a row more than counted", text);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1) return 0;
  const std::string rest(reinterpret_cast<const char*>(data) + 1, size - 1);
  switch (data[0] % 2) {
    case 0:
      parseCommandLine(rest);
      break;
    default:
      countAndRead("ABC"[data[0] / 2 % 3], rest);
      break;
  }
  return 0;
}
