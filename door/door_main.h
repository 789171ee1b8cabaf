#pragma once
#include <string>
#include <vector>

#include "kit/terminal/session.h"

namespace ws41 {

// The door's whole run, from start-up to the exit; ends only by ProgramEnded.
[[noreturn]] void DoorMain(doorkit::Session& s, const std::vector<std::string>& words);

}  // namespace ws41
