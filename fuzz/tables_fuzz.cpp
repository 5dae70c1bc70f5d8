// Fuzz target for labelled tables: arbitrary bytes, cut at each byte 0x1e into the texts of
// community, traits and habitat, each told from a matrix and read as a table, then the three
// matched.
//
// Besides the sanitizers, every outcome is checked: a table read is a rectangle of named rows
// and columns whose line numbers rise, matched data have one value per species and site and
// one per variable, and every failure is one line that names the file.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "base/errors.h"
#include "input/labelled_table.h"
#include "tables/table_data.h"

namespace {

[[noreturn]] void broken(const char* what, const std::string& detail) {
  std::fprintf(stderr, "tables_fuzz: %s: %s\n", what, lq::printable(detail, 300).c_str());
  std::abort();
}

void checkReport(const lq::Failure& f) {
  if (f.what.find('\n') != std::string::npos || f.what.find('\r') != std::string::npos)
    broken("error report of more than one line", f.what);
  if (f.what.find(".csv") == std::string::npos) broken("error report without the file", f.what);
}

void checkTable(const lq::tables::LabelledTable& t, const std::string& text) {
  if (t.columnNames.empty() || t.rowNames.empty()) broken("a table without rows or columns", text);
  if (t.cells.size() != t.rowNames.size() || t.rowLines.size() != t.rowNames.size())
    broken("rows, names and lines differ in number", text);
  for (const std::string& n : t.columnNames)
    if (n.empty()) broken("a column without a name", text);
  for (std::size_t r = 0; r < t.rowNames.size(); ++r) {
    if (t.rowNames[r].empty()) broken("a row without a name", text);
    if (t.cells[r].size() != t.columnNames.size()) broken("a ragged row", text);
    if (r > 0 && t.rowLines[r] <= t.rowLines[r - 1]) broken("line numbers do not rise", text);
  }
}

void checkData(const lq::tables::TableData& d, const std::string& text) {
  if (d.abundance.size() != d.species.size() * d.sites.size())
    broken("abundance of the wrong size", text);
  for (double a : d.abundance)
    if (!(a >= 0) || !std::isfinite(a)) broken("an abundance below 0 or not finite", text);
  for (const auto* variables : {&d.traits, &d.habitat}) {
    const std::size_t n = variables == &d.traits ? d.species.size() : d.sites.size();
    for (const auto& v : *variables) {
      if (v.categorical ? v.level.size() != n : v.values.size() != n)
        broken("a variable of the wrong length", text);
      for (int l : v.level)
        if (l < 0 || static_cast<std::size_t>(l) >= v.levels.size())
          broken("a level out of range", text);
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  std::vector<std::string> texts;
  for (std::size_t start = 0;;) {
    const std::size_t end = bytes.find('\x1e', start);
    texts.push_back(bytes.substr(start, end - start));
    if (end == std::string::npos || texts.size() == 3) break;
    start = end + 1;
  }
  const char* const names[3] = {"c.csv", "t.csv", "h.csv"};
  try {
    std::vector<lq::tables::LabelledTable> tables;
    for (std::size_t k = 0; k < texts.size(); ++k) {
      lq::tables::textHasHeaderLine(texts[k]);
      tables.push_back(lq::tables::parseLabelledTable(names[k], texts[k]));
      checkTable(tables.back(), texts[k]);
    }
    if (tables.size() < 3) return 0;
    lq::tables::MatchOptions options;
    options.presence = size % 2 == 1;
    if (!tables[1].columnNames.empty() && size % 3 == 0)
      options.categorical = {tables[1].columnNames[0]};
    checkData(lq::tables::matchTables(tables[0], tables[1], tables[2], options), bytes);
  } catch (const lq::Failure& f) {
    checkReport(f);
  }
  return 0;
}
