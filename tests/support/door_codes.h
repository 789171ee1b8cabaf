#pragma once
// The bytes the door sends for its colour and position requests in each
// mode (0 plain, 1 ANSI, 2 AVATAR), written out here as the caller's
// terminal must get them, so that tests can spell out a whole call's stream
// without asking the kit's own code table.
#include <cstddef>
#include <string>

namespace doorkit::testing {

struct Codes {
  int mode;
  // An ANSI call without the UTF8 or CP437 word has its character set tested.
  bool charsetTested = true;

  std::string Color(int fg, int bg) const {
    struct Pair {
      int fg, bg;
      const char* ansi;
      char avatar;
    };
    // The pairs the door's main flow asks for; ANSI background 9 is none of
    // the eight, so it becomes 0, the reset, in its place.
    static constexpr Pair kPairs[] = {
        {0, 0, "\x1b[0;30;40m", '\x00'},  {7, 0, "\x1b[0;37;40m", '\x07'},
        {9, 0, "\x1b[1;34;40m", '\x09'},  {10, 9, "\x1b[1;32;0m", '\x1a'},
        {13, 0, "\x1b[1;35;40m", '\x0d'}, {15, 0, "\x1b[1;37;40m", '\x0f'},
    };
    for (const Pair& p : kPairs) {
      if (p.fg != fg || p.bg != bg) continue;
      if (mode == 1) return p.ansi;
      if (mode == 2) return std::string("\x16\x01", 2) + p.avatar;
      return "";
    }
    return "<no such pair in the table of tests/support/door_codes.h>";
  }
  // The way to row, col from the start of row from (a plain caller reaches
  // a lower row with new lines from the row the cursor was on).
  std::string At(int row, int col, int from) const {
    if (mode == 1) return "\x1b[" + std::to_string(row) + ";" + std::to_string(col) + "H";
    if (mode == 2)
      return std::string("\x16\x08", 2) + static_cast<char>(row) + static_cast<char>(col);
    std::string lines;
    for (int n = from; n < row; ++n) lines += "\r\n";
    return lines;
  }
  // An input field's bar of blanks, the cursor brought back to its start;
  // a plain caller gets none.
  std::string Bar(int width) const {
    if (mode == 1)  // one step back is ESC [ D, without its count
      return std::string(static_cast<std::size_t>(width), ' ') + "\x1b[" +
             (width == 1 ? "" : std::to_string(width)) + "D";
    if (mode != 2) return "";
    std::string bar = std::string("\x19 ") + static_cast<char>(width);
    for (int n = 0; n < width; ++n) bar += "\x16\x05";
    return bar;
  }
  // The clear of start-up (black sent first: no colour is known yet), then
  // for AVATAR the main flow's area clear: ^V ^L, attribute 0, 25 rows, 80
  // columns; for ANSI the character-set probe on a screen cleared again.
  std::string Clear() const {
    // The probe: a light shade as UTF-8 on row 2, a position request, then
    // erased and the cursor home again.
    if (mode == 1 && charsetTested)
      return Color(0, 0) + "\x1b[2J\x1b[H" + "\x1b[2J\x1b[H" +
             "\x1b[2;1H\xe2\x96\x91\x1b[6n\x1b[2;1H\x1b[K\x1b[H";
    if (mode == 1) return Color(0, 0) + "\x1b[2J\x1b[H";
    if (mode == 2) return Color(0, 0) + "\x0c" + std::string("\x16\x0c\x00\x19\x50", 5);
    return "";
  }
  std::string Opening() const {
    return Clear() + Color(9, 0) + "Wallscrawl v4.10" + Color(15, 0) + At(7, 1, 1) +
           "Do you wish to change the AutoMessage? Y/N" + Color(0, 0) + Bar(1);
  }
  std::string Label(int n) const {
    return Color(13, 0) + At(10 + n, 1, n == 1 ? 9 : 9 + n) + "Line #" + std::to_string(n) + " ->" +
           Color(10, 9) + Bar(60);
  }
  std::string Reset() const { return Color(7, 0); }
};

}  // namespace doorkit::testing
