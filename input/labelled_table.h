// Reading one labelled table: a header line of column names, then one row per line, each
// beginning with its row name.
//
// The separator is a comma, a semicolon or a tab, whichever the header line holds most of
// outside quotes. Fields follow RFC 4180: a quoted field may hold separators, line breaks and
// doubled quotes; blanks around an unquoted field are dropped. A UTF-8 byte-order mark and
// CR LF line ends are accepted. With semicolons, a cell that is a number written with a
// decimal comma ("3,5") reads as that number ("3.5"); names are never changed.
//
// The first column holds the row names; its header may be empty or missing altogether (a
// header one field shorter than the rows, as R's write.table writes it). Trailing columns
// with neither a name nor a value and rows with no value at all (what spreadsheets leave
// behind) are dropped. Everything else that is not a rectangle of named rows and columns is
// a Failure naming the file and the line: an empty file, a header without rows, a row of
// another length than the header, a row or a column without a name, broken quoting, a field
// longer than kMaxFieldBytes, a file larger than kMaxTableBytes or memory running out.
//
// Nothing here converts values: that is the matching's work (tables/table_data.h), which
// the R package also uses on data frames, without this reader.
#pragma once

#include <array>
#include <cstddef>
#include <string>
#include <vector>

namespace lq::tables {

// One table as read from a file: texts as written (unquoted), no conversion yet.
struct LabelledTable {
  std::string file;                              // the name given, for messages
  std::vector<std::string> columnNames;          // header names after the row-name column
  std::vector<std::string> rowNames;             // first column of every data row
  std::vector<std::vector<std::string>> cells;   // [row][column], decimal commas already '.'
                                                 // when the separator was ';'
  std::vector<int> rowLines;  // line of the file each row begins on (may be empty: then
                              // messages name rows only)
};

inline constexpr std::size_t kMaxFieldBytes = 64 * 1024;
// The bound of lindqvar-max's matrix files too.
inline constexpr std::size_t kMaxTableBytes = std::size_t{256} << 20;

// The whole of a file, read once, so that pipes and /dev/stdin work. A Failure when it is
// missing, a directory, unreadable, larger than kMaxTableBytes, or memory runs out.
std::string readTableText(const std::string& path);

// Reads and parses `path` (read once).
LabelledTable readLabelledTable(const std::string& path);
// Parses text already read; `file` names it in messages.
LabelledTable parseLabelledTable(const std::string& file, const std::string& text);

// A labelled table begins with a header line; a plain matrix's first line begins with a
// number (see dialogue/matrix_reader.h). True when the first line that is not blank holds a
// byte-order mark, begins with a quote, a comma or a semicolon, or its first token is not a
// number. An empty file is no labelled table.
bool hasHeaderLine(const std::string& path);
bool textHasHeaderLine(const std::string& text);

// The three inputs of an analysis are all labelled tables (true) or all plain matrices
// (false); a mix is a Failure naming the files of each kind. `texts` as read from `files`.
bool allLabelled(const std::array<std::string, 3>& files,
                 const std::array<std::string, 3>& texts);

}  // namespace lq::tables
