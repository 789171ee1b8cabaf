#pragma once
// The options file and the lock-out list as bytes: what ReadOptions and
// CheckLockOut make of a file's content, without the file.
#include <optional>
#include <string>
#include <string_view>

#include "door/options.h"

namespace ws41 {

// The nine values of an options file's content. When the door cannot use
// them, nothing, with reason set to one line saying why.
std::optional<DoorOptions> ParseOptions(std::string_view content, std::string& reason);

// Whether a line of the list, in capitals, equals callerKey byte for byte.
bool ListHolds(std::string_view listContent, std::string_view callerKey);

}  // namespace ws41
