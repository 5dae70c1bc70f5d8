#include "plot/svg_writer.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <sstream>

namespace lqplot {
namespace {

constexpr int kMargin = 16;
constexpr int kTitleBaseline = 30;
constexpr int kInfoStep = 18;
constexpr int kHeaderWidth = 130;
constexpr int kHeaderHeight = 28;
constexpr int kCellWidth = 118;
constexpr int kCellHeight = 50;
constexpr int kLegendRowHeight = 24;
constexpr int kMinWidth = 760;
constexpr double kCharWidth = 7.3;  // rough width of a 13 px character, to size the page

// Light to strong; level 0 keeps a faint tint so the direction of a weak link still shows.
constexpr std::array<const char*, 4> kAbove{"#fbe9e1", "#f4a582", "#d6604d", "#b2182b"};
constexpr std::array<const char*, 4> kBelow{"#e6eff7", "#92c5de", "#4393c3", "#2166ac"};
constexpr std::array<const char*, 4> kUniform{"#efe8f4", "#c2a5cf", "#9970ab", "#762a83"};
constexpr std::array<const char*, 4> kNeutral{"#f2f2f2", "#cccccc", "#969696", "#525252"};
constexpr const char* kWhite = "#ffffff";

// Length of the well-formed UTF-8 sequence at the start of `s`, or the length of its longest
// well-formed beginning, negated (-1 for a byte that starts none), so that a bad sequence is
// replaced as one character.
int utf8_sequence(std::string_view s) {
  const auto byte = [&s](std::size_t k) { return static_cast<unsigned char>(s[k]); };
  const unsigned char b0 = byte(0);
  if (b0 < 0x80) return 1;
  int length = 0;
  unsigned char lo = 0x80, hi = 0xbf;  // range of the second byte
  if (b0 >= 0xc2 && b0 <= 0xdf) {
    length = 2;
  } else if (b0 >= 0xe0 && b0 <= 0xef) {
    length = 3;
    if (b0 == 0xe0) lo = 0xa0;  // no overlong forms
    if (b0 == 0xed) hi = 0x9f;  // no surrogates
  } else if (b0 >= 0xf0 && b0 <= 0xf4) {
    length = 4;
    if (b0 == 0xf0) lo = 0x90;
    if (b0 == 0xf4) hi = 0x8f;  // nothing above U+10FFFF
  } else {
    return -1;
  }
  for (int k = 1; k < length; ++k) {
    if (static_cast<std::size_t>(k) >= s.size()) return -k;
    const unsigned char b = byte(static_cast<std::size_t>(k));
    if (k == 1 ? (b < lo || b > hi) : (b < 0x80 || b > 0xbf)) return -k;
  }
  return length;
}

// Text for XML: markup characters escaped, and valid UTF-8 whatever the file held. A byte that
// is not UTF-8 (a file name in Latin-1, a character cut by a fixed-width field) shows as the
// replacement character, a control character as '?', as XML 1.0 allows neither.
std::string escape(std::string_view s) {
  constexpr std::string_view kReplacement = "\xef\xbf\xbd";  // U+FFFD
  std::string out;
  for (std::size_t i = 0; i < s.size();) {
    const char c = s[i];
    const int n = utf8_sequence(s.substr(i));
    if (n < 0) {
      out += kReplacement;
      i += static_cast<std::size_t>(-n);
      continue;
    }
    // U+FFFE and U+FFFF are not XML characters either.
    if (n == 3 && s.substr(i, 2) == "\xef\xbf" && static_cast<unsigned char>(s[i + 2]) >= 0xbe) {
      out += kReplacement;
    } else if (n > 1) {
      out += s.substr(i, static_cast<std::size_t>(n));
    } else {
      switch (c) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '"': out += "&quot;"; break;
        case '\'': out += "&apos;"; break;
        default:
          if ((static_cast<unsigned char>(c) < 0x20 && c != '\t' && c != '\n') || c == 0x7f) out += '?';
          else out += c;
      }
    }
    i += static_cast<std::size_t>(n);
  }
  return out;
}

bool is_homogeneity(const Results& r) { return r.method >= 3; }

std::string method_text(int method) {
  switch (method) {
    case 1: return "Method 1: contingency table of nominal B and C, D(i,j) = counts";
    case 2: return "Method 2: correlations r(i,j) between B and C";
    case 3: return "Method 3: homogeneity, B nominal (disjunctive coding), C one quantitative variable";
    case 4: return "Method 4: homogeneity, B one quantitative variable, C nominal (disjunctive coding)";
    case 5: return "Method 5: homogeneity, B one nominal variable (classes), C one quantitative variable";
    case 6: return "Method 6: homogeneity, B one quantitative variable, C one nominal variable (classes)";
  }
  return "Method " + std::to_string(method);
}

std::string model_text(int model) {
  switch (model) {
    case 1: return "permutation model 1 (columns permuted within each row of A)";
    case 2: return "permutation model 2 (whole columns of A permuted)";
    case 3: return "permutation model 3 (rows permuted within each column of A)";
    case 4: return "permutation model 4 (whole rows of A permuted)";
  }
  return "permutation model " + std::to_string(model);
}

std::string perm_short(const std::optional<Field>& f) {
  if (!f) return "";
  return " (" + (f->known() ? f->text : std::string(">99999")) + " perm.)";
}

std::string permutations_text(const Field& f) {
  if (!f.known()) return "100000 or more permutations";
  if (*f.value == 0) return "no permutations";
  if (*f.value == 1) return "1 permutation";
  return f.text + " permutations";
}

std::string adjustment_text(const std::string& name) {
  if (name == "holm") return "Holm";
  if (name == "bonferroni") return "Bonferroni";
  if (name == "bh") return "Benjamini-Hochberg";
  return name;
}

std::string models_text(const ModelProbabilities& m) {
  return "P(m2) = " + m.p2.text + ", P(m4) = " + m.p4.text + ", Pmax = " + m.pmax.text;
}

std::string contingency_text(const char* name, const ContingencySummary& c) {
  std::string s = std::string(name) + " = " + c.value.text + ", DF = " + c.df.text;
  if (c.prob) s += ", Prob = " + c.prob->text + perm_short(c.permutations);
  if (c.models) s += ", " + models_text(*c.models);
  return s;
}

std::vector<std::string> info_lines(const Results& r) {
  std::vector<std::string> out;
  out.push_back(method_text(r.method));
  if (r.two_models) {
    out.push_back("Permutation models 2 (whole columns of A permuted) and 4 (whole rows of A permuted), " +
                  permutations_text(r.permutations) + " each");
    out.push_back("Pmax = max(P(m2), P(m4)); Padj = Pmax adjusted over the " + r.two_models->cells.text +
                  " cells: " + adjustment_text(r.two_models->adjustment) +
                  (r.two_models->adjustment == "none" ? " (Padj = Pmax)" : ""));
  } else {
    std::string settings = model_text(r.model) + ", " + permutations_text(r.permutations);
    settings[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(settings[0])));
    out.push_back(settings);
  }
  out.push_back("Input files: A = " + r.file_a + "; B = " + r.file_b + "; C = " + r.file_c);
  std::string total = r.total_observations.text;
  if (!total.empty() && total.back() == '.') total.pop_back();  // printed as a whole number and a point
  out.push_back("Total number of observations: " + total);
  if (r.g) out.push_back(contingency_text("G", *r.g));
  if (r.chi2) out.push_back(contingency_text("Chi2", *r.chi2));
  if (r.f && r.f->models) {
    out.push_back("F = " + r.f->value.text + ", " + models_text(*r.f->models));
  } else if (r.f) {
    out.push_back("F = " + r.f->value.text + ", Prob = " + r.f->prob.text + perm_short(r.f->permutations) +
                  ", lt(F) = " + r.f->lt.text + ", eq(F) = " + r.f->eq.text);
  }
  if (r.empty_cells) out.push_back("Number of empty cells (Obs=0) in D: " + r.empty_cells->text);
  for (const std::string& w : r.warnings) out.push_back(w);
  return out;
}

