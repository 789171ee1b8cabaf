#pragma once
// AVATAR area and editing codes; nothing is sent outside AVATAR mode.
#include <cstdint>
#include <string_view>

#include "kit/terminal/session.h"

namespace doorkit {

void AvatarClearArea(Session& s, std::int16_t rows, std::int16_t cols, std::int16_t fg,
                     std::int16_t bg);
void AvatarInitArea(Session& s, std::int16_t rows, std::int16_t cols, std::int16_t fg,
                    std::int16_t bg, std::string_view ch);
void AvatarScrollUp(Session& s, std::int16_t top, std::int16_t left, std::int16_t bottom,
                    std::int16_t right, std::int16_t lines);
void AvatarScrollDown(Session& s, std::int16_t top, std::int16_t left, std::int16_t bottom,
                      std::int16_t right, std::int16_t lines);
void AvatarDeleteChar(Session& s);
void AvatarInsertMode(Session& s);
void AvatarRepeatPattern(Session& s, std::string_view pattern, std::int16_t count);

}  // namespace doorkit
