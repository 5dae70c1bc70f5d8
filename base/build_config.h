// The one compile-time configuration that separates the two builds.
//
// `lindqvar` and `lindqvar16` are compiled from the same sources; CMake sets LQ_BUILD16 and the
// workspace limits. Every behaviour that differs between them is a member of `kBuild` or the
// evaluation type `Eval`, so no other file tests LQ_BUILD16.
#pragma once

#ifndef LQ_BUILD16
#define LQ_BUILD16 0
#endif
#ifndef LQ_MAX_SPECIES
#define LQ_MAX_SPECIES 300
#define LQ_MAX_STATIONS 30
#define LQ_MAX_HABITAT 30
#define LQ_MAX_BEHAVIOURS 30
#define LQ_MAX_CLASSES 30
#endif
#ifndef LQ_LITERAL
#define LQ_LITERAL 0
#endif
#ifndef LQ_VERSION
#define LQ_VERSION "dev"
#endif

namespace lq {

struct BuildTraits {
  const char* program;         // name in error reports and --version
  bool carriageControl;        // the console drops the first character of every line
  bool stopLineAtEnd;          // "Stop - Program terminated." after the normal end
  bool askEmptyNameAgain;      // an empty file name is asked again instead of an error
  bool realGroupCounts;        // nval is a real; the "N. GT" row shows reals
};

#if LQ_BUILD16
inline constexpr BuildTraits kBuild{"lindqvar16", true, true, true, true};
// Expressions are evaluated in the 80-bit extended format and rounded when stored.
using Eval = long double;
#else
inline constexpr BuildTraits kBuild{"lindqvar", false, false, false, false};
using Eval = double;
#endif

// The benchmark baseline: the kernels and the generator exactly as their loops are defined.
inline constexpr bool kLiteralKernels = LQ_LITERAL != 0;

// Workspace limits: the sizes of every fixed array.
inline constexpr int kMaxSpecies = LQ_MAX_SPECIES;       // n1
inline constexpr int kMaxStations = LQ_MAX_STATIONS;     // n2
inline constexpr int kMaxHabitat = LQ_MAX_HABITAT;       // n3
inline constexpr int kMaxBehaviours = LQ_MAX_BEHAVIOURS; // n4
inline constexpr int kMaxClasses = LQ_MAX_CLASSES;       // nclass

constexpr int maxOf(int a, int b) { return a > b ? a : b; }
// D and the per-cell arrays: rows are habitat variables or classes, columns behaviours or classes.
inline constexpr int kMaxRows = maxOf(kMaxHabitat, kMaxClasses);
inline constexpr int kMaxCols = maxOf(kMaxBehaviours, kMaxClasses);
// perm holds the stations (models 1, 2) or the species (models 3, 4).
inline constexpr int kMaxPerm = maxOf(kMaxSpecies, kMaxStations);
// Groups of methods 3 to 6: columns of B, rows of C or classes.
inline constexpr int kMaxGroups = maxOf(maxOf(kMaxHabitat, kMaxBehaviours), kMaxClasses);

}  // namespace lq
