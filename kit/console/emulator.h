#pragma once
// The local screen emulator: interprets the ANSI and AVATAR bytes sent to the
// caller and draws them into the PC screen's window.
#include <cstdint>
#include <string_view>

#include "kit/session.h"

namespace doorkit {

void InitLocalScreen(Session& s);
void SetWindow(Session& s, std::int16_t left, std::int16_t top, std::int16_t right,
               std::int16_t bottom);
void LocalEmulator(Session& s, std::uint8_t b);
// The same as LocalEmulator on each byte of text, in order.
void LocalEmulateText(Session& s, std::string_view text);
void PlaceLocalCursor(Session& s);
void ShowLocalCursor(Session& s, bool visible);
std::uint8_t ReadLocalChar(const Session& s, std::int16_t row, std::int16_t col);
void ClearWindow(Session& s);
void ScrollAreaUp(Session& s, std::int16_t top, std::int16_t left, std::int16_t bottom,
                  std::int16_t right, std::int16_t lines);
void ScrollAreaDown(Session& s, std::int16_t top, std::int16_t left, std::int16_t bottom,
                    std::int16_t right, std::int16_t lines);
void ReportCursor(Session& s, std::int16_t col, std::int16_t row);

}  // namespace doorkit
