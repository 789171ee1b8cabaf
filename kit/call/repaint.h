#pragma once
// A saved rectangle of the local screen sent back to the caller with its
// colours, after the sysop's shell or a chat.
#include <cstdint>
#include <string_view>

#include "kit/screen/screen_buffer.h"
#include "kit/terminal/session.h"

namespace doorkit {

/// The caller's screen area held around a shell or a chat; nothing is held
/// for a plain caller, whose screen the door cannot repaint.
void SaveScreen(Session& s, ScreenBuffer& buffer, std::int16_t top, std::int16_t left,
                std::int16_t bottom, std::int16_t right);

/// Whether each row goes out whole, or without its trailing blanks on black
/// (the caller's screen has just been cleared).
enum class RowTrim : bool { FullRows, TrailingBlanks };
/// Draws buffer (as SaveScreen held it) back on both screens in the area
/// top, left to bottom, right; nothing for a plain caller or a buffer
/// smaller than the area.
void RepaintScreen(Session& s, const ScreenBuffer& buffer, std::int16_t top, std::int16_t left,
                   std::int16_t bottom, std::int16_t right, RowTrim trim);
/// The same with the flag as doors written for DOS pass it:
/// trim "N" sends every row in full; any other value leaves out each row's
/// trailing blanks on black (the caller's screen has just been cleared).
void RepaintScreen(Session& s, const ScreenBuffer& buffer, std::int16_t top, std::int16_t left,
                   std::int16_t bottom, std::int16_t right, std::string_view trim);
/// Cells a buffer of that rectangle of the caller's screen area needs; -1
/// when the rectangle leaves rows 1-23 or columns 1-80.
std::int16_t ScreenBufferSize(std::int16_t top, std::int16_t left, std::int16_t bottom,
                              std::int16_t right);

}  // namespace doorkit
