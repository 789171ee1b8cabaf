#pragma once
// The bytes the door sends for its colour and position requests in each
// mode (0 plain, 1 ANSI, 2 AVATAR), so that tests can spell out a whole
// call's stream. A plain caller reaches a lower row with new lines from the
// row the cursor was on.
#include <string>

namespace doorkit::testing {

struct Codes {
  int mode;
  std::string Color(int fg, int bg) const {
    static const int ansi[] = {30, 34, 32, 36, 31, 35, 33, 37};
    if (mode == 1) {
      std::string bgCode = bg <= 7 ? std::to_string(ansi[bg] + 10) : "0";
      return "\x1b[" + std::string(fg > 7 ? "1;" : "0;") + std::to_string(ansi[fg & 7]) + ";" + bgCode + "m";
    }
    if (mode == 2) return std::string{'\x16', '\x01', static_cast<char>((bg * 16 + fg) & 127)};
    return "";
  }
  std::string At(int row, int col, int from) const {
    if (mode == 1) return "\x1b[" + std::to_string(row) + ";" + std::to_string(col) + "H";
    if (mode == 2) return std::string{'\x16', '\x08', static_cast<char>(row), static_cast<char>(col)};
    std::string lines;
    for (int r = from; r < row; ++r) lines += "\r\n";
    return lines + std::string(static_cast<std::size_t>(col - 1), ' ');
  }
  // An input field's bar of blanks, the cursor brought back to its start;
  // a plain caller gets none.
  std::string Bar(int width) const {
    if (mode == 1) return std::string(width, ' ') + (width == 1 ? "\x1b[D" : "\x1b[" + std::to_string(width) + "D");
    if (mode == 2) {
      std::string back;
      for (int i = 0; i < width; ++i) back += "\x16\x05";
      return std::string{'\x19', ' ', static_cast<char>(width)} + back;
    }
    return "";
  }
  // The clear of start-up (black sent first: no colour is known yet), then
  // the main flow's AVATAR area clear.
  std::string Clear() const {
    if (mode == 1) return Color(0, 0) + "\x1b[2J\x1b[H";
    if (mode == 2) return Color(0, 0) + std::string("\x0c\x16\x0c\x00\x19\x50", 6);
    return "";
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
