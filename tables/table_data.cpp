/*
 * Joins the community, trait and habitat tables by name into one TableData whose species and sites
 * are in sorted order, so their order in the files does not matter to the values. matchTables
 * checks shapes, then duplicate names and options, then finds which way round the community lies;
 * only then are names turned into positions and cells into values. Each stage relies on those
 * before it, as lookups and indexing further down are not checked again. A problem is thrown as a
 * Failure that names the file and, for a cell, its row and column.
 */
#include "tables/table_data.h"

#include <algorithm>
#include <map>
#include <set>

#include "base/errors.h"
#include "input/matrix_reader.h"

namespace lq::tables {

namespace {

constexpr std::size_t kNamesShown = 5;

// Length of the UTF-8 sequence at `at` (a character of U+00A0 or above), 0 when there is none.
std::size_t utf8Length(const std::string& s, std::size_t at) {
  const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(s[k]); };
  const unsigned char lead = byte(at);
  // 0xC0 and 0xC1 could only begin overlong forms and lead bytes above 0xF4 lie beyond U+10FFFF,
  // so they give 0, as do ASCII characters and continuation bytes.
  const std::size_t n = lead >= 0xC2 && lead <= 0xDF   ? 2
                        : lead >= 0xE0 && lead <= 0xEF ? 3
                        : lead >= 0xF0 && lead <= 0xF4 ? 4
                                                       : 0;
  // Rejects a sequence cut off by the end of the string before the bytes after the lead are read.
  if (n == 0 || at + n > s.size()) return 0;
  for (std::size_t k = 1; k < n; ++k)
    if ((byte(at + k) & 0xC0) != 0x80) return 0;
  // The second byte alone settles the remaining cases: C2 80 to C2 9F are control characters, E0
  // 80 and F0 80 start code points that fit in fewer bytes, ED A0 starts the surrogates and F4 90
  // the values past U+10FFFF.
  const unsigned char second = byte(at + 1);
  const bool c1Control = lead == 0xC2 && second < 0xA0;
  const bool overlong = (lead == 0xE0 && second < 0xA0) || (lead == 0xF0 && second < 0x90);
  const bool surrogateOrBeyond =
      (lead == 0xED && second >= 0xA0) || (lead == 0xF4 && second >= 0x90);
  return c1Control || overlong || surrogateOrBeyond ? 0 : n;
}

// A name in a message: as written when it is printable UTF-8 ("Moor Süd"), with every other
// byte as \xNN, as lq::printable shows bytes; cut after `most` bytes.
std::string quoted(const std::string& name, std::size_t most = 40) {
  std::string shown = "\"";
  std::size_t i = 0;
  // The limit is tested only where a character starts, so no character is split: a 4-byte one
  // starting at byte 39 is shown whole and ends at 43.
  while (i < name.size() && i < most) {
    const std::size_t n = utf8Length(name, i);
    if (n > 0) {
      shown.append(name, i, n);
      i += n;
    } else {
      // One byte at a time, so a broken sequence costs only its own bytes and a valid character
      // after it is still recognised.
      shown += printable(name.substr(i, 1), 1);
      ++i;
    }
  }
  if (i < name.size()) shown += "...";
  return shown + "\"";
}

// The first few names, quoted, and how many more there are.
std::string listNames(const std::vector<std::string>& names) {
  std::string s;
  for (std::size_t i = 0; i < names.size() && i < kNamesShown; ++i)
    s += (i == 0 ? "" : ", ") + quoted(names[i]);
  if (names.size() > kNamesShown)
    s += " and " + std::to_string(names.size() - kNamesShown) + " more";
  return s;
}

std::string fileOf(const LabelledTable& t) { return printable(t.file, 80); }

// "traits.csv, row "Amara" (line 4), column "diet"".
std::string cellPlace(const LabelledTable& t, std::size_t row, std::size_t column) {
  std::string s = fileOf(t) + ", row " + quoted(t.rowNames[row]);
  if (row < t.rowLines.size()) s += " (line " + std::to_string(t.rowLines[row]) + ")";
  return s + ", column " + quoted(t.columnNames[column]);
}

// Names that appear more than once, each once, in order of their second appearance.
std::vector<std::string> duplicates(const std::vector<std::string>& names) {
  // seen refuses a name from its second appearance on, and reported then lets it through once: a,
  // b, b, a, b gives b, a.
  std::set<std::string> seen, reported;
  std::vector<std::string> twice;
  for (const std::string& n : names)
    if (!seen.insert(n).second && reported.insert(n).second) twice.push_back(n);
  return twice;
}

void checkUnique(const LabelledTable& t, const std::vector<std::string>& names, const char* one,
                 const char* several) {
  const std::vector<std::string> twice = duplicates(names);
  if (!twice.empty())
    throw Failure{fileOf(t) + ": the " + (twice.size() == 1 ? one : several) + " " +
                  listNames(twice) + (twice.size() == 1 ? " appears" : " appear") +
                  " more than once"};
}

// `names` that are not in `known`, in their order.
std::vector<std::string> notIn(const std::vector<std::string>& names,
                               const std::set<std::string>& known) {
  std::vector<std::string> missing;
  for (const std::string& n : names)
    if (!known.count(n)) missing.push_back(n);
  return missing;
}

// Repeated names are counted each time, so comparing the result with a set's size needs the unique
// names that checkUnique ensures.
std::size_t countIn(const std::vector<std::string>& names, const std::set<std::string>& known) {
  return names.size() - notIn(names, known).size();
}

// Position of every name in the sorted list.
std::vector<std::size_t> canonicalIndex(const std::vector<std::string>& names,
                                        const std::vector<std::string>& sorted) {
  // lower_bound finds the position only of a name that is in the list; for another it would give
  // the place where it would be inserted. The names therefore have to be matched first, and sorted
  // has to be in the order of operator<.
  std::vector<std::size_t> index(names.size());
  for (std::size_t i = 0; i < names.size(); ++i)
    index[i] = static_cast<std::size_t>(
        std::lower_bound(sorted.begin(), sorted.end(), names[i]) - sorted.begin());
  return index;
}

std::vector<std::string> sortedNames(std::vector<std::string> names) {
  std::sort(names.begin(), names.end());
  return names;
}

// Which way round COMMUNITY is: true for sites x species. A Failure when its names fit
// neither way exactly, listing what is missing on each side, or fit both.
bool findOrientation(const LabelledTable& community, const LabelledTable& traits,
                     const LabelledTable& habitat) {
  const std::set<std::string> species(traits.rowNames.begin(), traits.rowNames.end());
  const std::set<std::string> sites(habitat.rowNames.begin(), habitat.rowNames.end());
  const std::vector<std::string>& rows = community.rowNames;
  const std::vector<std::string>& columns = community.columnNames;
  const std::size_t rowSites = countIn(rows, sites), rowSpecies = countIn(rows, species);
  const std::size_t columnSites = countIn(columns, sites),
                    columnSpecies = countIn(columns, species);
  // As names are unique, all of them known and equal numbers on both sides mean the two sets are
  // the same. Equal numbers alone would not do, and known names alone would let a site of the
  // habitat table be absent from the community.
  const bool sitesBySpecies = rowSites == rows.size() && rows.size() == sites.size() &&
                              columnSpecies == columns.size() && columns.size() == species.size();
  const bool speciesBySites = rowSpecies == rows.size() && rows.size() == species.size() &&
                              columnSites == columns.size() && columns.size() == sites.size();
  if (sitesBySpecies && speciesBySites)
    throw Failure{fileOf(community) + ": its names fit both sites x species and species x "
                                      "sites, as the species of " +
                  fileOf(traits) + " have the names of the sites of " + fileOf(habitat) +
                  "; rename the sites or the species"};
  if (sitesBySpecies) return true;
  if (speciesBySites) return false;

  // Counts matching names for each reading. Three sites by four species with one site misspelt
  // score 2 + 4 = 6 as sites x species and, if species and sites share no names, 0 the other way.
  // A tie is read as sites x species.
  const std::size_t scoreSitesBySpecies = rowSites + columnSpecies,
                    scoreSpeciesBySites = rowSpecies + columnSites;
  if (scoreSitesBySpecies == 0 && scoreSpeciesBySites == 0)
    throw Failure{fileOf(community) + ": its names match neither the species of " +
                  fileOf(traits) + " nor the sites of " + fileOf(habitat) + " (rows " +
                  listNames(rows) + "; columns " + listNames(columns) + ")"};
  // The better fit tells what the table was meant to be; list what keeps it from fitting.
  const bool bySites = scoreSitesBySpecies >= scoreSpeciesBySites;
  const std::vector<std::string>& communitySites = bySites ? rows : columns;
  const std::vector<std::string>& communitySpecies = bySites ? columns : rows;
  const std::set<std::string> inSites(communitySites.begin(), communitySites.end());
  const std::set<std::string> inSpecies(communitySpecies.begin(), communitySpecies.end());
  std::string what;
  // "site "P03" is not in habitat.csv", "species "A", "B" of traits.csv are not in ...".
  auto add = [&](const std::vector<std::string>& names, const char* one, const char* several,
                 const std::string& of, const std::string& notInFile) {
    if (names.empty()) return;
    what += (what.empty() ? "" : "; ") + std::string(names.size() == 1 ? one : several) + " " +
            listNames(names) + of + (names.size() == 1 ? " is not in " : " are not in ") +
            notInFile;
  };
  const std::string communityFile = fileOf(community);
  // Both directions are listed for species and then for sites, names the community has in excess
  // as well as names it lacks. As neither reading fitted exactly, at least one of the four lists
  // is not empty.
  add(notIn(communitySpecies, species), "species", "species", "", fileOf(traits));
  add(notIn(traits.rowNames, inSpecies), "species", "species", " of " + fileOf(traits),
      communityFile);
  add(notIn(communitySites, sites), "site", "sites", "", fileOf(habitat));
  add(notIn(habitat.rowNames, inSites), "site", "sites", " of " + fileOf(habitat), communityFile);
  throw Failure{fileOf(community) + " (read as " +
                (bySites ? "sites x species" : "species x sites") + "): " + what};
}

enum class NumberKind { Number, NotNumber, TooLarge };

NumberKind readNumber(const std::string& text, double& value) {
  bool overflow = false;
  if (parseRealValue(text, value, overflow)) return NumberKind::Number;
  return overflow ? NumberKind::TooLarge : NumberKind::NotNumber;
}

void checkNotMissing(const LabelledTable& t, std::size_t row, std::size_t column) {
  const std::string& text = t.cells[row][column];
  // Tested apart because isMissingValue also accepts an empty text, which gets its own message
  // here.
  if (text.empty()) throw Failure{cellPlace(t, row, column) + ": the value is empty"};
  if (isMissingValue(text))
    throw Failure{cellPlace(t, row, column) + ": a missing value (" + quoted(text) +
                  "); every value is needed"};
}

// Later loops index rowNames, columnNames and cells with the same numbers without a test, so the
// sizes have to agree. The row count comes first because the loop names rows in its messages.
void checkShape(const LabelledTable& t) {
  if (t.cells.size() != t.rowNames.size())
    throw Failure{fileOf(t) + ": " + std::to_string(t.rowNames.size()) + " row names but " +
                  std::to_string(t.cells.size()) + " rows"};
  for (std::size_t r = 0; r < t.cells.size(); ++r)
    if (t.cells[r].size() != t.columnNames.size())
      throw Failure{fileOf(t) + ", row " + quoted(t.rowNames[r]) + ": " +
                    std::to_string(t.cells[r].size()) + " values for " +
                    std::to_string(t.columnNames.size()) + " columns"};
  if (t.rowNames.empty()) throw Failure{fileOf(t) + ": no rows"};
  if (t.columnNames.empty()) throw Failure{fileOf(t) + ": no columns"};
}

bool named(const std::vector<std::string>& names, const std::string& name) {
  return std::find(names.begin(), names.end(), name) != names.end();
}

// The columns of `t` as variables over its rows in canonical order (`position[row]`).
std::vector<Variable> variablesOf(const LabelledTable& t, const std::vector<std::size_t>& position,
                                  const std::vector<std::string>& forced) {
  // Inverts position, from canonical place to file row. Rows C, A, B have positions 2, 0, 1, so
  // rowAt is 1, 2, 0.
  std::vector<std::size_t> rowAt(position.size());
  for (std::size_t r = 0; r < position.size(); ++r) rowAt[position[r]] = r;
  std::vector<Variable> variables;
  for (std::size_t j = 0; j < t.columnNames.size(); ++j) {
    Variable v;
    v.name = t.columnNames[j];
    v.categorical = named(forced, v.name);
    for (std::size_t r = 0; r < t.cells.size(); ++r) {  // file order: the first fault reported
      checkNotMissing(t, r, j);
      double value = 0;
      const NumberKind kind = readNumber(t.cells[r][j], value);
      if (kind == NumberKind::TooLarge)
        throw Failure{cellPlace(t, r, j) + ": " + quoted(t.cells[r][j]) +
                      " is too large for a 64-bit real"};
      // One cell that is not a number makes the whole column categorical; the loop goes on so that
      // the remaining cells are still checked for missing values.
      if (kind == NumberKind::NotNumber) v.categorical = true;
    }
    if (v.categorical) {
      // Levels are told apart by their exact text, so 1 and 1.0 are two levels. Codes are given by
      // first appearance in canonical order, not file order: wet, dry, wet becomes levels wet, dry
      // and codes 0, 1, 0.
      std::map<std::string, int> code;
      for (std::size_t r : rowAt) {
        const std::string& text = t.cells[r][j];
        // emplace leaves an existing code alone and returns it, so the proposed number is used
        // only for a new level and equals its index in levels.
        const auto [at, added] = code.emplace(text, static_cast<int>(v.levels.size()));
        if (added) v.levels.push_back(text);
        v.level.push_back(at->second);
      }
    } else {
      for (std::size_t r : rowAt) {
        double value = 0;
        // The outcome can be ignored: the column is not categorical only if the loop above read
        // every cell as a number.
        readNumber(t.cells[r][j], value);
        v.values.push_back(value);
      }
    }
    variables.push_back(std::move(v));
  }
  return variables;
}

double communityValue(const LabelledTable& t, std::size_t row, std::size_t column) {
  checkNotMissing(t, row, column);
  const std::string& text = t.cells[row][column];
  double value = 0;
  switch (readNumber(text, value)) {
    case NumberKind::NotNumber:
      throw Failure{cellPlace(t, row, column) + ": " + quoted(text) +
                    " is not a number (the community holds presences or abundances)"};
    case NumberKind::TooLarge:
      throw Failure{cellPlace(t, row, column) + ": " + quoted(text) +
                    " is too large for a 64-bit real"};
    case NumberKind::Number:
      break;
  }
  if (value < 0)
    throw Failure{cellPlace(t, row, column) + ": " + quoted(text) +
                  " is negative (presences and abundances are 0 or more)"};
  return value + 0.0;  // -0 reads as 0
}

}  // namespace

