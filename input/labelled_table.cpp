#include "input/labelled_table.h"

#include <csv.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <new>

#include "base/errors.h"
#include "input/matrix_reader.h"
#include "input/whole_file.h"

namespace lq::tables {

namespace {

const std::string kBom = "\xEF\xBB\xBF";

std::string where(const std::string& file) { return "file \"" + printable(file, 80) + "\""; }
std::string where(const std::string& file, int line) {
  return where(file) + ", line " + std::to_string(line);
}

bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\r'; }

bool isUtf16(const std::string& text) {
  return text.size() >= 2 && ((text[0] == '\xFF' && text[1] == '\xFE') ||
                              (text[0] == '\xFE' && text[1] == '\xFF'));
}

// A number as the matrix reader takes it (too large ones included: they are numbers the
// reader refuses, not names).
bool isNumber(const std::string& token) {
  double value = 0;
  bool overflow = false;
  return parseRealValue(token, value, overflow) || overflow;
}

// A value of a plain matrix: a number or its repeat form k*number.
bool isMatrixValue(const std::string& token) {
  const std::size_t star = token.find('*');
  if (star == std::string::npos) return isNumber(token);
  if (star == 0) return false;
  for (std::size_t i = 0; i < star; ++i)
    if (token[i] < '0' || token[i] > '9') return false;
  return isNumber(token.substr(star + 1));
}

// Start of the line after the one at `pos`. A line ends with LF, CR LF, or a CR alone (old
// Macintosh files), as libcsv ends its rows.
std::size_t nextLine(const std::string& text, std::size_t pos) {
  for (; pos < text.size(); ++pos) {
    if (text[pos] == '\n') return pos + 1;
    if (text[pos] == '\r' && (pos + 1 == text.size() || text[pos + 1] != '\n')) return pos + 1;
  }
  return text.size();
}

// Start of the first line holding more than blanks, from `pos`; npos when there is none.
std::size_t firstContentLine(const std::string& text, std::size_t pos) {
  while (pos < text.size()) {
    const std::size_t end = nextLine(text, pos);
    for (std::size_t i = pos; i < end; ++i)
      if (!isBlank(text[i]) && text[i] != '\n') return pos;
    pos = end;
  }
  return std::string::npos;
}

// The first token of the line at `pos` after its leading blanks, as the matrix reader
// splits it.
std::string firstToken(const std::string& text, std::size_t pos) {
  while (pos < text.size() && (text[pos] == ' ' || text[pos] == '\t')) ++pos;
  const std::size_t start = pos;
  while (pos < text.size() && !isBlank(text[pos]) && text[pos] != '\n' && text[pos] != ',' &&
         text[pos] != ';')
    ++pos;
  return text.substr(start, pos - start);
}

// The separator of the header line at `pos`: the one of comma, semicolon and tab that it
// holds most often outside quotes.
char findSeparator(const std::string& file, const std::string& text, std::size_t pos,
                   int line) {
  const char candidates[3] = {',', ';', '\t'};
  std::size_t counts[3] = {0, 0, 0};
  bool quoted = false;
  for (std::size_t i = pos; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '"') {
      quoted = !quoted;  // a doubled quote toggles twice
    } else if (!quoted) {
      if (c == '\n' || c == '\r') break;
      for (int k = 0; k < 3; ++k)
        if (c == candidates[k]) ++counts[k];
    }
  }
  // On a tie a tab wins: names hold commas and semicolons, hardly ever a tab.
  int best = 2;
  for (int k = 0; k < 2; ++k)
    if (counts[k] > counts[best]) best = k;
  if (counts[best] == 0)
    throw Failure{where(file, line) +
                  ": the header line holds no comma, semicolon or tab, so it names no column "
                  "beside the row names"};
  if (best < 2 && counts[0] == counts[1])
    throw Failure{where(file, line) +
                  ": the header line holds as many commas as semicolons, so its separator is "
                  "unclear; quote the names that hold one"};
  return candidates[best];
}

// Rows as libcsv hands them over, each with the line it begins on. The callbacks run inside
// the C library, so they never throw: they leave a flag for the caller to raise.
struct Collector {
  std::vector<std::vector<std::string>> rows;
  std::vector<int> lines;
  std::vector<std::string> row;
  int line = 0;          // the line being fed
  int rowStart = 0;      // the line the row being collected begins on
  bool rowOpen = false;  // some of its text has been fed
  bool fieldTooLong = false;
  bool outOfMemory = false;
};

void onField(void* field, std::size_t length, void* data) {
  auto& c = *static_cast<Collector*>(data);
  if (length > kMaxFieldBytes) {
    c.fieldTooLong = true;
    return;
  }
  try {
    c.row.emplace_back(static_cast<const char*>(field), length);
  } catch (const std::bad_alloc&) {
    c.outOfMemory = true;
  }
}

void onRowEnd(int, void* data) {
  auto& c = *static_cast<Collector*>(data);
  try {
    c.rows.push_back(std::move(c.row));
    c.lines.push_back(c.rowOpen ? c.rowStart : c.line);
  } catch (const std::bad_alloc&) {
    c.outOfMemory = true;
  }
  c.row.clear();
  c.rowOpen = false;
}

class Parser {
 public:
  explicit Parser(char separator) {
    if (csv_init(&parser_, CSV_STRICT | CSV_STRICT_FINI) != 0) throw std::bad_alloc();
    csv_set_delim(&parser_, static_cast<unsigned char>(separator));
  }
  ~Parser() { csv_free(&parser_); }
  Parser(const Parser&) = delete;
  Parser& operator=(const Parser&) = delete;

