#pragma once
// A caller whose terminal speaks UTF-8 (the command line's UTF8 word): each
// code page 437 character sent leaves as its UTF-8 form, and what the caller
// types is read back into code page 437, so the door, the local screen and
// the files see code page 437 alone. Codes pass as they are: control bytes,
// ANSI sequences, and AVATAR codes with their parameter bytes.
#include <string>
#include <string_view>

#include "kit/terminal/session.h"

namespace doorkit {

/// Draws text on the local screen and gives what the caller gets for it.
std::string DrawForUtf8Caller(Session& s, std::string_view text);

/// The caller's next key from the connection, as GetKey gives it: one byte,
/// or empty while a character is still coming in or when code page 437 has
/// none for it. Without the UTF8 word, the byte as it came.
std::string ReadCallerByte(Session& s);

}  // namespace doorkit
