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

double ExactSecondsOfDay(Session& s) {
  std::int16_t h, m, sec, hs;
  DosTime(s, h, m, sec, hs);
  double reading = h * 3600 + m * 60 + sec + hs / 100.0;
  if (reading <= 1.0) reading += 86400.0;
  return reading;
}

std::int32_t WholeSecondsOfDay(Session& s) {
  return static_cast<std::int32_t>(std::nearbyint(SecondsOfDay(s)));
}

namespace {

// Seconds from start to now by SecondsOfDay. A difference below zero is a
// wait that went past the first second after midnight (read as 86400-86401)
// or a clock put back: counted across the day, so the wait still ends
// rather than a day or an hour later.
double Waited(double start, double now) {
  double waited = now - start;
  if (waited < 0) waited += 86400.0;
  return waited;
}

}  // namespace

// The time slice is told how long is left by the clock the wait is measured
// on; a wake a hair early (the clock counts hundredths) sleeps again for the
// rest.
bool TimedWait(Session& s, float limit, WakeOn wake, const std::function<bool()>& step) {
  const double start = ExactSecondsOfDay(s);
  for (;;) {
    if (step()) return true;
    // A tenth of a millisecond is none: the float limit is a hair off its
    // hundredths.
    const double left = limit - Waited(start, ExactSecondsOfDay(s));
    if (left < 1e-4) return false;
    s.pc.timeSlice.Release(static_cast<int>(std::ceil(left * 1000.0 - 0.1)), wake);
  }
}

}  // namespace doorkit
