// The six computation methods by what they compute, so that a test on `method` says what it
// asks for. 1: the contingency of nominal B and C (G and Chi2); 2: the correlations of
// quantitative B and C; 3 to 6: the homogeneity F of groups, the groups made of the columns of
// B (3), the rows of C (4), the class codes of B's one column (5) or of C's one row (6).
#pragma once

namespace lq {

inline constexpr bool isContingency(int method) { return method == 1; }
inline constexpr bool isCorrelation(int method) { return method == 2; }
// Methods 1 and 2: a statistic for each pair of a habitat variable and a behaviour (prod1),
// tested in the tail of the observed value.
inline constexpr bool pairsVariables(int method) { return method <= 2; }
// Methods 3 to 6: the F of groups (prod2), each group tested in its lower tail.
inline constexpr bool testsGroups(int method) { return method >= 3; }
// The groups hold species (3 and 5: by B) or stations (4 and 6: by C).
inline constexpr bool groupsSpecies(int method) { return method == 3 || method == 5; }
inline constexpr bool groupsStations(int method) { return method == 4 || method == 6; }
// The groups are the classes coded in B's one column (5) or in C's one row (6).
inline constexpr bool classesInB(int method) { return method == 5; }
inline constexpr bool classesInC(int method) { return method == 6; }
// The groups are the columns of B (3) or the rows of C (4), a presence in each group where its
// membership value is not 0.
inline constexpr bool groupsBColumns(int method) { return method == 3; }
inline constexpr bool groupsCRows(int method) { return method == 4; }
// The shape the groups need: one habitat variable (n3 = 1) for methods 3, 5 and 6, one
// behaviour (n4 = 1) for methods 4, 5 and 6.
inline constexpr bool needsOneHabitat(int method) {
  return method == 3 || method == 5 || method == 6;
}
inline constexpr bool needsOneBehaviour(int method) {
  return method == 4 || method == 5 || method == 6;
}

}  // namespace lq
