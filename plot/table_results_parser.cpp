/*
 * Turns the text of a labelled-table results file into a TableResults, or throws ParseError at the
 * first line that does not fit. One pass through a Reader takes the header first, because its
 * variables and its permutations line fix how many cells follow, how many probability columns a
 * row has and how many decimals they carry. Later rows are split into tokens and compared with
 * what the header calls for, and a row joins the result only after these checks. The sections
 * therefore have to be read in this order.
 */
#include "plot/table_results_parser.h"

#include <algorithm>
#include <cstdlib>

#include "plot/text_lines.h"

namespace lqplot {
namespace {

// Being noreturn, it can end a function such as number() that has no value to return on that path.
[[noreturn]] void fail(int line, const std::string& what) { throw ParseError(what, line); }

// substr stops at the end of s, so a text shorter than the prefix simply compares unequal.
bool starts_with(std::string_view s, std::string_view prefix) { return s.substr(0, prefix.size()) == prefix; }

struct Token {
  std::string text;
  // Kept because the text loses its quotes: an unquoted - can mean "no level" while a quoted one
  // is a name, and a quoted number is refused.
  bool quoted = false;
};

// Splits a row into its tokens: runs of blanks separate them; a token that begins with a quote
// runs to its closing quote, "" inside being one quote.
std::vector<Token> tokens(std::string_view s, int line) {
  std::vector<Token> out;
  std::size_t i = 0;
  while (true) {
    while (i < s.size() && s[i] == ' ') ++i;
    // Blanks at the end of a row lead here, so they add no empty token.
    if (i == s.size()) return out;
    Token t;
    if (s[i] == '"') {
      t.quoted = true;
      for (++i;; ++i) {
        if (i == s.size()) fail(line, "a quoted name without its closing quote");
        if (s[i] == '"') {
          // Looks one character ahead to tell a doubled quote from the closing one: "a""b" gives
          // the single token a"b. The extra ++i skips the second quote, which would otherwise
          // close the token.
          if (i + 1 < s.size() && s[i + 1] == '"') {
            t.text += '"';
            ++i;
            continue;
          }
          ++i;
          break;
        }
        t.text += s[i];
      }
      // Without this test "ab"cd would pass as two tokens and shift the columns after it.
      if (i < s.size() && s[i] != ' ') fail(line, "text right after a closing quote");
    } else {
      while (i < s.size() && s[i] != ' ') t.text += s[i++];
    }
    out.push_back(std::move(t));
  }
}

// A probability or an observed value: digits, sign and point, with `decimals` decimals (a
// number cut short by the end of the file has fewer); Inf, -Inf and NaN as unknown values.
Field number(const Token& t, int line, const char* what, std::size_t decimals) {
  if (!t.quoted) {
    // The word is kept as the field's text with no value, so it can still be shown as written
    // while known() keeps it out of calculations.
    if (t.text == "Inf" || t.text == "-Inf" || t.text == "NaN") return Field{t.text, std::nullopt};
    const std::size_t point = t.text.find('.');
    // Counting decimals exposes a number that was cut short: with 5 wanted, 0.0123 has size 6 and
    // its point at 1, so 6 - 1 - 1 = 4 and it is refused. The npos test must precede the
    // subtraction.
    if (auto f = parse_field(t.text); f && f->known() && point != std::string::npos && t.text.size() - point - 1 == decimals)
      return *f;
  }
  fail(line, std::string("unreadable ") + what + " '" + t.text + "'");
}

// "<label> <TOKEN> quantitative" or "<label> <TOKEN> categorical <L> level(s): <TOKEN>...".
TableVariable variable(const std::vector<Token>& t, int line) {
  TableVariable v;
  // Guards the reads of t[1] and t[2]. The label t[0] is not looked at, since the caller chose
  // this function by it.
  if (t.size() < 3) fail(line, "unreadable variable line");
  v.name = t[1].text;
  if (t[2].text == "quantitative" && t.size() == 3) return v;
  if (t[2].text != "categorical" || t.size() < 4 || (t[3].text != "level:" && t.size() < 5))
    fail(line, "unreadable variable line");
  v.categorical = true;
  char* end = nullptr;
  const long count = std::strtol(t[3].text.c_str(), &end, 10);
  // The size must be the count plus the five leading tokens: "Trait T categorical 3 levels: a b c"
  // has 8. A four-token line ending in "level:" also gets here, but strtol finds no digits in it,
  // so the first test fails it before t[4] is read. A count below 1 is refused, so a categorical
  // variable has at least one row or column.
  if (*end != '\0' || t[3].text.empty() || count < 1 || t.size() != static_cast<std::size_t>(count) + 5 ||
      t[4].text != (count == 1 ? "level:" : "levels:"))
    fail(line, "the variable '" + v.name + "' lists another number of levels than it counts");
  for (std::size_t k = 5; k < t.size(); ++k) v.levels.push_back(t[k].text);
  return v;
}

// Maps the "no level" mark to the empty string, which is what a TableCell holds for a quantitative
// variable, so the two can be compared directly.
std::string level_or_none(const Token& t) { return !t.quoted && t.text == "-" ? std::string() : t.text; }

std::string cell_name(const std::string& variable, const std::string& level) {
  return level.empty() ? "'" + variable + "'" : "'" + variable + "' = '" + level + "'";
}

// A forward cursor over the lines. The vector is not changed after construction, so a reference
// returned by next() stays valid while later lines are read.
class Reader {
 public:
  explicit Reader(std::vector<Line> lines) : lines_(std::move(lines)) {}