struct LegendEntry {
  Tone tone;
  std::string caption;
};

std::vector<LegendEntry> legend_entries(const Results& r) {
  std::vector<LegendEntry> out;
  if (is_homogeneity(r)) {
    out.push_back({Tone::Uniform, "homogeneity, left-hand tail"});
  } else if (r.method == 1 && r.two_models) {
    // Each model tested D in the tail of its own permutation mean, which the file lacks.
    out.push_back({Tone::Neutral, "count D: direction not in the file"});
    return out;
  } else if (r.method == 1) {
    out.push_back({Tone::Above, "D above its permutation mean (upper tail)"});
    out.push_back({Tone::Below, "D below its permutation mean (lower tail)"});
  } else {
    out.push_back({Tone::Above, "r \u2265 0 (upper tail)"});
    out.push_back({Tone::Below, "r < 0 (lower tail)"});
  }
  bool neutral = false;
  for (std::size_t i = 0; i < r.rows.size(); ++i)
    for (std::size_t j = 0; j < r.columns(); ++j) neutral = neutral || classify_cell(r, i, j).tone == Tone::Neutral;
  if (neutral) out.push_back({Tone::Neutral, "direction not readable from the printed values"});
  return out;
}

bool has_probabilities(const Results& r) {
  return std::any_of(r.rows.begin(), r.rows.end(),
                     [&r](const TableRow& row) { return row.find(r.probability_label()); });
}

std::string cell_text(const Field& f) { return f.text; }

