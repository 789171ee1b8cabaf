#pragma once
// The one record of the current call.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "kit/platform/files.h"

namespace doorkit {

/// Texts are raw code page 437 bytes. Lists are 0-based here: element 0 is
/// what the door's files call entry 1.
using TextList = std::vector<std::string>;

/// The caller's terminal. A drop file may name a number that is none of the
/// three; it is kept as it is (and written back so), and the codes give such
/// a terminal what the last row of their table says.
enum class Graphics : std::int16_t { Plain = 0, Ansi = 1, Avatar = 2 };

/// The door record: what start-up read of the call (the kit configuration
/// file, the drop file, the command line) and what the call changes (the
/// time left, the security level). DoorExit writes it back into the drop file.
struct DoorInfo {
  std::string UserName;                     ///< the caller's name as the drop file gives it
  std::string CallerCity;                   ///< the caller's city or location
  std::string BaudText;                     ///< the connection's speed as the drop file writes it
  std::int16_t ComPort = 0;                 ///< 0: no serial port named
  std::string BbsName;                      ///< line 1 of the kit configuration file
  std::string SysopName;                    ///< line 2 of the kit configuration file
  Graphics GraphicsMode = Graphics::Plain;  ///< the caller's terminal
  std::int16_t TimeLeft = 0;                ///< minutes
  std::int32_t SecurityLevel = 0;           ///< the caller's security level
  std::int16_t NodeNumber = 0;              ///< the BBS's node of the call (-N or the drop file)
  std::int16_t DropFileType = 0;            ///< 0: local run, no drop file
  std::string DropFileDir;                  ///< where the drop file is, ending in a slash
  /// The drop file's name in DropFileDir when it is not its type's own: the
  /// file a -D word names, or the DORINFO name the BBS wrote for the node.
  /// Read and write-back use the same file.
  std::string DropName;
  /// DropFileDir came from -D: the node's own directory, so a DORINFO file
  /// alone there is this node's (a shared directory's is not).
  bool DropDirNamed = false;
  /// DORINFO2=ANSI: the BBS means ANSI by a DORINFO graphics value of 2.
  bool DorinfoTwoIsAnsi = false;
  TextList DropLines;  ///< the drop file's lines (text formats), each without its end
  /// How the drop file's lines ended, so the write-back keeps them: for the
  /// line formats the end of each entry of DropLines ("\r\n", "\r", "\n", or
  /// empty for a last line that had none); for GTUSER.BBS one entry, all the
  /// bytes after the text of its line.
  TextList DropLineEnds;
  std::array<std::uint8_t, 128> PcbRecord{};  ///< PCBOARD.SYS's record as read
  /// The drop file as it was read (or last written back), so that one another
  /// program has put in its place since is not overwritten with a stale copy.
  std::optional<FileIdentity> DropFileIdentity;
  std::int32_t IdleSince = 0;   ///< whole seconds since midnight
  std::int32_t MinuteMark = 0;  ///< the last minute tick, seconds since midnight
  /// The door's macros: PrintText replaces each name with the text beside it.
  ///@{
  TextList MacroNames;
  TextList MacroTexts;
  ///@}
};

}  // namespace doorkit
