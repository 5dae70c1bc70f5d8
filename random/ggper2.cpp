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

}  // namespace lq
