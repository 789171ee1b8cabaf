#pragma once
// The local screen emulator: interprets the ANSI and AVATAR bytes sent to the
// caller and draws them into the PC screen's window. It knows nothing of a
// call: a cursor report goes back through its host's Reply.
#include <cstdint>
#include <string_view>

#include "kit/screen/screen_host.h"

namespace doorkit {

/// Puts the emulator in its first state: the whole screen as its window,
/// grey on black, no code under way, mono or colour from the video mode.
void InitLocalScreen(ScreenHost& s);
/// Makes left, top to right, bottom (inclusive, from 1; clipped to the
/// screen) the window that text scrolls in, and homes the cursor in it.
void SetWindow(ScreenHost& s, std::int16_t left, std::int16_t top, std::int16_t right,
               std::int16_t bottom);
/// Carries out one byte the caller is sent, as the caller's terminal would:
/// a character is drawn at the cursor, a control byte or a byte of an ANSI,
/// AVATAR or music code moves the emulator on.
void LocalEmulator(ScreenHost& s, std::uint8_t b);
/// The same as LocalEmulator on each byte of text, in order.
void LocalEmulateText(ScreenHost& s, std::string_view text);
/// Puts the PC's hardware cursor where the emulator's cursor is.
void PlaceLocalCursor(ScreenHost& s);
/// Shows or hides the PC's hardware cursor.
void ShowLocalCursor(ScreenHost& s, bool visible);
/// The character at row, col (from 1) of the local screen.
std::uint8_t ReadLocalChar(const ScreenHost& s, std::int16_t row, std::int16_t col);
/// Blanks the window in the current attribute and homes the cursor.
void ClearWindow(ScreenHost& s);
/// Scrolls the area top, left to bottom, right (inclusive, from 1) up or
/// down by lines, blanks in the current attribute coming in.
///@{
void ScrollAreaUp(ScreenHost& s, std::int16_t top, std::int16_t left, std::int16_t bottom,
                  std::int16_t right, std::int16_t lines);
void ScrollAreaDown(ScreenHost& s, std::int16_t top, std::int16_t left, std::int16_t bottom,
                    std::int16_t right, std::int16_t lines);
///@}
/// Answers a cursor-position request: ESC [ row ; col R through
/// ScreenHost::Reply.
void ReportCursor(ScreenHost& s, std::int16_t col, std::int16_t row);

/// Whether a byte from 128 up would now be read as data of a code (a
/// parameter of an AVATAR code or of ^Y, a ^V ^Y pattern, a tune) instead of
/// being drawn as a character.
bool HighByteIsCodeData(const ScreenHost& s);

}  // namespace doorkit
