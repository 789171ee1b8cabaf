#pragma once
// The BBS's drop file: read at start, written back with the time left at the
// end, and the door's orderly exit.
#include <string>

#include "kit/terminal/session.h"

namespace doorkit {

/// Full path of the drop file that DropFileType and NodeNumber name.
std::string DropFilePath(const Session& s);
/// Reads the drop file of the call (DropFilePath) into the door record;
/// DoorStartup calls it. An unknown type, a missing or unreadable file or
/// one that is no drop file of its type ends the program (StartupFailure).
void ReadDropFile(Session& s);
/// Writes the drop file back with the record's TimeLeft (and SecurityLevel
/// and GraphicsMode where the format has them), keeping every other byte;
/// resets the caller's colour and closes the connection. A file that cannot
/// be written back, or that another program replaced during the call, is
/// left alone with a note (NoteFileFailure).
void WriteDropFile(Session& s);
/// The door's end: WriteDropFile, then EndProgram with the call's endCode
/// (kExitNormal, or kExitFileFailure after a file failure). Never returns.
[[noreturn]] void DoorExit(Session& s);

}  // namespace doorkit
