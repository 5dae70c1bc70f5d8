// What the user should know about data that give defined but misleading statistics.
//
// Nothing here changes a result: the statistics of such data are what the methods define,
// so the program says what it sees and carries on.
//   - A holds values other than 0 and 1 under methods 2 to 6, where only exact 1s are
//     presences while the total number of observations is the plain sum of A.
//   - The variance term Q - S*S/total of a quantitative variable keeps fewer than half of its
//     digits: its values are large beside their spread (dates as YYYYMMDD, codes like
//     100000001), and the subtraction cancels the rest, down to 0 or below, which makes the
//     variable count as constant.
#pragma once

#include <string>
#include <vector>

#include "base/workspace.h"

namespace lq {

// One text per warning, without the program name. Reads the method, the dimensions, A, B, C.
std::vector<std::string> dataWarnings(const Observed& obs);

// The share of the variance term's magnitude below which most digits are lost: Q - S*S/total
// below Q * kCancellationShare keeps at most 8 of the 16 significant digits.
inline constexpr double kCancellationShare = 1e-8;

}  // namespace lq
