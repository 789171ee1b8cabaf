#pragma once
// Key input: one pass of the call's housekeeping and at most one key.
#include <cstdint>
#include <string>
#include <vector>

#include "kit/terminal/session.h"

namespace doorkit {

// Enter is CR, and from the caller also CR LF, CR NUL (the NUL or LF
// dropped) or an LF alone, as raw TCP clients and some web gateways send it.
// An Enter that comes as the next key of the side whose one-key answer has
// just filled a field (InputField with AutoEnter::Yes) is dropped: "Y" and
// Enter typed out of habit is one answer.
std::string GetKey(Session& s, std::int16_t& fromLocal);

// From here on only keys typed once the caller can see the screen count:
// the next GetKey first sends what waits for the caller (waiting under the
// call's rules while the line takes it) and drops every byte the caller sent
// before that instant. A key that came before the caller could see the
// screen (an Enter a BBS passed on from its menu, line noise at connect)
// answers nothing; a key typed after it is kept. Local keys stay. The
// screen drawn before that GetKey still leaves in one write.
void DropKeysSentBeforeNextWait(Session& s);

}  // namespace doorkit
