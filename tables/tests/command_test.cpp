// lindqvar-max on labelled tables as a user meets it: the same data written four ways give the
// same numbers, the CSV has exactly its columns, every refusal is one line.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdlib>
#include <map>
#include <sstream>

#include "tests/temp_dir.h"

namespace {

struct Outcome {
  // Stays -1 when the program did not exit by itself, for example when a signal ended it, so a
  // crash cannot pass for exit status 1.
  int status = -1;
  std::string out, err;
};

std::string quoted(const std::string& s) {
  std::string q = "'";
  // Nothing is special to the shell inside single quotes except the quote itself. It is written by
  // closing the string, adding an escaped quote and opening again: it's becomes 'it'\''s'.
  for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return q + "'";
}

Outcome runMax(const lqtest::TempDir& dir, const std::vector<std::string>& args) {
  // The command first moves into the temporary directory, so tests can give bare file names and
  // expect those same names in the messages.
  std::string command = "cd " + quoted(dir.path()) + " && " + quoted(LQTABLES_PROGRAM);
  for (const std::string& a : args) command += " " + quoted(a);
  // Both streams go to files in that directory, and each run overwrites those of the run before;
  // they are therefore read back before returning.
  command += " > .stdout 2> .stderr";
  const int raw = std::system(command.c_str());
  Outcome r;
  // system() returns a wait status and not the exit code, so it has to be unpacked. A failed
  // system() gives -1, which does not count as a normal exit either.
  r.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
  r.out = dir.read(".stdout");
  r.err = dir.read(".stderr");
  return r;
}

std::vector<std::string> linesOf(const std::string& text) {
  std::vector<std::string> out;
  std::istringstream in(text);
  // A final line end adds no empty last line, while a blank line in the middle is kept and
  // counted.
  for (std::string line; std::getline(in, line);) out.push_back(line);
  return out;
}

// One small data set: 6 species at 5 sites with abundances, a quantitative and a categorical
// trait, a quantitative and a categorical habitat variable.
const char* const kCommunity =
    "\"\",\"Abax\",\"Carabus\",\"Nebria\",\"Amara\",\"Bembidion\",\"Pterostichus\"\n"
    "\"S1\",3,0,1,0,2,0\n"
    "\"S2\",0,2,0,1,0,4\n"
    "\"S3\",1,1,5,0,0,1\n"
    "\"Bog, north\",0,0,2,3,1,0\n"
    "\"S5\",2,0,0,1,0,2\n";
// The numbers make body quantitative and the words make diet categorical, with two levels. The
// rows follow the order of the community's header; the semicolon version below does not.
const char* const kTraits =
    "\"\",\"body\",\"diet\"\n"
    "\"Abax\",12.5,\"carnivore\"\n"
    "\"Carabus\",25,\"carnivore\"\n"
    "\"Nebria\",8.25,\"omnivore\"\n"
    "\"Amara\",7.5,\"omnivore\"\n"
    "\"Bembidion\",4.75,\"carnivore\"\n"
    "\"Pterostichus\",14,\"omnivore\"\n";
// The comma in "Bog, north" makes the quotes necessary here: read without them, the row would have
// one field too many.
const char* const kHabitat =
    "\"\",\"moisture\",\"soil\"\n"
    "\"S1\",5.5,\"peat\"\n"
    "\"S2\",19.75,\"loam\"\n"
    "\"S3\",35.5,\"sand\"\n"
    "\"Bog, north\",32.25,\"peat\"\n"
    "\"S5\",11,\"loam\"\n";

// The same tables with ';' and decimal commas, every table's rows in another order, the
// community species x sites.
const char* const kCommunitySemicolon =
    "taxon;S5;\"Bog, north\";S3;S2;S1\n"
    "Pterostichus;2;0;1;4;0\n"
    "Nebria;0;2;5;0;1\n"
    "Abax;2;0;1;0;3\n"
    "Amara;1;3;0;1;0\n"
    "Carabus;0;0;1;2;0\n"
    "Bembidion;0;1;0;0;2\n";
// 8,25 is the same value as 8.25 above, which works only because ';' separates the fields. The
// corner cell holds a word here and is empty in the comma version, so its content must not matter.
const char* const kTraitsSemicolon =
    "taxon;body;diet\n"
    "Nebria;8,25;omnivore\n"
    "Pterostichus;14;omnivore\n"
    "Carabus;25;carnivore\n"
    "Abax;12,5;carnivore\n"
    "Bembidion;4,75;carnivore\n"
    "Amara;7,5;omnivore\n";
// The site keeps its quotes although its comma separates nothing in this form; the name must still
// match the one in the community table.
const char* const kHabitatSemicolon =
    "site;moisture;soil\n"
    "S3;35,5;sand\n"
    "\"Bog, north\";32,25;peat\n"
    "S1;5,5;peat\n"
    "S5;11;loam\n"
    "S2;19,75;loam\n";

std::string tabs(std::string text) {
  std::string out;
  bool inQuotes = false;
  for (char c : text) {
    if (c == '"') {
      // Quotes are dropped and only commas outside them turn into tabs, so "Bog, north" keeps its
      // comma. The toggle knows nothing of doubled quotes, so use it on texts that have none.
      inQuotes = !inQuotes;
      continue;
    }
    out += c == ',' && !inQuotes ? '\t' : c;
  }
  return out;
}

std::vector<std::string> withoutFileNames(const std::string& results) {
  std::vector<std::string> lines;
  // These lines repeat the input file names, which differ from set to set even when the numbers
  // agree. Comparing rfind from position 0 with 0 tests for a prefix.
  for (const std::string& line : linesOf(results))
    if (line.rfind(" Community =", 0) != 0 && line.rfind(" Traits    =", 0) != 0 &&
        line.rfind(" Habitat   =", 0) != 0)
      lines.push_back(line);
  return lines;
}

TEST(TableCommand, TheSameDataWrittenFourWaysGiveTheSameResults) {
  lqtest::TempDir dir;
  dir.write("c.csv", kCommunity), dir.write("t.csv", kTraits), dir.write("h.csv", kHabitat);
  dir.write("c2.csv", kCommunitySemicolon), dir.write("t2.csv", kTraitsSemicolon);
  dir.write("h2.csv", kHabitatSemicolon);
  // Tabs, and CR LF line ends.
  std::string crlf;
  for (char ch : tabs(kCommunity)) crlf += ch == '\n' ? std::string("\r\n") : std::string(1, ch);
  dir.write("c3.tsv", crlf), dir.write("t3.tsv", tabs(kTraits)), dir.write("h3.tsv", tabs(kHabitat));
  // The last set mixes the forms, so separator, decimal mark and orientation have to be recognised
  // for each file by itself.
  const std::vector<std::vector<std::string>> sets = {
      {"c.csv", "t.csv", "h.csv"}, {"c2.csv", "t2.csv", "h2.csv"}, {"c3.tsv", "t3.tsv", "h3.tsv"},
      {"c2.csv", "t.csv", "h3.tsv"}};
  std::string csv0;
  std::vector<std::string> results0;
  for (std::size_t k = 0; k < sets.size(); ++k) {
    SCOPED_TRACE(sets[k][0]);
    // 999 permutations are enough to avoid the warning that no Padj can reach 0.05, so the error
    // stream can be required to be empty.
    const Outcome r = runMax(dir, {"--permutations", "999", "--csv", "out.csv", "--output", "res.txt",
                               sets[k][0], sets[k][1], sets[k][2]});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    // The first set is the reference. Its files are kept in memory because every run writes to the
    // same two names.
    if (k == 0) {
      csv0 = dir.read("out.csv");
      results0 = withoutFileNames(dir.read("res.txt"));
      continue;
    }
    // The permutation probabilities agree only if species and sites are put into one common order
    // before shuffling, whatever the order of rows and columns in the files.
    EXPECT_EQ(dir.read("out.csv"), csv0);
    EXPECT_EQ(withoutFileNames(dir.read("res.txt")), results0);
  }
  // Levels in order of first appearance along the sorted names: "Bog, north" comes first.
  EXPECT_NE(std::find(results0.begin(), results0.end(), " Habitat soil categorical 3 levels: peat loam sand"),
            results0.end());
}

TEST(TableCommand, CsvColumnsAndQuoting) {
  lqtest::TempDir dir;
  // A trait named with a comma and a level with a quote.
  std::string traits = kTraits;
  // The 6 is the length of "diet" with its quotes.
  traits.replace(traits.find("\"diet\""), 6, "\"diet, main\"");
  // The replacement does not contain "omnivore" in quotes, so the search runs out and the loop
  // ends. In CSV a quote within a field is doubled: the level read is omni "vore".
  for (std::size_t at; (at = traits.find("\"omnivore\"")) != std::string::npos;)
    traits.replace(at, 10, "\"omni \"\"vore\"\"\"");
  dir.write("c.csv", kCommunity), dir.write("t.csv", traits), dir.write("h.csv", kHabitat);
  struct Expect {
    std::vector<std::string> extra;
    const char* header;
    std::size_t fields;
  };
  // With one model the three columns p_model2, p_model4 and p_max shrink to a single p.
  const Expect cases[] = {
      {{}, "habitat,habitat_level,trait,trait_level,statistic,observed,p_model2,p_model4,p_max,p_adjusted", 10},
      {{"--model", "2"}, "habitat,habitat_level,trait,trait_level,statistic,observed,p,p_adjusted", 8},
  };
  for (const Expect& e : cases) {
    std::vector<std::string> args = {"--permutations", "99", "--csv", "out.csv"};
    args.insert(args.end(), e.extra.begin(), e.extra.end());
    args.insert(args.end(), {"c.csv", "t.csv", "h.csv"});
    const Outcome r = runMax(dir, args);
    ASSERT_EQ(r.status, 0) << r.err;
    // 12 cells, Holm: no Padj below 12 x 2 / 100.
    EXPECT_EQ(r.err, "lindqvar-max: warning: no Padj can reach 0.05 with 99 permutations; 479 or "
                     "more would allow it\n");
    const auto lines = linesOf(dir.read("out.csv"));
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines[0], e.header);
    // moisture x body: r; x diet: r per level and F; soil x body: r per level and F; soil x
    // diet: counts, G and Chi2; S.
    EXPECT_EQ(lines.size(), 1u + (1 + 3) + (3 + 1) + (6 + 2) + 1);
    // The numbers at the end are borrowed from the third data row itself, so this checks the names
    // and their quoting and not the values.
    EXPECT_NE(std::find(lines.begin(), lines.end(),
                        std::string("moisture,,\"diet, main\",\"omni \"\"vore\"\"\",r,") +
                            lines[3].substr(lines[3].find(",r,") + 3)),
              lines.end());
    // S belongs to the whole table, so its four name fields are empty, and its row closes the
    // list.
    const std::string& last = lines.back();
    EXPECT_EQ(last.rfind(",,,,S,", 0), 0u) << last;
    // p_adjusted is empty on S.
    EXPECT_EQ(last.back(), ',');
  }
}

