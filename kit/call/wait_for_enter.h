#pragma once
#include <cstdint>
#include <string_view>

#include "kit/terminal/session.h"

namespace doorkit {

/// Shows text at row, col and waits for Enter from either side; a plain
/// caller is not kept waiting.
void WaitForEnter(Session& s, std::string_view text, std::int16_t fg, std::int16_t bg,
                  std::int16_t row, std::int16_t col);

}  // namespace doorkit
