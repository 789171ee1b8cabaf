#pragma once
// What the caller's terminal understands, found by a probe whose reported
// cursor column differs between ANSI and AVATAR terminals.
#include <cstdint>

#include "kit/terminal/session.h"

namespace doorkit {

/// 0 no answer (plain), 1 ANSI, 2 AVATAR, 3 local mode (nothing tested).
/// GraphicsMode is left as it is.
std::int16_t DetectAnsi(Session& s);

}  // namespace doorkit
