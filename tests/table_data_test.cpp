// Matching the three labelled tables by name: canonical order, orientation, types, and every
// naming or value fault. One small data set, written by hand, is used throughout.
#include "tables/table_data.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "base/errors.h"
#include "input/labelled_table.h"
#include "tests/temp_dir.h"

namespace {

using lq::tables::LabelledTable;
using lq::tables::MatchOptions;
using lq::tables::TableData;
using lq::tables::Variable;

// A table from its header (corner first) and rows (name first); rows begin on line 2.
LabelledTable table(const std::string& file, const std::vector<std::string>& header,
                    const std::vector<std::vector<std::string>>& rows) {
  LabelledTable t;
  t.file = file;
  // header[0] is the corner cell and is skipped, so a header needs at least that one string, even
  // an empty one: begin() + 1 on an empty vector is undefined.
  t.columnNames.assign(header.begin() + 1, header.end());
  for (std::size_t r = 0; r < rows.size(); ++r) {
    t.rowNames.push_back(rows[r][0]);
    // The first string of a row became its name; the others are its cells, in the order of
    // columnNames.
    t.cells.emplace_back(rows[r].begin() + 1, rows[r].end());
    t.rowLines.push_back(static_cast<int>(r) + 2);
  }
  return t;
}

// Three carabids at three sites, in no sorted order anywhere: the canonical order is Abax,
// Bembidion, Carabus and "Bog, north", S1, S2.
struct DataSet {
  // Sites are the rows here and species the columns. Tests that change a value go by these
  // unsorted positions: cells[1][2] is the 5 of "Abax" at "Bog, north".
  LabelledTable community = table("community.csv", {"", "Bembidion", "Carabus", "Abax"},
                                  {{"S1", "0", "3", "1"},
                                   {"Bog, north", "2", "0", "5"},
                                   {"S2", "1", "1", "0"}});
  LabelledTable traits = table("traits.csv", {"", "body", "diet", "guild"},
                               {{"Carabus", "25.5", "carnivore", "2"},
                                {"Abax", "18", "omnivore", "1"},
                                {"Bembidion", "4.25", "carnivore", "2"}});
  LabelledTable habitat = table("habitat.csv", {"", "moisture", "substrate"},
                                {{"S2", "3.5", "sand"},
                                 {"S1", "19.75", "peat"},
                                 {"Bog, north", "32", "peat"}});

