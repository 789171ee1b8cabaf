#include "kit/startup/drop_file.h"

#include "kit/platform/files.h"
#include "kit/startup/drop_file_formats.h"
#include "kit/startup/startup.h"

namespace doorkit {

std::string DropFilePath(const Session& s) {
  std::string name = DropFileName(s.info.DropFileType, s.info.NodeNumber);
  return name.empty() ? name : s.info.DropFileDir + name;
}

void ReadDropFile(Session& s) {
  const std::int16_t type = s.info.DropFileType;
  if (!IsDropFileType(type))
    StartupFailure(s, {"Drop file type " + std::to_string(type) +
                       " is not supported: line 4 of the config file must be 1 to 7."});
  // GTUSER.BBS names no port; a caller on standard input or a socket needs none.
  const bool stream = s.link.stdio || s.link.descriptor >= 0;
  if (type == 6 && s.info.ComPort == 0 && !stream)
    StartupFailure(s, {"Using the GTUSER.BBS door file you must declare what port you are using.",
                       "Example:  XDOOR XDOOR.CFG -P(port number)"});
  const std::string path = DropFilePath(s);
  auto bytes = ReadWholeFile(ResolveDosPath(path));
  if (!bytes) StartupFailure(s, {path + " not found..."});
  ParseDropFile(s.info, *bytes);
}

}  // namespace doorkit