std::string field_note(const Field& f) { return f.known() ? "" : " (too wide for its field)"; }

std::string tooltip(const Results& r, std::size_t i, std::size_t j, const CellLook& look) {
  const TableRow& row = r.rows[i];
  std::string t = row_name(r, i) + " \u00d7 " + column_name(r, j);
  for (const TableLine& line : row.lines) {
    const Field& f = line.values[j];
    t += "\n" + line.label + " = " + f.text + field_note(f);
  }
  switch (look.tone) {
    case Tone::Above: t += "\nupper tail"; break;
    case Tone::Below: t += "\nlower tail"; break;
    case Tone::Uniform: t += "\nleft-hand tail"; break;
    case Tone::Neutral:
      if (r.method == 1 && r.two_models) t += "\neach model: the tail of its permutation mean";
      break;
    default: break;
  }
  return t;
}

void text(std::ostringstream& o, int x, int y, int size, const std::string& s, const char* extra = "") {
  o << "<text x=\"" << x << "\" y=\"" << y << "\" font-size=\"" << size << "\"" << extra << ">" << escape(s)
    << "</text>\n";
}

}  // namespace

int shade_level(double p) {
  if (p <= 0.001) return 3;
  if (p <= 0.01) return 2;
  if (p <= 0.05) return 1;
  return 0;
}

std::string fill_colour(Tone tone, int level) {
  if (level < 0 || level > 3) return kWhite;
  switch (tone) {
    case Tone::Above: return kAbove[level];
    case Tone::Below: return kBelow[level];
    case Tone::Uniform: return kUniform[level];
    case Tone::Neutral: return kNeutral[level];
    case Tone::None: break;
  }
  return kWhite;
}

CellLook classify_cell(const Results& r, std::size_t row, std::size_t col) {
  CellLook look;
  const TableRow& tr = r.rows.at(row);
  const Field* prob = tr.cell(r.probability_label(), col);
  if (prob && prob->known()) {
    const Field& d = tr.statistic().values.at(col);
    if (is_homogeneity(r)) {
      look.tone = Tone::Uniform;
    } else if (r.method == 1 && r.two_models) {
      look.tone = Tone::Neutral;
    } else if (r.method == 2) {
      // The sign as printed: "-0.00000" is a negative r, tested in the lower tail.
      look.tone = !d.known() ? Tone::Neutral : std::signbit(*d.value) ? Tone::Below : Tone::Above;
    } else {
      const Field* mean = tr.cell("Moy", col);
      if (!d.known() || !mean || !mean->known() || *d.value == *mean->value) look.tone = Tone::Neutral;
      else look.tone = *d.value < *mean->value ? Tone::Below : Tone::Above;
    }
    look.level = shade_level(*prob->value);
  }
  look.fill = fill_colour(look.tone, look.level);
  look.ink = look.level >= 2 ? "#ffffff" : "#1a1a1a";
  return look;
}

std::string row_name(const Results& r, std::size_t row) {
  if (r.method == 6) return "C class " + std::to_string(row + 1);
  return "Habitat " + std::to_string(row + 1);
}

std::string column_name(const Results& r, std::size_t col) {
  if (r.method == 5) return "B class " + std::to_string(col + 1);
  return "Behaviour " + std::to_string(col + 1);
}

Layout layout(const Results& r) {
  Layout l;
  l.info = info_lines(r);
  l.info_top = kTitleBaseline + 24;
  l.rows = r.rows.size();
  l.columns = r.columns();
  l.header_width = kHeaderWidth;
  l.header_height = kHeaderHeight;
  l.cell_width = kCellWidth;
  l.cell_height = kCellHeight;
  l.table_left = kMargin + kHeaderWidth;
  l.table_top = l.info_top + static_cast<int>(l.info.size()) * kInfoStep + 8 + kHeaderHeight;
  l.legend_top = l.table_top + static_cast<int>(l.rows) * kCellHeight + 24;
  const int legend_rows = has_probabilities(r) ? static_cast<int>(legend_entries(r).size()) + 1 : 1;
  l.height = l.legend_top + legend_rows * kLegendRowHeight + kMargin;

  std::size_t widest = 0;
  for (const std::string& s : l.info) widest = std::max(widest, s.size());
  const int text_width = 2 * kMargin + static_cast<int>(std::ceil(static_cast<double>(widest) * kCharWidth));
  const int table_width = l.table_left + static_cast<int>(l.columns) * kCellWidth + kMargin;
  l.width = std::max({kMinWidth, text_width, table_width});
  return l;
}

