// Just enough PNG reading to check the colours of a browser screenshot: 8-bit RGB or RGBA,
// not interlaced. Needs zlib; without it read_png always fails.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace lqplot::testing {

struct Rgb {
  int r = 0, g = 0, b = 0;
};

struct Image {
  int width = 0, height = 0;
  int channels = 0;  // 3 or 4
  std::vector<std::uint8_t> pixels;  // rows top to bottom, no filter bytes

  Rgb at(int x, int y) const {
    const std::uint8_t* p = &pixels[(static_cast<std::size_t>(y) * width + x) * channels];
    return {p[0], p[1], p[2]};
  }
};

// Reads the file; on failure returns false and says why in `error`.
bool read_png(const std::string& path, Image& image, std::string& error);

}  // namespace lqplot::testing
