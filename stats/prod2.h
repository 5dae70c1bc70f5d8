// The statistic kernel of methods 3 to 6: homogeneity of groups and the overall F.
//
// One nominal variable splits the presences into groups and one quantitative value y is
// measured on each presence. For each group with more than one observation the cell gets
// SS(within the group) / SS(total); F is the one-way analysis of variance over those groups,
// with total - kk within-group degrees of freedom. Every sum is rounded to a 64-bit real after
// each term, on both builds.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "base/methods.h"
#include "base/workspace.h"
#include "stats/draw.h"

namespace lq {

// The cell of group g (0-based) in the result table of the method.
inline int groupRow(int method, int g) { return groupsStations(method) ? g : 0; }
inline int groupCol(int method, int g) { return groupsStations(method) ? 0 : g; }
int groupCount(const Observed& obs);

// Draw::Observed: the observed data into `out` (D); Draw::Permuted: a new permutation into
// `out` (Dprime).
// Writes s.nobs; a cell whose group has at most one observation is left as it was.
// A wrong shape of B or C for the method throws the method's StopMessage.
template <class X>
void prod2(const Observed& obs, Scratch& s, Draw flag, Matrix& out, double& F);

// The same, following the loops one to one (every cell of Aprime, every group tested).
template <class X>
void prod2Reference(const Observed& obs, Scratch& s, Draw flag, Matrix& out, double& F);

// Up to eight permutations at once, for the parallel engine's replay: methods 3 and 5 (groups
// of species) on the 64-bit build with the AVX-512 or AVX2 kernels, once the observed call has
// made the scratch's group members, when the eight permutations' presences take at most 256 KB.
// Each permutation's sums run in a lane of their own, in the order prod2 adds them, so the
// additions of eight permutations proceed side by side where one permutation waits on each.
bool prod2TakesLanes(const Observed& obs, const Scratch& s);
// The presences of the next `count` (1 to 8) permutations drawn from s one after the other,
// as prod2Lanes reads them, into `laneWords` (resized); returns its data.
const std::uint64_t* drawLanePresences(const Observed& obs, Scratch& s, int count,
                                       std::vector<std::uint64_t>& laneWords);
// laneWords: the presence bits of `count` (1 to 8) permutations, word w of species i of lane l
// at laneWords[(w * n1 + i) * 8 + l], lanes from `count` on all zero. For each lane in order,
// writes s.Dprime and s.nobs as prod2 would for that permutation and calls done(lane, F).
void prod2Lanes(const Observed& obs, Scratch& s, int count, const std::uint64_t* laneWords,
                const std::function<void(int, double)>& done);

}  // namespace lq