  csv_parser* get() { return &parser_; }

 private:
  csv_parser parser_{};
};

// Splits `text` from `pos` into rows. It is fed to libcsv one line at a time (long lines in
// pieces), so that every row knows its line and no field grows far past the bound.
Collector splitRows(const std::string& file, const std::string& text, std::size_t pos,
                    int firstLine, char separator) {
  constexpr std::size_t kPiece = 16 * 1024;
  Collector c;
  Parser parser(separator);
  csv_parser* p = parser.get();
  auto check = [&](bool parsedAll) {
    if (c.outOfMemory) throw std::bad_alloc();
    if (c.fieldTooLong || p->entry_pos > kMaxFieldBytes)
      throw Failure{where(file, c.line) + ": a field longer than " +
                    std::to_string(kMaxFieldBytes) + " bytes"};
    if (parsedAll) return;
    const int e = csv_error(p);
    if (e == CSV_ENOMEM || e == CSV_ETOOBIG) throw std::bad_alloc();
    throw Failure{where(file, c.line) +
                  ": a quote inside an unquoted field, or text after a closing quote (a field "
                  "holding a quote must be quoted whole, with the quote doubled)"};
  };
  c.line = firstLine;
  while (pos < text.size()) {
    const std::size_t end = nextLine(text, pos);
    if (!c.rowOpen) {
      for (std::size_t i = pos; i < end; ++i)
        if (!isBlank(text[i]) && text[i] != '\n') {
          c.rowOpen = true;
          c.rowStart = c.line;
          break;
        }
    }
    for (std::size_t at = pos; at < end; at += kPiece) {
      const std::size_t length = std::min(kPiece, end - at);
      check(csv_parse(p, text.data() + at, length, onField, onRowEnd, &c) == length);
    }
    pos = end;
    ++c.line;
  }
  --c.line;
  const int openLine = c.rowStart;
  if (csv_fini(p, onField, onRowEnd, &c) != 0) {
    if (csv_error(p) == CSV_EPARSE)
      throw Failure{where(file, openLine) + ": a quoted field that begins in this row is "
                                            "never closed"};
    check(false);
  }
  check(true);
  return c;
}

bool allEmpty(const std::vector<std::string>& fields) {
  return std::all_of(fields.begin(), fields.end(),
                     [](const std::string& f) { return f.empty(); });
}

// "3,5" -> "3.5" when that makes it a number (true); anything else stays as it is.
bool decimalCommaAsPoint(std::string& cell) {
  const std::size_t comma = cell.find(',');
  if (comma == std::string::npos || cell.find(',', comma + 1) != std::string::npos) return false;
  std::string candidate = cell;
  candidate[comma] = '.';
  if (!isNumber(candidate)) return false;
  cell = std::move(candidate);
  return true;
}

// Where a cell is, for messages.
struct CellPlace {
  int line = 0;
  std::size_t column = 0;
  std::string text;
};

LabelledTable buildTable(const std::string& file, Collector&& c, char separator) {
  std::vector<std::vector<std::string>>& rows = c.rows;
  const int headerLine = c.lines[0];
  std::vector<std::string> header = std::move(rows[0]);

  // Rows with no value at all are what spreadsheets leave below a table.
  std::vector<std::size_t> data;
  for (std::size_t r = 1; r < rows.size(); ++r)
    if (!allEmpty(rows[r])) data.push_back(r);
  if (data.empty())
    throw Failure{where(file) + ": a header line (line " + std::to_string(headerLine) +
                  ") but no rows below it"};

  // The header holds the row-name column's name, or leaves it out (R's write.table): then
  // every row is one field longer than the header. Rows one field longer whose last field is
  // always empty end with a stray separator instead.
  const std::size_t width = rows[data[0]].size();
  bool cornerMissing = false;
  if (width == header.size() + 1) {
    bool strayLast = true;
    for (std::size_t r : data)
      strayLast = strayLast && rows[r].size() == width && rows[r].back().empty();
    if (strayLast)
      for (std::size_t r : data) rows[r].pop_back();
    else
      cornerMissing = true;
  }
  const std::size_t fields = cornerMissing ? header.size() + 1 : header.size();
  const int modelLine = cornerMissing ? c.lines[data[0]] : headerLine;
  for (std::size_t r : data)
    if (rows[r].size() != fields)
      throw Failure{where(file, c.lines[r]) + ": " + std::to_string(rows[r].size()) +
                    " fields where line " + std::to_string(modelLine) + " has " +
                    std::to_string(fields) + " (each row: its name, then one value per column)"};

  LabelledTable t;
  t.file = file;
  t.columnNames.assign(header.begin() + (cornerMissing ? 0 : 1), header.end());
  std::size_t columns = t.columnNames.size();
  // Trailing columns with neither a name nor a value: a spreadsheet's stray separators.
  while (columns > 0 && t.columnNames[columns - 1].empty() &&
         std::all_of(data.begin(), data.end(),
                     [&](std::size_t r) { return rows[r][columns].empty(); }))
    --columns;
  t.columnNames.resize(columns);
  if (columns == 0)
    throw Failure{where(file, headerLine) + ": the header line names no column beside the row "
                                            "names"};
  for (std::size_t j = 0; j < columns; ++j)
    if (t.columnNames[j].empty())
      throw Failure{where(file, headerLine) + ": column " +
                    std::to_string(j + (cornerMissing ? 1 : 2)) +
                    " of the header line has no name"};

  CellPlace firstComma, firstPoint;  // the first decimal comma, the first point in a number
  t.rowNames.reserve(data.size());
  t.cells.reserve(data.size());
  t.rowLines.reserve(data.size());
  for (std::size_t r : data) {
    std::vector<std::string>& row = rows[r];
    if (row[0].empty())
      throw Failure{where(file, c.lines[r]) + ": the row has no name (its first field is "
                                              "empty)"};
    t.rowNames.push_back(std::move(row[0]));
    std::vector<std::string> cells(std::make_move_iterator(row.begin() + 1),
                                   std::make_move_iterator(row.begin() + 1 +
                                                           static_cast<std::ptrdiff_t>(columns)));
    if (separator == ';')
      for (std::size_t j = 0; j < columns; ++j) {
        std::string& cell = cells[j];
        const std::string text = cell;
        if (decimalCommaAsPoint(cell)) {
          if (firstComma.line == 0) firstComma = {c.lines[r], j, text};
        } else if (firstPoint.line == 0 && cell.find('.') != std::string::npos && isNumber(cell)) {
          firstPoint = {c.lines[r], j, text};
        }
      }
    t.cells.push_back(std::move(cells));
    t.rowLines.push_back(c.lines[r]);
    std::vector<std::string>().swap(row);
  }
  // Where numbers are written with decimal commas, a point in a number is a thousands
  // separator ("1.250" for 1250): read as a decimal point it would give a wrong value.
  if (firstComma.line > 0 && firstPoint.line > 0)
    throw Failure{where(file, firstPoint.line) + ", column \"" +
                  printable(t.columnNames[firstPoint.column], 40) + "\": \"" +
                  printable(firstPoint.text) +
                  "\" holds a point, but this file writes decimals with a comma (\"" +
                  printable(firstComma.text) + "\" on line " + std::to_string(firstComma.line) +
                  "); write the numbers without thousands separators"};
  return t;
}

}  // namespace

