#pragma once
#include <cstdint>
#include <string>
#include <string_view>

#include "kit/terminal/session.h"

namespace doorkit {

/// Whether a field ends by itself once it is full, as a one-key answer does.
/// An Enter typed right after the key that filled it is taken as part of it
/// (GetKey drops it), not as the next field's.
enum class AutoEnter : bool { No, Yes };

/// Reads one line from the caller (or the sysop) into a bar of maxLength.
std::string InputField(Session& s, std::int16_t maxLength, std::int16_t fg, std::int16_t bg,
                       std::string_view initial, std::string_view mask, AutoEnter autoEnter);
/// The same with the flag as doors written for DOS pass it: "Y" or "y" ends
/// the full field by itself, anything else waits for Enter.
std::string InputField(Session& s, std::int16_t maxLength, std::int16_t fg, std::int16_t bg,
                       std::string_view initial, std::string_view mask, std::string_view autoEnter);

}  // namespace doorkit
