/*
 * Decides whether the three input files are labelled tables and, if so, runs the whole analysis on
 * them. labelledTablesGiven finds the file names with a lenient scan and looks at the start of
 * each file; runTableMode then parses the options strictly, checks the outputs, reads and matches
 * the tables, analyses them and writes the results. Streams go through streamText in both steps,
 * so the bytes used for the decision are still there for the reading. Output files are opened only
 * after the analysis has finished, and errors leave as Failures.
 */
#include "max/table_mode.h"

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <sstream>

#include "base/build_config.h"
#include "base/errors.h"
#include "input/labelled_table.h"
#include "max/command_line.h"
#include "max/read_once.h"
#include "max/same_file.h"
#include "stats/tails.h"
#include "tables/table_analysis.h"

namespace lqmax {

const char* const kTableUsage =
    "usage: lindqvar-max --permutations N [--adjust holm|bonferroni|bh|none]\n"
    "                    [--tail two|observed] [--model max|1|2|3|4]\n"
    "                    [--categorical NAME,...] [--presence]\n"
    "                    [--output FILE] [--csv FILE] COMMUNITY TRAITS HABITAT\n"
    "\n"
    "Labelled tables (CSV with , ; or TAB, a header line of names, the row names in the\n"
    "first column): COMMUNITY sites x species or species x sites (presences or\n"
    "abundances), TRAITS species x traits, HABITAT sites x habitat variables. Rows are\n"
    "matched by name. A numeric column is quantitative, any other categorical.\n"
    "Every trait is tested against every habitat variable: r for two quantitative\n"
    "variables, r per level and F with one categorical, counts per pair of levels and\n"
    "G and Chi2 with two; S (the sum of r^2 over the whole coded table) tests the table.\n"
    "\n"
    "  --permutations N  permutations per model, 1 or more (e.g. 9999)\n"
    "  --adjust NAME     holm (default), bonferroni, bh or none, over all cells\n"
    "  --tail NAME       two (default): two-sided tests of r and counts; observed:\n"
    "                    one-tailed in the direction the observed value lies\n"
    "  --model NAME      max (default): models 2 and 4, Pmax = max(P(m2), P(m4));\n"
    "                    1, 2, 3 or 4: that permutation model alone\n"
    "  --categorical LIST  columns (of TRAITS or HABITAT) to take as categorical\n"
    "                    although their values are numbers; may be repeated\n"
    "  --presence        every community value above 0 counts as 1\n"
    "  --output FILE     results table (default results.txt); overwritten\n"
    "  --csv FILE        also every statistic as CSV, full precision\n";

namespace {

[[noreturn]] void fail(const std::string& what) { throw lq::Failure{what}; }

// Options that take a value, in either mode.
bool takesValue(const std::string& name) {
  // Holds the options of both modes, because fileArguments runs before the mode is known. A
  // value-taking option left out of this list would have its value taken for a file name.
  static const char* const kNames[] = {"--method", "--permutations", "--adjust",
                                       "--output", "--csv",          "--dims",
                                       "--tail",   "--model",        "--categorical"};
  for (const char* n : kNames)
    if (name == n) return true;
  return false;
}

// The first bytes of a file, enough to see its first line; nothing when it cannot be read.
bool prefixOf(const std::string& path, std::string& text) {
  // A stream is read whole, once, and kept for the mode that reads it next.
  if (const std::string* whole = streamText(path)) {
    // Cut to the same 65536 bytes that a plain file gives below.
    text = whole->substr(0, 65536);
    return true;
  }
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  char buffer[65536];
  in.read(buffer, sizeof buffer);
  // A file shorter than the buffer sets the fail and end-of-file bits, which is no error here;
  // only bad() counts, and gcount says how many bytes arrived.
  if (in.bad()) return false;
  text.assign(buffer, static_cast<std::size_t>(in.gcount()));
  return true;
}

// A whole number of 1 or more.
long long permutationCount(const std::string& text) {
  // Eighteen digits at most keep the number below 10^18, within a long long, so stoll cannot
  // overflow. Signs are refused: "-5" and "+5" get the whole-number message, and only zero reaches
  // the test for less than 1.
  bool digits = !text.empty() && text.size() <= 18;
  for (char c : text) digits = digits && c >= '0' && c <= '9';
  if (!digits) fail("--permutations needs a whole number, not \"" + lq::printable(text) + "\"");
  const long long n = std::stoll(text);
  if (n < 1) fail("--permutations must be 1 or more, not " + text);
  return n;
}

bool isTerminal(std::FILE* f) { return isatty(fileno(f)) == 1; }

// Writes a whole file from text made beforehand; a Failure naming its role.
void writeFile(const std::string& name, const char* role, const std::string& text) {
  std::FILE* f = std::fopen(name.c_str(), "wb");
  if (f == nullptr) fail("cannot create the " + std::string(role) + " \"" + lq::printable(name, 80) + "\"");
  const bool written = std::fwrite(text.data(), 1, text.size(), f) == text.size();
  // fclose comes first in the condition so that the file is closed even after a short write. Its
  // result matters as well: buffered bytes may reach the disk only now, and a full disk may show
  // only here.
  if (std::fclose(f) != 0 || !written)
    fail("cannot write the " + std::string(role) + " \"" + lq::printable(name, 80) + "\"");
}

// The directory of an output must let us create it, and an existing output must be writable.
void checkWritable(const std::string& name, const char* role) {
  if (access(name.c_str(), F_OK) == 0) {
    if (access(name.c_str(), W_OK) != 0)
      fail("the " + std::string(role) + " \"" + lq::printable(name, 80) + "\" cannot be written");
    return;
  }
  const std::size_t slash = name.rfind('/');
  // "out/r.txt" gives "out", "/r.txt" gives "/", and a name without a slash gives the current
  // directory.
  const std::string dir = slash == std::string::npos ? "." : slash == 0 ? "/" : name.substr(0, slash);
  if (access(dir.c_str(), W_OK) != 0)
    fail("cannot create the " + std::string(role) + " \"" + lq::printable(name, 80) +
         "\": its folder is missing or not writable");
}

}  // namespace

// Finds the file names before the mode is known. Options outside the list of takesValue count as
// taking nothing instead of being refused; the strict scan of the chosen mode reports them later.
std::vector<std::string> fileArguments(const std::vector<std::string>& args) {
  OptionReader reader;
  reader.named = [](const std::string& name, bool) {
    return takesValue(name) ? Takes::Value : Takes::Nothing;
  };
  return scanArguments(args, reader, /*strict=*/false);
}

bool labelledTablesGiven(const std::vector<std::string>& args) {
  // --help and --version win over everything, in either mode.
  for (const std::string& a : args) {
    if (a == "--") break;
    if (a == "--help" || a == "-h" || a == "--version") return false;
  }
  const std::vector<std::string> files = fileArguments(args);
  // Any other number of files cannot be judged here, so the answer is no and the error is left to
  // the option parser.
  if (files.size() != 3) return false;
  std::array<std::string, 3> names, texts;
  std::array<bool, 3> readable{};
  int labelled = -1;
  for (int k = 0; k < 3; ++k) {
    names[k] = files[static_cast<std::size_t>(k)];
    readable[k] = prefixOf(names[k], texts[k]);
    if (readable[k] && lq::tables::textHasHeaderLine(texts[k])) labelled = k;
  }
  // Past this point `labelled` is a valid index, which the substitution below relies on. An
  // unreadable file borrows a text with a header line, so that it does not enter the decision as
  // an empty text.
  if (labelled < 0) return false;
  // A file that cannot be read is reported by the reading itself.
  for (int k = 0; k < 3; ++k)
    if (!readable[k]) texts[k] = texts[labelled];
  return lq::tables::allLabelled(names, texts);
}

TableOptions parseTableOptions(const std::vector<std::string>& args) {
  TableOptions o;
  bool seenPermutations = false, seenAdjust = false, seenTail = false, seenModel = false,
       seenOutput = false, seenCsv = false;
  OptionReader reader;
  reader.named = [&](const std::string& name, bool hasValue) {
    // With a value attached, --presence falls through and ends as an unknown option, since
    // takesValue does not list it.
    if (name == "--presence" && !hasValue) {
      o.presence = true;
      return Takes::Nothing;
    }
    // Has to come before the takesValue test, which accepts both names. If they got through, the
    // last branch of reader.valued would store their value as the CSV name.
    if (name == "--method" || name == "--dims")
      fail(name + " is for plain matrices; labelled tables need no " + name.substr(2) +
           " (see --help)");
    if (!takesValue(name)) fail("unknown option \"" + lq::printable(name) + "\" (see --help)");
    return name == "--output" || name == "--csv" ? Takes::FileName : Takes::Value;
  };
  reader.valued = [&](const std::string& name, const std::string& value) {
    // Guards the options that may stand only once. --categorical does not use it: its lists add up
    // over repeated uses.
    const auto once = [&](bool& seen) {
      if (seen) fail(name + " is given twice");
      seen = true;
    };
    if (name == "--permutations") {
      once(seenPermutations);
      o.permutations = permutationCount(value);
    } else if (name == "--adjust") {
      once(seenAdjust);
      o.adjustment = adjustmentOption(value);
    } else if (name == "--tail") {
      once(seenTail);
      o.tail = tailOption(value);
    } else if (name == "--model") {
      once(seenModel);
      using M = lq::tables::ModelChoice;
      if (value == "max") o.model = M::Max;
      else if (value == "1") o.model = M::Model1;
      else if (value == "2") o.model = M::Model2;
      else if (value == "3") o.model = M::Model3;
      else if (value == "4") o.model = M::Model4;
      else fail("--model must be max, 1, 2, 3 or 4, not \"" + lq::printable(value) + "\"");
    } else if (name == "--categorical") {
      std::size_t start = 0;
      // `<=` lets the loop run once more at the very end of the text, so "a," yields an empty
      // second piece and is refused, as is an empty value. "a,b" gives two names and leaves by the
      // break.
      while (start <= value.size()) {
        const std::size_t comma = value.find(',', start);
        const std::string piece = value.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
        if (piece.empty()) fail("--categorical needs column names separated by commas, not \"" + lq::printable(value) + "\"");
        o.categorical.push_back(piece);
        if (comma == std::string::npos) break;
        start = comma + 1;
      }
    } else if (name == "--output") {
      once(seenOutput);
      o.output = fileNameOption(name, value);
    } else {
      // Only --csv is left here, because reader.named has refused the other names. A new option
      // that takes a value needs its own branch above.
      once(seenCsv);
      o.csv = fileNameOption(name, value);
    }
  };
  const std::vector<std::string> files = scanArguments(args, reader);
  if (!seenPermutations) fail("--permutations is missing (see --help)");
  o.files = threeFiles(files, "COMMUNITY, TRAITS and HABITAT");
  return o;
}

// Returns 0 when the results are written; a failure leaves as an exception. Steps that can refuse
// the run cheaply come first, so a wrong name does not cost a long computation.
int runTableMode(const std::vector<std::string>& args) {
  const TableOptions o = parseTableOptions(args);
  static const char* const kRoles[] = {"COMMUNITY", "TRAITS", "HABITAT"};
  const std::vector<std::pair<std::string, const char*>> outputs = {{o.output, "--output"},
                                                                    {o.csv, "--csv"}};
  // Runs before anything is written, since opening an output empties it and would destroy an input
  // of the same name. An empty name means that no CSV was asked for.
  for (const auto& [name, option] : outputs) {
    if (name.empty()) continue;
    for (int k = 0; k < 3; ++k)
      if (sameFile(name, o.files[static_cast<std::size_t>(k)]))
        fail(std::string(option) + " \"" + lq::printable(name, 80) + "\" is input file " +
             kRoles[k] + "; choose another name");
  }
  if (!o.csv.empty() && sameFile(o.output, o.csv)) fail("--output and --csv name the same file");
  // Tested now because the files themselves are opened only after all permutations are done.
  checkWritable(o.output, "results file");
  if (!o.csv.empty()) checkWritable(o.csv, "CSV file");

  std::array<lq::tables::LabelledTable, 3> tables;
  for (int k = 0; k < 3; ++k) {
    const std::string& path = o.files[static_cast<std::size_t>(k)];
    // A stream was used up when labelledTablesGiven looked at it, so its kept text is parsed;
    // nullptr means a file that can be opened by name.
    const std::string* whole = streamText(path);
    tables[static_cast<std::size_t>(k)] = whole ? lq::tables::parseLabelledTable(path, *whole)
                                                : lq::tables::readLabelledTable(path);
  }
  lq::tables::MatchOptions match;
  match.categorical = o.categorical;
  match.presence = o.presence;
  const lq::tables::TableData data =
      lq::tables::matchTables(tables[0], tables[1], tables[2], match);

  lq::tables::AnalysisSettings settings;
  settings.permutations = o.permutations;
  settings.adjustment = o.adjustment;
  settings.tail = o.tail;
  settings.model = o.model;
  // A progress line on a terminal, once the run has lasted a second.
  const bool terminal = isTerminal(stderr);
  const auto started = std::chrono::steady_clock::now();
  auto shown = started;
  bool progressShown = false;
  if (terminal)
    settings.progress = [&](long long done, long long total) {
      const auto now = std::chrono::steady_clock::now();
      // Silent for the first second, then at most one update per 200 ms: calls at 0.9, 1.0, 1.1
      // and 1.2 s print at 1.0 and 1.2. The lambda holds references to locals, so it must not be
      // called after this function returns.
      if (now - started < std::chrono::seconds(1) || now - shown < std::chrono::milliseconds(200))
        return;
      shown = now;
      progressShown = true;
      std::fprintf(stderr, "\rlindqvar-max: %lld of %lld permutations", done, total);
      std::fflush(stderr);
    };
  settings.warning = [](const std::string& text) {
    std::fprintf(stderr, "%s: warning: %s\n", lq::kBuild.program, text.c_str());
  };
  const lq::tables::AnalysisResult result = lq::tables::analyseTables(data, settings);
  // Writes 60 blanks over the progress line and returns to its start, so that the next message
  // begins on a clear line.
  if (progressShown) std::fprintf(stderr, "\r%60s\r", "");

  // Both texts are complete in memory before either file is opened, so a failure while formatting
  // leaves earlier results untouched.
  std::ostringstream results, csv;
  lq::tables::writeResultsFile(results, result, data);
  if (!o.csv.empty()) lq::tables::writeCsv(csv, result);
  writeFile(o.output, "results file", results.str());
  if (!o.csv.empty()) writeFile(o.csv, "CSV file", csv.str());
  std::size_t cells = 0;
  // Adds 1 for a row that is a cell; rows for other statistics are not part of the adjustment and
  // do not count.
  for (const auto& r : result.rows) cells += r.isCell;
  // Bonferroni and Holm multiply the smallest probability by the number of cells.
  const bool familywise =
      o.adjustment == lq::Adjustment::Holm || o.adjustment == lq::Adjustment::Bonferroni;
  // At least 1, so a table without cells does not bring the product to 0. Benjamini-Hochberg keeps
  // 1, because with all cells tied at the smallest probability it leaves that value unchanged.
  const double factor = familywise ? std::max<double>(1.0, static_cast<double>(cells)) : 1.0;
  // With a smallest probability of 0.002, Holm over 40 cells gives 0.08 and warns; over 20 cells
  // it gives 0.04 and stays silent. The run succeeds either way.
  if (factor * lq::smallestProbability(o.permutations, o.tail) > 0.05)
    std::fprintf(stderr,
                 "lindqvar-max: warning: no Padj can reach 0.05 with %lld permutations; %lld or "
                 "more would allow it\n",
                 o.permutations, lq::permutationsToReach(0.05, factor, o.tail));
  // Without a CSV the last two fields are empty strings and the line ends after the results file.
  std::printf("lindqvar-max: %zu species, %zu sites, %zu cells, results in %s%s%s\n",
              result.species, result.sites, cells, o.output.c_str(),
              o.csv.empty() ? "" : ", CSV in ", o.csv.c_str());
  return 0;
}

}  // namespace lqmax
