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

}  // namespace doorkit
