#pragma once
// Key input: one pass of the call's housekeeping and at most one key.
#include <cstdint>
#include <string>
#include <vector>

#include "kit/terminal/session.h"

namespace doorkit {

// withinMs bounds the wait further (a key reader's wait for the rest of an
// escape sequence); kUntilDue leaves it to the next tick and the time slice.
std::string GetKey(Session& s, std::int16_t& fromLocal, int withinMs = TimeSlice::kUntilDue);

// The caller's next key from the connection, as GetKey gives it: one byte,
// or empty while a character is still coming in or when code page 437 has
// none for it. Without the UTF8 word, the byte as it came.
std::string ReadCallerByte(Session& s);

// One pass of the call's rules while the output pump waits for the line: the
// minute tick with the time and idle limits, the carrier (a stop signal
// included) and the sysop's keys that need no line go on; other local keys
// wait for GetKey. RunDoor hands it to the pump once for the call
// (Session::keepRulesWhileLineWaits); a test over the fakes does the same.
void KeepRulesWhileLineWaits(Session& s);

}  // namespace doorkit
