#pragma once
// Key input: one pass of the call's housekeeping and at most one key.
#include <cstdint>
#include <string>
#include <vector>

#include "kit/terminal/session.h"

namespace doorkit {

std::string GetKey(Session& s, std::int16_t& fromLocal);

}  // namespace doorkit
