// The uniform generator: s' = 16807 s mod (2^31 - 1), returned as s' / 2^31 rounded to float.
//
// Every step is exact in 64-bit reals (the product stays below 2^46), so the state after n
// draws is s * 16807^n mod (2^31 - 1), which `jumpAhead` computes by modular powers.
#pragma once

#include <cstdint>

namespace lq {

// REQUIRES: seed holds a whole number from 1 to 2147483646.
float ggubfs(double& seed);
// The step as defined in 64-bit reals: product, floor of the quotient, remainder. ggubfs
// computes the same states in integers.
float ggubfsReference(double& seed);

// One step in integers: the product is exact, and 2^31 = 1 modulo 2^31 - 1 folds the high
// bits onto the low ones. The same whole numbers as the step in reals.
inline std::uint64_t nextState(std::uint64_t state) {
  const std::uint64_t product = state * 16807u;
  std::uint64_t next = (product & 0x7fffffffu) + (product >> 31);
  return next >= 0x7fffffffu ? next - 0x7fffffffu : next;
}

// The state after `draws` further calls of ggubfs.
double jumpAhead(double seed, std::uint64_t draws);

}  // namespace lq
