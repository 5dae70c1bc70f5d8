// Fuzz target for the readers of results files (lindqvar-plot: a run on three matrices, or on
// labelled tables) and the drawings made from them.
//
// The input is the text of a results file. Besides the sanitizers, every outcome is checked:
// a refused file gives one line of error that names a line of the file (or none), and a file
// that is read has one value per column in every line of its table, and draws as an SVG
// document and an HTML page that are valid UTF-8 and hold one cell per link.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>

#include "plot/results_parser.h"
#include "plot/svg_writer.h"
#include "plot/table_results_parser.h"
#include "plot/table_svg_writer.h"

namespace {

[[noreturn]] void broken(const char* what, const std::string& detail) {
  std::fprintf(stderr, "results_fuzz: %s: %s\n", what, detail.c_str());
  std::abort();
}

// Plain reference: well-formed UTF-8 (no overlong form, no surrogate, nothing above U+10FFFF).
bool valid_utf8(const std::string& s) {
  for (std::size_t i = 0; i < s.size();) {
    const unsigned char b = static_cast<unsigned char>(s[i]);
    std::size_t n = b < 0x80 ? 1 : (b >> 5) == 6 ? 2 : (b >> 4) == 14 ? 3 : (b >> 3) == 30 ? 4 : 0;
    if (n == 0 || i + n > s.size()) return false;
    std::uint32_t cp = n == 1 ? b : b & (0x7f >> n);
    for (std::size_t k = 1; k < n; ++k) {
      const unsigned char c = static_cast<unsigned char>(s[i + k]);
      if ((c >> 6) != 2) return false;
      cp = (cp << 6) | (c & 0x3f);
    }
    const std::uint32_t least[] = {0, 0, 0x80, 0x800, 0x10000};
    if (cp < least[n] || cp > 0x10ffff || (cp >= 0xd800 && cp <= 0xdfff)) return false;
    if (cp < 0x20 && cp != '\t' && cp != '\n') return false;  // not an XML character
    i += n;
  }
  return true;
}

std::size_t count(const std::string& s, const std::string& what) {
  std::size_t n = 0;
  for (std::size_t at = s.find(what); at != std::string::npos; at = s.find(what, at + 1)) ++n;
  return n;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  std::size_t lines = 0;
  for (char c : text) lines += c == '\n';
  if (!text.empty() && text.back() != '\n') ++lines;

  std::istringstream in(text);
  lqplot::Results r;
  try {
    if (lqplot::is_table_results(text)) {
      const lqplot::TableResults t = lqplot::parse_table_results(in);
      std::size_t cells = 0;
      for (const lqplot::TableVariable& h : t.habitats)
        for (const lqplot::TableVariable& v : t.traits) cells += h.width() * v.width();
      if (t.cells.size() != cells) broken("cells other than the variables make", "");
      const std::string svg = lqplot::render_table_svg(t);
      if (!valid_utf8(svg) || !valid_utf8(lqplot::render_table_html(t))) broken("drawing is not valid UTF-8", "");
      if (count(svg, "<g class=\"cell\"") != cells) broken("not one cell per link", "");
      return 0;
    }
    r = lqplot::parse_results(in);
  } catch (const lqplot::ParseError& e) {
    const std::string what = e.what();
    if (what.empty()) broken("empty error", "");
    if (what.find('\n') != std::string::npos) broken("error of more than one line", what);
    if (e.line() < 0 || static_cast<std::size_t>(e.line()) > lines) broken("error names no line of the file", what);
    return 0;
  }

  if (r.method < 1 || r.method > 6) broken("method out of range", std::to_string(r.method));
  for (const lqplot::TableRow& row : r.rows)
    for (const lqplot::TableLine& line : row.lines)
      if (line.values.size() != r.columns()) broken("a table line without one value per column", line.label);

  const std::string svg = lqplot::render_svg(r);
  const std::string html = lqplot::render_html(r);
  if (!valid_utf8(svg) || !valid_utf8(html)) broken("drawing is not valid UTF-8", "");
  if (count(svg, "<g class=\"cell\"") != r.rows.size() * r.columns()) broken("not one cell per link", "");
  return 0;
}
