#include "random/ggubfs.h"

#include <cmath>

namespace lq {

namespace {
constexpr double kMultiplier = 16807.0;
constexpr double d2p31m = 2147483647.0;  // modulus, 2^31 - 1
constexpr double d2p31 = 2147483648.0;   // 2^31
}  // namespace

float ggubfsReference(double& seed) {
  const double product = seed * kMultiplier;
  seed = product - d2p31m * std::floor(product / d2p31m);
  // The rounding to 32 bits is part of the result: it can reach exactly 1.0.
  return static_cast<float>(seed / d2p31);
}

// The same step in integers (nextState): the states are the same whole numbers.
float ggubfs(double& seed) {
  seed = static_cast<double>(nextState(static_cast<std::uint64_t>(seed)));
  return static_cast<float>(seed / d2p31);
}

double jumpAhead(double seed, std::uint64_t draws) {
  constexpr std::uint64_t m = 2147483647u;
  std::uint64_t result = static_cast<std::uint64_t>(seed) % m;
  std::uint64_t base = 16807u;
  while (draws != 0) {
    if (draws & 1u) result = result * base % m;
    base = base * base % m;
    draws >>= 1u;
  }
  return static_cast<double>(result);
}

}  // namespace lq