// The spellings are matched exactly, including case, so "na" is not one of them.
bool isMissingValue(const std::string& text) {
  return text.empty() || text == "NA" || text == "NaN" || text == "nan" || text == "-nan" ||
         text == "#N/A";
}

TableData matchTables(const LabelledTable& community, const LabelledTable& traits,
                      const LabelledTable& habitat, const MatchOptions& options) {
  for (const LabelledTable* t : {&community, &traits, &habitat}) checkShape(*t);
  checkUnique(traits, traits.rowNames, "species", "species");
  checkUnique(habitat, habitat.rowNames, "site", "sites");
  checkUnique(community, community.rowNames, "row name", "row names");
  checkUnique(community, community.columnNames, "column name", "column names");
  checkUnique(traits, traits.columnNames, "trait", "traits");
  checkUnique(habitat, habitat.columnNames, "habitat variable", "habitat variables");

  // A name given here may be a trait, a habitat variable or both; the two lists below are each
  // tied to one table.
  for (const std::string& name : options.categorical)
    if (!named(traits.columnNames, name) && !named(habitat.columnNames, name))
      throw Failure{"--categorical " + quoted(name) + ": no column of " + fileOf(traits) +
                    " or " + fileOf(habitat) + " has that name"};
  for (const std::string& name : options.categoricalTraits)
    if (!named(traits.columnNames, name))
      throw Failure{"categorical " + quoted(name) + ": no column of " + fileOf(traits) +
                    " has that name"};
  for (const std::string& name : options.categoricalHabitat)
    if (!named(habitat.columnNames, name))
      throw Failure{"categorical " + quoted(name) + ": no column of " + fileOf(habitat) +
                    " has that name"};

  TableData d;
  d.files = {community.file, traits.file, habitat.file};
  d.communitySitesBySpecies = findOrientation(community, traits, habitat);
  // The order comes from the trait and habitat tables; findOrientation has shown that the
  // community holds the same names.
  d.species = sortedNames(traits.rowNames);
  d.sites = sortedNames(habitat.rowNames);

  const std::vector<std::size_t> speciesAt = canonicalIndex(traits.rowNames, d.species);
  const std::vector<std::size_t> siteAt = canonicalIndex(habitat.rowNames, d.sites);

  std::vector<std::string> forcedTraits = options.categorical, forcedHabitat = options.categorical;
  forcedTraits.insert(forcedTraits.end(), options.categoricalTraits.begin(),
                      options.categoricalTraits.end());
  forcedHabitat.insert(forcedHabitat.end(), options.categoricalHabitat.begin(),
                       options.categoricalHabitat.end());
  d.traits = variablesOf(traits, speciesAt, forcedTraits);
  d.habitat = variablesOf(habitat, siteAt, forcedHabitat);

  const std::vector<std::string>& rowsAs = d.communitySitesBySpecies ? d.sites : d.species;
  const std::vector<std::string>& columnsAs = d.communitySitesBySpecies ? d.species : d.sites;
  const std::vector<std::size_t> rowAt = canonicalIndex(community.rowNames, rowsAs);
  const std::vector<std::size_t> columnAt = canonicalIndex(community.columnNames, columnsAs);
  const std::size_t nsites = d.sites.size();
  d.abundance.assign(d.species.size() * nsites, 0.0);
  for (std::size_t r = 0; r < community.rowNames.size(); ++r)
    for (std::size_t c = 0; c < community.columnNames.size(); ++c) {
      double value = communityValue(community, r, c);
      // Comes after communityValue, so negative and missing values are refused here too; 3.5
      // becomes 1.
      if (options.presence) value = value > 0 ? 1.0 : 0.0;
      const std::size_t species = d.communitySitesBySpecies ? columnAt[c] : rowAt[r];
      const std::size_t site = d.communitySitesBySpecies ? rowAt[r] : columnAt[c];
      // Species-major: with 4 sites, species 2 at site 1 goes to 2 x 4 + 1 = 9.
      d.abundance[species * nsites + site] = value;
    }
  return d;
}

}  // namespace lq::tables
