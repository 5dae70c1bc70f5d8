/*
 * Decodes a PNG file into rows of plain 8-bit samples, with zlib doing the decompression. read_png
 * walks the chunks, joins the image data into one stream, inflates it into a buffer of exactly the
 * expected size and then undoes the row filters from top to bottom, as a row may need the finished
 * row above it. Without LQPLOT_HAVE_ZLIB a version with the same signature fails with a message,
 * so callers compile either way.
 */
#include "plot/tests/png_reader.h"

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <iterator>

#ifdef LQPLOT_HAVE_ZLIB
#include <zlib.h>
#endif

namespace lqplot::testing {

#ifdef LQPLOT_HAVE_ZLIB
namespace {

// PNG stores integers with the high byte first. The bytes are widened before the shift, as a byte
// of 128 or more shifted by 24 would not fit a signed int. 00 00 01 2C gives 300.
std::uint32_t be32(const std::uint8_t* p) {
  return (std::uint32_t{p[0]} << 24) | (std::uint32_t{p[1]} << 16) | (std::uint32_t{p[2]} << 8) | p[3];
}

// Returns whichever of a, b and c is nearest to a + b - c; on ties a goes before b and b before c,
// an order the format prescribes. For 10, 20 and 15 the estimate is 15, so c is returned.
int paeth(int a, int b, int c) {
  const int p = a + b - c;
  const int pa = std::abs(p - a), pb = std::abs(p - b), pc = std::abs(p - c);
  if (pa <= pb && pa <= pc) return a;
  return pb <= pc ? b : c;
}

}  // namespace

bool read_png(const std::string& path, Image& image, std::string& error) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return error = "cannot open " + path, false;
  const std::vector<std::uint8_t> data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  static const std::uint8_t kSignature[8] = {137, 80, 78, 71, 13, 10, 26, 10};
  if (data.size() < 8 || !std::equal(kSignature, kSignature + 8, data.begin())) return error = "not a PNG", false;

  std::vector<std::uint8_t> compressed;
  int depth = 0, colour = -1, interlace = 0;
  // A chunk takes 12 bytes besides its body: 4 of length, 4 of type and 4 of checksum.
  for (std::size_t pos = 8; pos + 12 <= data.size();) {
    const std::uint32_t length = be32(&data[pos]);
    const std::string type(reinterpret_cast<const char*>(&data[pos + 4]), 4);
    if (pos + 12 + length > data.size()) return error = "truncated chunk " + type, false;
    const std::uint8_t* body = &data[pos + 8];
    if (type == "IHDR") {
      image.width = static_cast<int>(be32(body));
      image.height = static_cast<int>(be32(body + 4));
      depth = body[8];
      colour = body[9];
      interlace = body[12];
    } else if (type == "IDAT") {
      compressed.insert(compressed.end(), body, body + length);
    } else if (type == "IEND") {
      break;
    }
    pos += 12 + length;
  }
  if (depth != 8 || (colour != 2 && colour != 6) || interlace != 0)
    return error = "unsupported PNG (depth " + std::to_string(depth) + ", colour type " + std::to_string(colour) +
                   ", interlace " + std::to_string(interlace) + ")",
           false;
  image.channels = colour == 6 ? 4 : 3;

  const std::size_t stride = static_cast<std::size_t>(image.width) * image.channels;
  // One filter byte precedes each row: 100 RGB pixels take 301 bytes here and 300 in the image.
  std::vector<std::uint8_t> raw((stride + 1) * image.height);
  uLongf raw_size = raw.size();
  if (uncompress(raw.data(), &raw_size, compressed.data(), compressed.size()) != Z_OK || raw_size != raw.size())
    return error = "bad image data", false;

  // Undo the per-row filters.
  image.pixels.assign(stride * image.height, 0);
  const int bpp = image.channels;
  for (int y = 0; y < image.height; ++y) {
    const std::uint8_t filter = raw[y * (stride + 1)];
    const std::uint8_t* src = &raw[y * (stride + 1) + 1];
    std::uint8_t* row = &image.pixels[y * stride];
    const std::uint8_t* up = y > 0 ? &image.pixels[(y - 1) * stride] : nullptr;
    for (std::size_t i = 0; i < stride; ++i) {
      // a is the same channel of the pixel to the left, b of the one above, c of the one above
      // left; outside the image they count as 0.
      const int a = i >= static_cast<std::size_t>(bpp) ? row[i - bpp] : 0;
      const int b = up ? up[i] : 0;
      const int c = up && i >= static_cast<std::size_t>(bpp) ? up[i - bpp] : 0;
      int v = src[i];
      switch (filter) {
        case 0: break;
        case 1: v += a; break;
        case 2: v += b; break;
        case 3: v += (a + b) / 2; break;
        case 4: v += paeth(a, b, c); break;
        default: return error = "bad filter " + std::to_string(filter), false;
      }
      // Filters work modulo 256, so the cast is part of the decoding: 250 + 10 = 260 is stored as
      // 4.
      row[i] = static_cast<std::uint8_t>(v);
    }
  }
  return true;
}
#else
bool read_png(const std::string&, Image&, std::string& error) {
  error = "built without zlib";
  return false;
}
#endif

}  // namespace lqplot::testing
