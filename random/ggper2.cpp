#include "random/ggper2.h"

#include <utility>

#include "random/ggubfs.h"

namespace lq {

void ggper2(double& seed, int k, int* perm) {
  for (int m = k; m >= 2; --m) {
    const int j = ggper2Index(ggubfs(seed), m, k);
    std::swap(perm[m - 1], perm[j - 1]);
  }
}

}  // namespace lq
