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
/// Enter is CR, and from the caller also CR LF, CR NUL (the NUL or LF
/// dropped) or an LF alone, as raw TCP clients and some web gateways send it.
/// An Enter that comes as the next key of the side whose one-key answer has
/// just filled a field (InputField with AutoEnter::Yes) is dropped: "Y" and
/// Enter typed out of habit is one answer.
///
/// The rules: each minute takes a minute off TimeLeft; at 0, after three
/// minutes without a key or output, on a hang-up (carrier, end of stream,
/// SIGHUP, SIGTERM) and on the sysop's F7 or F9 the call ends: the drop file
/// is written back and ProgramEnded is thrown, so GetKey does not return.
/// The sysop's F8 (shell), F10 (chat), Ctrl+PgUp/PgDn (time) and
/// Ctrl+Right/Left (security) are served here and give no key.
std::string GetKey(Session& s, std::int16_t& fromLocal);

/// From here on only keys typed once the caller can see the screen count:
/// the next GetKey first sends what waits for the caller (waiting under the
/// call's rules while the line takes it) and drops every byte the caller sent
/// before that instant. A key that came before the caller could see the
/// screen (an Enter a BBS passed on from its menu, line noise at connect)
/// answers nothing; a key typed after it is kept. Local keys stay. The
/// screen drawn before that GetKey still leaves in one write.
void DropKeysSentBeforeNextWait(Session& s);

}  // namespace doorkit
