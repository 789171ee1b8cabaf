#pragma once
// The BBS's drop file: read at start, written back with the time left at the
// end, and the door's orderly exit.
#include <string>

#include "kit/terminal/session.h"

namespace doorkit {

// Full path of the drop file that DropFileType and NodeNumber name.
std::string DropFilePath(const Session& s);
void ReadDropFile(Session& s);
void WriteDropFile(Session& s);
[[noreturn]] void DoorExit(Session& s);

}  // namespace doorkit