std::string readTableText(const std::string& path) {
  WholeFile file = readWholeFile(path, kMaxTableBytes);
  switch (file.problem) {
    case FileProblem::None: return std::move(file.text);
    case FileProblem::CannotOpen:
      throw Failure{where(path) + ": cannot open it: " + std::strerror(file.error)};
    case FileProblem::Directory: throw Failure{where(path) + ": it is a directory, not a file"};
    case FileProblem::CannotRead: throw Failure{where(path) + ": cannot read it"};
    case FileProblem::TooLarge:
      throw Failure{where(path) + ": larger than " + std::to_string(kMaxTableBytes >> 20) +
                    " MiB, more than a table of this program can hold"};
    case FileProblem::OutOfMemory: throw Failure{where(path) + ": not enough memory to read it"};
  }
  return {};
}

LabelledTable parseLabelledTable(const std::string& file, const std::string& text) {
  if (isUtf16(text))
    throw Failure{where(file) + ": it is UTF-16 text; save it as UTF-8 (\"CSV UTF-8\")"};
  const std::size_t start = text.compare(0, kBom.size(), kBom) == 0 ? kBom.size() : 0;
  const std::size_t header = firstContentLine(text, start);
  if (header == std::string::npos) throw Failure{where(file) + ": it is empty"};
  int headerLine = 1;
  for (std::size_t pos = 0; (pos = nextLine(text, pos)) <= header && pos < text.size();)
    ++headerLine;
  try {
    const char separator = findSeparator(file, text, header, headerLine);
    return buildTable(file, splitRows(file, text, header, headerLine, separator), separator);
  } catch (const std::bad_alloc&) {
    throw Failure{where(file) + ": not enough memory to read it"};
  }
}

