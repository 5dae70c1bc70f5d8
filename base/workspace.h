// The analysis workspace: every item of shared state, sized by the data of the run.
//
// Indexes count from 0 here (species i = 0..n1-1 stands for species i+1 of the dialogue).
// The state is split in two so that permutations can run on several workers at once:
// `Observed` holds the data, the settings and the observed statistics, written once and then
// only read; `Scratch` holds what one permutation writes (the permuted presences, the
// permutation vector with its generator state, the standardisation vectors and Dprime). Each
// worker owns one Scratch; the sequential run uses the one in the workspace. The tallies of
// the permutations belong to the engine (stats/tallies.h); the dialogue's run holds all three
// (dialogue/run_context.h).
//
// The build's limits (build_config.h) bound what the dialogue accepts; the storage itself is
// as large as the run's n1 to n4 and classes need, so that many workers on a large build hold
// no more than the data asks for.
#pragma once

#include <algorithm>
#include <bit>
#include <cstdint>
#include <type_traits>
#include <vector>

#include "base/build_config.h"
#include "base/grid.h"
#include "base/texts.h"

namespace lq {

using Matrix = Grid<double>;
// A scratch that keeps presences only forms caprime for this many species at a time.
inline constexpr int kSpeciesChunk = 250;  // rows 2000 bytes apart: no power of two

// The sizes behind every array: the data's dimensions and its classes.
struct Shape {
  int n1 = 0, n2 = 0, n3 = 0, n4 = 0, nclass = 0;
  // D and the per-cell arrays: rows are habitat variables or classes, columns behaviours or
  // classes (methods 5 and 6 have one row or column of classes).
  int rows() const { return std::max(n3, nclass); }
  int cols() const { return std::max(n4, nclass); }
  // perm holds the stations (models 1, 2) or the species (models 3, 4).
  int perm() const { return std::max(n1, n2); }
};

// Method 1 on codings of exact zeros and ones (stats/count_table.h): the masks from which the
// contingency table of a call is counted instead of summed, set once per run with the
// observed statistics and only read after.
struct CountCodings {
  bool use = false;  // B and C qualify: every call whose A' holds only 0 and 1 counts
  int lanes = 0;     // n3 rounded up to the counting kernel's lanes
  // Word w of habitat variable i's stations where C is 1 at habitat[w * lanes + i] (zero past
  // n3).
  std::vector<std::uint64_t> habitat;
  // Species i's behaviours where B is 1: ones[first[i]] to ones[first[i + 1] - 1].
  std::vector<int> first, ones;
};

struct Observed {
  int n1 = 0, n2 = 0, n3 = 0, n4 = 0;
  Language lang = Language::English;
  int method = 0;  // 1..6
  int model = 0;   // 1..4
  int nperm = 0;
  int nclass = 0;
  double total = 0;  // sum of A
  Grid<double> A;  // n1 x n2
  Grid<double> B;  // n1 x n4
  Grid<double> C;  // n3 x n2
  Matrix D;        // observed fourth-corner statistics
  CountCodings counts;

  Shape shape() const { return {n1, n2, n3, n4, nclass}; }
  // A, B and C for n1 to n4 (zeroed): called once the dimensions are known, before reading.
  void resizeData() { A.resize(n1, n2), B.resize(n1, n4), C.resize(n3, n2); }
  // D for the shape and the classes, unless it already holds them (zeroed when resized).
  void fitTable() { fit(D, shape().rows(), shape().cols()); }

  template <class T>
  static void fit(Grid<T>& g, int rows, int cols) {
    if (g.rows() < rows || g.cols() < cols) g.resize(rows, cols);
  }
};

// Everything a kernel call writes besides its result matrix; no value in it survives from one
// permutation to the next except `seed`, `perm` and (models 1, 2) the B-side vectors.
struct Scratch {
  double seed = 123457.0;            // generator state
  // When set (by the parallel engine), permute draws nothing: each shuffle's vector is
  // `replayStart` composed with the next recorded map, what the shuffles of the block so far
  // make of the identity (permLength zero-based entries of mapWidth bytes, random/permute.h).
  // `seed` then does not advance. With `replaySource` (A with the start already applied,
  // random/permute.h) the maps index it directly, and `perm` is left as it was. Under models 1
  // and 3 a scratch that keeps presences only may have `replayWords` instead: the presences of
  // that source, species by species or station by station (applyStartWords,
  // random/permute.h), which the maps index bit by bit; `perm` is then left as it was too.
  const void* recordedMaps = nullptr;
  const int* replayStart = nullptr;
  const Grid<double>* replaySource = nullptr;
  const std::uint64_t* replayWords = nullptr;
  std::vector<int> perm;             // permutation vector
  // The permuted A, station x species. Left empty in a scratch that keeps presences only
  // (`listsOnly`, for data of 0 and 1), which then holds the presence bits instead.
  Grid<double> Aprime;
  bool listsOnly = false;

