#pragma once
// The bytes the door sends for its colour and position requests in each
// mode, taken from the code builders' own table (kit/terminal/dialects.h),
// so that tests can spell out a whole call's stream. What no request of the
// table makes (the AVATAR area clear of the door's main flow) is written out
// as its literal bytes.
#include <string>

#include "kit/call/detect_ansi.h"
#include "kit/screen/local_screen.h"
#include "kit/terminal/dialects.h"

namespace doorkit::testing {

struct Codes {
  int mode;
  // An ANSI call without the UTF8 or CP437 word has its character set tested.
  bool charsetTested = true;
  const Dialect& Of() const { return DialectFor(static_cast<Graphics>(mode)); }
  std::string Color(int fg, int bg) const {
    return Of().color(static_cast<std::int16_t>(fg), static_cast<std::int16_t>(bg));
  }
  // The way to row, col from the start of row from (a plain caller reaches
  // a lower row with new lines from the row the cursor was on).
  std::string At(int row, int col, int from) const {
    LocalScreen cursor;
    cursor.CursorRow = static_cast<std::int16_t>(from);
    cursor.CursorCol = 1;
    return Of().position(cursor, static_cast<std::int16_t>(row), static_cast<std::int16_t>(col));
  }
  // An input field's bar of blanks, the cursor brought back to its start;
  // a plain caller gets none.
  std::string Bar(int width) const {
    if (Of().textOnly) return "";
    const auto n = static_cast<std::int16_t>(width);
    return Of().repeat(' ', n) + Of().step(Direction::Left, n);
  }
  // The clear of start-up (black sent first: no colour is known yet), then
  // for AVATAR the main flow's area clear: ^V ^L, attribute 0, 25 rows, 80
  // columns; for ANSI the character-set probe on a screen cleared again.
  std::string Clear() const {
    if (Of().textOnly) return "";
    std::string clear = Color(0, 0) + std::string(Of().clearScreen);
    if (Of().areaCodes) clear += std::string("\x16\x0c\x00\x19\x50", 5);
    if (mode == 1 && charsetTested)
      clear += std::string(Of().clearScreen) + std::string(kCharsetProbe);
    return clear;
  }
  std::string Opening() const {
    return Clear() + Color(9, 0) + "Wallscrawl v4.10" + Color(15, 0) + At(7, 1, 1) +
           "Do you wish to change the AutoMessage? Y/N" + Color(0, 0) + Bar(1);
  }
  std::string Label(int n) const {
    return Color(13, 0) + At(10 + n, 1, n == 1 ? 9 : 9 + n) + "Line #" + std::to_string(n) + " ->" + Color(10, 9) + Bar(60);
  }
  std::string Reset() const { return Color(7, 0); }
};

}  // namespace doorkit::testing
