#pragma once
// A caller whose terminal speaks UTF-8 (the UTF8 word, or found during the
// call): each code page 437 character sent leaves as its UTF-8 form. Codes
// pass as they are: control bytes, ANSI sequences, and AVATAR codes with
// their parameter bytes.
//
// What any caller types is read back into code page 437: a valid character
// of several UTF-8 bytes gives its code page 437 byte (nothing when code
// page 437 lacks it, or has it only as the glyph of a control byte), whatever
// the output's character set, since a BBS may convert the door's output and
// pass the caller's typing through as it is; any other high byte is code page
// 437 itself. A character's bytes count as one only when they have all come
// in by the time its first is read (they come in one packet from every
// terminal). So the door, the local screen and the files see code page 437
// alone.
#include <string>
#include <string_view>

#include "kit/terminal/session.h"

namespace doorkit {

/// Draws text on the local screen and gives what the caller gets for it.
std::string DrawForUtf8Caller(Session& s, std::string_view text);

/// Whether a byte from the caller waits: in the connection, or read ahead.
bool CallerBytesWaiting(Session& s);

/// The caller's next key from the connection, as GetKey gives it: one byte,
/// or empty when what came was the answer to the character-set probe or a
/// character code page 437 has none for.
std::string ReadCallerByte(Session& s);

/// Takes what the connection has told of the caller's terminal (telnet's
/// answers, a pty's size) into the session, and settles the character-set
/// test once its answer came or its time ran out.
void NoteCallerTerminal(Session& s);

/// The probe's answer window: a terminal that has not answered by then is
/// taken for one that shows bytes.
constexpr float kCharsetAnswerWindow = 5.0f;
/// The probe goes to this row, so that its answer is no function key's
/// sequence (xterm's modified F3 is ESC [ 1 ; m R).
constexpr int kCharsetProbeRow = 2;

/// Found UTF-8: the rest of the call speaks it; Charset.repaint asks key input
/// to draw the caller's screen again.
void SwitchCallerToUtf8(Session& s);

/// "UTF-8" or "CP437": what the call speaks now.
const char* CallerCharsetName(const Session& s);

}  // namespace doorkit