  // Habitat x species: standardised C summed over presences (the species of one chunk when
  // the scratch keeps presences only).
  Grid<double> caprime;
  Matrix Dprime;
  Matrix nobs;                       // group sizes behind each cell (methods 3 to 6)
  std::vector<double> bmean, bsd;    // per behaviour
  std::vector<double> cmean, csd;    // per habitat variable
  std::vector<double> rowtot, coltot;
  // The stations where each species is present (the permuted A exactly 1) as bits: bit j % 64
  // of word (j / 64) * bitRow + i, bitRow being n1 (bitWords rows); their number, and whether
  // the permuted A holds for a species any value other than 0 and 1: once per kernel call.
  std::vector<std::uint64_t> presenceBits;
  int bitRow = 0, bitWords = 0;
  std::vector<int> presenceCount;
  std::vector<unsigned char> otherValues;
  // Methods 3 to 6: the groups of each species or station as bits (stats/prod2.cpp), made by
  // the observed call from B or C and read by every permuted call after it.
  std::vector<std::uint64_t> groupMembers;
  // With presences only and at most 64 stations: A's rows as presence words (bit j where A is
  // 1), made by the observed call and read by every permuted call under model 2 (which picks
  // their bits in the order of one station vector). `rowsOf` is the A they were made from.
  std::vector<std::uint64_t> rowWords;
  const double* rowsOf = nullptr;

  // f(j) for every station j where species i is present, in increasing order.
  template <class F>
  void forEachPresence(int i, F&& f) const {
    for (int w = 0; w < bitWords; ++w)
      for (std::uint64_t m = presenceBits[std::size_t(w) * bitRow + i]; m != 0; m &= m - 1)
        f(64 * w + std::countr_zero(m));
  }
  // The permuted A at station j for species i, from either form.
  double aprime(int j, int i) const {
    if (!listsOnly) return Aprime[j][i];
    return (presenceBits[std::size_t(j / 64) * bitRow + i] >> (j % 64)) & 1u ? 1.0 : 0.0;
  }

  // Room for the shape, keeping what is there when it already fits (a scratch sized for
  // larger data serves smaller data as it is). `zeroOne`: A holds only 0 and 1, so the
  // scratch may keep presences only (unless it already holds a permuted A).
  void fit(const Shape& d, bool zeroOne = false) {
    if (zeroOne && Aprime.size() == 0) listsOnly = true;
    if (!listsOnly) Observed::fit(Aprime, d.n2, d.n1);
    const std::size_t bits = std::size_t((d.n2 + 63) / 64) * std::size_t(d.n1);
    if (presenceBits.size() < bits) presenceBits.resize(bits);
    Observed::fit(caprime, d.n3, listsOnly ? std::min(d.n1, kSpeciesChunk) : d.n1);
    Observed::fit(Dprime, d.rows(), d.cols());
    Observed::fit(nobs, d.rows(), d.cols());
    grow(perm, d.perm());
    grow(bmean, d.n4), grow(bsd, d.n4), grow(cmean, d.n3), grow(csd, d.n3);
    grow(rowtot, d.rows()), grow(coltot, d.cols());
    grow(presenceCount, d.n1), grow(otherValues, d.n1);
  }

 private:
  template <class T>
  static void grow(std::vector<T>& v, int n) {
    if (static_cast<int>(v.size()) < n) v.resize(static_cast<std::size_t>(n));
  }
};

// The counts of the permutation tallies (stats/tallies.h). A count starts at 1 (the observed
// value) and can reach nperm + 1, one past the largest 32-bit integer: counts are 64-bit.
using Count = long long;
using GroupCount = std::conditional_t<kBuild.realGroupCounts, double, long long>;

}  // namespace lq
