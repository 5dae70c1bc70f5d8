/*
 * Turns the argument list of the plain-matrix mode into an Options value, or throws a Failure
 * saying what is wrong. A first pass looks only for --help and --version. When neither is there,
 * scanArguments walks the list with two callbacks: reader.named recognises an option and says what
 * it takes, reader.valued converts the value and stores it. They share `which`, set by the first
 * and read by the second, so named has to run before valued for the same option. The compulsory
 * options and the three file names are checked once the scan is over.
 */
#include "max/options.h"

#include <cstdlib>

#include "base/errors.h"
#include "input/answers.h"
#include "max/command_line.h"

namespace lqmax {

const char* const kUsage =
    "usage: lindqvar-max --method M --permutations N [--adjust holm|bonferroni|bh|none]\n"
    "                    [--tail two|observed] [--output FILE] [--csv FILE]\n"
    "                    [--dims n1,n2,n3,n4] A.txt B.txt C.txt\n"
    "\n"
    "Tests every link of the fourth-corner table twice, permuting whole stations\n"
    "(model 2) and whole species (model 4) from the same generator start as lindqvar,\n"
    "keeps the larger probability of each cell (Pmax) and adjusts it for the number\n"
    "of cells (Padj). G, Chi2 and F get P(m2), P(m4) and Pmax, not adjusted.\n"
    "\n"
    "  --method M        computation method 1 to 6, as in lindqvar\n"
    "  --permutations N  number of permutations per model, 1 or more (e.g. 999)\n"
    "  --adjust NAME     holm (default), bonferroni, bh (Benjamini-Hochberg) or none,\n"
    "                    over all cells of the table\n"
    "  --tail NAME       methods 1 and 2: two (default), two-sided in each model, or\n"
    "                    observed, one-tailed in the direction of the observed value as\n"
    "                    lindqvar tests it (at level a compare it with a/2); methods 3\n"
    "                    to 6 are tested in the lower tail, G, Chi2 and F in the upper\n"
    "                    tail, whatever the choice\n"
    "  --output FILE     results table (default results.txt); overwritten\n"
    "  --csv FILE        also write the table as CSV, one line per cell\n"
    "  --dims LIST       n1,n2,n3,n4 instead of counting them from the files\n"
    "  --help, --version\n"
    "\n"
    "Dimensions are counted from the files unless --dims is given: n1 = rows of A\n"
    "(species), n2 = values per row of A (stations), n4 = values per row of B\n"
    "(behaviours), n3 = rows of C (habitat variables). Each row must stand on one\n"
    "line; blank lines are skipped and a label after a row's values (not starting\n"
    "with a digit) is ignored. B must have n1 rows and C n2 values per row.\n"
    "With --dims the files are read as lindqvar reads them (rows may run over\n"
    "several lines, a slash ends a row).\n"
    "\n"
    "LINDQVAR_THREADS sets the number of permutation workers (default: all cores;\n"
    "the results are the same for every number).\n";

namespace {

[[noreturn]] void fail(const std::string& what) { throw lq::Failure{what}; }

// An optional sign and digits, within the 32-bit range: read as lindqvar reads its answers.
std::optional<int> wholeNumber(const std::string& text) {
  int v = 0;
  if (!lq::parseWholeNumber(text, v)) return std::nullopt;
  return v;
}

int wholeNumberOption(const std::string& option, const std::string& text) {
  const auto v = wholeNumber(text);
  if (!v) fail(option + " needs a whole number, not \"" + lq::printable(text) + "\"");
  return *v;
}

Dimensions dimensionsOption(const std::string& text) {
  int n[4];
  std::size_t start = 0;
  // `start` is where the next piece begins. For "12,30,2,5" the pieces begin at 0, 3, 6 and 8 and
  // give n1 = 12, n2 = 30, n3 = 2, n4 = 5.
  for (int k = 0; k < 4; ++k) {
    const std::size_t comma = text.find(',', start);
    // The first three numbers must be followed by a comma and the fourth must not: "1,2,3" fails
    // at k = 2, "1,2,3,4,5" at k = 3.
    if ((k < 3) != (comma != std::string::npos))
      fail("--dims needs four whole numbers n1,n2,n3,n4, not \"" + lq::printable(text) + "\"");
    const std::string piece = text.substr(start, k < 3 ? comma - start : std::string::npos);
    const auto v = wholeNumber(piece);
    if (!v)
      fail("--dims needs four whole numbers n1,n2,n3,n4, not \"" + lq::printable(text) + "\"");
    if (*v <= 0) fail("--dims: every dimension must be 1 or more, not " + piece);
    n[k] = *v;
    // After the fourth piece `comma` is npos and the sum wraps to 0, but the loop ends there and
    // `start` is not read again.
    start = comma + 1;
  }
  return Dimensions{n[0], n[1], n[2], n[3]};
}

}  // namespace

Options parseOptions(const std::vector<std::string>& args) {
  Options o;
  // Looks at the bare words without knowing which of them are option values, so `--output --help`
  // asks for help too. Words after "--" are left alone.
  for (const std::string& a : args) {
    if (a == "--") break;
    if (a == "--help" || a == "-h") o.help = true;
    if (a == "--version") o.version = true;
  }
  if (o.help) o.version = false;
  // The other fields still hold their defaults here (method and permutations 0, file names empty),
  // so the caller has to look at the two flags first.
  if (o.help || o.version) return o;

  bool seen[7] = {};  // method, permutations, adjust, output, csv, dims, tail
  int which = -1;     // the option being read
  OptionReader reader;
  reader.named = [&](const std::string& name, bool) {
    // The position in this list is the option's number in all that follows: the index into `seen`,
    // the case in reader.valued, and the 3 and 4 that ask for a file name. A new option needs all
    // of these changed together, and the two 7s as well.
    static const char* const kNames[] = {"--method", "--permutations", "--adjust", "--output",
                                         "--csv",    "--dims",         "--tail"};
    which = -1;
    for (int k = 0; k < 7; ++k)
      if (name == kNames[k]) which = k;
    if (which < 0) fail("unknown option \"" + lq::printable(name) + "\" (see --help)");
    if (seen[which]) fail(name + " is given twice");
    seen[which] = true;
    return which == 3 || which == 4 ? Takes::FileName : Takes::Value;
  };
  reader.valued = [&](const std::string& name, const std::string& value) {
    switch (which) {
      case 0:
        o.method = wholeNumberOption(name, value);
        if (o.method < 1 || o.method > 6) fail("--method must be 1 to 6, not " + value);
        break;
      case 1:
        o.permutations = wholeNumberOption(name, value);
        if (o.permutations < 1) fail("--permutations must be 1 or more, not " + value);
        break;
      case 2:
        o.adjustment = adjustmentOption(value);
        break;
      case 3:
        o.output = fileNameOption(name, value);
        break;
      case 4:
        o.csv = fileNameOption(name, value);
        break;
      case 5:
        o.dims = dimensionsOption(value);
        break;
      case 6:
        o.tail = tailOption(value);
        break;
    }
  };
  const std::vector<std::string> files = scanArguments(args, reader);
  // Only these two options have no usable default; the others may stay as Options initialises
  // them.
  if (!seen[0]) fail("--method is missing (see --help)");
  if (!seen[1]) fail("--permutations is missing (see --help)");
  o.files = threeFiles(files, "A, B and C");
  for (int k = 0; k < 3; ++k)
    if (o.files[k].empty()) fail(std::string("the name of input file ") + "ABC"[k] + " is empty");
  return o;
}

}  // namespace lqmax
