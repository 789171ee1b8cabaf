#include <string>

#include "kit/platform/files.h"
#include "kit/startup/drop_file.h"
#include "kit/startup/drop_file_formats.h"
#include "kit/startup/startup.h"
#include "kit/terminal/codes.h"

namespace doorkit {

namespace {

// Writes the drop file back; on failure returns the line that says so and
// leaves the BBS's file as it was.
std::string WriteBack(Session& s) {
  // A call on standard input or a socket keeps the port line the BBS wrote:
  // the door never rewrites a port number it did not use.
  const std::string content = BuildDropFile(s.info, IsStream(s.link));
  const std::string path = ResolveDosPath(DropFilePath(s));
  std::string error;
  if (ReplaceFile(path, content, &error)) return {};
  return path + " not written back: " + error;
}

}  // namespace

void WriteDropFile(Session& s) {
  std::string failure;
  if (IsDropFileType(s.info.DropFileType)) failure = WriteBack(s);
  // The reset goes out before the connection closes, so the caller's
  // terminal is back to light grey on black when the BBS takes over.
  SetColor(s, 7, 0);
  if (HasConnection(s)) {
    s.port->Close();
    s.port.reset();
  }
  s.pc.screen.SetTextColor(0x07);
  // Told last, in the light grey just set, where the sysop can read it.
  if (!failure.empty()) NoteFileFailure(s, failure);
}

void DoorExit(Session& s) {
  WriteDropFile(s);
  EndProgram(s.EndCode);
}

}  // namespace doorkit
