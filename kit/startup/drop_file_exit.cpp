#include <string>

#include "kit/platform/files.h"
#include "kit/startup/drop_file.h"
#include "kit/startup/drop_file_formats.h"
#include "kit/startup/startup.h"
#include "kit/terminal/call_log.h"
#include "kit/terminal/codes.h"

namespace doorkit {

namespace {

// Writes the drop file back; on failure returns the line that says so and
// leaves the BBS's file as it was.
std::string WriteBack(Session& s) {
  // A call on standard input or a socket keeps the port line the BBS wrote:
  // the door never rewrites a port number it did not use.
  const std::string path = ResolveDosPath(DropFilePath(s));
  // The BBS's file as it is now, not as it was at the start, is what a
  // write-back would replace: a different one is left alone.
  if (s.info.DropFileIdentity) {
    const auto now = IdentityOf(path);
    if (!now) return path + " not written back: it was removed during the call";
    if (*now != *s.info.DropFileIdentity)
      return path + " not written back: another program replaced or changed it during the call";
  }
  const std::string content = BuildDropFile(s.info, IsStream(s.link));
  if (s.trace) s.trace->Record("drop file written back: " + path, content);
  std::string error;
  // Through a symbolic link only to a file of the link's owner: no one can
  // point the write-back at someone else's file.
  if (!ReplaceFile(path, content, error, LinkRule::SameOwner))
    return path + " not written back: " + error;
  s.info.DropFileIdentity = IdentityOf(path);
  return {};
}

}  // namespace

void WriteDropFile(Session& s) {
  std::string failure;
  if (IsDropFileType(s.info.DropFileType)) {
    failure = WriteBack(s);
    if (failure.empty())
      LogEvent(s, "drop file written back: " + std::to_string(s.info.TimeLeft) +
                      " minutes left, level " + std::to_string(s.info.SecurityLevel));
  }
  // The reset goes out before the connection closes, so the caller's
  // terminal is back to light grey on black when the BBS takes over.
  SetColor(s, 7, 0);
  if (HasConnection(s)) {
    s.port->Close();
    s.port.reset();
  }
  s.pc.video.SetTextColor(0x07);
  // Told last, in the light grey just set, where the sysop can read it.
  if (!failure.empty()) NoteFileFailure(s, failure);
}

void DoorExit(Session& s) {
  WriteDropFile(s);
  EndProgram(s.endCode);
}

}  // namespace doorkit
