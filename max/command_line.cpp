/*
 * Splits an argument list into file names and options, and turns option values into checked types.
 * `scanArguments` knows no option itself: for each one it asks `named` what it takes, finds the
 * value, and passes it to `valued`. The other functions convert or check what the scan found,
 * throwing a Failure for a bad value.
 */
#include "max/command_line.h"

#include "base/errors.h"

namespace lqmax {

namespace {

[[noreturn]] void fail(const std::string& what) { throw lq::Failure{what}; }

}  // namespace

std::vector<std::string> scanArguments(const std::vector<std::string>& args,
                                       const OptionReader& reader, bool strict) {
  std::vector<std::string> files;
  bool optionsEnd = false;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    // A lone "-" is shorter than two characters and so counts as a file name, as does everything
    // after "--".
    if (optionsEnd || a.size() < 2 || a[0] != '-') {
      files.push_back(a);
      continue;
    }
    if (a == "--") {
      optionsEnd = true;
      continue;
    }
    std::string name = a, value;
    bool hasValue = false;
    // Only the first equals sign splits, so `--csv=a=b.csv` names the file a=b.csv.
    if (const std::size_t eq = a.find('='); eq != std::string::npos) {
      name = a.substr(0, eq);
      value = a.substr(eq + 1);
      hasValue = true;
    }
    const Takes takes = reader.named(name, hasValue);
    if (takes == Takes::Nothing) continue;
    if (!hasValue) {
      if (i + 1 == args.size()) {
        if (!strict) break;
        fail(name + " needs a value (see --help)");
      }
      // Taking the next argument moves `i` too, so the value is not scanned again as a file or an
      // option.
      value = args[++i];
      // "--output --csv a b c" would make a file named --csv of what was meant as an option.
      if (strict && takes == Takes::FileName && value.size() >= 2 && value[0] == '-')
        fail(name + " needs a file name, not \"" + lq::printable(value) +
             "\", which looks like an option (for a file of that name write " + name + "=" +
             lq::printable(value) + " or ./" + lq::printable(value) + ")");
    }
    if (reader.valued) reader.valued(name, value);
  }
  return files;
}

lq::Adjustment adjustmentOption(const std::string& value) {
  const auto adj = lq::adjustmentNamed(value);
  if (!adj)
    fail("--adjust must be holm, bonferroni, bh or none, not \"" + lq::printable(value) + "\"");
  return *adj;
}

lq::Tail tailOption(const std::string& value) {
  if (value == "two") return lq::Tail::Two;
  if (value == "observed") return lq::Tail::Observed;
  fail("--tail must be two or observed, not \"" + lq::printable(value) + "\"");
}

std::string fileNameOption(const std::string& name, const std::string& value) {
  // An option written as `--csv=` has an empty value, which the scan lets through.
  if (value.empty()) fail(name + " needs a file name");
  return value;
}

std::array<std::string, 3> threeFiles(const std::vector<std::string>& files, const char* roles) {
  if (files.size() != 3)
    fail(std::string("three input files are needed, ") + roles + ", in that order; " +
         std::to_string(files.size()) + (files.size() == 1 ? " was" : " were") + " given");
  return {files[0], files[1], files[2]};
}

}  // namespace lqmax
