// Number fields: every number the program writes goes through these.
//
// A real is rounded to its decimals as C's printf rounds the exact binary value, right-aligned,
// with a 0 before the point below 1 and a trailing point when there are no decimals. A number
// too wide for its field, or not finite, fills the field with asterisks.
#pragma once

#include <string>

namespace lq {

std::string realField(double value, int width, int decimals);
std::string intField(long long value, int width);
// A whole number held in a real (a class count taken from the data), however large.
std::string wholeField(double value, int width);

// The same fields, appended to `out`.
void appendRealField(std::string& out, double value, int width, int decimals);
void appendIntField(std::string& out, long long value, int width);

}  // namespace lq
