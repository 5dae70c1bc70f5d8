// lindqvar-plot: draws the fourth-corner table of a lindqvar (or lindqvar-max) results file
// as SVG or HTML.
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>
#include <string_view>

#include "plot/results_parser.h"
#include "plot/svg_writer.h"

namespace {

constexpr const char* kUsage =
    "Usage: lindqvar-plot RESULTS_FILE [OUTPUT.svg|OUTPUT.html]\n"
    "\n"
    "Draws the fourth-corner table of a lindqvar results file: rows are the habitat side,\n"
    "columns the behaviour side. Each cell shows the observed value and its permutation\n"
    "probability; its colour gives the direction of the link (method 1: D above or below its\n"
    "permutation mean; method 2: the sign of r; methods 3 to 6: one colour, left-hand tail)\n"
    "and its shade the probability (p <= 0.05, 0.01, 0.001). Hovering over a cell shows all\n"
    "its values. Without permutations the cells are left uncoloured.\n"
    "\n"
    "A results file of lindqvar-max (models 2 and 4) is drawn the same way, each cell shaded\n"
    "by its adjusted maximum Padj; its method 1 cells are grey, as the file does not say the\n"
    "direction of a link.\n"
    "\n"
    "The output is an SVG drawing, or an HTML page holding it when OUTPUT ends in .html or\n"
    ".htm. Without OUTPUT the SVG is written to standard output.\n"
    "\n"
    "Options:\n"
    "  -h, --help   show this text and exit\n";

int error(const std::string& what) {
  std::cerr << "lindqvar-plot: error: " << what << "\n";
  return 1;
}

bool ends_with(std::string_view s, std::string_view suffix) {
  if (s.size() < suffix.size()) return false;
  std::string_view tail = s.substr(s.size() - suffix.size());
  for (std::size_t i = 0; i < tail.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(tail[i])) != suffix[i]) return false;
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  for (const std::string& a : args) {
    if (a == "-h" || a == "--help") {
      std::cout << kUsage;
      return 0;
    }
  }
  for (const std::string& a : args)
    if (a.size() > 1 && a[0] == '-') return error("unknown option '" + a + "' (see --help)");
  if (args.empty()) return error("no results file given (see --help)");
  if (args.size() > 2) return error("too many arguments (see --help)");

  const std::string& input = args[0];
  bool html = false;
  if (args.size() == 2) {
    html = ends_with(args[1], ".html") || ends_with(args[1], ".htm");
    if (!html && !ends_with(args[1], ".svg")) return error("output name must end in .svg or .html: '" + args[1] + "'");
  }

  std::error_code ec;
  if (std::filesystem::is_directory(input, ec)) return error("'" + input + "' is a directory, not a results file");
  std::ifstream in(input, std::ios::binary);
  if (!in) return error("cannot open '" + input + "': " + std::strerror(errno));

  lqplot::Results results;
  try {
    results = lqplot::parse_results(in);
  } catch (const lqplot::ParseError& e) {
    if (in.bad()) return error("cannot read '" + input + "'");
    return error(input + (e.line() > 0 ? ":" + std::to_string(e.line()) : std::string()) + ": " + e.what());
  }
  if (in.bad()) return error("cannot read '" + input + "'");

  const std::string drawing = html ? lqplot::render_html(results) : lqplot::render_svg(results);
  if (args.size() == 1) {
    std::cout << drawing << std::flush;
    if (!std::cout) return error("cannot write the drawing to standard output");
    return 0;
  }
  std::ofstream out(args[1], std::ios::binary | std::ios::trunc);
  if (!out) return error("cannot create '" + args[1] + "': " + std::strerror(errno));
  out << drawing;
  out.close();
  if (!out) return error("cannot write '" + args[1] + "'");
  return 0;
}
