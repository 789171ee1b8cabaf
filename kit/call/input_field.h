#pragma once
#include <cstdint>
#include <string>
#include <string_view>

#include "kit/terminal/session.h"

namespace doorkit {

// Reads one line from the caller (or the sysop) into a bar of maxLength.
std::string InputField(Session& s, std::int16_t maxLength, std::int16_t fg, std::int16_t bg,
                       std::string_view initial, std::string_view mask,
                       std::string_view autoEnter);

}  // namespace doorkit
