#pragma once
// Key input: one pass of the call's housekeeping and at most one key.
#include <cstdint>
#include <string>
#include <vector>

#include "kit/session.h"
#include "kit/platform/pc_screen.h"

namespace doorkit {

std::string GetKey(Session& s, std::int16_t& fromLocal);

// The caller's screen area held around a shell or a chat.
using ScreenBuffer = std::vector<Cell>;
void SaveScreen(Session& s, ScreenBuffer& buffer, std::int16_t top, std::int16_t left,
                std::int16_t bottom, std::int16_t right);
void CopyScreenRect(const Session& s, ScreenBuffer& buffer, std::int16_t top, std::int16_t left,
                    std::int16_t bottom, std::int16_t right, std::int16_t page, std::int16_t fast);

// Clears the whole PC screen in its own text colour; the emulator's state is
// not touched.
void ClearLocalScreen(Session& s);

}  // namespace doorkit
