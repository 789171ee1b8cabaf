#pragma once
// What the sysop types at a terminal, as the door's code page 437 bytes.
#include <string>
#include <string_view>

namespace ws41cfg {

// A line typed at a UTF-8 terminal: each character becomes its code page
// 437 byte ("?" when it has none), a byte that is not UTF-8 is kept as it
// is, and control keys (Esc and the keys that send escape sequences, Tab,
// and other control characters) are left out.
std::string TypedAtTerminal(std::string_view typed);

}  // namespace ws41cfg