  // The next line that is not empty, or a failure naming the last line of the file.
  const Line& next(const std::string& wanted) {
    while (at_ < lines_.size() && lines_[at_].text.empty()) ++at_;
    if (at_ == lines_.size()) fail(last(), "the file ends before " + wanted);
    return lines_[at_++];
  }
  // Skips empty lines as well, so blank lines at the end of the file do not count as content.
  bool done() {
    while (at_ < lines_.size() && lines_[at_].text.empty()) ++at_;
    return at_ == lines_.size();
  }
  // Call it only after done() has returned false: that leaves at_ on an existing line that is not
  // empty.
  const Line& peek() { return lines_[at_]; }
  int last() const { return lines_.empty() ? 0 : lines_.back().number; }

 private:
  std::vector<Line> lines_;
  std::size_t at_ = 0;
};

// "<prefix><rest>": the rest, or a failure.
std::string after(const Line& l, std::string_view prefix, const std::string& what) {
  if (!starts_with(l.text, prefix)) fail(l.number, "expected " + what + " here");
  return l.text.substr(prefix.size());
}

// Compares tokens, so the spacing between column names is free but their number and order are not.
void expect_header(Reader& in, const std::vector<std::string>& head, const std::string& section) {
  const Line& l = in.next("the column names of " + section);
  std::vector<std::string> got;
  for (const Token& t : tokens(l.text, l.number)) got.push_back(t.text);
  if (got != head) fail(l.number, "unexpected column names of " + section);
}

// names is 2 for a pair row and 0 for the S row, and shifts the later columns. With three labels a
// pair row has 2 + 2 + 3 = 7 tokens and the S row 5. The size is checked first because the reads
// below index without a test.
TableStatistic statistic_row(const Line& l, std::size_t names, const std::vector<std::string>& labels,
                             std::size_t decimals) {
  const std::vector<Token> t = tokens(l.text, l.number);
  if (t.size() != names + 2 + labels.size()) fail(l.number, "a row of " + std::to_string(t.size()) + " values where " +
                                                                 std::to_string(names + 2 + labels.size()) + " belong");
  TableStatistic s;
  if (names == 2) {
    s.habitat = t[0].text;
    s.trait = t[1].text;
  }
  s.statistic = t[names].text;
  // Observed values have 5 decimals whatever the number of permutations; only the probabilities
  // follow the decimals argument.
  s.observed = number(t[names + 1], l.number, "observed value", 5);
  for (std::size_t k = 0; k < labels.size(); ++k)
    s.probabilities.push_back(number(t[names + 2 + k], l.number, labels[k].c_str(), decimals));
  return s;
}

}  // namespace

bool is_table_results(std::string_view text) { return starts_with(text, " " + std::string(kTableResultsTitle)); }

TableResults parse_table_results(std::istream& stream) {
  Reader in(read_lines(stream));
  TableResults r;
  const Line& title = in.next("its title");
  if (title.text != " " + std::string(kTableResultsTitle)) fail(title.number, "not a results file of labelled tables");
  r.community_file = after(in.next("the community file"), " Community = ", "'Community = '");
  r.traits_file = after(in.next("the traits file"), " Traits    = ", "'Traits    = '");
  r.habitat_file = after(in.next("the habitat file"), " Habitat   = ", "'Habitat   = '");
  r.matched = after(in.next("the matched numbers"), " Matched: ", "'Matched: '");

  // Variables, then the settings; warnings may come anywhere among them.
  while (true) {
    const Line& l = in.next("the permutations line");
    if (starts_with(l.text, " *** ")) {
      // Drops the leading blank and keeps the asterisks.
      r.warnings.push_back(l.text.substr(1));
    } else if (starts_with(l.text, " Trait ") || starts_with(l.text, " Habitat ")) {
      const bool trait = starts_with(l.text, " Trait ");
      // Keeps the two groups in their fixed order, traits before habitats.
      if (trait && !r.habitats.empty()) fail(l.number, "a trait line after the habitat lines");
      (trait ? r.traits : r.habitats).push_back(variable(tokens(l.text, l.number), l.number));
    } else {
      // A line that is neither a warning nor a variable has to be this one, and it closes the list
      // of variables.
      r.permutations_line = after(l, " Permutations: ", "'Permutations: '");
      break;
    }
  }
  {
    // "<N> per model, ...": probabilities have max(5, digits of N + 1) decimals.
    char* end = nullptr;
    const long long n = std::strtoll(r.permutations_line.c_str(), &end, 10);
    // end still points into permutations_line, so the words right after the number are tested in
    // place; an equal pointer means there was no number.
    if (end == r.permutations_line.c_str() || n < 0 || !starts_with(end, " per model, "))
      fail(in.last(), "unreadable permutations line");
    std::size_t digits = 1;
    // n + 1 in unsigned arithmetic: n may be the largest long long a damaged file holds.
    for (unsigned long long k = static_cast<unsigned long long>(n) + 1; k >= 10; k /= 10) ++digits;
    r.decimals = std::max<std::size_t>(5, digits);
  }
  // These labels set the number of probability columns expected in the three sections below.
  if (r.permutations_line.find("models 2 and 4") != std::string::npos) r.probability_labels = {"P(m2)", "P(m4)", "Pmax"};
  else if (r.permutations_line.find(", model ") != std::string::npos) r.probability_labels = {"P"};
  else fail(in.last(), "unreadable permutations line");
  r.tail = after(in.next("the tail line"), " Tail: ", "'Tail: '");
  {
    const Line& l = in.next("the adjustment line");
    const std::vector<Token> t = tokens(after(l, " Adjustment: ", "'Adjustment: '"), l.number);
    if (t.size() != 6 || t[1].text != "over" || t[2].text != "the" || (t[4].text != "cells" && t[4].text != "cell") ||
        t[5].text != "(Padj)")
      fail(l.number, "unreadable adjustment line");
    r.adjustment = t[0].text;
    // Sums the products of widths: a habitat variable with 3 levels and a quantitative one,
    // against a trait with 2 levels, make 3 * 2 + 1 * 2 = 8 cells.
    std::size_t cells = 0;
    for (const TableVariable& h : r.habitats)
      for (const TableVariable& v : r.traits) cells += h.width() * v.width();
    if (t[3].text != std::to_string(cells))
      fail(l.number, "the adjustment counts " + t[3].text + " cells where the variables make " + std::to_string(cells));
  }

  // Cells, in the order of the variables: habitat outer, trait inner, levels likewise.
  if (in.next("the cells").text != " Cells") fail(in.last(), "expected the 'Cells' section");
  // Besides naming the columns, head gives the number of tokens a cell row must have: 6 + 3 + 2 =
  // 11 with three labels, 9 with one.
  std::vector<std::string> head = {"habitat", "level", "trait", "level", "statistic", "observed"};
  head.insert(head.end(), r.probability_labels.begin(), r.probability_labels.end());
  head.push_back("Padj");
  head.push_back("direction");
  expect_header(in, head, "the cells");
  // The drawing code computes positions in r.cells from this nesting (table_cell_index), so the
  // two must change together.
  for (const TableVariable& h : r.habitats)
    for (const TableVariable& t : r.traits)
      for (std::size_t hl = 0; hl < h.width(); ++hl)
        for (std::size_t tl = 0; tl < t.width(); ++tl) {
          TableCell c;
          c.habitat = h.name;
          c.trait = t.name;
          // A quantitative variable has width 1 and no levels, so its level stays empty and levels
          // is not indexed.
          if (h.categorical) c.habitat_level = h.levels[hl];
          if (t.categorical) c.trait_level = t.levels[tl];
          const std::string which = "the cell of " + cell_name(c.habitat, c.habitat_level) + " and " +
                                    cell_name(c.trait, c.trait_level);
          const Line& l = in.next(which);
          const std::vector<Token> tk = tokens(l.text, l.number);
          // Must come before the reads of tk by fixed position below.
          if (tk.size() != head.size())
            fail(l.number, "a cell of " + std::to_string(tk.size()) + " values where " + std::to_string(head.size()) +
                               " belong");
          if (tk[0].text != c.habitat || level_or_none(tk[1]) != c.habitat_level || tk[2].text != c.trait ||
              level_or_none(tk[3]) != c.trait_level)
            fail(l.number, "a cell where the header's variables want " + which);
          c.statistic = tk[4].text;
          // Two categorical variables give a count; a quantitative one on either side gives r.
          if (c.statistic != (h.categorical && t.categorical ? "count" : "r"))
            fail(l.number, "statistic '" + c.statistic + "' does not fit the types of its variables");
          c.observed = number(tk[5], l.number, "observed value", 5);
          for (std::size_t k = 0; k < r.probability_labels.size(); ++k)
            c.probabilities.push_back(number(tk[6 + k], l.number, r.probability_labels[k].c_str(), r.decimals));
          c.padj = number(tk[6 + r.probability_labels.size()], l.number, "Padj", r.decimals);
          const std::string& d = tk.back().text;
          if (d != "+" && d != "-" && d != "0") fail(l.number, "unreadable direction '" + d + "'");
          c.direction = d == "+" ? 1 : d == "-" ? -1 : 0;
          c.line = l.number;
          r.cells.push_back(std::move(c));
        }

  // Pair statistics: F for one categorical variable, G then Chi2 for two.
  if (in.next("the pair statistics").text != " Pairs of variables")
    fail(in.last(), "expected the 'Pairs of variables' section after the last cell");
  head = {"habitat", "trait", "statistic", "observed"};
  head.insert(head.end(), r.probability_labels.begin(), r.probability_labels.end());
  expect_header(in, head, "the pairs");
  for (const TableVariable& h : r.habitats)
    for (const TableVariable& t : r.traits) {
      // Stays empty for two quantitative variables, so no row is read for that pair.
      std::vector<std::string> wanted;
      if (h.categorical && t.categorical) wanted = {"G", "Chi2"};
      else if (h.categorical || t.categorical) wanted = {"F"};
      for (const std::string& name : wanted) {
        const std::string which = name + " of '" + h.name + "' and '" + t.name + "'";
        const Line& l = in.next(which);
        TableStatistic s = statistic_row(l, 2, r.probability_labels, r.decimals);
        if (s.habitat != h.name || s.trait != t.name || s.statistic != name)
          fail(l.number, "a pair statistic where the header's variables want " + which);
        r.pairs.push_back(std::move(s));
      }
    }

  const Line& whole = in.next("the whole-table statistic S");
  if (!starts_with(whole.text, " Whole table: S")) fail(whole.number, "expected the 'Whole table' section");
  head = {"statistic", "observed"};
  head.insert(head.end(), r.probability_labels.begin(), r.probability_labels.end());
  expect_header(in, head, "the whole table");
  {
    const Line& l = in.next("the S row");
    // With names at 0 the first token is the statistic, and habitat and trait stay empty.
    r.whole = statistic_row(l, 0, r.probability_labels, r.decimals);
    if (r.whole.statistic != "S") fail(l.number, "expected the S row");
  }
  // Extra text is refused too, so a file with something appended does not pass as complete.
  if (!in.done()) fail(in.peek().number, "unexpected line after the S row");
  return r;
}

}  // namespace lqplot
