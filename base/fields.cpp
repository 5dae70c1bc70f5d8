/*
 * Turns numbers into text and sends the finite ones through one helper, which pads on the left or
 * fills the field with asterisks.
 */
#include "base/fields.h"

#include <cmath>
#include <cstdio>

namespace lq {

namespace {
std::string fit(const std::string& digits, int width) {
  if (static_cast<int>(digits.size()) > width) return std::string(width, '*');
  return std::string(width - digits.size(), ' ') + digits;
}
}  // namespace

std::string realField(double value, int width, int decimals) {
  if (!std::isfinite(value)) return std::string(width, '*');
  // A finite double prints in at most 309 digits before the point.
  char buf[400];
  std::snprintf(buf, sizeof buf, "%.*f", decimals, value);
  std::string text(buf);
  // The added point takes a column: 12 in width 5 becomes "12." after two blanks.
  if (decimals == 0) text += '.';
  return fit(text, width);
}

std::string intField(long long value, int width) { return fit(std::to_string(value), width); }

std::string wholeField(double value, int width) {
  if (!std::isfinite(value)) return std::string(width, '*');
  char buf[400];
  // Cutting the fraction first keeps %.0f from rounding up: 2.7 gives 2, not 3.
  std::snprintf(buf, sizeof buf, "%.0f", std::trunc(value));
  return fit(buf, width);
}

}  // namespace lq
