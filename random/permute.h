// The four permutation models: a permuted copy of A, stored transposed in Aprime.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "base/workspace.h"

namespace lq {

// Draws one permutation under obs.model from s.perm and s.seed and writes s.Aprime.
void permute(const Observed& obs, Scratch& s);

// The shuffles of `count` permutations, drawing exactly as permute does, applied to the
// identity (permLength entries to `composed`): what they make of any vector P is P o composed.
// With `maps`, also the vector each call leaves (mapBytesPerPermutation per permutation), from
// which permute makes the same permutations of any start without drawing
// (Scratch::recordedMaps).
void composeShuffles(const Observed& obs, double& seed, int count, int* composed,
                     void* maps = nullptr);

// A with the start of a block of permutations applied along the shuffled axis (column x of
// models 1 and 2 is A's column start[x], row x of models 3 and 4 A's row start[x]): a recorded
// map then says where each position reads (Scratch::replaySource), with no vector to compose.
void applyStart(const Observed& obs, const int* start, Grid<double>& out);

// Bytes of one entry of a recorded map: its zero-based positions fit 8 bits up to 256 entries.
// REQUIRES: k <= 65536.
inline int mapWidth(int k) { return k <= 256 ? 1 : 2; }
std::size_t mapBytesPerPermutation(int model, int n1, int n2);

// Numbers drawn by one permutation of the model: known in advance, so a worker can start a
// block of permutations from the right generator state.
std::uint64_t drawsPerPermutation(int model, int n1, int n2);

// Calls of the shuffle in one permutation of the model, each over permLength entries.
int shufflesPerPermutation(int model, int n1, int n2);

// Length of perm shuffled by the model: the stations (1, 2) or the species (3, 4).
inline int permLength(int model, int n1, int n2) { return model <= 2 ? n2 : n1; }

// The same under models 1 and 3 as presence words, for a scratch that keeps presences only:
// a line (species i under model 1, station j under model 3) has startWords(model, n1, n2)
// words from out[line * startWords(model, n1, n2)], bit x % 64 of its word x / 64 set where
// the started A is 1 at position x of the line (Scratch::replayWords).
void applyStartWords(const Observed& obs, const int* start, std::vector<std::uint64_t>& out);
inline int startWords(int model, int n1, int n2) { return (permLength(model, n1, n2) + 63) / 64; }

}  // namespace lq