  // Reads the three tables as they are at the call, so a test changes a table first and matches
  // afterwards. Being const, it can be called again with other options on the same DataSet.
  TableData match(const MatchOptions& options = {}) const {
    return lq::tables::matchTables(community, traits, habitat, options);
  }
};

// Turns each double into its 64-bit pattern, so that comparing the results tells 0.0 from -0.0,
// which == takes as equal, and lets a NaN equal an identical NaN.
std::vector<std::uint64_t> bits(const std::vector<double>& values) {
  std::vector<std::uint64_t> b;
  for (double v : values) b.push_back(std::bit_cast<std::uint64_t>(v));
  return b;
}

// Compares position by position, so the order of the variables counts too. The size check is an
// ASSERT because the loop indexes b by the length of a; when it fails it leaves this function
// only, and the calling test goes on.
void expectSameVariables(const std::vector<Variable>& a, const std::vector<Variable>& b,
                         const std::string& what) {
  ASSERT_EQ(a.size(), b.size()) << what;
  for (std::size_t k = 0; k < a.size(); ++k) {
    EXPECT_EQ(a[k].name, b[k].name) << what;
    EXPECT_EQ(a[k].categorical, b[k].categorical) << what << " " << a[k].name;
    EXPECT_EQ(bits(a[k].values), bits(b[k].values)) << what << " " << a[k].name;
    EXPECT_EQ(a[k].levels, b[k].levels) << what << " " << a[k].name;
    EXPECT_EQ(a[k].level, b[k].level) << what << " " << a[k].name;
  }
}

// Everything the analysis sees, to the bit.
void expectSameData(const TableData& a, const TableData& b, const std::string& what) {
  // The members files and communitySitesBySpecies are not compared: they tell how the tables were
  // supplied, and may differ between two sources of the same data, as when one has species as its
  // rows.
  EXPECT_EQ(a.species, b.species) << what;
  EXPECT_EQ(a.sites, b.sites) << what;
  EXPECT_EQ(bits(a.abundance), bits(b.abundance)) << what;
  expectSameVariables(a.traits, b.traits, what + ": traits");
  expectSameVariables(a.habitat, b.habitat, what + ": habitat");
}

TEST(MatchTables, SortsByNameAndTypesEveryColumn) {
  const TableData d = DataSet().match();
  EXPECT_EQ(d.files, (std::array<std::string, 3>{"community.csv", "traits.csv", "habitat.csv"}));
  EXPECT_TRUE(d.communitySitesBySpecies);
  // These two sorted lists fix the layout of the abundances: with three sites, species i at site j
  // is element 3 * i + j. "Carabus" (2) at "S1" (1) is element 7, the 3 in the community's first
  // row.
  EXPECT_EQ(d.species, (std::vector<std::string>{"Abax", "Bembidion", "Carabus"}));
  EXPECT_EQ(d.sites, (std::vector<std::string>{"Bog, north", "S1", "S2"}));
  // Species x sites: Abax 5 1 0, Bembidion 2 0 1, Carabus 0 3 1.
  EXPECT_EQ(d.abundance, (std::vector<double>{5, 1, 0, 2, 0, 1, 0, 3, 1}));

  ASSERT_EQ(d.traits.size(), 3u);
  EXPECT_EQ(d.traits[0].name, "body");
  EXPECT_FALSE(d.traits[0].categorical);
  // The file lists 25.5, 18, 4.25 for "Carabus", "Abax", "Bembidion"; the values have to move with
  // their species into sorted order.
  EXPECT_EQ(d.traits[0].values, (std::vector<double>{18, 4.25, 25.5}));
  // Levels in order of first appearance along the sorted species, not along the file.
  EXPECT_EQ(d.traits[1].name, "diet");
  // "Abax" comes first and is an omnivore, so "omnivore" is level 0. Taken along the file, which
  // starts with "Carabus", "carnivore" would have been 0.
  EXPECT_TRUE(d.traits[1].categorical);
  EXPECT_EQ(d.traits[1].levels, (std::vector<std::string>{"omnivore", "carnivore"}));
  EXPECT_EQ(d.traits[1].level, (std::vector<int>{0, 1, 1}));
  EXPECT_TRUE(d.traits[1].values.empty());
  // Every cell of this column is a number and no option names it, so it stays numeric even though
  // its values repeat.
  EXPECT_FALSE(d.traits[2].categorical);
  EXPECT_EQ(d.traits[2].values, (std::vector<double>{1, 2, 2}));

  ASSERT_EQ(d.habitat.size(), 2u);
  EXPECT_EQ(d.habitat[0].values, (std::vector<double>{32, 19.75, 3.5}));
  // Along the sorted sites the substrates are peat, peat, sand, whereas the file starts with the
  // sand of "S2".
  EXPECT_EQ(d.habitat[1].levels, (std::vector<std::string>{"peat", "sand"}));
  EXPECT_EQ(d.habitat[1].level, (std::vector<int>{0, 0, 1}));
}

TEST(MatchTables, SpeciesBySitesGivesTheSameData) {
  DataSet s;
  // The transposed community, with both its rows and its columns in another order than in DataSet.
  // Only the names can tell which way it lies, since the table is 3 x 3 either way.
  s.community = table("community.csv", {"taxon", "S2", "Bog, north", "S1"},
                      {{"Carabus", "1", "0", "3"},
                       {"Abax", "0", "5", "1"},
                       {"Bembidion", "1", "2", "0"}});
  const TableData d = s.match();
  EXPECT_FALSE(d.communitySitesBySpecies);
  expectSameData(d, DataSet().match(), "species x sites");
}

TEST(MatchTables, OptionsMakeColumnsCategoricalAndValuesPresences) {
  DataSet s;
  // With the name in both tables, the cases below can show which table an option reaches:
  // categorical acts on both, the other two lists on one table each.
  s.habitat.columnNames[0] = "guild";  // a habitat variable of the same name as a trait
  MatchOptions both;
  both.categorical = {"guild"};
  MatchOptions traitsOnly;
  traitsOnly.categoricalTraits = {"guild"};
  MatchOptions habitatOnly;
  habitatOnly.categoricalHabitat = {"guild"};
  const struct {
    const char* name;
    MatchOptions options;
    bool trait, habitat;
  } cases[] = {{"--categorical", both, true, true},
               {"traits only", traitsOnly, true, false},
               {"habitat only", habitatOnly, false, true}};
  for (const auto& c : cases) {
    const TableData d = s.match(c.options);
    EXPECT_EQ(d.traits[2].categorical, c.trait) << c.name;
    EXPECT_EQ(d.habitat[0].categorical, c.habitat) << c.name;
    if (c.trait) {
      // Levels are the texts of the cells, not numbers. "Abax" has "1" and the other two species
      // "2", which gives the indexes 0, 1, 1.
      EXPECT_EQ(d.traits[2].levels, (std::vector<std::string>{"1", "2"})) << c.name;
      EXPECT_EQ(d.traits[2].level, (std::vector<int>{0, 1, 1})) << c.name;
    }
    if (c.habitat) {
      // The sorted sites "Bog, north", "S1", "S2" hold 32, 19.75 and 3.5, so levels follow first
      // appearance and are not sorted by size.
      EXPECT_EQ(d.habitat[0].levels, (std::vector<std::string>{"32", "19.75", "3.5"}));
      EXPECT_EQ(d.habitat[0].level, (std::vector<int>{0, 1, 2})) << c.name;
    }
  }

  // Row 0 is "S1" and its columns are "Bembidion", "Carabus", "Abax": a fraction, a value above 1
  // and a negative zero, to be turned into presences and then read as they are.
  s.community.cells[0] = {"0.5", "12", "-0"};
  MatchOptions presence;
  presence.presence = true;
  // Anything above zero becomes 1, so 0.5 and 12 both count as present, while the -0 of "Abax" at
  // "S1" (element 1) stays absent.
  EXPECT_EQ(s.match(presence).abundance, (std::vector<double>{1, 0, 0, 1, 1, 1, 0, 1, 1}));
  const TableData weighted = s.match();
  // This comparison would also pass with -0 in element 1, because -0.0 == 0.0; the sign therefore
  // needs its own check.
  EXPECT_EQ(weighted.abundance, (std::vector<double>{5, 0, 0, 2, 0.5, 1, 0, 12, 1}));
  EXPECT_FALSE(std::signbit(weighted.abundance[1]));  // -0 reads as 0
}

// The same data set as three kinds of export: R's write.csv (CR LF, quoted names, empty
// corner); a European spreadsheet (semicolons, decimal commas, species x sites, every
// table's rows shuffled); tab-separated with a byte-order mark and no corner name.
const char* const kVariants[][3] = {
    {"\"\",\"Bembidion\",\"Carabus\",\"Abax\"\r\n\"S1\",0,3,1\r\n\"Bog, north\",2,0,5\r\n"
     "\"S2\",1,1,0\r\n",
     "\"\",\"body\",\"diet\",\"guild\"\r\n\"Carabus\",25.5,\"carnivore\",2\r\n"
     "\"Abax\",18,\"omnivore\",1\r\n\"Bembidion\",4.25,\"carnivore\",2\r\n",
     "\"\",\"moisture\",\"substrate\"\r\n\"S2\",3.5,\"sand\"\r\n\"S1\",19.75,\"peat\"\r\n"
     "\"Bog, north\",32,\"peat\"\r\n"},
    {"taxon;\"S2\";\"Bog, north\";\"S1\"\r\nAbax;0;5;1\r\nCarabus;1;0;3\r\nBembidion;1;2;0\r\n",
     "taxon;body;diet;guild\r\nBembidion;4,25;carnivore;2\r\nAbax;18;omnivore;1\r\n"
     "Carabus;25,5;carnivore;2\r\n",
     "site;moisture;substrate\r\n\"Bog, north\";32;peat\r\nS2;3,5;sand\r\nS1;19,75;peat\r\n"},
    {"\xEF\xBB\xBF\tAbax\tBembidion\tCarabus\nBog, north\t5\t2\t0\nS1\t1\t0\t3\nS2\t0\t1\t1\n",
     "\xEF\xBB\xBF\tbody\tdiet\tguild\nAbax\t18\tomnivore\t1\nBembidion\t4.25\tcarnivore\t2\n"
     "Carabus\t25.5\tcarnivore\t2\n",
     "\xEF\xBB\xBFmoisture\tsubstrate\nBog, north\t32\tpeat\nS1\t19.75\tpeat\nS2\t3.5\tsand\n"},
};

// Takes each variant through the whole path from bytes on disk to matched data: write, read,
// parse, match. Each is compared with the tables built by hand, once without options and once with
// "guild" made categorical, where a difference in the text of the cells would show up in the
// levels.
TEST(MatchTables, ExportsOfOneDataSetGiveIdenticalData) {
  const TableData expected = DataSet().match();
  MatchOptions guild;
  guild.categorical = {"guild"};
  const TableData expectedGuild = DataSet().match(guild);
  lqtest::TempDir dir;
  for (std::size_t v = 0; v < std::size(kVariants); ++v) {
    const std::string what = "variant " + std::to_string(v + 1);
    std::array<std::string, 3> files, texts;
    std::vector<LabelledTable> tables;
    // k follows the order of kVariants and of the arguments of matchTables: community, traits,
    // habitat.
    for (int k = 0; k < 3; ++k) {
      files[k] = dir.file(what + "-" + std::to_string(k));
      dir.write(what + "-" + std::to_string(k), kVariants[v][k]);
      texts[k] = lq::tables::readTableText(files[k]);
      tables.push_back(lq::tables::parseLabelledTable(files[k], texts[k]));
    }
    EXPECT_TRUE(lq::tables::allLabelled(files, texts)) << what;
    // A Failure thrown while matching is reported with its text and the loop goes on, so one bad
    // variant does not hide the results of the next.
    try {
      expectSameData(lq::tables::matchTables(tables[0], tables[1], tables[2], {}), expected,
                     what);
      expectSameData(lq::tables::matchTables(tables[0], tables[1], tables[2], guild),
                     expectedGuild, what + " --categorical guild");
    } catch (const lq::Failure& f) {
      ADD_FAILURE() << what << ": " << f.what;
    }
  }
}

// Builds the options in a single expression, as the initialisers of kFaults need. The list for the
// habitat alone stays empty.
MatchOptions forced(const std::vector<std::string>& either,
                    const std::vector<std::string>& traitsOnly) {
  MatchOptions o;
  o.categorical = either;
  o.categoricalTraits = traitsOnly;
  return o;
}

// One way to spoil the data and what the error must then say. The lambdas below capture nothing,
// so they convert to the plain function pointer spoil. Each string in mentions must occur
// somewhere in the message, in any order; options may be left out of an entry.
struct FaultCase {
  const char* name;
  void (*spoil)(DataSet&);
  std::vector<std::string> mentions;
  MatchOptions options = {};
};

const FaultCase kFaults[] = {
    {"a species twice", [](DataSet& s) { s.traits.rowNames[1] = "Carabus"; },
     {"traits.csv", "the species \"Carabus\" appears more than once"}},
    {"a site three times",
     [](DataSet& s) {
       // This also removes "S2" and "Bog, north" from the habitat, yet the repeated name is the
       // fault expected in the message.
       s.habitat.rowNames = {"S1", "S1", "S1"};
     },
     {"habitat.csv", "the site \"S1\" appears"}},
    {"a trait twice", [](DataSet& s) { s.traits.columnNames[2] = "body"; },
     {"traits.csv", "trait \"body\""}},
    {"a community column twice", [](DataSet& s) { s.community.columnNames[1] = "Abax"; },
     {"community.csv", "column name \"Abax\""}},
    {"a species of the traits missing from the community",
     [](DataSet& s) { s.traits = table("traits.csv", {"", "body"},
                                       {{"Carabus", "1"}, {"Abax", "2"}, {"Bembidion", "3"},
                                        {"Dromius", "4"}}); },
     {"community.csv (read as sites x species): species \"Dromius\" of traits.csv is not in "
      "community.csv"}},
    {"a species of the community missing from the traits",
     [](DataSet& s) { s.community.columnNames[0] = "Bembidion lampros"; },
     {"species \"Bembidion lampros\" is not in traits.csv; species \"Bembidion\" of traits.csv "
      "is not in community.csv"}},
    {"a site missing, the community species x sites",
     [](DataSet& s) {
       // "Bog, north" is left out of the columns. The two remaining sites and all three species
       // still match, and the message has to state the orientation it was read in.
       s.community = table("community.csv", {"", "S2", "S1"},
                           {{"Carabus", "1", "3"}, {"Abax", "0", "1"}, {"Bembidion", "1", "0"}});
     },
     {"(read as species x sites): site \"Bog, north\" of habitat.csv is not in"}},
    {"names that match neither way",
     [](DataSet& s) { s.community.rowNames = {"p1", "p2", "p3"};
                      // No row or column name is shared with the traits or the habitat, so neither
                      // orientation can be chosen and the message shows the community's own names
                      // instead.
                      s.community.columnNames = {"q1", "q2", "q3"}; },
     {"community.csv: its names match neither", "rows \"p1\", \"p2\", \"p3\"",
      "columns \"q1\""}},
    {"the first few of many missing names",
     [](DataSet& s) {
       // Seven unknown species, a to g, stand beside the three real ones. The message quotes five
       // of them and counts the rest: 7 - 5 = 2 more.
       std::vector<std::vector<std::string>> rows;
       for (const char* n : {"a", "b", "c", "d", "e", "f", "g", "Abax", "Bembidion", "Carabus"})
         rows.push_back({n, "1"});
       s.traits = table("traits.csv", {"", "body"}, rows);
     },
     {"species \"a\", \"b\", \"c\", \"d\", \"e\" and 2 more of traits.csv are not in"}},
    {"species named as the sites, so both ways fit",
     [](DataSet& s) {
       // The community's rows are already these three names, so with its columns and the species
       // renamed alike, rows and columns each fit both the species and the sites.
       s.traits.rowNames = {"S1", "S2", "Bog, north"};
       s.community.columnNames = {"S1", "S2", "Bog, north"};
     },
     {"community.csv: its names fit both"}},
    {"an empty trait value", [](DataSet& s) { s.traits.cells[1][0] = ""; },
     {"traits.csv, row \"Abax\" (line 3), column \"body\": the value is empty"}},
    {"NA in a categorical habitat column", [](DataSet& s) { s.habitat.cells[2][1] = "NA"; },
     {"habitat.csv, row \"Bog, north\" (line 4), column \"substrate\"", "missing value"}},
    {"a spreadsheet's #N/A, no line numbers (as from R)",
     [](DataSet& s) { s.habitat.cells[0][0] = "#N/A"; s.habitat.rowLines.clear(); },
     {"habitat.csv, row \"S2\", column \"moisture\": a missing value"}},
    {"names in UTF-8 are shown as written, other bytes as codes",
     [](DataSet& s) { s.traits.rowNames[0] = "Carabus m\xC3\xBCller\x01\xFF";
                      // The literal is split before the d because a hex escape takes in every hex
                      // digit that follows: unsplit, \xBCd would be read as one escape.
                      s.habitat.rowNames[0] = "Moor S\xC3\xBC" "d"; },
     {"\"Carabus m\xC3\xBCller\\x01\\xff\"", "\"Moor S\xC3\xBC" "d\""}},
    {"a trait too large", [](DataSet& s) { s.traits.cells[0][0] = "1e400"; },
     {"row \"Carabus\"", "too large"}},
    {"a negative abundance", [](DataSet& s) { s.community.cells[1][2] = "-1"; },
     {"community.csv, row \"Bog, north\" (line 3), column \"Abax\"", "negative"}},
    {"a word in the community", [](DataSet& s) { s.community.cells[0][0] = "x"; },
     {"column \"Bembidion\"", "\"x\" is not a number"}},
    {"NA in the community", [](DataSet& s) { s.community.cells[2][1] = "NA"; },
     {"row \"S2\"", "column \"Carabus\"", "missing value"}},
    {"an abundance too large", [](DataSet& s) { s.community.cells[2][1] = "1e999"; },
     {"too large"}},
    {"an unknown --categorical name", [](DataSet&) {}, {"--categorical \"size\""},
     forced({"body", "size"}, {})},
    {"an unknown trait to make categorical", [](DataSet&) {}, {"\"moisture\"", "traits.csv"},
     forced({}, {"moisture"})},
};

TEST(MatchTables, EveryFaultIsOneLineNamingFileAndNames) {
  for (const FaultCase& c : kFaults) {
    // A fresh data set for each case, so that one fault cannot carry over into the next.
    DataSet s;
    c.spoil(s);
    try {
      s.match(c.options);
      // Reached only when match returned normally, which means that the fault went unnoticed.
      ADD_FAILURE() << c.name << ": no error";
    } catch (const lq::Failure& f) {
      // No newline anywhere, not even at the end: the text must be a single line.
      EXPECT_EQ(f.what.find('\n'), std::string::npos) << c.name << ": " << f.what;
      for (const std::string& m : c.mentions)
        EXPECT_NE(f.what.find(m), std::string::npos) << c.name << ": " << f.what;
    }
  }
}

}  // namespace
