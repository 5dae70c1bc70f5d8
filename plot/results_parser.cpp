#include "plot/results_parser.h"

#include <algorithm>
#include <charconv>
#include <initializer_list>
#include <iterator>
#include <system_error>

#include "plot/text_lines.h"

namespace lqplot {
namespace {

constexpr std::size_t kLabelEnd = 7;  // leading blank + 6-column label
constexpr std::size_t kFieldWidth = 10;

bool blank(std::string_view s) {
  return std::all_of(s.begin(), s.end(), [](char c) { return c == ' '; });
}

std::string_view trim(std::string_view s) {
  while (!s.empty() && s.front() == ' ') s.remove_prefix(1);
  while (!s.empty() && s.back() == ' ') s.remove_suffix(1);
  return s;
}

bool starts_with(std::string_view s, std::string_view prefix) { return s.substr(0, prefix.size()) == prefix; }

[[noreturn]] void fail(int line, const std::string& what) { throw ParseError(what, line); }

// Cuts a line made of fixed texts and number fields: `literals` in order, the first one at the
// start. Returns the text after each literal up to the next one (after the last: the rest).
// Fields never contain letters or parentheses, so a literal cannot be found inside one.
std::optional<std::vector<std::string_view>> cut(std::string_view line,
                                                 std::initializer_list<std::string_view> literals) {
  std::vector<std::string_view> pieces;
  std::size_t pos = 0;
  bool first = true;
  for (std::string_view lit : literals) {
    std::size_t at = first ? (starts_with(line, lit) ? 0 : std::string_view::npos) : line.find(lit, pos);
    if (at == std::string_view::npos) return std::nullopt;
    if (!first) pieces.push_back(line.substr(pos, at - pos));
    pos = at + lit.size();
    first = false;
  }
  pieces.push_back(line.substr(pos));
  return pieces;
}

Field need_field(std::string_view text, int line, const char* what) {
  auto f = parse_field(text);
  if (!f) fail(line, std::string("unreadable ") + what + " '" + std::string(trim(text)) + "'");
  return *f;
}

int need_int(std::string_view text, int line, const char* what, int lo, int hi) {
  std::string_view t = trim(text);
  int v = 0;
  auto [end, ec] = std::from_chars(t.data(), t.data() + t.size(), v);
  if (t.empty() || ec != std::errc() || end != t.data() + t.size() || v < lo || v > hi)
    fail(line, std::string("unreadable ") + what + " '" + std::string(t) + "'");
  return v;
}

// The number fields of a table line from column `first` on, cut from the right end so that a
// continuation prefix of either 7 or 8 blanks reads the same.
std::vector<Field> cut_fields(std::string_view line, std::size_t first, int line_no) {
  std::vector<Field> out;
  std::size_t end = line.size();
  while (end >= first + kFieldWidth) {
    std::string_view piece = line.substr(end - kFieldWidth, kFieldWidth);
    auto f = parse_field(piece);
    if (!f) fail(line_no, "unreadable table value '" + std::string(trim(piece)) + "'");
    out.push_back(*f);
    end -= kFieldWidth;
  }
  if (end > first && !blank(line.substr(first, end - first)))
    fail(line_no, "table values not in 10-column fields");
  std::reverse(out.begin(), out.end());
  return out;
}

struct Texts {
  std::string_view matrix, settings, model, perms, total, empty_cells, elapsed, seconds;
};
constexpr Texts kEnglish{" Matrix ", " Computing method", ".  Permutation method", ".  N. permutations =",
                         " Total number of observations =", " Number of empty cells (Obs=0) in D =",
                         " Real time spent:", " seconds"};
constexpr Texts kFrench{" Matrice ", " Calcul: methode", ".  Permutations: methode", ".  N. permutations =",
                        " Nombre total d'observations =", " Nombre de cases vides (Obs=0) dans D =",
                        " Duree reelle du calcul:", " secondes"};

const Texts& texts(Language l) { return l == Language::French ? kFrench : kEnglish; }

// lindqvar-max writes English only.
constexpr std::string_view kTwoModels = ".  Permutation models 2 and 4";
constexpr std::string_view kAdjustment = " Pmax = max(P(m2), P(m4)); Padj = Pmax adjusted over the";
constexpr std::string_view kAdjustmentCells = " cells: ";
constexpr std::string_view kTwoModelLabels[] = {"P(m2)", "P(m4)", "Pmax", "Padj"};
constexpr std::string_view kTail = " Tail of the cell tests: ";
constexpr std::string_view kSmallestPadj = " Smallest possible Padj =";

void read_header_line(Results& r, const Line& l) {
  for (Language lang : {Language::English, Language::French}) {
    std::string_view s = l.text;
    std::string_view m = texts(lang).matrix;
    if (starts_with(s, m) && s.size() >= m.size() + 4 && s.substr(m.size() + 1, 3) == " = ") {
      std::string name(s.substr(m.size() + 4));
      switch (s[m.size()]) {
        case 'A': r.file_a = name; return;
        case 'B': r.file_b = name; return;
        case 'C': r.file_c = name; return;
        default: return;
      }
    }
  }
  // The class line reads the same in both languages.
  if (auto p = cut(l.text, {" Variable B:", " classes"})) r.classes_b = need_field((*p)[0], l.number, "class count");
  if (auto p = cut(l.text, {" Variable C:", " classes"})) r.classes_c = need_field((*p)[0], l.number, "class count");
}

std::optional<std::vector<std::string_view>> cut_settings(const std::string& line, Language lang) {
  const Texts& t = texts(lang);
  return cut(line, {t.settings, t.model, t.perms});
}

bool is_summary(std::string_view s) {
  return starts_with(s, " G    = ") || starts_with(s, " Chi2 = ") || starts_with(s, " F = ") ||
         starts_with(s, " lt(F) =");
}

ContingencySummary read_contingency(const Line& l, std::string_view lead) {
  ContingencySummary c;
  if (l.text.find(" Prob.(") != std::string::npos) {
    auto p = cut(l.text, {lead, " DF = ", " Prob.(", " perm.) ="});
    if (!p) fail(l.number, "unreadable summary line");
    c.value = need_field((*p)[0], l.number, "statistic");
    c.df = need_field((*p)[1], l.number, "degrees of freedom");
    c.permutations = need_field((*p)[2], l.number, "number of permutations");
    c.prob = need_field((*p)[3], l.number, "probability");
  } else {
    auto p = cut(l.text, {lead, " DF = "});
    if (!p) fail(l.number, "unreadable summary line");
    c.value = need_field((*p)[0], l.number, "statistic");
    c.df = need_field((*p)[1], l.number, "degrees of freedom");
  }
  return c;
}

ModelProbabilities read_models(const std::vector<std::string_view>& p, std::size_t first, int line) {
  // The last field of the line, always 10 columns: a narrower one is a file cut inside it
  // ("0.3" of "0.33800"), which would read as another number.
  if (p[first + 2].size() != 10) fail(line, "Pmax field cut short: '" + std::string(trim(p[first + 2])) + "'");
  return {need_field(p[first], line, "P(m2)"), need_field(p[first + 1], line, "P(m4)"),
          need_field(p[first + 2], line, "Pmax")};
}

ContingencySummary read_two_model_contingency(const Line& l, std::string_view lead) {
  auto p = cut(l.text, {lead, " DF = ", " P(m2) =", " P(m4) =", " Pmax ="});
  if (!p) fail(l.number, "unreadable summary line of models 2 and 4");
  ContingencySummary c;
  c.value = need_field((*p)[0], l.number, "statistic");
  c.df = need_field((*p)[1], l.number, "degrees of freedom");
  c.models = read_models(*p, 2, l.number);
  return c;
}

void read_two_model_summary(Results& r, const Line& l) {
  const std::string& s = l.text;
  if (starts_with(s, " G    = ")) {
    r.g = read_two_model_contingency(l, " G    = ");
  } else if (starts_with(s, " Chi2 = ")) {
    r.chi2 = read_two_model_contingency(l, " Chi2 = ");
  } else if (starts_with(s, " F = ")) {
    auto p = cut(s, {" F = ", " P(m2) =", " P(m4) =", " Pmax ="});
    if (!p) fail(l.number, "unreadable F line of models 2 and 4");
    r.f.emplace();
    r.f->value = need_field((*p)[0], l.number, "F");
    r.f->models = read_models(*p, 1, l.number);
  } else {
    fail(l.number, "lt(F) line in a file of models 2 and 4");
  }
}

void read_summary(Results& r, const Line& l) {
  if (r.two_models) return read_two_model_summary(r, l);
  const std::string& s = l.text;
  if (starts_with(s, " G    = ")) {
    r.g = read_contingency(l, " G    = ");
  } else if (starts_with(s, " Chi2 = ")) {
    r.chi2 = read_contingency(l, " Chi2 = ");
  } else if (starts_with(s, " F = ")) {
    auto p = cut(s, {" F = ", "   Prob. (", " perm.) ="});
    if (!p) fail(l.number, "unreadable F line");
    if (!r.f) r.f.emplace();
    r.f->value = need_field((*p)[0], l.number, "F");
    r.f->permutations = need_field((*p)[1], l.number, "number of permutations");
    r.f->prob = need_field((*p)[2], l.number, "probability of F");
  } else {
    auto p = cut(s, {" lt(F) =", "   eq(F) ="});
    if (!p || !r.f) fail(l.number, "unreadable lt(F) line");
    r.f->lt = need_field((*p)[0], l.number, "lt(F)");
    r.f->eq = need_field((*p)[1], l.number, "eq(F)");
  }
}

std::string count(std::size_t n, const char* noun) {
  return std::to_string(n) + " " + noun + (n == 1 ? "" : "s");
}

// The lines of every block, as the settings line announces them: the statistic, then with
// permutations the rows of its permutation distribution (one model) or the probabilities of
// the two models.
std::vector<std::string> block_labels(const Results& r) {
  std::vector<std::string> labels{std::string(r.statistic_label())};
  if (r.two_models) {
    if (r.two_models->signs) labels.push_back("Sign");
    labels.insert(labels.end(), std::begin(kTwoModelLabels), std::end(kTwoModelLabels));
  } else if (!r.permutations.known() || *r.permutations.value != 0) {
    labels.insert(labels.end(), {"Min", "Moy", "Max", "N. LT", "N. EQ"});
    if (r.method >= 3) labels.push_back("N. GT");
    labels.push_back("Prob");
  }
  return labels;
}

// Every block holds the lines its settings announce, each with one value per column: a block
// cut short or a line with a value too few is a damaged or cut file, not a smaller table (a
// file of 999 permutations cut after its first statistic row is not a run without them).
// `cut` says that nothing follows the table, so that a short last block is the file's end.
void check_table(const Results& r, bool cut, int last_line) {
  const std::vector<std::string> want = block_labels(r);
  const std::size_t ncol = r.columns();
  for (std::size_t i = 0; i < r.rows.size(); ++i) {
    const TableRow& row = r.rows[i];
    const std::string name = "table row " + std::to_string(i + 1);
    if (row.statistic().label != r.statistic_label())
      fail(row.statistic().line_number,
           "row label '" + row.statistic().label + "' does not fit method " + std::to_string(r.method));
    for (const TableLine& line : row.lines)
      if (line.values.size() != ncol)
        fail(line.line_number, "table line '" + line.label + "' has " + count(line.values.size(), "value") +
                                   ", the table has " + count(ncol, "column"));
    for (std::size_t k = 1; k < std::max(row.lines.size(), want.size()); ++k) {
      if (k >= row.lines.size()) {
        if (cut && i + 1 == r.rows.size())
          fail(last_line, "the file ends inside " + name + ", before its '" + want[k] + "' line");
        fail(row.lines.back().line_number, name + " ends before its '" + want[k] + "' line");
      }
      const TableLine& line = row.lines[k];
      if (k >= want.size()) fail(line.line_number, "table line '" + line.label + "' after '" + want.back() + "'");
      if (line.label != want[k])
        fail(line.line_number, "table line '" + line.label + "' where " + name + " should have '" + want[k] + "'");
    }
  }
}

// Methods 5 and 6: the header counts the classes, which are the columns (5) or the rows (6).
void check_classes(const Results& r, int last_line) {
  if (r.method < 5) return;
  const std::optional<Field>& classes = r.method == 5 ? r.classes_b : r.classes_c;
  if (!classes || !classes->known()) return;
  const std::size_t have = r.method == 5 ? r.columns() : r.rows.size();
  if (static_cast<double>(have) != *classes->value)
    fail(last_line, "the table has " + count(have, r.method == 5 ? "column" : "row") + " where the header counts " +
                        classes->text + " classes");
}

// As many cells as the adjustment line counts: a table missing whole blocks (a file cut
// short; method 2 has no summary line to miss) is refused, not drawn smaller.
void check_two_model_cells(const Results& r, int adjustment_line) {
  const std::size_t cells = r.rows.size() * r.columns();
  const Field& counted = r.two_models->cells;
  if (counted.known() && *counted.value != static_cast<double>(cells))
    fail(adjustment_line, "the adjustment counts " + counted.text + (counted.text == "1" ? " cell" : " cells") +
                              ", the table has " + std::to_string(cells));
}

}  // namespace

std::optional<Field> parse_field(std::string_view text) {
  std::string_view t = trim(text);
  if (t.empty()) return std::nullopt;
  if (std::all_of(t.begin(), t.end(), [](char c) { return c == '*'; })) return Field{std::string(t), std::nullopt};
  // Only digits, a sign and a point: from_chars would also take "inf" and "nan".
  if (!std::all_of(t.begin(), t.end(), [](char c) { return (c >= '0' && c <= '9') || c == '.' || c == '-'; }))
    return std::nullopt;
  double v = 0;
  auto [end, ec] = std::from_chars(t.data(), t.data() + t.size(), v);
  if (ec != std::errc() || end != t.data() + t.size()) return std::nullopt;
  return Field{std::string(t), v};
}

const TableLine* TableRow::find(std::string_view label) const {
  for (const TableLine& l : lines)
    if (l.label == label) return &l;
  return nullptr;
}

const Field* TableRow::cell(std::string_view label, std::size_t col) const {
  const TableLine* l = find(label);
  if (!l || col >= l->values.size()) return nullptr;
  return &l->values[col];
}

Results parse_results(std::istream& in) {
  const std::vector<Line> lines = read_lines(in);
  Results r;

  // Header, up to the settings line that every analysed run writes.
  std::size_t i = 0;
  bool header_seen = false;
  for (; i < lines.size(); ++i) {
    const Line& l = lines[i];
    std::optional<std::vector<std::string_view>> p;
    for (Language lang : {Language::English, Language::French}) {
      if ((p = cut_settings(l.text, lang))) {
        r.language = lang;
        break;
      }
    }
    std::string_view perms;
    if (p) {
      r.method = need_int((*p)[0], l.number, "method", 1, 6);
      r.model = need_int((*p)[1], l.number, "permutation model", 1, 4);
      perms = (*p)[2];
    } else if ((p = cut(l.text, {kEnglish.settings, kTwoModels, kEnglish.perms})) && (*p)[1].empty()) {
      r.method = need_int((*p)[0], l.number, "method", 1, 6);
      r.two_models.emplace();
      perms = (*p)[2];
    } else {
      p.reset();
    }
    if (p) {
      if (perms.empty() || perms.back() != '.') fail(l.number, "unreadable settings line");
      perms.remove_suffix(1);
      r.permutations = need_field(perms, l.number, "number of permutations");
      ++i;
      break;
    }
    read_header_line(r, l);
    header_seen = header_seen || !r.file_a.empty();
  }
  if (i == lines.size() && r.method == 0) {
    if (header_seen)
      fail(lines.back().number, "the file ends before its settings line: the run stopped before its analysis, or the file is cut");
    fail(0, "not a lindqvar results file (no 'Computing method' line)");
  }

  // Preamble, up to the number of observations.
  const Texts& t = texts(r.language);
  int adjustment_line = 0;
  for (; i < lines.size(); ++i) {
    const Line& l = lines[i];
    if (r.two_models && adjustment_line == 0) {
      if (auto p = cut(l.text, {kAdjustment, kAdjustmentCells})) {
        r.two_models->cells = need_field((*p)[0], l.number, "number of cells");
        std::string_view name = (*p)[1];
        if (name.size() < 2 || name.back() != '.') fail(l.number, "unreadable adjustment '" + std::string(name) + "'");
        name.remove_suffix(1);
        r.two_models->adjustment = name;
        adjustment_line = l.number;
      }
    }
    if (r.two_models) {
      if (auto p = cut(l.text, {kTail})) {
        std::string_view tail = (*p)[0];
        if (tail.empty() || tail.back() != '.') fail(l.number, "unreadable tail line");
        tail.remove_suffix(1);
        r.two_models->tail = tail;
      } else if (auto q = cut(l.text, {kSmallestPadj})) {
        std::string_view value = (*q)[0];
        if (value.empty() || value.back() != '.') fail(l.number, "unreadable smallest Padj");
        value.remove_suffix(1);
        r.two_models->smallest_padj = need_field(value, l.number, "smallest possible Padj");
      }
    }
    if (starts_with(l.text, t.total)) {
      if (r.two_models && adjustment_line == 0)
        fail(l.number, "no adjustment line (Pmax = max(P(m2), P(m4)); ...) before the number of observations");
      r.total_observations = need_field(std::string_view(l.text).substr(t.total.size()), l.number,
                                        "number of observations");
      ++i;
      break;
    }
    r.preamble.push_back(starts_with(l.text, " ") ? l.text.substr(1) : l.text);
  }
  if (r.total_observations.text.empty()) fail(lines.back().number, "the file ends before the number of observations");

  // Diagnostics, table, summaries.
  bool continues = false;  // the previous line was a table line
  bool summary_seen = false;
  for (; i < lines.size(); ++i) {
    const Line& l = lines[i];
    const std::string& s = l.text;
    const bool was_table = continues;
    continues = false;
    if (s.empty()) continue;
    // The time spent is the last line a run writes: more text means two files in one.
    if (r.elapsed_seconds) fail(l.number, "unexpected line after the time spent '" + std::string(trim(s)) + "'");
    if (starts_with(s, " *** ")) {
      r.warnings.push_back(s.substr(1));
    } else if (starts_with(s, t.empty_cells)) {
      r.empty_cells = need_field(std::string_view(s).substr(t.empty_cells.size()), l.number, "empty-cell count");
    } else if (is_summary(s)) {
      read_summary(r, l);
      summary_seen = true;
    } else if (auto p = cut(s, {t.elapsed, t.seconds})) {
      r.elapsed_seconds = need_field((*p)[0], l.number, "elapsed time");
    } else if (s.size() > kLabelEnd && blank(std::string_view(s).substr(0, kLabelEnd))) {
      if (!was_table || summary_seen) fail(l.number, "continuation line without its table row");
      auto more = cut_fields(s, kLabelEnd, l.number);
      auto& values = r.rows.back().lines.back().values;
      values.insert(values.end(), more.begin(), more.end());
      continues = true;
    } else if (s.size() >= 2 && s[0] == ' ' && s[1] != ' ') {
      if (summary_seen) fail(l.number, "table line after the summary lines");
      TableLine line;
      line.label = std::string(trim(std::string_view(s).substr(1, kLabelEnd - 1)));
      line.line_number = l.number;
      if (s.size() > kLabelEnd && (s.size() - kLabelEnd) % kFieldWidth != 0)
        fail(l.number, "table values not in 10-column fields");
      line.values = cut_fields(s, kLabelEnd, l.number);
      if (line.label == "D(i,j)" || line.label == "r(i,j)") r.rows.emplace_back();
      if (r.rows.empty()) fail(l.number, "table line '" + line.label + "' before the first statistic row");
      r.rows.back().lines.push_back(std::move(line));
      continues = true;
    } else {
      fail(l.number, "unexpected line '" + std::string(trim(s)) + "'");
    }
  }

  // What the file still lacks when it ends too early, named at its last line.
  const int last_line = lines.empty() ? 0 : lines.back().number;
  if (r.rows.empty() && !summary_seen)
    fail(last_line, "no result table: the analysis stopped before its report, or the file is cut");
  // Method 1 of lindqvar-max gives the direction of every count in a Sign row (files of
  // earlier versions have none); the first block says which kind the file is.
  if (r.two_models && r.method == 1 && !r.rows.empty() && r.rows[0].lines.size() > 1)
    r.two_models->signs = r.rows[0].lines[1].label == "Sign";
  check_table(r, !summary_seen && !r.elapsed_seconds, last_line);
  if (r.two_models) check_two_model_cells(r, adjustment_line);
  check_classes(r, last_line);
  if (r.method == 1 && (!r.g || !r.chi2)) fail(last_line, "the file ends before the G and Chi2 lines");
  if (r.method >= 3 && (!r.f || (r.two_models ? !r.f->models : r.f->lt.text.empty())))
    fail(last_line, r.two_models ? "the file ends before the F line" : "the file ends before the F lines");
  // lindqvar writes the time spent last, after the report: without it the run did not finish
  // or the file was cut (method 2 has no summary lines to miss).
  if (!r.two_models && !r.elapsed_seconds)
    fail(last_line, "the file ends before the '" + std::string(trim(t.elapsed)) + "' line: the run did not finish or the file is cut");
  return r;
}

}  // namespace lqplot
