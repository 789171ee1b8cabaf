#include "kit/startup/drop_file.h"

#include "kit/platform/files.h"
#include "kit/startup/drop_file_formats.h"
#include "kit/startup/startup.h"

namespace doorkit {

namespace {

// Drop files are a few kilobytes; a file of more than this is no drop file.
constexpr std::size_t kDropFileLimit = std::size_t{4} << 20;

}  // namespace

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
  const FileRead file = ReadRegularFile(ResolveDosPath(path), kDropFileLimit);
  if (!file.bytes)
    StartupFailure(s, {file.missing ? path + " not found..." : path + " cannot be read: " + file.reason});
  s.info.DropFileIdentity = file.identity;
  ParseDropFile(s.info, *file.bytes);
}

}  // namespace doorkit
