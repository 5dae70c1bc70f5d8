// Reading labelled tables: every way spreadsheets and R write them, every way one can be
// wrong, and telling them from the plain matrices.
#include "input/labelled_table.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "base/errors.h"
#include "tests/temp_dir.h"

namespace {

using lq::tables::LabelledTable;
using Rows = std::vector<std::vector<std::string>>;

// Feeds small texts to the labelled-table reader and checks what comes back, from the parser up to
// real files. Tables of cases drive most of it: accepted forms with their parsed result, faults
// with the words their message must hold, and first lines with the kind they reveal. The parser
// and the kind check work on text in memory, so only the last two tests touch the disk. Faults
// arrive as a thrown lq::Failure, which each loop catches so that one bad case does not hide the
// ones after it.
struct FormCase {
  const char* name;
  std::string text;
  std::vector<std::string> columns;
  std::vector<std::string> rows;
  Rows cells;
  std::vector<int> lines;
};

// A comma turns into a decimal point only when semicolons separate the fields and the whole
// unquoted field is a number: 19,8 becomes 19.8 and ,5 becomes .5, but 1,2,3 stays text. Rows one
// field longer than the header have two readings. With x, y over s1, 1, 2 the header lacks its
// corner, so x names the second field. With site, x, y over s1, 1, 2 and an empty fourth field,
// the extra separator is dropped and site remains the corner.
const FormCase kForms[] = {
    {"R write.csv: quoted names, empty corner, CR LF",
     "\"\",\"x\",\"y\"\r\n\"s1\",1.5,\"a\"\r\n\"s2\",-2,\"b\"\r\n",
     {"x", "y"}, {"s1", "s2"}, {{"1.5", "a"}, {"-2", "b"}}, {2, 3}},
    {"named corner, unquoted", "site,x\ns1,3\ns2,4\n", {"x"}, {"s1", "s2"}, {{"3"}, {"4"}},
     {2, 3}},
    {"empty corner, unquoted", ",x\ns1,3\n", {"x"}, {"s1"}, {{"3"}}, {2}},
    {"semicolons: decimal commas in numbers only",
     "site;\"x\";\"y\";\"z\"\n\"Bog, north\";19,8;\"a,b\";1,2,3\ns2;-0,5;2,5e1;,5\n",
     {"x", "y", "z"}, {"Bog, north", "s2"},
     {{"19.8", "a,b", "1,2,3"}, {"-0.5", "2.5e1", ".5"}}, {2, 3}},
    {"semicolons: a point stays a point", "a;b\ns;1.25\n", {"b"}, {"s"}, {{"1.25"}}, {2}},
    {"commas: a quoted decimal comma stays text", "a,b\ns,\"3,5\"\n", {"b"}, {"s"},
     {{"3,5"}}, {2}},
    {"tabs", "site\tx\ty\ns1\t1\tpeat\ns2\t0\tsand\n", {"x", "y"}, {"s1", "s2"},
     {{"1", "peat"}, {"0", "sand"}}, {2, 3}},
    {"tabs with an empty corner", "\tx\ty\ns1\t1\t2\n", {"x", "y"}, {"s1"}, {{"1", "2"}}, {2}},
    {"tabs: commas inside names", "site\tbody,mm\ns1\t4\n", {"body,mm"}, {"s1"}, {{"4"}}, {2}},
    {"UTF-8 byte-order mark", "\xEF\xBB\xBFsite,x\ns1,1\n", {"x"}, {"s1"}, {{"1"}}, {2}},
    {"quoted separators, doubled quotes and a line break",
     "\"\",\"a,b\",\"say \"\"hi\"\"\"\n\"two\nlines\",\"1\",\"x;y\"\ns2,2,z\n",
     {"a,b", "say \"hi\""}, {"two\nlines", "s2"}, {{"1", "x;y"}, {"2", "z"}}, {2, 4}},
    {"blanks around unquoted fields go, quoted ones stay", "site , x\n s1 ,  7 \n\" s2\",\" 8\"\n",
     {"x"}, {"s1", " s2"}, {{"7"}, {" 8"}}, {2, 3}},
    {"header without the corner (R write.table)", "x\ty\ns1\t1\t2\ns2\t3\t4\n", {"x", "y"},
     {"s1", "s2"}, {{"1", "2"}, {"3", "4"}}, {2, 3}},
    {"a stray separator at the end of every row", "site,x,y\ns1,1,2,\ns2,3,4,\n", {"x", "y"},
     {"s1", "s2"}, {{"1", "2"}, {"3", "4"}}, {2, 3}},
    {"trailing columns and rows a spreadsheet leaves", "site;x;;\ns1;1;;\n;;;\ns2;2;;\n;;;\n",
     {"x"}, {"s1", "s2"}, {{"1"}, {"2"}}, {2, 4}},
    {"blank lines before, between and after", "\n  \nsite,x\n\ns1,1\n\n\ns2,2\n\n", {"x"},
     {"s1", "s2"}, {{"1"}, {"2"}}, {5, 8}},
    {"old Macintosh line ends (CR alone)", "site,x\rs1,1\r\rs2,2\r", {"x"}, {"s1", "s2"},
     {{"1"}, {"2"}}, {2, 4}},
    {"no line end at the end", "site,x\ns1,1", {"x"}, {"s1"}, {{"1"}}, {2}},
    {"empty and NA values are kept for the matching to judge", "site,x,y\ns1,,NA\n",
     {"x", "y"}, {"s1"}, {{"", "NA"}}, {2}},
};

TEST(LabelledTable, ReadsEveryForm) {
  for (const FormCase& c : kForms) {
    try {
      // The name is only a label here: it is carried into the result and the text is parsed as
      // given.
      const LabelledTable t = lq::tables::parseLabelledTable("t.csv", c.text);
      EXPECT_EQ(t.file, "t.csv") << c.name;
      EXPECT_EQ(t.columnNames, c.columns) << c.name;
      EXPECT_EQ(t.rowNames, c.rows) << c.name;
      EXPECT_EQ(t.cells, c.cells) << c.name;
      EXPECT_EQ(t.rowLines, c.lines) << c.name;
    } catch (const lq::Failure& f) {
      // A Failure in a form that should be read is reported with its message, and the loop goes on
      // to the next form.
      ADD_FAILURE() << c.name << ": " << f.what;
    }
  }
}

struct ErrorCase {
  const char* name;
  std::string text;
  std::vector<std::string> mentions;  // all of them in the one line
};

const ErrorCase kErrors[] = {
    {"empty file", "", {"file \"t.csv\"", "empty"}},
    {"only blanks and a byte-order mark", "\xEF\xBB\xBF \n\t\r\n", {"empty"}},
    {"header only", "site,x,y\r\n", {"file \"t.csv\"", "no rows"}},
    {"header and empty rows only", "site,x\n,\n", {"no rows"}},
    {"a row too short", "site,x,y\ns1,1,2\ns2,1\n", {"line 3", "2 fields", "has 3"}},
    {"a row too long", "site,x\ns1,1\ns2,1,2,3\n", {"line 3", "4 fields"}},
    {"a row too long after a quoted line break", "site,x\n\"s\n1\",1\ns2,1,2\n",
     {"line 4", "3 fields"}},
    {"rows one longer than the header, then not", "x,y\ns1,1,2\ns2,1\n",
     {"line 3", "2 fields", "has 3"}},
    {"a row without a name", "site,x\ns1,1\n,2\n", {"line 3", "no name"}},
    {"a column without a name", "site,x,,y\ns1,1,2,3\n", {"line 1", "column 3", "no name"}},
    {"only the row-name column", "site\ns1\n", {"no comma, semicolon or tab"}},
    {"as many commas as semicolons", "site;a,b\ns;1,2\n", {"line 1", "separator"}},
    {"a quote inside an unquoted field", "site,x\ns1,12\"\n", {"line 2", "quote"}},
    {"text after a closing quote", "site,x\ns1,\"a\"b\n", {"line 2", "quote"}},
    {"a quote never closed", "site,x\ns1,1\ns2,\"1\n\n", {"line 3", "never closed"}},
    {"semicolons: decimal commas, and a point as a thousands separator",
     "plot;moisture;elevation\np1;3,5;980\np2;4;1.250\n",
     {"line 3", "column \"elevation\"", "\"1.250\" holds a point", "\"3,5\" on line 2"}},
    {"UTF-16 text", std::string("\xFF\xFEs\0i\0", 6), {"UTF-16"}},
    {"a field beyond the bound",
     "site,x\ns1," + std::string(lq::tables::kMaxFieldBytes + 1, '7') + "\n",
     {"line 2", "longer than"}},
    {"a quoted field beyond the bound, over many lines",
     "site,x\ns1,\"" + std::string(lq::tables::kMaxFieldBytes + 1, '\n') + "\"\n", {"longer than"}},
};

TEST(LabelledTable, EveryFaultIsOneLineNamingFileAndLine) {
  for (const ErrorCase& c : kErrors) {
    try {
      lq::tables::parseLabelledTable("t.csv", c.text);
      // Reached only when the parser returned normally, which for these texts is the failure.
      ADD_FAILURE() << c.name << ": no error";
    } catch (const lq::Failure& f) {
      // The message must stay on one line even for inputs whose quoted fields contain line breaks.
      EXPECT_EQ(f.what.find('\n'), std::string::npos) << c.name << ": " << f.what;
      for (const std::string& m : c.mentions)
        EXPECT_NE(f.what.find(m), std::string::npos) << c.name << ": " << f.what;
    }
  }
}

struct KindCase {
  const char* name;
  std::string text;
  bool labelled;
};

// The first line that is not blank decides, mostly by its first field: numbers, including 3*1, 1D3
// and a slash, mean a matrix, while a name such as 1A, an empty corner before a comma or
// semicolon, or a byte-order mark means a table. A leading tab before numbers is ambiguous, so the
// next row settles it: 1 1 makes a matrix, sp1 a table. The byte-order mark is a separate literal
// before 1,2 because the digit would otherwise be read as part of the hexadecimal escape.
const KindCase kKinds[] = {
    // Plain matrices as lindqvar reads them today.
    {"blanks", "1 0 1\n0 1 1\n", false},
    {"tabs and CR LF", "1\t1\t0\tsp1\r\n0\t1\t1\tsp2\r\n", false},
    {"commas with names after the values", "1, 0, 1 Carabus\n", false},
    {"indented by blanks and a tab", "  \t21.03\t \t30.95\n", false},
    {"indented by a tab, next row a number", "\t1 0\n1 1\n", false},
    {"blank lines first", "\n \n-4.43 7.16\n", false},
    {"repeat form", "3*1 0\n", false},
    {"slash", "/\n1 2 3\n", false},
    {"exponents", "1D3 2e-1\n", false},
    {"empty", "", false},
    {"blank lines only", "\n\t\n", false},
    // Labelled tables.
    {"quoted empty corner", "\"\",\"a\"\n\"s\",1\n", true},
    {"empty corner, comma", ",a,b\ns,1,2\n", true},
    {"empty corner, semicolon", ";a\ns;1\n", true},
    {"named corner", "site,1,2\ns1,1,2\n", true},
    {"named corner, tabs", "taxon\tS1\n", true},
    {"tabs, empty corner, names", "\tS1\tS2\nsp1\t1\t0\n", true},
    {"tabs, empty corner, numbers for names, then a row name", "\t1\t2\nsp1\t1\t0\n", true},
    {"byte-order mark", "\xEF\xBB\xBF" "1,2\n", true},
    {"blank lines, then a header", "\n\nsite;x\n", true},
    {"a name that starts like a number", "1A,x\n", true},
};

TEST(LabelledTable, HeaderLineTellsATableFromAMatrix) {
  for (const KindCase& c : kKinds)
    EXPECT_EQ(lq::tables::textHasHeaderLine(c.text), c.labelled) << c.name;
}

TEST(LabelledTable, AllThreeOfOneKindOrAnError) {
  const std::array<std::string, 3> files = {"a.csv", "b.csv", "c.txt"};
  const std::string table = "site,x\ns,1\n", matrix = "1 0\n";
  // Names and texts are matched by position, so the second text belongs to b.csv.
  EXPECT_TRUE(lq::tables::allLabelled(files, {table, table, table}));
  EXPECT_FALSE(lq::tables::allLabelled(files, {matrix, matrix, matrix}));
  EXPECT_FALSE(lq::tables::allLabelled(files, {matrix, "", matrix}));  // the matrix reader
                                                                       // reports the empty one
  const struct {
    // An empty text is accepted beside two matrices but is an error beside two tables, and the
    // message then names the empty file rather than a mix of kinds.
    std::array<std::string, 3> texts;
    std::vector<std::string> mentions;
  } mixes[] = {
      {{table, table, matrix}, {"\"a.csv\" and \"b.csv\" are labelled", "\"c.txt\" is a plain"}},
      {{matrix, table, matrix}, {"\"b.csv\" is a labelled", "\"a.csv\" and \"c.txt\" are plain"}},
      {{table, "", table}, {"\"b.csv\" is empty"}},
  };
  for (const auto& m : mixes) {
    try {
      lq::tables::allLabelled(files, m.texts);
      // The first expected phrase identifies the mix, as these cases have no name.
      ADD_FAILURE() << "no error for " << m.mentions[0];
    } catch (const lq::Failure& f) {
      for (const std::string& s : m.mentions)
        EXPECT_NE(f.what.find(s), std::string::npos) << f.what;
    }
  }
}

TEST(LabelledTable, ReadsAFileAndAPipeOnce) {
  lqtest::TempDir dir;
  const std::string text = "site;x\ns1;2,5\n";
  dir.write("t.csv", text);
  const LabelledTable fromFile = lq::tables::readLabelledTable(dir.file("t.csv"));
  // The decimal comma of 2,5 has become a point, so the file goes through the same parsing as text
  // in memory.
  EXPECT_EQ(fromFile.cells, (Rows{{"2.5"}}));

  const std::string fifo = dir.file("pipe");
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  // Opening a FIFO blocks until its other end is opened too, so writing from the same thread would
  // wait forever. The temporary stream closes at the end of the statement, which gives the reader
  // its end of file.
  std::thread writer([&] { std::ofstream(fifo, std::ios::binary) << text; });
  // What is read from a pipe is gone, so telling the kind or the separator by opening the path a
  // second time would lose the text or hang.
  const LabelledTable fromPipe = lq::tables::readLabelledTable(fifo);
  // Joined before the checks; the thread uses fifo and text by reference, and both outlive it.
  writer.join();
  EXPECT_EQ(fromPipe.file, fifo);
  EXPECT_EQ(fromPipe.rowNames, fromFile.rowNames);
  EXPECT_EQ(fromPipe.cells, fromFile.cells);
}

TEST(LabelledTable, MissingFileOrDirectoryIsAnErrorNamingIt) {
  lqtest::TempDir dir;
  // A directory is a case of its own: on Linux it can be opened for reading, and only the read
  // itself fails.
  for (const std::string& path : {dir.file("absent.csv"), dir.path()}) {
    try {
      lq::tables::readLabelledTable(path);
      ADD_FAILURE() << path;
    } catch (const lq::Failure& f) {
      // The whole path must appear in quotes, not just the last part of it.
      EXPECT_NE(f.what.find("file \"" + path + "\""), std::string::npos) << f.what;
    }
  }
}

}  // namespace
