#pragma once
// Pipe colour codes ("|" and a letter) in the program's own texts, and the
// display of whole screen files.
#include <cstdint>
#include <string>
#include <string_view>

#include "kit/terminal/session.h"

namespace doorkit {

/// Sends text with its pipe colour codes (|W bright white, |w grey, |Y,
/// |C, |B ...) turned into SetColor requests; a code changes only the
/// foreground, and a "|" before anything but a code letter is text.
void ApplyPipeCodes(Session& s, std::string_view text);
/// Sends the screen file name (a DOS-style name; .ANS or .AVT added when it
/// has no extension) as it is: 0 when it was sent, -1 when there is no such
/// readable file (nothing is sent).
///@{
std::int16_t ShowAnsiFile(Session& s, std::string name);
std::int16_t ShowAvatarFile(Session& s, std::string name);
///@}
/// The same for a name taken as it is.
std::int16_t ShowFile(Session& s, const std::string& name);
/// Sends the file name's bytes as they are, a block at a time; a file that
/// cannot be read sends nothing.
void SendFile(Session& s, const std::string& name);

}  // namespace doorkit
