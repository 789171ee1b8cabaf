#pragma once
// What the caller's terminal understands, found by a probe whose reported
// cursor column differs between ANSI and AVATAR terminals.
#include <cstdint>
#include <string_view>

#include "kit/terminal/session.h"

namespace doorkit {

/// 0 no answer (plain), 1 ANSI, 2 AVATAR, 3 local mode (nothing tested).
/// GraphicsMode is left as it is.
std::int16_t DetectAnsi(Session& s);

/// Whether an ANSI caller's terminal speaks UTF-8, found without the caller
/// doing anything and without waiting. Call it where the caller's screen may
/// be cleared (it clears it, as DetectAnsi does), before the first screen:
///   - It tests only a caller with a connection in ANSI mode, once a call,
///     and not when the UTF8 or CP437 word settled the question.
///   - It sends a code page 437 character as its UTF-8 bytes at row 2,
///     column 1, and a cursor-position request, then erases the character
///     and homes the cursor. A terminal that decodes UTF-8 reports column 2;
///     one that shows bytes reports column 4.
///   - Over telnet the client's answer to the character-set offer counts
///     too, whichever comes first.
///   - The answer is read by GetKey as it comes, never as a key, however late;
///     only one within kCharsetAnswerWindow seconds counts. No answer: code
///     page 437, as before.
///   - Found UTF-8, the caller's screen is drawn again from the cells (at the
///     next GetKey) and the rest of the call speaks UTF-8 as with the UTF8
///     word (utf8_caller.h); CallerCharsetName says which.
void TestCallerCharset(Session& s);
/// What it sends after the clear: light shade (U+2591) at row 2, the position
/// request, then the shade erased and the cursor home, where the clear left it.
inline constexpr std::string_view kCharsetProbe =
    "\x1b[2;1H\xe2\x96\x91\x1b[6n\x1b[2;1H\x1b[K\x1b[H";

}  // namespace doorkit
