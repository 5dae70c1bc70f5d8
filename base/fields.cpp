#include "base/fields.h"

#include <charconv>
#include <cmath>
#include <algorithm>
#include <cstdio>

namespace lq {

namespace {
std::string fit(const char* digits, std::size_t size, int width) {
  if (static_cast<int>(size) > width) return std::string(width, '*');
  std::string field(width - size, ' ');
  field.append(digits, size);
  return field;
}

// The fixed notation with `decimals` of the exact binary value, rounded to nearest with ties
// to even as printf does in the default rounding mode (which the program never changes):
// std::to_chars with a precision is exactly that, without printf's parsing of a format and
// its arithmetic on big numbers. Returns the end of the text written at `buf`.
char* fixedText(char* buf, char* end, double value, int decimals) {
  const std::to_chars_result r = std::to_chars(buf, end, value, std::chars_format::fixed, decimals);
  if (r.ec == std::errc{}) return r.ptr;
  // Not reached for the program's fields; printf then, which never runs short.
  const int n = std::snprintf(buf, static_cast<std::size_t>(end - buf), "%.*f", decimals, value);
  return buf + (n < 0 ? 0 : std::min(n, static_cast<int>(end - buf) - 1));
}
}  // namespace

std::string realField(double value, int width, int decimals) {
  if (!std::isfinite(value)) return std::string(width, '*');
  // A finite double prints in at most 309 digits before the point.
  char buf[400];
  char* end = fixedText(buf, buf + sizeof buf - 1, value, decimals);
  if (decimals == 0) *end++ = '.';
  return fit(buf, static_cast<std::size_t>(end - buf), width);
}

std::string intField(long long value, int width) {
  char buf[24];
  const std::to_chars_result r = std::to_chars(buf, buf + sizeof buf, value);
  return fit(buf, static_cast<std::size_t>(r.ptr - buf), width);
}

std::string wholeField(double value, int width) {
  if (!std::isfinite(value)) return std::string(width, '*');
  char buf[400];
  char* end = fixedText(buf, buf + sizeof buf, std::trunc(value), 0);
  return fit(buf, static_cast<std::size_t>(end - buf), width);
}

}  // namespace lq