TEST(TableCommand, RefusalsAreOneLine) {
  lqtest::TempDir dir;
  dir.write("c.csv", kCommunity), dir.write("t.csv", kTraits), dir.write("h.csv", kHabitat);
  dir.write("plain.txt", "1 0 1\n0 1 1\n");
  struct Bad {
    std::vector<std::string> args;
    // A fragment that the single error line must contain, not the whole line.
    const char* says;
  };
  // Each case has one thing wrong, so the message cannot come from another check.
  const Bad cases[] = {
      {{"--permutations", "9", "c.csv", "t.csv", "plain.txt"},
       "\"c.csv\" and \"t.csv\" are labelled tables (a header line of names) but \"plain.txt\" is a "
       "plain matrix; give all three files in the same form"},
      {{"--method", "2", "--permutations", "9", "c.csv", "t.csv", "h.csv"},
       "--method is for plain matrices; labelled tables need no method (see --help)"},
      {{"--permutations", "9", "--tail", "left", "c.csv", "t.csv", "h.csv"},
       "--tail must be two or observed, not \"left\""},
      {{"--permutations", "9", "--model", "5", "c.csv", "t.csv", "h.csv"},
       "--model must be max, 1, 2, 3 or 4, not \"5\""},
      {{"--permutations", "0", "c.csv", "t.csv", "h.csv"}, "--permutations must be 1 or more, not 0"},
      {{"c.csv", "t.csv", "h.csv"}, "--permutations is missing (see --help)"},
      {{"--permutations", "9", "--output", "t.csv", "c.csv", "t.csv", "h.csv"},
       "--output \"t.csv\" is input file TRAITS; choose another name"},
      {{"--permutations", "9", "--categorical", "size", "c.csv", "t.csv", "h.csv"}, "size"},
      {{"--permutations", "9", "--output", "--csv", "c.csv", "t.csv", "h.csv"},
       "--output needs a file name, not \"--csv\", which looks like an option"},
  };
  for (const Bad& b : cases) {
    SCOPED_TRACE(b.says);
    const Outcome r = runMax(dir, b.args);
    // Exactly 1 is required: a crash would show as -1 and must not count as a refusal.
    EXPECT_EQ(r.status, 1);
    const auto lines = linesOf(r.err);
    ASSERT_EQ(lines.size(), 1u) << r.err;
    EXPECT_EQ(lines[0].rfind("lindqvar-max: error: ", 0), 0u) << lines[0];
    EXPECT_NE(lines[0].find(b.says), std::string::npos) << lines[0];
    // The directory is shared by all the cases, so a results.txt left by any of them shows up
    // here.
    EXPECT_FALSE(dir.exists("results.txt"));
  }
  // The plain matrices keep the classic command.
  const Outcome plain = runMax(dir, {"--permutations", "9", "plain.txt", "plain.txt", "plain.txt"});
  EXPECT_NE(plain.err.find("--method is missing"), std::string::npos) << plain.err;
}

}  // namespace

