// The four permutation models: a permuted copy of A, stored transposed in Aprime.
#pragma once

#include <cstdint>

#include "base/workspace.h"

namespace lq {

// Draws one permutation under obs.model from s.perm and s.seed and writes s.Aprime.
void permute(const Observed& obs, Scratch& s);

// The shuffles of `count` permutations, drawing exactly as permute does, applied to the
// identity (permLength entries to `composed`): what they make of any vector P is P o composed.
void composeShuffles(const Observed& obs, double& seed, int count, int* composed);
// The same, also writing the index of every step (drawsPerPermutation of them per
// permutation) to `chosen`, which permute replays from Scratch::recordedShuffles.
void recordShuffles(const Observed& obs, double& seed, int count, std::uint16_t* chosen,
                    int* composed);

// Numbers drawn by one permutation of the model: known in advance, so a worker can start a
// block of permutations from the right generator state.
std::uint64_t drawsPerPermutation(int model, int n1, int n2);

// Calls of the shuffle in one permutation of the model, each over permLength entries.
int shufflesPerPermutation(int model, int n1, int n2);

// Length of perm shuffled by the model: the stations (1, 2) or the species (3, 4).
inline int permLength(int model, int n1, int n2) { return model <= 2 ? n2 : n1; }

}  // namespace lq
