#include "kit/terminal/clock.h"

#include <cmath>

namespace doorkit {

void DosTime(Session& s, std::int16_t& hours, std::int16_t& minutes, std::int16_t& seconds,
             std::int16_t& hundredths) {
  TimeOfDay t = s.pc.clock.Now();
  hours = t.hours;
  minutes = t.minutes;
  seconds = t.seconds;
  hundredths = t.hundredths;
}

float SecondsOfDay(Session& s) {
  std::int16_t h, m, sec, hs;
  DosTime(s, h, m, sec, hs);
  std::int32_t whole = h * 3600 + m * 60 + sec;
  float reading = static_cast<float>(whole) + static_cast<float>(hs) / 100.0f;
  if (reading <= 1.0f) reading += 86400.0f;
  return reading;
}

std::int32_t WholeSecondsOfDay(Session& s) {
  return static_cast<std::int32_t>(std::nearbyint(SecondsOfDay(s)));
}

}  // namespace doorkit