namespace {

// A table from a pipe is looked at once to choose the mode and then read from what was kept:
// the results are those of the file.
TEST(TableCommand, ATableFromAPipeIsReadOnce) {
  lqtest::TempDir dir;
  dir.write("c.csv", kCommunity), dir.write("t.csv", kTraits), dir.write("h.csv", kHabitat);
  ASSERT_EQ(runMax(dir, {"--permutations", "99", "--csv", "file.csv", "c.csv", "t.csv", "h.csv"})
                .status,
            0);
  // The pipeline is written out by hand because runMax quotes each argument, which would turn the
  // bar into plain text.
  const std::string command = "cd " + quoted(dir.path()) + " && cat t.csv | " +
                              quoted(LQTABLES_PROGRAM) +
                              " --permutations 99 --output p.txt --csv pipe.csv c.csv /dev/stdin "
                              "h.csv > .stdout 2> .stderr";
  const int raw = std::system(command.c_str());
  // The shell returns the status of the last command in a pipeline, so this is the program's exit
  // code and not that of cat.
  EXPECT_EQ(WEXITSTATUS(raw), 0) << dir.read(".stderr");
  EXPECT_EQ(dir.read("pipe.csv"), dir.read("file.csv"));
}

// The sample survey of examples/tables: its strong links come out, its null traits do not.
TEST(TableCommand, SampleTablesShowTheirKnownLinks) {
  lqtest::TempDir dir;
  dir.copyFrom(std::string(LQTABLES_EXAMPLES) + "/tables", {"community.csv", "traits.csv", "habitat.csv"});
  const Outcome r = runMax(dir, {"--permutations", "999", "--csv", "out.csv", "community.csv",
                                 "traits.csv", "habitat.csv"});
  ASSERT_EQ(r.status, 0) << r.err;
  std::map<std::string, std::vector<std::string>> rows;
  for (const std::string& line : linesOf(dir.read("out.csv"))) {
    std::vector<std::string> fields;
    std::istringstream in(line);
    // Splitting at every comma ignores quoting, which is enough for the names looked up below.
    // getline gives no field after a final comma, so the S row with its empty p_adjusted has 9
    // fields, hence the limit of 9.
    for (std::string f; std::getline(in, f, ',');) fields.push_back(f);
    if (fields.size() >= 9) rows[fields[0] + "|" + fields[1] + "|" + fields[2] + "|" + fields[3] + "|" + fields[4]] = fields;
  }
  // Counting from 0, field 8 is p_max and field 5 is the observed value. A missing key makes at()
  // throw, which fails the test.
  const auto pmax = [&](const std::string& key) { return std::stod(rows.at(key)[8]); };
  EXPECT_GT(std::stod(rows.at("moisture||moist_pref||r")[5]), 0.5);
  // Two-sided probabilities go in steps of 0.002, so below 0.003 means that both models reached
  // the smallest one.
  EXPECT_LT(pmax("moisture||moist_pref||r"), 0.003);  // the smallest two-sided P is 2 / 1000
  EXPECT_GT(std::stod(rows.at("canopy_pct||body_mm||r")[5]), 0.3);
  EXPECT_LE(pmax("substrate||wing||G"), 0.01);
  EXPECT_GT(pmax("grazed||diet||G"), 0.05);
}

}  // namespace
