// Renders the drawing in a headless Chromium and checks the colours of a few cells on the
// screenshot: the browser must place each cell where the layout says, with its fill.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <utility>

#include "plot/svg_writer.h"
#include "plot/table_svg_writer.h"
#include "plot/tests/png_reader.h"
#include "plot/tests/test_support.h"
#include "tests/program_run.h"
#include "tests/temp_dir.h"

namespace lqplot {
namespace {

namespace fs = std::filesystem;

std::string find_chromium() {
  if (const char* path = std::getenv("PATH")) {
    std::string dirs = path;
    for (std::size_t start = 0; start <= dirs.size();) {
      std::size_t end = dirs.find(':', start);
      if (end == std::string::npos) end = dirs.size();
      const fs::path candidate = fs::path(dirs.substr(start, end - start)) / "chromium";
      if (end > start && ::access(candidate.c_str(), X_OK) == 0) return candidate.string();
      start = end + 1;
    }
  }
  if (::access("/usr/bin/chromium", X_OK) == 0) return "/usr/bin/chromium";
  return "";
}

using lqtest::shellQuoted;

class Render : public ::testing::Test {
 protected:
  void SetUp() override {
    chromium_ = find_chromium();
    if (chromium_.empty()) GTEST_SKIP() << "chromium is not installed: rendering not checked";
#ifndef LQPLOT_HAVE_ZLIB
    GTEST_SKIP() << "built without zlib: screenshots cannot be read";
#endif
  }

  // Writes `page` as `name`, screenshots it at the page's size and reads the PNG.
  void screenshot(const std::string& name, const std::string& page, const Layout& l, testing::Image& image) {
    const fs::path file = dir_ / name;
    const fs::path png = dir_ / "shot.png";
    const fs::path log = dir_ / "chromium.log";
    std::ofstream(file, std::ios::binary) << page;
    std::string cmd = (::access("/usr/bin/timeout", X_OK) == 0 ? "/usr/bin/timeout 60 " : "") + shellQuoted(chromium_) +
                      " --headless --disable-gpu --disable-quic --no-first-run --disable-background-networking"
                      " --disable-component-update --disable-sync --hide-scrollbars --force-device-scale-factor=1"
                      " --user-data-dir=" + shellQuoted((dir_ / "profile").string()) +
                      " --screenshot=" + shellQuoted(png.string()) + " --window-size=" + std::to_string(l.width) + "," +
                      std::to_string(l.height);
    // Chromium refuses its sandbox to root.
    if (::geteuid() == 0) cmd += " --no-sandbox";
    cmd += " " + shellQuoted("file://" + file.string()) + " >" + shellQuoted(log.string()) + " 2>&1";
    const int status = std::system(cmd.c_str());
    std::string error;
    ASSERT_TRUE(status == 0 && testing::read_png(png.string(), image, error))
        << "chromium failed (status " << status << "): " << error << "\n" << testing::read_text(log.string());
    ASSERT_GE(image.width, l.width);
    ASSERT_GE(image.height, l.height);
  }

  // The fill of cell (row, col) on the screenshot, a few pixels in from its corner so that
  // neither its border nor its text is hit.
  static void expect_cell(const testing::Image& image, const Layout& l, std::size_t row, std::size_t col,
                          const std::string& fill) {
    const Rect c = l.cell(row, col);
    const testing::Rgb got = image.at(c.x + 4, c.y + 4);
    const int want_r = std::stoi(fill.substr(1, 2), nullptr, 16);
    const int want_g = std::stoi(fill.substr(3, 2), nullptr, 16);
    const int want_b = std::stoi(fill.substr(5, 2), nullptr, 16);
    EXPECT_LE(std::abs(got.r - want_r) + std::abs(got.g - want_g) + std::abs(got.b - want_b), 6)
        << "cell (" << row + 1 << ", " << col + 1 << ") wants " << fill << ", got rgb(" << got.r << ", " << got.g
        << ", " << got.b << ")";
  }

