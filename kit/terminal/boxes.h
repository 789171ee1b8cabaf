#pragma once
// Framed boxes on the caller's screen; nothing is sent to a plain terminal.
#include <cstdint>
#include <string_view>

#include "kit/terminal/session.h"

namespace doorkit {

/// style 1: single line with a shadow (top and left in frameFg, right and
/// bottom in shadowFg); 2: single line; 3: double line. Title and footer are
/// centred on the top and bottom edge and sent as they are.
void DrawBox(Session& s, std::int16_t top, std::int16_t left, std::int16_t bottom,
             std::int16_t right, std::string_view title, std::string_view footer,
             std::int16_t style, std::int16_t frameFg, std::int16_t shadowFg, std::int16_t bg,
             std::int16_t titleFg);

}  // namespace doorkit
