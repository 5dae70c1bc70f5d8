/*
 * Reads the local wall clock and subtracts two readings; they carry no date, so whole days between
 * them are lost.
 */
#include "dialogue/clock.h"

#include <ctime>

namespace lq {

TimeOfDay localTimeOfDay() {
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  std::tm local{};
  localtime_r(&now.tv_sec, &local);
  return {local.tm_hour, local.tm_min, local.tm_sec, static_cast<int>(now.tv_nsec / 10000000)};
}

float elapsedSeconds(const TimeOfDay& a, const TimeOfDay& b) {
  float t = static_cast<float>(b.hundredths - a.hundredths) / 100.0f +
            static_cast<float>(b.second - a.second) + 60.0f * static_cast<float>(b.minute - a.minute) +
            3600.0f * static_cast<float>(b.hour - a.hour);
  // From 23:59:50 to 00:00:10 the sum is -86380, which becomes 20.
  if (t < 0) t += 86400.0f;
  return t;
}

}  // namespace lq