  std::string chromium_;
  lqtest::TempDir scratch_;
  fs::path dir_ = scratch_.path();
};

TEST_F(Render, CellsShowTheirColoursInTheBrowser) {
  const Results r = testing::parse_fixture("method2_basic.txt");
  const Layout l = layout(r);
  testing::Image image;
  ASSERT_NO_FATAL_FAILURE(screenshot("table.html", render_html(r), l, image));
  // r > 0 at p 0.001: deep red; r < 0 at p 0.009: mid blue; r < 0 at p 0.13: not
  // significant, white.
  expect_cell(image, l, 1, 1, "#b2182b");
  expect_cell(image, l, 1, 2, "#4393c3");
  expect_cell(image, l, 0, 1, "#ffffff");
  expect_cell(image, l, 0, 0, "#d6604d");
  const testing::Rgb red = image.at(l.cell(1, 1).x + 4, l.cell(1, 1).y + 4);
  const testing::Rgb blue = image.at(l.cell(1, 2).x + 4, l.cell(1, 2).y + 4);
  EXPECT_GT(red.r, red.b);
  EXPECT_GT(blue.b, blue.r);
}

TEST_F(Render, TwoModelCellsShowTheShadeOfTheirPadj) {
  const Results r = testing::parse_fixture("max_method2_basic.txt");
  const Layout l = layout(r);
  testing::Image image;
  ASSERT_NO_FATAL_FAILURE(screenshot("max.html", render_html(r), l, image));
  // Padj 0.0006: deep red; 0.01: mid blue; 0.016: light red although its Pmax is 0.004;
  // 0.09: white although its Pmax is 0.03.
  expect_cell(image, l, 1, 1, "#b2182b");
  expect_cell(image, l, 1, 2, "#4393c3");
  expect_cell(image, l, 0, 0, "#f4a582");
  expect_cell(image, l, 0, 1, "#ffffff");
}

TEST_F(Render, CountsOfTwoModelsShowTheirSign) {
  const Results r = testing::parse_fixture("max_method1_signs.txt");
  const Layout l = layout(r);
  testing::Image image;
  ASSERT_NO_FATAL_FAILURE(screenshot("signs.html", render_html(r), l, image));
  expect_cell(image, l, 0, 0, "#d6604d");  // above both means, Padj 0.0024
  expect_cell(image, l, 0, 1, "#92c5de");  // below both, Padj 0.015
  expect_cell(image, l, 0, 2, "#969696");  // the models disagree, Padj 0.01
  expect_cell(image, l, 1, 0, "#ffffff");  // Padj 0.12
}

// 30 x 30 cells, the most lindqvar writes: the browser lays every one where the layout says,
// the last one included.
TEST_F(Render, ALargestTableDrawsEveryCell) {
  const Results r = testing::parse_text(testing::method2_results(30, 30));
  const Layout l = layout(r);
  testing::Image image;
  ASSERT_NO_FATAL_FAILURE(screenshot("large.html", render_html(r), l, image));
  for (const auto& [i, j] : {std::pair<std::size_t, std::size_t>{0, 0}, {0, 29}, {29, 0}, {29, 29}, {14, 17}})
    expect_cell(image, l, i, j, classify_cell(r, i, j).fill);
}

TEST_F(Render, StandaloneSvgWithoutPermutationsStaysWhite) {
  const Results r = testing::parse_fixture("method1_no_permutations.txt");
  const Layout l = layout(r);
  testing::Image image;
  ASSERT_NO_FATAL_FAILURE(screenshot("table.svg", render_svg(r), l, image));
  for (std::size_t i = 0; i < l.rows; ++i)
    for (std::size_t j = 0; j < l.columns; ++j) expect_cell(image, l, i, j, "#ffffff");
  // The cell borders are drawn: the pixel on the top edge of a cell is not white.
  const Rect c = l.cell(0, 1);
  const testing::Rgb edge = image.at(c.x + 20, c.y);
  EXPECT_LT(edge.r + edge.g + edge.b, 3 * 250);
}

// A standalone SVG that is not well-formed XML shows the browser's error page instead of the
// table: a file name in Latin-1 must not do that.
TEST_F(Render, StandaloneSvgWithALatin1FileNameDraws) {
  Results r = testing::parse_fixture("method2_basic.txt");
  r.file_a = "relev\xe9s_\xe9t\xe9.txt";
  const Layout l = layout(r);
  testing::Image image;
  ASSERT_NO_FATAL_FAILURE(screenshot("latin1.svg", render_svg(r), l, image));
  expect_cell(image, l, 1, 1, classify_cell(r, 1, 1).fill);
  expect_cell(image, l, 1, 2, classify_cell(r, 1, 2).fill);
}

// A results file of labelled tables: the significant link in red, the others light grey, a
// black line between two variables and a white one between two levels of one variable.
TEST_F(Render, LabelledTablesShowTheirLines) {
  std::istringstream in(testing::read_text(testing::fixture_path("real_tables.txt")));
  const TableResults r = parse_table_results(in);
  const TableLayout tl = table_layout(r);
  Layout l;  // the screenshot needs only the page size
  l.width = tl.width;
  l.height = tl.height;
  testing::Image image;
  ASSERT_NO_FATAL_FAILURE(screenshot("tables.html", render_table_html(r), l, image));
  const auto near = [](const testing::Rgb& got, int red, int green, int blue) {
    return std::abs(got.r - red) + std::abs(got.g - green) + std::abs(got.b - blue) <= 24;
  };
  const Rect first = tl.cell(0, 0), grey = tl.cell(2, 2);
  EXPECT_TRUE(near(image.at(first.x + 30, first.y + 4), 0xf4, 0xa5, 0x82)) << "significant, positive";
  EXPECT_TRUE(near(image.at(grey.x + 30, grey.y + 4), 0xee, 0xee, 0xee)) << "not significant";
  // Between columns 1 (body size) and 2 (diet type), two traits: black.
  const Rect next = tl.cell(2, 1);
  EXPECT_TRUE(near(image.at(next.x, next.y + 20), 0, 0, 0)) << "black line between variables";
  // Between rows 2 and 3, two levels of soil: white.
  const Rect lower = tl.cell(2, 2);
  EXPECT_TRUE(near(image.at(lower.x + 30, lower.y), 0xff, 0xff, 0xff)) << "white line between levels";
  // Between rows 1 and 2, moisture and soil: black.
  const Rect soil = tl.cell(1, 2);
  EXPECT_TRUE(near(image.at(soil.x + 30, soil.y), 0, 0, 0)) << "black line between habitat variables";
}

}  // namespace
}  // namespace lqplot
