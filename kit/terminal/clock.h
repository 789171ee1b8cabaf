#pragma once
// The one clock of every timer: seconds since midnight with hundredths.
#include <cstdint>

#include "kit/terminal/session.h"

namespace doorkit {

void DosTime(Session& s, std::int16_t& hours, std::int16_t& minutes, std::int16_t& seconds,
             std::int16_t& hundredths);
// The first second after midnight reads 86400.00-86401.00, so a wait of up to
// a second that starts just before midnight still ends.
float SecondsOfDay(Session& s);
// SecondsOfDay rounded to a whole second, halves to the even one: the form
// IdleSince and MinuteMark hold.
std::int32_t WholeSecondsOfDay(Session& s);

}  // namespace doorkit
