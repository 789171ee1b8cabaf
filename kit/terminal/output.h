#pragma once
// The output pump: every byte for the caller passes through EmitText, which
// draws it on the local screen first and then hands the whole text to the
// connection. What the door sends between two waits leaves in one write when
// it next waits (the time slice sends it), or once a few kB wait.
#include <cstdint>
#include <string_view>

#include "kit/terminal/session.h"

namespace doorkit {

void EmitText(Session& s, std::string_view text);
void SendText(Session& s, std::string_view text);
void PrintText(Session& s, std::string_view text);   // macros, then pipe codes
void SendRaw(Session& s, std::string_view text);     // connection only
std::string ApplyMacros(const Session& s, std::string_view text);
void NewLines(Session& s, std::int16_t count);
void EraseBack(Session& s, std::int16_t count);
void SetLineDtr(Session& s, std::int16_t state);
// Sends what waits for the caller now, for a door about to be busy a while
// without waiting for a key (a save that may wait for another node's lock).
void SendWaitingOutput(Session& s);

}  // namespace doorkit
