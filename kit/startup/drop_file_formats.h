#pragma once
// The eight drop-file formats as functions over the file's bytes, without
// file access, so that tests and the fuzz harnesses can drive them.
#include <cstdint>
#include <string>
#include <string_view>

#include "kit/startup/text_lines.h"
#include "kit/terminal/door_info.h"

namespace doorkit {

/// The drop-file types by the number the kit configuration file's line 4
/// gives (DoorInfo::DropFileType; 0 is a local run, without a drop file).
enum class DropFormat : std::int16_t {
  Dorinfo = 1,
  DoorSys = 2,
  Callinfo = 3,
  Chain = 4,
  Pcboard = 5,
  Gtuser = 6,
  Sfdoors = 7,
  Door32 = 8,
};
/// The highest drop-file type (DOOR32.SYS).
constexpr std::int16_t kLastDropFileType = static_cast<std::int16_t>(DropFormat::Door32);

/// The file name of a drop-file type (DORINFOn.DEF takes the node number);
/// empty for a type that has no drop file.
std::string DropFileName(std::int16_t type, std::int16_t node);
/// The type a drop file's name gives (DOOR32.SYS 8, DORINFO*.DEF 1 ...), in
/// any letter case; 0 for a name of none of them.
std::int16_t DropFileTypeOfName(std::string_view name);

/// Whether a drop-file type is one the door reads (1-8).
bool IsDropFileType(std::int16_t type);

/// What DOOR32.SYS says of the caller's connection: line 1's comm type (0
/// local, 1 serial, 2 telnet) and line 2's handle, a descriptor the door
/// inherited (-1 when the line holds no number from 0 to 65535).
struct Door32Link {
  std::int32_t commType = 0;  ///< 0 local, 1 serial, 2 telnet
  int handle = -1;            ///< the inherited descriptor, -1: none
  std::string handleText;     ///< line 2 as written, blanks trimmed, for messages
};
/// What the DOOR32.SYS lines in info.DropLines say of the connection.
Door32Link Door32LinkOf(const DoorInfo& info);

/// Fills the caller fields of info (and NodeNumber for the formats that carry
/// it), DropLines, DropLineEnds and, for PCBOARD.SYS, PcbRecord from the bytes
/// of a drop file of type info.DropFileType (1-8).
void ParseDropFile(DoorInfo& info, std::string_view bytes);

/// Brings DropLines and PcbRecord up to date with info and returns the bytes
/// of the drop file to write back. keepPortLine: the port line is written as
/// the BBS wrote it, for a call that came on standard input or a socket.
std::string BuildDropFile(DoorInfo& info, bool keepPortLine);

}  // namespace doorkit
