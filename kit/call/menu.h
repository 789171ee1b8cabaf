#pragma once
// A box with a list of choices and a highlight bar that the caller moves
// with the cursor keys (or 8 and 2) or jumps to with an item's hot key.
#include <cstdint>
#include <string_view>

#include "kit/terminal/session.h"

namespace doorkit {

/// items: element 0 is item 1. In an item "&" marks the next character as its
/// hot key, drawn in hotFg; "&&" shows one "&" and gives no hot key. Returns
/// the chosen item's number from 1, or -1 when the caller pressed ESC.
std::int16_t LightBarMenu(Session& s, std::int16_t top, std::int16_t left, std::int16_t bottom,
                          std::int16_t right, std::string_view title, std::string_view footer,
                          std::int16_t style, std::int16_t frameFg, std::int16_t shadowFg,
                          std::int16_t bg, std::int16_t titleFg, std::int16_t itemFg,
                          std::int16_t hotFg, std::int16_t barFg, std::int16_t barBg,
                          const TextList& items);

}  // namespace doorkit
