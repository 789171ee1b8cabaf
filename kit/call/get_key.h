#pragma once
// Key input: one pass of the call's housekeeping and at most one key.
#include <cstdint>
#include <string>
#include <vector>

#include "kit/terminal/session.h"

namespace doorkit {

std::string GetKey(Session& s, std::int16_t& fromLocal);

// One pass of the call's rules while the output pump waits for the line: the
// minute tick with the time and idle limits, the carrier (a stop signal
// included) and the sysop's keys that need no line go on; other local keys
// wait for GetKey. RunDoor hands it to the pump once for the call
// (Session::keepRulesWhileLineWaits); a test over the fakes does the same.
void KeepRulesWhileLineWaits(Session& s);

}  // namespace doorkit
