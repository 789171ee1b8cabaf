#pragma once
// The output pump: every byte for the caller passes through EmitText, which
// draws it on the local screen first and then hands the whole text to the
// connection. What the door sends between two waits leaves in one write when
// it next waits (the time slice sends it), or once a few kB wait.
#include <cstdint>
#include <string_view>

#include "kit/terminal/session.h"

namespace doorkit {

/// The output pump: text goes onto the local screen first, then to the
/// caller's connection, where it leaves in one write when the door next
/// waits. It counts as activity for the idle limit. Past a few kB waiting
/// for a slow line it waits for the line, keeping the call's rules (which
/// may end the call by ProgramEnded).
void EmitText(Session& s, std::string_view text);
/// Data as it is, to both screens (through EmitText): typed keys, file
/// contents, a caller's name. No macros, no pipe codes.
void SendText(Session& s, std::string_view text);
void PrintText(Session& s, std::string_view text);  ///< macros, then pipe codes
void SendRaw(Session& s, std::string_view text);    ///< connection only
/// text with each of the door's macros (DoorInfo::MacroNames) replaced by
/// its text; a replacement is not searched again for its own name.
std::string ApplyMacros(const Session& s, std::string_view text);
/// Sends count new lines (CR LF).
void NewLines(Session& s, std::int16_t count);
/// Erases count characters before the cursor (backspace, blank, backspace).
void EraseBack(Session& s, std::int16_t count);
/// Raises (state not 0) or drops the line's DTR, for a door that hangs up
/// itself; the carrier watch goes off, so output after it does not end the
/// call. Nothing in a local run.
void SetLineDtr(Session& s, std::int16_t state);

/// Sends what waits for the caller now, for a door about to be busy a while
/// without waiting for a key (a save that may wait for another node's lock).
void SendWaitingOutput(Session& s);

}  // namespace doorkit
