#pragma once
// The local screen emulator: interprets the ANSI and AVATAR bytes sent to the
// caller and draws them into the PC screen's window. It knows nothing of a
// call: a cursor report goes back through its host's Reply.
#include <cstdint>
#include <string_view>

#include "kit/screen/screen_host.h"

namespace doorkit {

void InitLocalScreen(ScreenHost& s);
void SetWindow(ScreenHost& s, std::int16_t left, std::int16_t top, std::int16_t right,
               std::int16_t bottom);
// The door's window above the status rows (kWindowTop ... kWindowBottom).
void SetDoorWindow(ScreenHost& s);
void LocalEmulator(ScreenHost& s, std::uint8_t b);
// The same as LocalEmulator on each byte of text, in order.
void LocalEmulateText(ScreenHost& s, std::string_view text);
void PlaceLocalCursor(ScreenHost& s);
void ShowLocalCursor(ScreenHost& s, bool visible);
std::uint8_t ReadLocalChar(const ScreenHost& s, std::int16_t row, std::int16_t col);
void ClearWindow(ScreenHost& s);
void ScrollAreaUp(ScreenHost& s, std::int16_t top, std::int16_t left, std::int16_t bottom,
                  std::int16_t right, std::int16_t lines);
void ScrollAreaDown(ScreenHost& s, std::int16_t top, std::int16_t left, std::int16_t bottom,
                    std::int16_t right, std::int16_t lines);
void ReportCursor(ScreenHost& s, std::int16_t col, std::int16_t row);
// Whether a byte from 128 up would now be read as data of a code (a
// parameter of an AVATAR code or of ^Y, a ^V ^Y pattern, a tune) instead of
// being drawn as a character.
bool HighByteIsCodeData(const ScreenHost& s);

}  // namespace doorkit
