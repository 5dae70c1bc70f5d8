#include "base/fields.h"

#include <algorithm>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>

namespace lq {

namespace {
void appendFit(std::string& out, const char* digits, std::size_t size, int width) {
  if (static_cast<int>(size) > width) {
    out.append(static_cast<std::size_t>(width), '*');
    return;
  }
  out.append(width - size, ' ');
  out.append(digits, size);
}

std::string fit(const char* digits, std::size_t size, int width) {
  std::string field;
  appendFit(field, digits, size, width);
  return field;
}

// The fixed notation with `decimals` of the exact binary value, rounded to nearest with ties
// to even as printf does in the default rounding mode (which the program never changes).
//
// Up to 9 decimals the value m * 2^e (m below 2^53) times 10^decimals is the whole number
// m * 10^decimals (below 2^83) times 2^e, exact in 128 bits; shifted right by -e bits with the
// bits shifted out compared with one half, it is rounded exactly, and its digits with the point
// before the last `decimals` of them are the text. Otherwise, and when that number does not
// fit in 64 bits, std::to_chars with a precision, which rounds the same way (at a greater cost).
// Returns the end of the text written at `buf`.
char* fixedText(char* buf, char* end, double value, int decimals) {
  static constexpr std::uint64_t kPowers[] = {1,      10,      100,      1000,      10000,
                                              100000, 1000000, 10000000, 100000000, 1000000000};
  const auto bits = std::bit_cast<std::uint64_t>(value);
  const int biased = static_cast<int>((bits >> 52) & 0x7ff);
  const std::uint64_t fraction = bits & ((std::uint64_t{1} << 52) - 1);
  // value = ±m * 2^-shift; subnormals have the exponent of the smallest normals.
  const std::uint64_t m = biased == 0 ? fraction : fraction | (std::uint64_t{1} << 52);
  const int shift = 1075 - (biased == 0 ? 1 : biased);
  if (decimals >= 0 && decimals <= 9 && shift >= 0 && end - buf >= 40) {
    using Wide = unsigned __int128;
    const Wide product = static_cast<Wide>(m) * kPowers[decimals];
    Wide whole = 0;  // shifted by 128 bits or more, the product leaves nothing, nor a half
    if (shift == 0) {
      whole = product;
    } else if (shift < 128) {
      whole = product >> shift;
      const Wide rest = product - (whole << shift);
      const Wide half = static_cast<Wide>(1) << (shift - 1);
      if (rest > half || (rest == half && (whole & 1) != 0)) ++whole;
    }
    if ((whole >> 64) == 0) {
      // The digits, with zeros before them up to one digit before the point.
      char digits[32];  // up to 20 digits, after room for the 9 zeros at most
      char* first = digits + 12;
      const std::to_chars_result r =
          std::to_chars(first, digits + sizeof digits, static_cast<std::uint64_t>(whole));
      int count = static_cast<int>(r.ptr - first);
      for (; count < decimals + 1; ++count) *--first = '0';
      char* out = buf;
      if ((bits >> 63) != 0) *out++ = '-';
      const int before = count - decimals;
      for (int i = 0; i < before; ++i) *out++ = first[i];
      if (decimals > 0) {
        *out++ = '.';
        for (int i = before; i < count; ++i) *out++ = first[i];
      }
      return out;
    }
  }
  const std::to_chars_result r = std::to_chars(buf, end, value, std::chars_format::fixed, decimals);
  if (r.ec == std::errc{}) return r.ptr;
  // Not reached for the program's fields; printf then, which never runs short.
  const int n = std::snprintf(buf, static_cast<std::size_t>(end - buf), "%.*f", decimals, value);
  return buf + (n < 0 ? 0 : std::min(n, static_cast<int>(end - buf) - 1));
}
}  // namespace

void appendRealField(std::string& out, double value, int width, int decimals) {
  if (!std::isfinite(value)) {
    out.append(static_cast<std::size_t>(width), '*');
    return;
  }
  // A finite double prints in at most 309 digits before the point.
  char buf[400];
  char* end = fixedText(buf, buf + sizeof buf - 1, value, decimals);
  if (decimals == 0) *end++ = '.';
  appendFit(out, buf, static_cast<std::size_t>(end - buf), width);
}

void appendIntField(std::string& out, long long value, int width) {
  char buf[24];
  const std::to_chars_result r = std::to_chars(buf, buf + sizeof buf, value);
  appendFit(out, buf, static_cast<std::size_t>(r.ptr - buf), width);
}

std::string realField(double value, int width, int decimals) {
  std::string field;
  appendRealField(field, value, width, decimals);
  return field;
}

std::string intField(long long value, int width) {
  std::string field;
  appendIntField(field, value, width);
  return field;
}

std::string wholeField(double value, int width) {
  if (!std::isfinite(value)) return std::string(width, '*');
  char buf[400];
  char* end = fixedText(buf, buf + sizeof buf, std::trunc(value), 0);
  return fit(buf, static_cast<std::size_t>(end - buf), width);
}

}  // namespace lq
