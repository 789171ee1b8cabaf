#pragma once
// The one rule for cutting a text file into lines, for every file the kit
// and the door read: the drop files, the kit configuration file, the door's
// options, lock-out list and store. BBS packages and DOS editors write CR LF,
// Linux editors LF, and some old packages a lone CR.
#include <string_view>

#include "kit/terminal/door_info.h"

namespace doorkit {

/// A line ends at CR LF, a lone CR or a lone LF. ends holds each line's end
/// as it was; a last line without one gets "". An empty text has no lines.
struct TextLines {
  TextList lines;  ///< each line without its end
  TextList ends;   ///< each line's end: "\r\n", "\r", "\n" or ""
};
/// The lines of bytes, each with the end it had.
TextLines SplitLines(std::string_view bytes);

}  // namespace doorkit
