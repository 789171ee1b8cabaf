#pragma once
// A door program on Linux in one call: the sysop's console (unless the
// caller is on the standard streams), the caller's connection, the session,
// and the orderly end. A door's main is
//   int main(int argc, char** argv) { return doorkit::RunDoor(argc, argv, "mydoor", MyDoor); }
#include <functional>
#include <string>
#include <vector>

#include "kit/terminal/session.h"

namespace doorkit {

// Runs door(s, words) and gives the exit code it ended with. The door ends
// by ProgramEnded (DoorExit, GetKey's exits, a start-up failure); the last
// screen stays on the sysop's terminal, the terminal is put back, and the
// exit notes and message go to standard error. name prefixes the message of
// an unexpected failure.
int RunDoor(int argc, char** argv, const char* name,
            const std::function<void(Session&, const std::vector<std::string>&)>& door);

}  // namespace doorkit
