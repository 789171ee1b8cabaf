#pragma once
// What `ws41 --help` prints: the command-line words, one a line, and an
// example for each way a BBS starts the door.
#include <string>

namespace ws41 {

const std::string& DoorUsage();

}  // namespace ws41
