#include "random/ggper2.h"

#include <utility>

#include "dialogue/build_config.h"
#include "random/ggubfs.h"

namespace lq {

void ggper2(double& seed, int k, int* perm) {
  if constexpr (kLiteralKernels) {
    for (int m = k; m >= 2; --m) {
      const int j = ggper2Index(ggubfsReference(seed), m, k);
      std::swap(perm[m - 1], perm[j - 1]);
    }
    return;
  }
  // The state stays a whole number in a register between draws: the same states as ggubfs.
  std::uint64_t state = static_cast<std::uint64_t>(seed);
  for (int m = k; m >= 2; --m) {
    state = nextState(state);
    const float u = static_cast<float>(static_cast<double>(state) / 2147483648.0);
    const int j = ggper2Index(u, m, k);
    std::swap(perm[m - 1], perm[j - 1]);
  }
  if (k >= 2) seed = static_cast<double>(state);
}

void ggper2Recording(double& seed, int k, int* perm, std::uint16_t*& record) {
  std::uint64_t state = static_cast<std::uint64_t>(seed);
  for (int m = k; m >= 2; --m) {
    state = nextState(state);
    const float u = static_cast<float>(static_cast<double>(state) / 2147483648.0);
    const int j = ggper2Index(u, m, k);
    *record++ = static_cast<std::uint16_t>(j);
    std::swap(perm[m - 1], perm[j - 1]);
  }
  if (k >= 2) seed = static_cast<double>(state);
}

void ggper2Replay(int k, int* perm, const std::uint16_t*& record) {
  for (int m = k; m >= 2; --m) std::swap(perm[m - 1], perm[*record++ - 1]);
}

}  // namespace lq
