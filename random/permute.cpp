#include "random/permute.h"

#include <cstring>

#include "random/ggper2.h"

namespace lq {

namespace {

// The permuted copy of A under the model. `shuffled(k)` makes the next shuffled vector and
// gives its entries; the place of each call within the loops fixes which draws serve which row.
template <class Shuffle>
[[gnu::always_inline]] inline void permuteWith(const Observed& obs, Scratch& s, Shuffle shuffled) {
  const int n1 = obs.n1, n2 = obs.n2;
  switch (obs.model) {
    case 1:
      for (int i = 0; i < n1; ++i) {
        const auto perm = shuffled(n2);
        for (int j = 0; j < n2; ++j) s.Aprime[j][i] = obs.A[i][perm(j) - 1];
      }
      break;
    case 2: {
      const auto perm = shuffled(n2);
      for (int i = 0; i < n1; ++i)
        for (int j = 0; j < n2; ++j) s.Aprime[j][i] = obs.A[i][perm(j) - 1];
      break;
    }
    case 3:
      for (int j = 0; j < n2; ++j) {
        const auto perm = shuffled(n1);
        for (int i = 0; i < n1; ++i) s.Aprime[j][i] = obs.A[perm(i) - 1][j];
      }
      break;
    default: {
      const auto perm = shuffled(n1);
      for (int j = 0; j < n2; ++j)
        for (int i = 0; i < n1; ++i) s.Aprime[j][i] = obs.A[perm(i) - 1][j];
      break;
    }
  }
}

}  // namespace

void permute(const Observed& obs, Scratch& s) {
  if (s.recordedShuffles == nullptr) {
    permuteWith(obs, s, [&s](int k) {
      ggper2(s.seed, k, s.perm.data());
      return [&s](int i) { return s.perm[i]; };
    });
    return;
  }
  // The same exchanges from the recorded indexes: everything but the draws.
  permuteWith(obs, s, [&s](int k) {
    replayShuffle(k, s.recordedShuffles, s.perm.data());
    s.recordedShuffles += k >= 2 ? k - 1 : 0;
    return [&s](int i) { return s.perm[i]; };
  });
}

void recordShuffles(const Observed& obs, double& seed, int count, std::uint16_t* chosen,
                    int* composed) {
  const int k = permLength(obs.model, obs.n1, obs.n2);
  const long long calls =
      static_cast<long long>(count) * shufflesPerPermutation(obs.model, obs.n1, obs.n2);
  for (int i = 0; i < k; ++i) composed[i] = i + 1;
  for (long long c = 0; c < calls; ++c) {
    ggper2Recorded(seed, k, composed, chosen);
    chosen += k >= 2 ? k - 1 : 0;
  }
}

int shufflesPerPermutation(int model, int n1, int n2) {
  switch (model) {
    case 1: return n1;
    case 3: return n2;
    default: return 1;
  }
}

std::uint64_t drawsPerPermutation(int model, int n1, int n2) {
  const auto draws = [](int k) -> std::uint64_t { return k >= 2 ? std::uint64_t(k - 1) : 0; };
  switch (model) {
    case 1: return std::uint64_t(n1) * draws(n2);
    case 2: return draws(n2);
    case 3: return std::uint64_t(n2) * draws(n1);
    default: return draws(n1);
  }
}

}  // namespace lq

namespace lq {

void copyTransposed(const Observed& obs, Scratch& s) {
  for (int i = 0; i < obs.n1; ++i)
    for (int j = 0; j < obs.n2; ++j) s.Aprime[j][i] = obs.A[i][j];
}

}  // namespace lq
