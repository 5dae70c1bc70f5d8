/*
 * Records a clock reading as each stage ends in one process-wide list, and works out durations
 * only when the line is asked for. No lock guards the list, so calls must not overlap between
 * threads.
 */
#include "base/run_stages.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>

namespace lq {

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kMostStages = 16;

struct Stages {
  Clock::time_point begun{};
  bool started = false;
  int count = 0;
  const char* names[kMostStages] = {};
  Clock::time_point ends[kMostStages] = {};
};

Stages& stages() {
  static Stages s;
  return s;
}

}  // namespace

bool profiling() {
  static const bool on = std::getenv("LINDQVAR_PROFILE") != nullptr;
  return on;
}

void startStages() {
  if (!profiling()) return;
  Stages& s = stages();
  s.begun = Clock::now();
  s.started = true;
  // Older entries stay in the arrays but are unreachable, as reads stop at count.
  s.count = 0;
}

void endStage(const char* stage) {
  Stages& s = stages();
  // started is set only under profiling, so this also covers profiling being off.
  if (!s.started || s.count == kMostStages) return;
  s.names[s.count] = stage;
  s.ends[s.count] = Clock::now();
  ++s.count;
}

std::string stagesLine() {
  const Stages& s = stages();
  if (s.count == 0) return "";
  std::string line = "stages, ms:";
  Clock::time_point from = s.begun;
  for (int n = 0; n < s.count; ++n) {
    char took[32];
    std::snprintf(took, sizeof took, " %.3f",
                  std::chrono::duration<double, std::milli>(s.ends[n] - from).count());
    line += n == 0 ? " " : ", ";
    line += s.names[n];
    line += took;
    // Ends at 2 ms and 5 ms after begun print 2.000 and 3.000.
    from = s.ends[n];
  }
  return line;
}

}  // namespace lq
