#pragma once
// The bulletin screens the BBS shows later callers, and the message store
// "LastMsg.WS4" that carries the earlier message into them.
#include <array>
#include <string>
#include <string_view>

#include "door/options.h"

namespace ws41 {

using TypedLines = std::array<std::string, 7>;

// Writes the screens of options.ScreenType (paths relative to dir), then makes
// this message the stored one. False, with problem set to one line naming the
// file and the reason, when a file cannot be written; the old files are then
// as they were.
bool WriteScreens(const std::string& dir, const TypedLines& lines, std::string_view userName,
                  const DoorOptions& options, std::string& problem);

}  // namespace ws41
