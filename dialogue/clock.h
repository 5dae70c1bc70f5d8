// The local time of day, read twice per run; a seam so that tests can set it.
#pragma once

#include <functional>

namespace lq {

struct TimeOfDay {
  int hour = 0, minute = 0, second = 0, hundredths = 0;
};

using Clock = std::function<TimeOfDay()>;

TimeOfDay localTimeOfDay();

// Seconds between two readings; a run that passed midnight adds a day instead of going
// negative.
float elapsedSeconds(const TimeOfDay& start, const TimeOfDay& end);

}  // namespace lq
