#pragma once
// AVATAR area and editing codes; nothing is sent outside AVATAR mode.
#include <cstdint>
#include <string_view>

#include "kit/terminal/session.h"

namespace doorkit {

// Each call sends its AVATAR code to an AVATAR caller only, and nothing to
// any other; the local screen carries it out too.

/// Clears the area of rows by cols from the cursor in colour fg on bg.
void AvatarClearArea(Session& s, std::int16_t rows, std::int16_t cols, std::int16_t fg,
                     std::int16_t bg);
/// Fills the area of rows by cols from the cursor with the first character
/// of ch in fg on bg; nothing for an empty ch.
void AvatarInitArea(Session& s, std::int16_t rows, std::int16_t cols, std::int16_t fg,
                    std::int16_t bg, std::string_view ch);
/// Scrolls the area top, left to bottom, right (inclusive, from 1) by lines
/// up or down.
///@{
void AvatarScrollUp(Session& s, std::int16_t top, std::int16_t left, std::int16_t bottom,
                    std::int16_t right, std::int16_t lines);
void AvatarScrollDown(Session& s, std::int16_t top, std::int16_t left, std::int16_t bottom,
                      std::int16_t right, std::int16_t lines);
///@}
/// Deletes the character under the cursor, the rest of the line moving left.
void AvatarDeleteChar(Session& s);
/// Turns insert mode on until the next AVATAR code.
void AvatarInsertMode(Session& s);
/// Sends pattern count times in AVATAR's repeat code (longer runs and
/// patterns in pieces); nothing for a negative count.
void AvatarRepeatPattern(Session& s, std::string_view pattern, std::int16_t count);

}  // namespace doorkit
