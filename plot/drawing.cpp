#include "plot/drawing.h"

#include <array>
#include <cstdio>

namespace lqplot {
namespace {

// Light to strong, for shades 1 to 3 (Tone order: Above, Below, Uniform, Neutral).
constexpr std::array<std::array<const char*, 3>, 4> kShades{{
    {"#f4a582", "#d6604d", "#b2182b"},
    {"#92c5de", "#4393c3", "#2166ac"},
    {"#c2a5cf", "#9970ab", "#762a83"},
    {"#cccccc", "#969696", "#525252"},
}};
constexpr const char* kWhite = "#ffffff";
constexpr int kSwatch = 18;
constexpr int kLegendRow = 24;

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

}  // namespace

// A byte that is not UTF-8 (a file name in Latin-1, a character cut by a fixed-width field)
// shows as the replacement character, a control character as '?', as XML 1.0 allows neither.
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

int shade_level(double p, double level) {
  if (!(p <= level)) return 0;
  if (p <= 0.001) return 3;
  if (p <= 0.01) return 2;
  return 1;
}

std::string significance_symbol(double p, double level) {
  if (!(p <= level)) return "";
  if (p <= 0.001) return "***";
  if (p <= 0.01) return "**";
  if (p <= 0.05) return "*";
  return "+";
}

std::string fill_colour(Tone tone, int shade) {
  if (shade < 1 || shade > 3 || tone == Tone::None) return kWhite;
  return kShades[static_cast<std::size_t>(tone)][static_cast<std::size_t>(shade - 1)];
}

std::string ink_colour(int shade) { return shade >= 2 ? "#ffffff" : "#1a1a1a"; }

std::string level_text(double level) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.6g", level);
  return buf;
}

std::string shorten(const std::string& text, std::size_t chars) {
  // Characters start at every byte that is not a continuation byte (10xxxxxx).
  std::size_t count = 0, cut = std::string::npos;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if ((static_cast<unsigned char>(text[i]) & 0xc0) == 0x80) continue;
    if (count + 1 == chars) cut = i;
    if (++count > chars) return text.substr(0, cut) + "\u2026";
  }
  return text;
}

void svg_text(std::ostringstream& o, int x, int y, int size, const std::string& s, const std::string& extra) {
  o << "<text x=\"" << x << "\" y=\"" << y << "\" font-size=\"" << size << "\"" << extra << ">" << escape(s)
    << "</text>\n";
}

std::string adjustment_text(const std::string& name) {
  if (name == "holm") return "Holm";
  if (name == "bonferroni") return "Bonferroni";
  if (name == "bh") return "Benjamini-Hochberg";
  return name;
}

std::string html_page(const std::string& title, const std::string& svg_element) {
  std::ostringstream o;
  o << "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n<title>" << escape(title)
    << "</title>\n"
    << "<style>body{margin:0;background:#ffffff}svg{display:block}"
       ".figure{max-width:100vw;max-height:100vh;overflow:auto}</style>\n</head>\n<body>\n"
    << "<div class=\"figure\">\n" << svg_element << "</div>\n</body>\n</html>\n";
  return o.str();
}

int significance_legend_height(std::size_t entries) { return static_cast<int>(entries + 3) * kLegendRow; }

int draw_significance_legend(std::ostringstream& o, int x, int y, const std::string& probability,
                             const std::string& what_it_is, const std::vector<LegendEntry>& entries,
                             const DrawOptions& options, const std::string& neutral_fill) {
  const std::string level = level_text(options.level);
  svg_text(o, x, y + 14, 12,
           "Colour: links significant at " + probability + " \u2264 " + level + " (" + probability + ": " + what_it_is +
               ")",
           " class=\"legend-title\"");
  y += kLegendRow;
  std::string symbols = "Symbols: * " + probability + " \u2264 0.05, ** \u2264 0.01, *** \u2264 0.001";
  if (options.level > 0.05) symbols += ", + \u2264 " + level;
  svg_text(o, x, y + 14, 12, symbols + "; shown on significant cells only");
  y += kLegendRow;
  // The shades a significant probability can take at this level, and where each begins.
  const double bounds[3] = {options.level, std::min(options.level, 0.01), std::min(options.level, 0.001)};
  for (const LegendEntry& e : entries) {
    int cx = x;
    for (int shade = 1; shade <= 3; ++shade) {
      if (shade < 3 && bounds[shade - 1] <= (shade == 1 ? 0.01 : 0.001)) continue;  // unreachable shade
      o << "<rect x=\"" << cx << "\" y=\"" << y << "\" width=\"" << kSwatch << "\" height=\"" << kSwatch
        << "\" fill=\"" << fill_colour(e.tone, shade) << "\" stroke=\"#bdbdbd\"/>\n";
      svg_text(o, cx + 24, y + 14, 12, "\u2264 " + level_text(bounds[shade - 1]));
      cx += 92;
    }
    svg_text(o, cx + 8, y + 14, 12, e.caption);
    y += kLegendRow;
  }
  o << "<rect x=\"" << x << "\" y=\"" << y << "\" width=\"" << kSwatch << "\" height=\"" << kSwatch
    << "\" fill=\"" << neutral_fill << "\" stroke=\"#bdbdbd\"/>\n";
  svg_text(o, x + 24, y + 14, 12, "not significant (" + probability + " > " + level + ")");
  return y + kLegendRow;
}

}  // namespace lqplot
