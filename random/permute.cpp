#include "random/permute.h"

#include "random/ggper2.h"

namespace lq {

namespace {

// A recorded shuffle when the scratch holds one, otherwise fresh draws.
inline void shuffle(Scratch& s, int k) {
  if (s.recordedShuffles != nullptr) {
    // A gather of independent loads, where replaying the exchanges would chain each on the last.
    const std::uint16_t* from = s.recordedShuffles;
    for (int i = 0; i < k; ++i) s.perm[i] = s.recordStart[from[i] - 1];
    s.recordedShuffles = from + k;
  } else {
    ggper2(s.seed, k, s.perm);
  }
}

}  // namespace

void permute(const Observed& obs, Scratch& s) {
  const int n1 = obs.n1, n2 = obs.n2;
  // The place of each ggper2 call within the loops fixes which draws serve which row.
  switch (obs.model) {
    case 1:
      for (int i = 0; i < n1; ++i) {
        shuffle(s, n2);
        for (int j = 0; j < n2; ++j) s.Aprime[j][i] = obs.A[i][s.perm[j] - 1];
      }
      break;
    case 2:
      shuffle(s, n2);
      for (int i = 0; i < n1; ++i)
        for (int j = 0; j < n2; ++j) s.Aprime[j][i] = obs.A[i][s.perm[j] - 1];
      break;
    case 3:
      for (int j = 0; j < n2; ++j) {
        shuffle(s, n1);
        for (int i = 0; i < n1; ++i) s.Aprime[j][i] = obs.A[s.perm[i] - 1][j];
      }
      break;
    default:
      shuffle(s, n1);
      for (int j = 0; j < n2; ++j)
        for (int i = 0; i < n1; ++i) s.Aprime[j][i] = obs.A[s.perm[i] - 1][j];
      break;
  }
}

void recordShuffles(const Observed& obs, double& seed, int count, int* t, std::uint16_t* record) {
  const int k = permLength(obs.model, obs.n1, obs.n2);
  const long long calls =
      static_cast<long long>(count) * shufflesPerPermutation(obs.model, obs.n1, obs.n2);
  for (long long c = 0; c < calls; ++c) {
    ggper2(seed, k, t);
    for (int i = 0; i < k; ++i) record[i] = static_cast<std::uint16_t>(t[i]);
    record += k;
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