static std::string render_svg_element(const Results& r) {
  const Layout l = layout(r);
  std::ostringstream o;
  o << "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" << l.width << "\" height=\"" << l.height
    << "\" viewBox=\"0 0 " << l.width << " " << l.height
    << "\" font-family=\"DejaVu Sans, Arial, Helvetica, sans-serif\" fill=\"#1a1a1a\">\n";
  o << "<title>" << escape("lindqvar fourth-corner table, " + method_text(r.method)) << "</title>\n";
  o << "<rect x=\"0\" y=\"0\" width=\"" << l.width << "\" height=\"" << l.height << "\" fill=\"#ffffff\"/>\n";
  text(o, kMargin, kTitleBaseline, 18, "Fourth-corner table", " font-weight=\"bold\"");
  for (std::size_t k = 0; k < l.info.size(); ++k)
    text(o, kMargin, l.info_top + static_cast<int>(k) * kInfoStep, 13, l.info[k]);

  // Side headers.
  for (std::size_t j = 0; j < l.columns; ++j) {
    const Rect c = l.cell(0, j);
    text(o, c.x + c.width / 2, l.table_top - 9, 12, column_name(r, j), " text-anchor=\"middle\" font-weight=\"bold\"");
  }
  for (std::size_t i = 0; i < l.rows; ++i) {
    const Rect c = l.cell(i, 0);
    text(o, kMargin, c.y + c.height / 2 + 4, 12, row_name(r, i), " font-weight=\"bold\"");
  }
  if (l.rows == 0) text(o, l.table_left, l.table_top + 16, 13, "The table has no cells.");
  else if (l.columns == 0) text(o, l.table_left, l.table_top + 16, 13, "The table has no columns.");

  // Cells.
  for (std::size_t i = 0; i < l.rows; ++i) {
    for (std::size_t j = 0; j < l.columns; ++j) {
      const Rect c = l.cell(i, j);
      const CellLook look = classify_cell(r, i, j);
      const TableRow& row = r.rows[i];
      o << "<g class=\"cell\" data-row=\"" << i + 1 << "\" data-col=\"" << j + 1 << "\">\n";
      o << "<title>" << escape(tooltip(r, i, j, look)) << "</title>\n";
      o << "<rect x=\"" << c.x << "\" y=\"" << c.y << "\" width=\"" << c.width << "\" height=\"" << c.height
        << "\" fill=\"" << look.fill << "\" stroke=\"#bdbdbd\" stroke-width=\"1\"/>\n";
      const std::string ink = " text-anchor=\"middle\" fill=\"" + look.ink + "\"";
      const Field* prob = row.cell(r.probability_label(), j);
      const int cx = c.x + c.width / 2;
      if (prob) {
        text(o, cx, c.y + 21, 14, cell_text(row.statistic().values[j]), (ink + " font-weight=\"bold\"").c_str());
        text(o, cx, c.y + 39, 12, (r.two_models ? "Padj = " : "p = ") + prob->text, ink.c_str());
      } else {
        text(o, cx, c.y + c.height / 2 + 5, 14, cell_text(row.statistic().values[j]),
             (ink + " font-weight=\"bold\"").c_str());
      }
      o << "</g>\n";
    }
  }

  // Legend.
  int y = l.legend_top;
  if (!has_probabilities(r)) {
    text(o, kMargin, y + 14, 12, "No permutations: observed values only, uncoloured.");
  } else {
    static const std::array<const char*, 4> kLevelText{"p > 0.05", "p \u2264 0.05", "p \u2264 0.01",
                                                       "p \u2264 0.001"};
    text(o, kMargin, y + 14, 12,
         !r.two_models ? std::string("Shade: permutation probability (Prob)")
         : r.two_models->adjustment == "none"
             ? std::string("Shade: maximum probability Pmax of the two models (Padj, not adjusted)")
             : "Shade: adjusted maximum probability Padj (" + adjustment_text(r.two_models->adjustment) + ")");
    y += kLegendRowHeight;
    for (const LegendEntry& e : legend_entries(r)) {
      int x = kMargin;
      for (int level = 0; level < 4; ++level) {
        o << "<rect x=\"" << x << "\" y=\"" << y << "\" width=\"18\" height=\"18\" fill=\""
          << fill_colour(e.tone, level) << "\" stroke=\"#bdbdbd\"/>\n";
        text(o, x + 24, y + 14, 12, kLevelText[level]);
        x += 100;
      }
      text(o, x + 8, y + 14, 12, e.caption);
      y += kLegendRowHeight;
    }
  }
  o << "</svg>\n";
  return o.str();
}

std::string render_svg(const Results& r) {
  return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n" + render_svg_element(r);
}

std::string render_html(const Results& r) {
  std::ostringstream o;
  o << "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n<title>"
    << escape("Fourth-corner table, method " + std::to_string(r.method)) << "</title>\n"
    << "<style>body{margin:0;background:#ffffff}svg{display:block}</style>\n</head>\n<body>\n"
    << render_svg_element(r) << "</body>\n</html>\n";
  return o.str();
}

}  // namespace lqplot
