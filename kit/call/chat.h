#pragma once
// The sysop's split-screen chat with the caller: the caller's pane above,
// the sysop's below, each a ring of ten lines with word wrap.
#include "kit/terminal/session.h"

namespace doorkit {

/// Runs until the sysop presses ESC. Keys come through GetKey, so the call's
/// rules and the other sysop keys stay in force.
void ChatMode(Session& s);

}  // namespace doorkit
