#pragma once
// What a caller's ANSI terminal shows after the door's bytes: the kit's own
// emulator standing in for the caller's terminal, rows 1-23 of it.
#include <string>
#include <vector>

#include "kit/screen/emulator.h"
#include "kit/terminal/session.h"
#include "kit/testing/fakes.h"

namespace doorkit::testing {

struct CallerScreen {
  explicit CallerScreen(const std::string& bytes) {
    InitLocalScreen(s);
    SetWindow(s, 1, 1, 80, 24);
    s.info.GraphicsMode = Graphics::Ansi;
    LocalEmulateText(s, bytes);
    for (int row = 1; row <= 23; ++row)
      for (int col = 1; col <= 80; ++col) cells.push_back(Seen(fake.video.At(row, col)));
  }
  // A cell as the eye sees it: a blank shows only its background. The
  // repaint leaves out trailing blanks after a clear in black, so they come
  // back black on black where they were grey on black before.
  static Cell Seen(Cell cell) {
    return CellChar(cell) == ' ' ? static_cast<Cell>(cell & 0x7020) : cell;
  }
  std::string Row(int row) const {
    std::string text;
    for (int col = 1; col <= 80; ++col)
      text +=
          static_cast<char>(CellChar(cells[static_cast<std::size_t>((row - 1) * 80 + col - 1)]));
    return text;
  }
  // Where the caller's cursor stands.
  int CursorRow() const { return s.emulator.CursorRow; }
  int CursorCol() const { return s.emulator.CursorCol; }

  FakePlatform fake;
  Session s{fake.pc};
  std::vector<Cell> cells;
};

}  // namespace doorkit::testing
