// lindqvar-plot: draws the fourth-corner table of a lindqvar (or lindqvar-max) results file
// as SVG or HTML.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <new>
#include <string>
#include <string_view>
#include <vector>

#include "plot/results_parser.h"
#include "plot/svg_writer.h"
#include "plot/table_results_parser.h"
#include "plot/table_svg_writer.h"

namespace {

constexpr const char* kUsage =
    "Usage: lindqvar-plot [--level P] [--] RESULTS_FILE [OUTPUT.svg|OUTPUT.html]\n"
    "\n"
    "Draws the fourth-corner table of a lindqvar results file: rows are the habitat side,\n"
    "columns the behaviour side. Each cell shows the observed value and its permutation\n"
    "probability. A cell whose probability is at most the level is coloured by the direction\n"
    "of its link, red for positive and blue for negative (method 1: D above or below its\n"
    "permutation mean; method 2: the sign of r; methods 3 to 6: purple, no direction), deeper\n"
    "at 0.01 and 0.001, and marked *, ** or *** (p <= 0.05, 0.01, 0.001) for grey print;\n"
    "the other cells stay white. Hovering over a cell shows all its values.\n"
    "\n"
    "A results file of lindqvar-max (models 2 and 4) is drawn the same way, each cell judged\n"
    "by its adjusted maximum Padj, its method 1 cells coloured by their Sign row. A results\n"
    "file of labelled tables is drawn with its names: habitat variables by rows, traits by\n"
    "columns, the levels of a categorical variable under its name, the pair statistics\n"
    "beside the table and S in the title.\n"
    "\n"
    "The output is an SVG drawing, or an HTML page holding it when OUTPUT ends in .html or\n"
    ".htm. Without OUTPUT the SVG is written to standard output. OUTPUT may not be the\n"
    "results file itself.\n"
    "\n"
    "Options:\n"
    "  --level P    significance level of the colours, above 0 and below 1 (default 0.05)\n"
    "  -h, --help   show this text and exit\n"
    "  --version    show the version and exit\n"
    "  --           end of the options: the names that follow may start with '-'\n";

constexpr std::size_t kMaxResultsBytes = std::size_t{64} << 20;

int error(std::string what) {
  // The message may quote the file: no control character of it reaches the terminal.
  for (char& c : what)
    if ((static_cast<unsigned char>(c) < 0x20 && c != '\t') || c == 0x7f) c = '?';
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

// A level as given after --level: a plain decimal number strictly between 0 and 1.
bool read_level(const std::string& text, double& level) {
  if (text.empty() || text.find_first_not_of("0123456789.") != std::string::npos) return false;
  char* end = nullptr;
  const double v = std::strtod(text.c_str(), &end);
  if (end != text.c_str() + text.size() || !(v > 0 && v < 1)) return false;
  level = v;
  return true;
}

// True when `output` names the file `input` is read from (the same device and inode), under
// whatever name: writing the drawing there would destroy the results it is drawn from.
bool same_file(const std::string& input, const std::string& output) {
  struct stat in {}, out {};
  if (::stat(input.c_str(), &in) != 0 || ::stat(output.c_str(), &out) != 0) return false;
  return in.st_dev == out.st_dev && in.st_ino == out.st_ino;
}

// A standard stream closed by the caller (`2>&-`) would be taken by the next file opened, and
// messages would land in the drawing: each closed one is opened on /dev/null first.
void reopen_closed_standard_streams() {
  for (int fd = 0; fd <= 2; ++fd) {
    if (::fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
    const int null = ::open("/dev/null", fd == 0 ? O_RDONLY : O_WRONLY);
    if (null >= 0 && null != fd) {
      ::dup2(null, fd);
      ::close(null);
    }
  }
}

int run(int argc, char** argv);

}  // namespace

int main(int argc, char** argv) {
  reopen_closed_standard_streams();
  try {
    return run(argc, argv);
  } catch (const std::bad_alloc&) {
    return error("out of memory");
  }
}

namespace {

int run(int argc, char** argv) {
  std::vector<std::string> args;
  lqplot::DrawOptions options;
  bool options_ended = false;
  for (int k = 1; k < argc; ++k) {
    const std::string a = argv[k];
    if (options_ended || a.size() < 2 || a[0] != '-') {
      args.push_back(a);
    } else if (a == "--") {
      options_ended = true;
    } else if (a == "-h" || a == "--help") {
      std::cout << kUsage;
      return 0;
    } else if (a == "--level" || a.rfind("--level=", 0) == 0) {
      std::string value;
      if (a == "--level") {
        if (k + 1 >= argc) return error("--level needs a probability, such as --level 0.01");
        value = argv[++k];
      } else {
        value = a.substr(8);
      }
      if (!read_level(value, options.level))
        return error("--level must be a probability above 0 and below 1, such as 0.05: '" + value + "'");
    } else if (a == "--version") {
      std::cout << "lindqvar-plot " << LQPLOT_VERSION << "\n";
      return 0;
    } else {
      return error("unknown option '" + a + "' (see --help; '--' ends the options)");
    }
  }
  if (args.empty()) return error("no results file given (see --help)");
  if (args.size() > 2) return error("too many arguments (see --help)");

  const std::string& input = args[0];
  bool html = false;
  if (args.size() == 2) {
    html = ends_with(args[1], ".html") || ends_with(args[1], ".htm");
    if (!html && !ends_with(args[1], ".svg")) return error("output name must end in .svg or .html: '" + args[1] + "'");
  }

  if (args.size() == 2 && same_file(input, args[1]))
    return error("the output '" + args[1] + "' is the results file '" + input + "' itself: give another name");
  std::error_code ec;
  if (std::filesystem::is_directory(input, ec)) return error("'" + input + "' is a directory, not a results file");
  std::ifstream in(input, std::ios::binary);
  if (!in) return error("cannot open '" + input + "': " + std::strerror(errno));

  // The whole file: it is read line by line as one kind of results file or the other. A
  // results file holds a few thousand lines at most: reading stops past the limit, so that
  // /dev/zero or an endless pipe is refused instead of filling the memory.
  std::string text;
  {
    char chunk[1 << 16];
    while (in.read(chunk, sizeof chunk) || in.gcount() > 0) {
      text.append(chunk, static_cast<std::size_t>(in.gcount()));
      if (text.size() > kMaxResultsBytes)
        return error("'" + input + "' is larger than " + std::to_string(kMaxResultsBytes >> 20) +
                     " MiB: not a results file");
    }
    if (in.bad()) return error("cannot read '" + input + "'");
  }
  std::istringstream lines(text);
  std::string drawing;
  try {
    if (lqplot::is_table_results(text)) {
      const lqplot::TableResults tables = lqplot::parse_table_results(lines);
      drawing = html ? lqplot::render_table_html(tables, options) : lqplot::render_table_svg(tables, options);
    } else {
      const lqplot::Results results = lqplot::parse_results(lines);
      drawing = html ? lqplot::render_html(results, options) : lqplot::render_svg(results, options);
    }
  } catch (const lqplot::ParseError& e) {
    return error(input + (e.line() > 0 ? ":" + std::to_string(e.line()) : std::string()) + ": " + e.what());
  }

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

}  // namespace
