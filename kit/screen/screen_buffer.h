#pragma once
// Whole rectangles of the local screen's cells, as the PC's video memory
// gives them: held around a shell or a chat, and cleared.
#include <cstdint>
#include <vector>

#include "kit/screen/screen_host.h"

namespace doorkit {

/// Cells of a screen area, row after row.
using ScreenBuffer = std::vector<Cell>;
/// Copies the local screen's cells of top, left to bottom, right (inclusive,
/// from 1; cells off the screen are left out) into buffer. page and fast
/// are kept for doors written for DOS and change nothing.
void CopyScreenRect(const ScreenHost& s, ScreenBuffer& buffer, std::int16_t top, std::int16_t left,
                    std::int16_t bottom, std::int16_t right, std::int16_t page, std::int16_t fast);

/// Clears the whole PC screen in its own text colour; the emulator's state is
/// not touched.
void ClearLocalScreen(ScreenHost& s);

}  // namespace doorkit
