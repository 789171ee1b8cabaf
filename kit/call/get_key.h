#pragma once
// Key input: one pass of the call's housekeeping and at most one key.
#include <cstdint>
#include <string>
#include <vector>

#include "kit/terminal/session.h"

namespace doorkit {

/// One pass of the call's rules and at most one key. It gives the time
/// slice up until something is due (a key, the caller, the next minute
/// tick; a shorter TimeSlice::SetLength to return sooner), so a loop of
/// GetKey is how a door waits. Returns the key: empty when none came, one
/// byte, or byte 0 and a scan code for the sysop's extended keys; fromLocal
/// is set to 1 for a key of the sysop's keyboard, 0 for the caller's (left
/// as it was when no key came).
///
/// The rules: each minute takes a minute off TimeLeft; at 0, after three
/// minutes without a key or output, on a hang-up (carrier, end of stream,
/// SIGHUP, SIGTERM) and on the sysop's F7 or F9 the call ends: the drop file
/// is written back and ProgramEnded is thrown, so GetKey does not return.
/// The sysop's F8 (shell), F10 (chat), Ctrl+PgUp/PgDn (time) and
/// Ctrl+Right/Left (security) are served here and give no key.
std::string GetKey(Session& s, std::int16_t& fromLocal);


}  // namespace doorkit
