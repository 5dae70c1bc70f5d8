// The analysis workspace: every item of shared state, with fixed sizes from the limits.
//
// Indexes count from 0 here (species i = 0..n1-1 stands for species i+1 of the dialogue).
// The state is split in two so that permutations can run on several workers at once:
// `Observed` holds the data, the settings and the observed statistics, written once and then
// only read; `Scratch` holds what one permutation writes (the permuted presences, the
// permutation vector with its generator state, the standardisation vectors and Dprime). Each
// worker owns one Scratch; the sequential run uses the one in the workspace. The tallies of
// the permutations belong to the engine (stats/tallies.h); the dialogue's run holds all three
// (dialogue/run_context.h).
#pragma once

#include <cstdint>
#include <type_traits>

#include "base/build_config.h"

namespace lq {

using Matrix = double[kMaxRows][kMaxCols];

struct Observed {
  int n1 = 0, n2 = 0, n3 = 0, n4 = 0;
  int lang = 2;    // 1 French, 2 English
  int method = 0;  // 1..6
  int model = 0;   // 1..4
  int nperm = 0;
  int nclass = 0;
  double total = 0;  // sum of A
  double A[kMaxSpecies][kMaxStations] = {};
  double B[kMaxSpecies][kMaxBehaviours] = {};
  double C[kMaxHabitat][kMaxStations] = {};
  Matrix D = {};  // observed fourth-corner statistics
};

// Everything a kernel call writes besides its result matrix; no value in it survives from one
// permutation to the next except `seed`, `perm` and (models 1, 2) the B-side vectors.
struct Scratch {
  double seed = 123457.0;            // generator state
  // When set, permute takes each shuffled vector from these records instead of drawing (the
  // parallel engine draws each block's numbers once): every record holds, for each position,
  // the 1-based position of recordStart it comes from. `seed` then does not advance.
  const std::uint16_t* recordedShuffles = nullptr;
  const int* recordStart = nullptr;
  int perm[kMaxPerm] = {};           // permutation vector
  double Aprime[kMaxStations][kMaxSpecies] = {};  // station x species
  double caprime[kMaxHabitat][kMaxSpecies] = {};  // standardised C summed over presences
  Matrix Dprime = {};
  Matrix nobs = {};                  // group sizes behind each cell (methods 3 to 6)
  double bmean[kMaxBehaviours] = {}, bsd[kMaxBehaviours] = {};
  double cmean[kMaxHabitat] = {}, csd[kMaxHabitat] = {};
  double rowtot[kMaxRows] = {}, coltot[kMaxCols] = {};
  // The stations where each species is present (Aprime exactly 1), in increasing order, and
  // whether Aprime holds for it any value other than 0 and 1: listed once per kernel call.
  int presences[kMaxSpecies][kMaxStations] = {};
  int presenceCount[kMaxSpecies] = {};
  bool otherValues[kMaxSpecies] = {};
};

// The counts of the permutation tallies (stats/tallies.h). A count starts at 1 (the observed
// value) and can reach nperm + 1, one past the largest 32-bit integer: counts are 64-bit.
using Count = long long;
using GroupCount = std::conditional_t<kBuild.realGroupCounts, double, long long>;

}  // namespace lq
