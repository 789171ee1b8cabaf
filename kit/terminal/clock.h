#pragma once
// The one clock of every timer: seconds since midnight with hundredths.
#include <cstdint>
#include <functional>

#include "kit/terminal/session.h"

namespace doorkit {

/// The time of day by the session's clock (Platform::clock), as DOS gives it.
void DosTime(Session& s, std::int16_t& hours, std::int16_t& minutes, std::int16_t& seconds,
             std::int16_t& hundredths);

/// The first second after midnight reads 86400.00-86401.00, so a wait of up to
/// a second that starts just before midnight still ends.
float SecondsOfDay(Session& s);
/// The same reading in double precision: single precision keeps only about
/// 8 ms near the end of the day, too coarse for timed waits that end within a
/// few ms of their limit.
double ExactSecondsOfDay(Session& s);
/// SecondsOfDay rounded to a whole second, halves to the even one: the form
/// IdleSince and MinuteMark hold.
std::int32_t WholeSecondsOfDay(Session& s);

/// The kit's timed wait: runs step until it reports done or limit seconds
/// have passed by the clock; true when the step finished it. Between steps
/// the time slice sleeps until what wake names arrives or the limit is
/// reached, so the wait ends on time and costs nothing meanwhile.
bool TimedWait(Session& s, float limit, WakeOn wake, const std::function<bool()>& step);

}  // namespace doorkit