LabelledTable readLabelledTable(const std::string& path) {
  return parseLabelledTable(path, readTableText(path));
}

bool textHasHeaderLine(const std::string& text) {
  if (text.compare(0, kBom.size(), kBom) == 0 || isUtf16(text)) return true;
  const std::size_t line = firstContentLine(text, 0);
  if (line == std::string::npos) return false;
  const char first = text[line];
  if (first == '"' || first == ',' || first == ';') return true;
  const std::string token = firstToken(text, line);
  if (token.empty() || token[0] == '"') return true;
  if (token[0] == '/') return false;
  if (!isMatrixValue(token)) return true;
  // A header line with an empty first field and numbers for column names reads like a row of
  // a matrix; the next line tells: a matrix row begins with a number, a table's row with its
  // name.
  if (first != '\t') return false;
  const std::size_t next = firstContentLine(text, nextLine(text, line));
  if (next == std::string::npos) return false;
  const std::string second = firstToken(text, next);
  return !second.empty() && second[0] != '/' && !isMatrixValue(second);
}

bool hasHeaderLine(const std::string& path) { return textHasHeaderLine(readTableText(path)); }

bool allLabelled(const std::array<std::string, 3>& files,
                 const std::array<std::string, 3>& texts) {
  std::vector<std::string> labelled, plain, empty;
  for (int k = 0; k < 3; ++k) {
    const std::string name = "\"" + printable(files[k], 80) + "\"";
    if (textHasHeaderLine(texts[k]))
      labelled.push_back(name);
    else if (firstContentLine(texts[k], 0) == std::string::npos)
      empty.push_back(name);
    else
      plain.push_back(name);
  }
  if (labelled.empty()) return false;
  if (plain.empty() && empty.empty()) return true;
  auto list = [](const std::vector<std::string>& names) {
    std::string s = names[0];
    for (std::size_t i = 1; i < names.size(); ++i)
      s += (i + 1 == names.size() ? " and " : ", ") + names[i];
    return s;
  };
  std::string what = list(labelled) + (labelled.size() == 1 ? " is a labelled table" :
                                                              " are labelled tables") +
                     " (a header line of names)";
  if (!plain.empty())
    what += std::string(empty.empty() ? " but " : ", ") + list(plain) +
            (plain.size() == 1 ? " is a plain matrix" : " are plain matrices");
  if (!empty.empty())
    what += " but " + list(empty) + (empty.size() == 1 ? " is empty" : " are empty");
  if (!plain.empty()) what += "; give all three files in the same form";
  throw Failure{what};
}

}  // namespace lq::tables
