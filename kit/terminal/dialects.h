#pragma once
// What each kind of caller terminal is sent: one row per GraphicsMode, with
// the bytes of every colour and cursor request and what else the terminal
// takes. The requests of codes.h look up the caller's row and send from it;
// nothing else in the kit asks which mode a caller is in.
#include <cstdint>
#include <string>
#include <string_view>

#include "kit/screen/local_screen.h"
#include "kit/terminal/door_info.h"

namespace doorkit {

/// A cursor step's direction.
enum class Direction { Up, Down, Right, Left };

/// One kind of caller terminal's codes (a row of the table).
struct Dialect {
  /// The code for a colour pair.
  std::string (*color)(std::int16_t fg, std::int16_t bg) = nullptr;
  /// The way from where the local cursor stands to row, col.
  std::string (*position)(const LocalScreen& from, std::int16_t row, std::int16_t col) = nullptr;
  /// n places in one direction.
  std::string (*step)(Direction direction, std::int16_t n) = nullptr;
  /// n of one character.
  std::string (*repeat)(char ch, std::int16_t n) = nullptr;
  std::string_view clearEol = {};  ///< the clear to the end of the line; empty: none
  /// The clear of the whole screen, which the status line is drawn again
  /// after; empty: ClearScreen does nothing at all.
  std::string_view clearScreen = {};
  std::string_view blink = {};  ///< the code that turns blink on; empty: none
  /// The cursor's save and restore codes; empty: none (see savesOnOurSide).
  ///@{
  std::string_view saveCursor = {}, restoreCursor = {};
  ///@}
  /// No save code: SaveCursor and RestoreCursor keep the position on the
  /// local screen and send the caller a move.
  bool savesOnOurSide = false;
  bool music = false;      ///< ESC [ M tunes
  bool areaCodes = false;  ///< the AVATAR area codes
  /// Text alone, with no way to a position but a lower row: nothing is drawn
  /// that needs positions (boxes, repaints, the wait for Enter), the input
  /// field has no bar, and the chat goes on line after line.
  bool textOnly = false;
};

/// The row of mode; a mode outside the three gets the table's last row.
const Dialect& DialectFor(Graphics mode);

}  // namespace doorkit
