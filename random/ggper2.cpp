#include "random/ggper2.h"

#include <utility>

#include "dialogue/build_config.h"
#include "random/ggubfs.h"

namespace lq {

namespace {

// s * c mod 2^31 - 1 for s, c below 2^31: the product fits 62 bits, and two folds of the high
// bits onto the low ones (2^31 = 1 modulo 2^31 - 1) bring it below 2^31 + 1.
inline std::uint64_t timesModulo(std::uint64_t s, std::uint64_t c) {
  std::uint64_t x = s * c;
  x = (x & 0x7fffffffu) + (x >> 31);
  x = (x & 0x7fffffffu) + (x >> 31);
  return x >= 0x7fffffffu ? x - 0x7fffffffu : x;
}

// 16807^2, 16807^3 and 16807^4 modulo 2^31 - 1: four states from one, so that four draws do
// not wait on each other. They are the states that four steps of ggubfs give.
constexpr std::uint64_t kPower2 = 282475249u, kPower3 = 1622650073u, kPower4 = 984943658u;

// One step of the shuffle at position m with the state just drawn.
template <class T>
inline void step(std::uint64_t state, int m, int k, T* perm) {
  const float u = static_cast<float>(static_cast<double>(state) / 2147483648.0);
  std::swap(perm[m - 1], perm[ggper2Index(u, m, k) - 1]);
}

template <class T>
inline void shuffle(double& seed, int k, T* perm) {
  if (k < 2) return;
  std::uint64_t state = static_cast<std::uint64_t>(seed);
  int m = k;
  for (; m >= 5; m -= 4) {
    const std::uint64_t s1 = nextState(state), s2 = timesModulo(state, kPower2),
                        s3 = timesModulo(state, kPower3), s4 = timesModulo(state, kPower4);
    step(s1, m, k, perm);
    step(s2, m - 1, k, perm);
    step(s3, m - 2, k, perm);
    step(s4, m - 3, k, perm);
    state = s4;
  }
  for (; m >= 2; --m) {
    state = nextState(state);
    step(state, m, k, perm);
  }
  seed = static_cast<double>(state);
}

template <class T>
void referenceShuffle(double& seed, int k, T* perm) {
  for (int m = k; m >= 2; --m) {
    const int j = ggper2Index(ggubfsReference(seed), m, k);
    std::swap(perm[m - 1], perm[j - 1]);
  }
}

template <class T>
void chosenShuffle(double& seed, int k, T* perm) {
  if constexpr (kLiteralKernels)
    referenceShuffle(seed, k, perm);
  else
    shuffle(seed, k, perm);
}

}  // namespace

void ggper2Reference(double& seed, int k, int* perm) { referenceShuffle(seed, k, perm); }

void ggper2(double& seed, int k, int* perm) { chosenShuffle(seed, k, perm); }
void ggper2(double& seed, int k, std::uint16_t* perm) { chosenShuffle(seed, k, perm); }

}  // namespace lq
