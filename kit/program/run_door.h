#pragma once
// A door program on Linux in one call: the sysop's console (unless the
// caller is on the standard streams), the caller's connection, the session,
// and the orderly end. A door's main is
//   int main(int argc, char** argv) {
//     return doorkit::RunDoor(argc, argv, {"mydoor", "1.0", kMyUsage}, MyDoor);
//   }
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "kit/terminal/session.h"

namespace doorkit {

/// What a door program says of itself.
struct DoorProgram {
  std::string_view name;     ///< prefixes the program's own messages
  std::string_view version;  ///< what --version prints after the name

  std::string_view usage;  ///< what --help prints, ending in a newline
};

/// Runs door(s, words) and gives the exit code it ended with. First, before
/// anything is drawn or opened: --help, -h or -? prints the usage and --version
/// the name and version on standard output (exit 0); any other word beginning
/// with -- is refused with a line on standard error (exit kExitUsage). The door
/// ends by ProgramEnded (DoorExit, GetKey's exits, a start-up failure); the
/// last screen stays on the sysop's terminal, the terminal is put back, and
/// the exit notes and message go to standard error.
int RunDoor(int argc, char** argv, const DoorProgram& program,
            const std::function<void(Session&, const std::vector<std::string>&)>& door);

}  // namespace doorkit
