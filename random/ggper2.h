// Random permutation: a backward shuffle of the first k entries of a vector.
#pragma once

#include <cstdint>

namespace lq {

// Shuffles perm[0..k-1] in place from its current contents, drawing max(k - 1, 0) numbers.
void ggper2(double& seed, int k, int* perm);
// The same, also writing the shuffled vector narrowed to kept[0..k-1] (the parallel engine's
// records of positions), at no more than a store per step: REQUIRES entries that fit.
void ggper2(double& seed, int k, int* perm, std::uint8_t* kept);
void ggper2(double& seed, int k, int* perm, std::uint16_t* kept);
// `calls` shuffles one after the other, call c writing its vector narrowed to
// kept[c * k .. c * k + k - 1]: the same as as many calls of ggper2(seed, k, perm, kept + c * k).
// REQUIRES entries that fit.
void ggper2Calls(double& seed, int k, long long calls, int* perm, std::uint8_t* kept);
void ggper2Calls(double& seed, int k, long long calls, int* perm, std::uint16_t* kept);
// The same as ggper2(seed, k, perm), first writing the vector as it was, narrowed, to
// before[0..k-1] (the map of the shuffle before this one): the copy waits on no store of that
// shuffle. REQUIRES entries that fit.
void ggper2Copying(double& seed, int k, int* perm, std::uint8_t* before);
void ggper2Copying(double& seed, int k, int* perm, std::uint16_t* before);

// The shuffle as defined, step after step with ggubfsReference: the oracle of the tests.
void ggper2Reference(double& seed, int k, int* perm);

// The index chosen at one step for position m (1-based). When U is exactly 1.0 the formula
// gives m + 1; on the first step of a call that would leave the shuffled part, so it is
// clamped to k there (later steps exchange m and m + 1, inside the part).
inline int ggper2Index(float u, int m, int k) {
  int j = static_cast<int>(static_cast<double>(u) * m + 1.0);
  return j > k ? k : j;
}

}  // namespace lq
